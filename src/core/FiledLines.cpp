#include "core/FiledLines.h"

FiledLines::Change FiledLines::file(const LineDestination &to, const QString &text, bool startsOnNewLine)
{
    if (!startsOnNewLine && m_lastDeliveryFiled && !m_lines.empty()) {
        // The line stays in every list it was filed in; it only gets longer.
        FiledLine &last = m_lines.back();
        last.text = text;
        last.to.errors = last.to.errors || to.errors;
        last.to.progress = last.to.progress || to.progress;
        last.position = MessageSort::positionOf(text);
        last.revision = ++m_revision;
        return Change::Updated;
    }
    if (!to.filed()) {
        m_lastDeliveryFiled = false;
        return Change::None;
    }
    m_lines.push_back(FiledLine{text, to, MessageSort::positionOf(text), false, ++m_revision});
    m_lastDeliveryFiled = true;
    return Change::Added;
}

FiledLines::Change FiledLines::deliver(const QString &text, bool startsOnNewLine)
{
    return file(MessageSort::destinationOf(text), text, startsOnNewLine);
}

FiledLines::Change FiledLines::deliver(const QByteArray &raw, bool startsOnNewLine)
{
    const LineDestination to = MessageSort::destinationOf(raw);
    if (!to.filed() && !(!startsOnNewLine && m_lastDeliveryFiled)) {
        m_lastDeliveryFiled = false;
        return Change::None;
    }
    return file(to, QString::fromUtf8(raw), startsOnNewLine);
}

void FiledLines::note(const QString &text)
{
    LineDestination to;
    to.errors = true;
    m_lines.push_back(FiledLine{text, to, SourcePosition{}, true, ++m_revision});
    m_lastDeliveryFiled = false;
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
        n += line.to.progress && !line.to.errors ? 1 : 0;
    return n;
}
