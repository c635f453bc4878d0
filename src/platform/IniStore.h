#pragma once

#include "core/IniDocument.h"

#include <QString>

// An INI text file opened by full path. Reads come from the text loaded when
// the store was opened (a regular file of at most MaxFileSize bytes; anything
// else gives the defaults and refuses every save); writes change that text
// in memory, and save() puts all of them on disk at once, replacing the file
// atomically (or, where the folder takes no new file, rewriting the file
// itself whole), and either succeeds or throws EIniFileException. Lines the
// store does not change are written back byte for byte.
class IniStore
{
public:
    explicit IniStore(const QString &fileName);

    const QString &fileName() const { return m_fileName; }

    // A missing file, section or key yields the default.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const
    {
        return m_document.readString(section, key, defaultValue);
    }
    int readInteger(const QString &section, const QString &key, int defaultValue) const
    {
        return m_document.readInteger(section, key, defaultValue);
    }
    bool readBool(const QString &section, const QString &key, bool defaultValue) const
    {
        return m_document.readBool(section, key, defaultValue);
    }

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // The text as read and changed so far, for readers and writers of a
    // whole section.
    const IniDocument &document() const { return m_document; }
    IniDocument &document() { return m_document; }

    // Writes the whole text in one go. A failure leaves the old file whole.
    void save() const;

    static std::optional<int> parseInteger(QStringView text) { return IniDocument::parseInteger(text); }
    static constexpr qsizetype MaxValueLength = IniDocument::MaxValueLength;
    // Far beyond any settings file the program writes; a longer file, like
    // one that is not a regular file at all, is read as unreadable.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

private:
    [[noreturn]] void raiseWriteError() const;

    QString m_fileName;
    IniDocument m_document;
    bool m_unreadable = false;
};
