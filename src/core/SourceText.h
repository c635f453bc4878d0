#pragma once

#include "core/EncodingChoice.h"

#include <deque>
#include <utility>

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

// The same for a part of a document whose whole was judged before: `choice`
// is what the whole document's bytes came to, `head` its first bytes (where
// a declared charset stands). UTF-16 has no byte-wise lines and is never cut
// into parts; its choice gives Latin-1 here.
Decoded decodePart(const QByteArray &bytes, const EncodingSniffer::Choice &choice, const QByteArray &head);

// Where to cut a document too long to show whole so that the part holds an
// asked line: fed the whole document in pieces of any size, it counts lines
// as tidy does ("\r\n", a lone "\r" and "\n" end one each) and keeps only
// the few offsets it needs, so a document of any length costs the same.
class PartFinder
{
public:
    // `line` 1-based; a part holds at most `partBytes` bytes unless the
    // asked line alone is longer (then it holds that line's first bytes).
    PartFinder(int line, qint64 partBytes);

    void feed(const char *data, qsizetype size);
    void finish();

    // The part: [start, end) of the document, starting at line `firstLine`.
    qint64 start() const { return m_start; }
    qint64 end() const { return m_end; }
    int firstLine() const { return m_firstLine; }
    // Lines in the whole document.
    int lines() const { return m_lines; }

private:
    void lineStartsAt(qint64 offset);
    void found(qint64 offset);
    void dropBefore(qint64 offset);


    int m_line;
    qint64 m_partBytes;
    // One line start per granule is kept: a part begins near enough where it
    // should, and a document of empty lines keeps the list at a thousand.
    qint64 m_granule;
    qint64 m_offset = 0;
    bool m_pendingCr = false;
    int m_lines = 1; // the line being read
    // Starts of the lines before the asked one that may still begin the part.
    std::deque<std::pair<qint64, int>> m_recent;
    bool m_found = false;
    qint64 m_wanted = 0; // where the asked line starts, once found
    qint64 m_lastLineStart = 0;
    qint64 m_start = 0;
    qint64 m_end = -1; // -1 while the end is not known
    int m_firstLine = 1;
    qint64 m_lastStartInPart = 0; // the last line start at or before start + partBytes
};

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
