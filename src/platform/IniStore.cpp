#include "platform/IniStore.h"

#include "platform/Descriptor.h"
#include "platform/Exceptions.h"
#include "platform/RegularFile.h"

#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Rewrites an existing regular file with `data` through the file itself, for
// a folder that takes no new file. The space for the whole text is claimed
// before a byte of the old text is touched, so a full disk or a size limit
// leaves the old file as it was.
bool rewriteInPlace(const QString &path, const QByteArray &data)
{
    // Never into a named pipe that took the file's place: its open would
    // wait for a reader, and the text would go to whoever that is.
    const RegularFile::Opened file = RegularFile::openForWriting(path);
    if (file.status != RegularFile::Status::Open)
        return false;
    const int fd = file.fd.get();
    const off_t oldSize = off_t(file.size);
    const off_t newSize = off_t(data.size());
    if (newSize > oldSize && ::posix_fallocate(fd, 0, newSize) != 0) {
        // A refused allocation may still have grown the file a little.
        if (::ftruncate(fd, oldSize) != 0) {
            // Nothing more can be done; the old text itself is untouched.
        }
        return false;
    }
    if (!Descriptor::writeFullyAt(fd, data.constData(), size_t(newSize), 0))
        return false;
    return ::ftruncate(fd, newSize) == 0 && ::fsync(fd) == 0;
}

} // namespace

IniStore::IniStore(const QString &fileName) : m_fileName(fileName)
{
    const RegularFile::Content content = RegularFile::read(m_fileName, MaxFileSize);
    if (content.status == RegularFile::Status::Missing)
        return;
    if (content.status != RegularFile::Status::Open || content.cut) {
        // Reads fall back to their defaults; a save must not replace a file
        // whose contents it could not see, nor write into what is no file.
        m_unreadable = true;
        return;
    }
    m_document = IniDocument(content.bytes);
}

void IniStore::writeString(const QString &section, const QString &key, const QString &value)
{
    m_document.writeString(section, key, value);
}

void IniStore::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniStore::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniStore::save() const
{
    if (m_unreadable)
        raiseWriteError();
    // Written beside the old file and renamed over it, so a crash or a full
    // disk leaves either the old file or the new one, never a part of one.
    const QByteArray data = m_document.toBytes();
    // Unbuffered, because a buffered flush takes a short write (full disk,
    // size limit) for success and the rename would then publish a cut file.
    QSaveFile file(m_fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (file.write(data) != data.size()) {
            file.cancelWriting();
            raiseWriteError();
        }
        if (!file.commit())
            raiseWriteError();
        return;
    }
    // A folder that takes no new file (a read-only program folder) may still
    // hold a Velquin.ini that can be written: then it is rewritten whole, in
    // one write, through the file itself.
    if (!rewriteInPlace(m_fileName, data))
        raiseWriteError();
}

void IniStore::raiseWriteError() const
{
    throw EIniFileException(QStringLiteral("In %1 kann nicht geschrieben werden").arg(m_fileName));
}
