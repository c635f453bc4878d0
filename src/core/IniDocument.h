#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// The text of an INI file, held in memory. Text is UTF-8; a byte that is not
// part of valid UTF-8 (a folder name in another encoding) reads as the lone
// surrogate PathCodec keeps it in and is written back as that very byte. Section and key names match
// without regard to letter case. A write of an existing key replaces its line
// in place, a new key goes to the end of its section, a new section to the
// end of the text; every other line stays byte for byte. A written value
// reads back as it was given: one with blanks at either end or enclosed in a
// pair of quotation marks is written inside double quotation marks.
class IniDocument
{
public:
    IniDocument() = default;
    explicit IniDocument(const QByteArray &data);

    QByteArray toBytes() const;

    // A missing section or key yields the default.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // A value that is no 32-bit whole number counts as missing.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Read as a whole number: 0 is false, any other number true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // The section's keys as the file spells them, in their order; each once.
    QStringList keys(const QString &section) const;
    // Takes the key's line out; nothing when there is none.
    void removeKey(const QString &section, const QString &key);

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

    // Index of the section's header line, or -1.
    qsizetype findSection(const QString &section) const;
    // Index of the key's line in the section starting at `header`, or -1.
    qsizetype findKey(qsizetype header, const QString &key) const;
    // One past the last line that belongs to the section starting at `header`.
    qsizetype sectionEnd(qsizetype header) const;
    QByteArray newLineEnding() const;

    std::vector<Line> m_lines;
};
