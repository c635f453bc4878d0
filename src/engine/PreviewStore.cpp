/*
 * Keeps the text tidy made for each document as a file in a temporary folder, with the identity of
 * the document it was made from. A job takes a file from createOutput(), writes it and has
 * recordOutput() judge it, or ends in fail() with a reason. reset() empties an item for another
 * try. An item has at most one output file: whatever replaces or refuses a text unlinks the old
 * file first. Indexes are the ones add() returned, and the methods here do not check them.
 */
#include "engine/PreviewStore.h"

#include "platform/AppPaths.h"
#include "platform/Descriptor.h"
#include "platform/DocumentReader.h"
#include "platform/FileSystem.h"
#include "platform/ScopedFd.h"
#include "platform/SystemError.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kPiece = 256 * 1024;

// The modification time counts as well as the size, because a write of equal length leaves the
// size alone.
bool sameStatus(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads at most the size fstat() gave, so a file that grows meanwhile is cut there, and one that
// shrinks gives what was left. An empty file is a success with no bytes, so callers must look at
// `ok` and not at the length.
QByteArray readAll(int fd, bool *ok)
{
    struct stat st;
    *ok = false;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    const ssize_t got = Descriptor::readFullyAt(fd, bytes.data(), size_t(bytes.size()), 0);
    if (got < 0)
        return {};
    bytes.truncate(qsizetype(got));
    *ok = true;
    return bytes;
}

} // namespace

// Takes the stamp from `status` and the digest from the bytes behind `fd`. A read error gives the
// stamp with an empty digest, even when earlier pieces were hashed.
DocumentIdentity DocumentIdentity::of(int fd, const struct stat &status)
{
    DocumentIdentity identity;
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
    identity.size = qint64(status.st_size);
    identity.mtimeSec = qint64(status.st_mtim.tv_sec);
    identity.mtimeNsec = qint64(status.st_mtim.tv_nsec);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece(kPiece, Qt::Uninitialized);
    off_t offset = 0;
    // Hashing by pieces keeps memory use the same for any size: 600 KiB are read as 256, 256 and
    // 88 KiB, and a read of 0 bytes ends the loop.
    for (;;) {
        const ssize_t n = Descriptor::readFullyAt(fd, piece.data(), size_t(kPiece), offset);
        if (n < 0)
            return DocumentIdentity{identity.device,   identity.inode,     identity.size,
                                    identity.mtimeSec, identity.mtimeNsec, {}};
        if (n == 0)
            break;
        hash.addData(QByteArrayView(piece.constData(), qsizetype(n)));
        offset += n;
    }
    identity.digest = hash.result();
    return identity;
}

PreviewStore::PreviewStore()
{
    // A failure here does not throw: m_folder stays empty, and m_error holds the reason
    // createOutput() later hands out.
    const QString scratch = AppPaths::privateScratchDir();
    if (scratch.isEmpty()) {
        m_error = QStringLiteral("no private scratch folder");
        return;
    }
    // A folder of its own inside the private one: closing the preview
    // removes it whole, whatever else the process keeps there.
    QByteArray pattern = encodePath(scratch + QStringLiteral("preview-XXXXXX"));
    // mkdtemp() writes the name it chose into `pattern`, which is why the folder is decoded from
    // there afterwards.
    if (!::mkdtemp(pattern.data())) {
        m_error = systemErrorText(errno);
        return;
    }
    m_folder = decodePath(pattern) + QLatin1Char('/');
}

PreviewStore::~PreviewStore()
{
    if (m_folder.isEmpty())
        return;
    for (Item &item : m_items)
        removeOutput(item);
    // Only the store's own files are there; anything else left (a file of a
    // job that failed halfway) goes with the folder.
    const QByteArray folder = encodePath(m_folder);
    // rmdir() removes only an empty folder, so leftovers are unlinked first.
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                ::unlinkat(::dirfd(dir), name.constData(), 0);
        }
        ::closedir(dir);
    }
    ::rmdir(folder.constData());
}

