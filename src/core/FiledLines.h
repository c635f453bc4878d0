#pragma once

#include "core/MessageSort.h"

#include <QByteArray>
#include <QString>

#include <vector>

// One line filed into the output lists, with where it came from.
struct FiledLine
{
    QString text;
    LineDestination to;
    SourcePosition position;
    bool ownNote = false; // written by the program, not printed by tidy
    quint64 revision = 0; // the FiledLines revision of its last change
    // tidy's identifier of the message, taken off the text (see
    // FiledLines::setTakesIds); empty otherwise.
    QString id;
};

// The lines of one document that go to the output lists. A line that tidy's
// output delivers in pieces is filed once: a later, longer delivery of the
// same line replaces the text filed before instead of filing it again, and
// the lists it goes to are those of the line as it stands now, so that how
// the output was split never shows in the lists or the counts.
//
// Only the last line ever changes. It may come to belong to no list (its
// `to` is then empty); readers take it out of the lists where they showed
// it, and the next line filed takes its place, reported as an update.
// Every line before the last belongs to at least one list.
class FiledLines
{
public:
    // Updated: the last line changed (text, lists, or another line took
    // its place); None: nothing a reader shows changed.
    enum class Change { None, Added, Updated };

    // One delivery of the output cutter; `startsOnNewLine` false means it
    // repeats, longer or changed, the line delivered just before.
    Change deliver(const QString &text, bool startsOnNewLine);
    // The same for raw bytes: a line without a marker is never decoded.
    Change deliver(const QByteArray &raw, bool startsOnNewLine);
    // A line of the program's own for the Errors list.
    void note(const QString &text);
    // tidy was asked to end each message with its identifier ("--mute-id
    // yes"): it is taken off each line's text, which then reads as without
    // it, and kept apart in the line's `id`.
    void setTakesIds(bool takes) { m_takesIds = takes; }

    const std::vector<FiledLine> &lines() const { return m_lines; }
    qsizetype size() const { return qsizetype(m_lines.size()); }
    const FiledLine &at(qsizetype i) const { return m_lines[size_t(i)]; }
    // Grows with every change, so a reader can tell whether to look again.
    quint64 revision() const { return m_revision; }

    // Each line tidy printed counts once, by the strongest of its markers:
    // an error, else an accessibility finding, else a warning.
    int errorLines() const;
    int warningLines() const;
    int accessLines() const;

private:
    Change file(const LineDestination &to, const QString &text, bool startsOnNewLine);
    Change put(FiledLine line);

    std::vector<FiledLine> m_lines;
    // The last line is still being delivered: a delivery that does not
    // start on a new line changes it.
    bool m_lastOpen = false;
    quint64 m_revision = 0;
    bool m_takesIds = false;
};
