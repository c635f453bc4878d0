#include "core/FiledLines.h"

#include "core/CheckReport.h"

FiledLines::Change FiledLines::put(FiledLine line)
{
    line.revision = ++m_revision;
    // A line that came to belong to no list has its place taken by the next
    // one: readers have shown it already, and only the last line may change.
    if (!m_lines.empty() && !m_lines.back().to.filed()) {
        m_lines.back() = std::move(line);
        return Change::Updated;
    }
    m_lines.push_back(std::move(line));
    return Change::Added;
}

FiledLines::Change FiledLines::file(const LineDestination &given, const QString &givenText, bool startsOnNewLine)
{
    // The identifier stands last, after everything the sorting looks at;
    // the line is sorted as it reads without it all the same.
    QString id;
    QString text = givenText;
    LineDestination to = given;
    if (m_takesIds) {
        id = CheckReport::messageId(text);
        if (!id.isEmpty()) {
            text = CheckReport::withoutMessageId(text);
            to = MessageSort::destinationOf(text);
        }
    }
    if (!startsOnNewLine && m_lastOpen && !m_lines.empty()) {
        FiledLine &last = m_lines.back();
        if (last.text == text && last.id == id)
            return Change::None;
        // The lists follow the line as it stands now, not every list an
        // earlier piece of it was filed in: a piece may end in what looks
        // like a warning ("Warning: <ta") that the whole line turns out not
        // to be, and a return or backspace may overwrite a marker. Otherwise
        // the lists and counts would depend on how the output was split.
        last.text = text;
        last.to = to;
        last.position = MessageSort::positionOf(text);
        last.id = id;
        last.revision = ++m_revision;
        return Change::Updated;
    }
    if (!to.filed()) {
        m_lastOpen = false;
        return Change::None;
    }
    m_lastOpen = true;
    return put(FiledLine{text, to, MessageSort::positionOf(text), false, 0, id});
}

FiledLines::Change FiledLines::deliver(const QString &text, bool startsOnNewLine)
{
    return file(MessageSort::destinationOf(text), text, startsOnNewLine);
}

FiledLines::Change FiledLines::deliver(const QByteArray &raw, bool startsOnNewLine)
{
    const LineDestination to = MessageSort::destinationOf(raw);
    if (!to.filed() && !(!startsOnNewLine && m_lastOpen)) {
        m_lastOpen = false;
        return Change::None;
    }
    return file(to, QString::fromUtf8(raw), startsOnNewLine);
}

void FiledLines::note(const QString &text)
{
    LineDestination to;
    to.errors = true;
    put(FiledLine{text, to, SourcePosition{}, true, 0, QString()});
    m_lastOpen = false;
}

int FiledLines::errorLines() const
{
    int n = 0;
    for (const FiledLine &line : m_lines)
        n += line.to.errors && !line.ownNote ? 1 : 0;
    return n;
}

int FiledLines::warningLines() const
{
    int n = 0;
    for (const FiledLine &line : m_lines)
        n += line.to.progress && !line.to.errors && !line.to.access ? 1 : 0;
    return n;
}

int FiledLines::accessLines() const
{
    int n = 0;
    for (const FiledLine &line : m_lines)
        n += line.to.access && !line.to.errors ? 1 : 0;
    return n;
}
