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

// A text with no line longer than a view lays out at once. Each line longer
// than `longest` characters keeps its first `longest` and ends in "…";
// the line `line` (1-based) keeps the `longest` characters around tidy's
// `column` instead, with "…" where its start or end is cut.
struct Shortened
{
    QString text;
    // Where tidy's column stands in the shown line `line`; -1 when the text
    // has no such line.
    qsizetype columnIndex = -1;
    int linesCut = 0;
};
Shortened shortenLongLines(const QString &text, qsizetype longest, int line, int column);

} // namespace SourceText
