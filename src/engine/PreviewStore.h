#pragma once

#include "core/DocumentResult.h"
#include "core/FiledLines.h"
#include "core/RunPlan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct stat;

// A document as it was when tidy read it for a preview: the file (device
// and inode), its size and time, and a digest of its bytes. Applying the
// preview later puts tidy's text in place only while the document is still
// exactly this, so an edit made in between is never overwritten by text
// made from the older one.
struct DocumentIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    QByteArray digest; // SHA-256 of the bytes

    bool operator==(const DocumentIdentity &) const = default;
    bool isKnown() const { return !digest.isEmpty(); }

    // The open file's status and a digest of all its bytes, read through
    // `fd` from its start; unknown (no digest) when it cannot be read.
    static DocumentIdentity of(int fd, const struct stat &status);
};

// What a preview keeps: for each document, tidy's text for it in a file of
// a private folder of its own under the user's scratch folder (never in
// memory, never beside the document), and what the document was when tidy
// read it. The folder and everything in it go with the store.
class PreviewStore
{
public:
    struct Item
    {
        enum class State { Pending, Ready, Failed, Stopped };

        // The document and where applying its preview writes: the document
        // itself, or its copy; as the run's plan said when it was previewed.
        DocumentRequest request;
        State state = State::Pending;
        // Ready: tidy's text differs from the document.
        bool changed = false;
        // Failed: tidy's reason, or why there is no text to apply.
        QString failure;
        // Ready: tidy's text, in the store's folder.
        QString outputFile;
        qint64 outputSize = 0;
        DocumentIdentity seen;
        // What tidy said, and the result as a run would give it.
        std::vector<FiledLine> lines;
        DocumentResult result;
    };

    PreviewStore();
    ~PreviewStore();
    PreviewStore(const PreviewStore &) = delete;
    PreviewStore &operator=(const PreviewStore &) = delete;

    // The store's own folder, ending in a separator; empty (with error())
    // when none could be made.
    QString folder() const { return m_folder; }
    QString error() const { return m_error; }

    int add(const DocumentRequest &request);
    int count() const { return int(m_items.size()); }
    Item &item(int index) { return m_items[size_t(index)]; }
    const Item &item(int index) const { return m_items[size_t(index)]; }

    // The item is previewed again: its earlier text goes.
    void reset(int index);
    // A new, empty file for the item's text, opened for reading and writing
    // (mode 0600, never through a link); -1 with `*error` set.
    int createOutput(int index, QString *error);
    // tidy ended by itself with 0 or 1 and all its text is in `outputFd`:
    // the item becomes Ready with what the document `documentFd` (opened
    // with `opened`) was and whether tidy changes it; or Failed when tidy
    // wrote nothing or the document changed while tidy read it.
    void recordOutput(int index, int outputFd, int documentFd, const struct stat &opened);
    // Marks the item failed and drops its text.
    void fail(int index, const QString &why);

    // The document's bytes and tidy's text for the view; `ok` false when a
    // file cannot be read.
    QByteArray documentBytes(int index, bool *ok) const;
    QByteArray outputBytes(int index, bool *ok) const;

private:
    void removeOutput(Item &item);

    QString m_folder;
    QString m_error;
    int m_serial = 0;
    std::vector<Item> m_items;
};
