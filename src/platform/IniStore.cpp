#include "platform/IniStore.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QSaveFile>

IniStore::IniStore(const QString &fileName)
    : m_fileName(fileName)
{
    QFile file(m_fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Reads fall back to their defaults; a write must not replace a file
        // whose contents it could not see.
        m_unreadable = true;
        return;
    }
    m_document = IniDocument(file.readAll());
}

void IniStore::writeString(const QString &section, const QString &key, const QString &value)
{
    if (m_unreadable)
        raiseWriteError();
    m_document.writeString(section, key, value);
    save();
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
    // Written beside the old file and renamed over it, so a crash or a full
    // disk leaves either the old file or the new one, never a part of one.
    const QByteArray data = m_document.toBytes();
    // Unbuffered, because a buffered flush takes a short write (full disk,
    // size limit) for success and the rename would then publish a cut file.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        raiseWriteError();
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        raiseWriteError();
    }
    if (!file.commit())
        raiseWriteError();
}

void IniStore::raiseWriteError() const
{
    throw EIniFileException(QStringLiteral("In %1 kann nicht geschrieben werden").arg(m_fileName));
}
