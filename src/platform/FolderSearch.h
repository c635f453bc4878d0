#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <unordered_set>
#include <vector>

// One entry that the search found: its name, the folder it was met in, and
// its size taken right then, or the system's error code when that failed.
struct FoundFile
{
    QString name;
    // Index into FoundFileList::folders.
    quint32 folder = 0;
    // errno of the size lookup; 0 when `size` holds the size.
    int error = 0;
    quint64 size = 0;
    // What the lookup found: a regular file, a folder (searched too, as it
    // is named like a page), or anything else; Unknown when it failed.
    enum class Kind : quint8 { Unknown, Regular, Folder, Other };
    Kind kind = Kind::Unknown;
};

// What one search found, in the order it met the entries. Every folder is
// held once and shared by the entries found in it.
struct FoundFileList
{
    // Each ends in a separator.
    QStringList folders;
    std::vector<FoundFile> files;

    qsizetype size() const { return static_cast<qsizetype>(files.size()); }
    bool isEmpty() const { return files.empty(); }
    QString fullPath(qsizetype i) const;
    QStringList fullPaths() const;
    void clear();
};

class StopRequest;

// Depth-first search of a folder tree for entries whose extension starts with
// "htm" (any letter case). Each folder's names are taken in the order of
// core/NameOrder, whatever order the file system keeps them in; a folder is
// entered the moment it is met, so a matching folder comes after its
// contents. Hidden entries count like any other. A folder reached a second
// time (a link back to an ancestor) is not entered again.
// Names are taken as the system's bytes (see core/PathCodec.h), so a name that
// is not UTF-8 is found, sized and later opened under its own bytes.
class FolderSearch
{
public:
    // Called once per directory entry; lets the caller keep its window alive.
    using Pump = std::function<void()>;

    // A `stop` requested during a pump ends the search there: what it found
    // so far stays found.
    explicit FolderSearch(Pump pump = {}, const StopRequest *stop = nullptr) : m_pump(std::move(pump)), m_stop(stop) {}

    // Appends every matching entry under `folder` with its size: the size of
    // what a link leads to, 0 for a folder and for a link that leads nowhere.
    // A size that cannot be taken is recorded as its error code; the search
    // goes on. A folder that cannot be read contributes nothing.
    void search(const QString &folder, FoundFileList &found);
    // The same, as full paths only.
    void search(const QString &folder, QStringList &found);

    // Only what a check needs: no sizes, so a page that its folder lists as
    // a regular file is not looked at (it is found Regular, with size 0;
    // links and entries of unknown kind are looked at all the same), and
    // names that can be neither a page nor a folder are passed over without
    // a pump.
    void setPagesOnly(bool pagesOnly) { m_pagesOnly = pagesOnly; }

    // The extension test: the text after the name's last dot, its first three
    // characters lower-cased (A to Z only), equal to "htm".
    static bool matches(const QString &name);
    // The same test on a name's bytes, before it is decoded.
    static bool matches(QByteArrayView name);

private:
    void searchFolder(int dirFd, const QString &folder, FoundFileList &found);
    bool stopped() const;

    Pump m_pump;
    bool m_pagesOnly = false;
    const StopRequest *m_stop;
    struct FolderId
    {
        quint64 device;
        quint64 inode;
        bool operator==(const FolderId &) const = default;
    };
    struct FolderIdHash
    {
        size_t operator()(const FolderId &id) const noexcept { return std::hash<quint64>()(id.inode * 31 + id.device); }
    };
    std::unordered_set<FolderId, FolderIdHash> m_entered;
};
