#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <unordered_set>

// Depth-first search of a folder tree for entries whose extension starts with
// "htm" (any letter case). Folders are entered the moment they are met, in the
// order the system lists them; hidden entries count like any other. A folder
// reached a second time (a link back to an ancestor) is not entered again.
class FolderSearch
{
public:
    // Called once per directory entry; lets the caller keep its window alive.
    using Pump = std::function<void()>;

    explicit FolderSearch(Pump pump = {}) : m_pump(std::move(pump)) {}

    // Appends the full path of every matching entry under `folder` to `found`.
    // A folder that cannot be read contributes nothing.
    void search(const QString &folder, QStringList &found);

    // The extension test: the text after the name's last dot, its first three
    // characters lower-cased, equal to "htm".
    static bool matches(const QString &name);

private:
    void searchFolder(const QString &folder, QStringList &found);

    Pump m_pump;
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
