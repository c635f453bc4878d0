#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// A document's bytes as text for reading, and tidy's positions in it.
namespace SourceText {

struct Decoded
{
    // Lines end in "\n" alone: tidy counts "\r\n" and a lone "\r" as one
    // line end each, so line numbers agree with its messages.
    QString text;
    // "UTF-8", "ISO-8859-1", "windows-1252", a declared charset's name.
    QString encoding;
};

// Decodes the bytes the way tidy is told to read them (see EncodingSniffer):
// UTF-8, a declared charset, Latin-1 or Windows-1252. Bytes that fit none of
// them are shown as Latin-1, so every byte still shows as one character.
Decoded decode(const QByteArray &bytes);

// Index into `line` of the character at tidy's column (1-based): tidy counts
// a tab as the blanks up to the next multiple of `tabSize`, and every other
// character, whatever its length in bytes, as one. A column beyond the end
// gives the line's length.
qsizetype columnToIndex(QStringView line, int column, int tabSize = 8);

} // namespace SourceText