int PreviewStore::add(const DocumentRequest &request)
{
    Item item;
    item.request = request;
    m_items.push_back(std::move(item));
    // DocumentPreview relies on the first item getting 0 and each later one the next number.
    return int(m_items.size()) - 1;
}

void PreviewStore::removeOutput(Item &item)
{
    // The name is cleared along with the file, so a second call unlinks nothing.
    if (!item.outputFile.isEmpty())
        ::unlink(encodePath(item.outputFile).constData());
    item.outputFile.clear();
    item.outputSize = 0;
}

void PreviewStore::reset(int index)
{
    Item &item = m_items[size_t(index)];
    removeOutput(item);
    // Copied out before the assignment below puts the whole item back to its defaults; the request
    // alone survives.
    const DocumentRequest request = item.request;
    item = Item();
    item.request = request;
}

// Gives an open descriptor that the caller has to close, or -1 with the reason in `error`. The
// item's earlier text is gone even when the open fails.
int PreviewStore::createOutput(int index, QString *error)
{
    if (m_folder.isEmpty()) {
        *error = m_error;
        return -1;
    }
    Item &item = m_items[size_t(index)];
    removeOutput(item);
    // A name never used before in this store: a file of an earlier try
    // still open elsewhere is not written into.
    const QString path = m_folder + QStringLiteral("%1-%2.out").arg(index).arg(++m_serial);
    // O_EXCL refuses a name that already exists. outputFile is set only after the open worked, so
    // removeOutput() cannot unlink a file this store did not make.
    const int fd = ::open(encodePath(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = systemErrorText(errno);
        return -1;
    }
    item.outputFile = path;
    return fd;
}

// Drops the text with the failure, so a failed item has nothing left to apply. Its lines and
// result stay for the view.
void PreviewStore::fail(int index, const QString &why)
{
    Item &item = m_items[size_t(index)];
    removeOutput(item);
    item.state = Item::State::Failed;
    item.failure = why;
    item.changed = false;
}

// Ready is set last, once each check has passed; the early returns all go through fail(). `opened`
// must be the document's status from before tidy read it, or a change during the read would not
// show.
void PreviewStore::recordOutput(int index, int outputFd, int documentFd, const struct stat &opened)
{
    Item &item = m_items[size_t(index)];
    struct stat output, now;
    if (::fstat(outputFd, &output) != 0) {
        fail(index, systemErrorText(errno));
        return;
    }
    // As a run keeps a document that tidy wrote nothing for.
    if (output.st_size == 0) {
        fail(index, QStringLiteral("tidy wrote nothing"));
        return;
    }
    // The digest is taken before the second fstat(), so a write that comes during the hashing
    // shows in `now` too.
    item.seen = DocumentIdentity::of(documentFd, opened);
    if (!item.seen.isKnown() || ::fstat(documentFd, &now) != 0) {
        fail(index, QStringLiteral("the document cannot be read"));
        return;
    }
    // Written to while tidy read it: its text is no longer what tidy read.
    if (!sameStatus(now, opened)) {
        fail(index, QStringLiteral("it changed while tidy read it"));
        return;
    }
    item.outputSize = qint64(output.st_size);
    item.changed = !sameFileContents(documentFd, outputFd);
    item.state = Item::State::Ready;
}

QByteArray PreviewStore::documentBytes(int index, bool *ok) const
{
    // Through the reader, so a name that became a pipe meanwhile never
    // blocks the view.
    DocumentReader reader;
    *ok = false;
    const Result<DocumentReader::Kind> opened = reader.open(m_items[size_t(index)].request.documentPath);
    if (!opened || opened.value() != DocumentReader::Kind::Regular)
        return {};
    return readAll(reader.descriptor(), ok);
}

QByteArray PreviewStore::outputBytes(int index, bool *ok) const
{
    *ok = false;
    const Item &item = m_items[size_t(index)];
    if (item.outputFile.isEmpty())
        return {};
    // A failed open needs no test here: readAll() answers a negative descriptor with `ok` false.
    const ScopedFd fd(::open(encodePath(item.outputFile).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return readAll(fd.get(), ok);
}
