#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// An INI text file opened by full path. Reads come from the text loaded when
// the store was opened; every write goes straight to disk, replacing the file
// atomically, and either succeeds or throws EIniFileException. Lines the store
// does not change are written back byte for byte.
class IniStore
{
public:
    explicit IniStore(const QString &fileName);

    const QString &fileName() const { return m_fileName; }

    // A missing file, section or key yields the default.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // A value that is no 32-bit whole number counts as missing.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Read as a whole number: 0 is false, any other number true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // Optional sign, then decimal digits, or hex digits after "0x", "0X",
    // "x", "X" or "$". Nothing else may stand in the text.
    static std::optional<int> parseInteger(QStringView text);

    // Longest text a read returns.
    static constexpr qsizetype MaxValueLength = 2047;

private:
    struct Line
    {
        QByteArray content; // without its line ending
        QByteArray ending;  // "\r\n", "\n", "\r" or empty for an unterminated last line
    };

    void load();
    void save() const;
    // Index of the section's header line, or -1.
    qsizetype findSection(const QString &section) const;
    // Index of the key's line in the section starting at `header`, or -1.
    qsizetype findKey(qsizetype header, const QString &key) const;
    // One past the last line that belongs to the section starting at `header`.
    qsizetype sectionEnd(qsizetype header) const;
    QByteArray newLineEnding() const;
    [[noreturn]] void raiseWriteError() const;

    QString m_fileName;
    std::vector<Line> m_lines;
    bool m_unreadable = false;
};
