#include "core/LineCutter.h"

#include <cstring>

namespace {

bool isSpecial(char c)
{
    return c == '\0' || c == '\a' || c == '\t' || c == '\b' || c == '\r' || c == '\n';
}

// End of the run of ordinary characters that starts at `from`. Every
// special character is below 14, so eight bytes at a time are let through
// when none of them is.
qsizetype ordinaryRunEnd(const char *data, qsizetype from, qsizetype size)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    qsizetype i = from;
    while (i + 8 <= size) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (((word - 14 * ones) & ~word & highs) != 0)
            break;
        i += 8;
    }
    while (i < size && !isSpecial(data[i]))
        ++i;
    return i;
}

// From this length on a line's buffer grows fourfold: each growth may copy
// the line into fresh memory, and fresh memory costs a page fault every few
// kilobytes, so fewer and larger steps touch less of it. Pages reserved but
// never written cost nothing.
constexpr qsizetype kLongLine = 1024 * 1024;

} // namespace

void LineCutter::put(char c)
{
    if (m_column < m_line.size())
        m_line[m_column] = c;
    else
        m_line.append(c);
    ++m_column;
}

void LineCutter::cut(const char *data, qsizetype size, const Deliver &deliver)
{
    qsizetype i = 0;
    while (i < size) {
        // Ordinary text written at the end of the line goes in as one run:
        // a line megabytes long costs no more than copying it.
        if (m_column == m_line.size()) {
            const qsizetype end = ordinaryRunEnd(data, i, size);
            if (end > i) {
                const qsizetype needed = m_line.size() + (end - i);
                if (needed > m_line.capacity() && needed > kLongLine)
                    m_line.reserve(qMax(needed, 4 * m_line.capacity()));
                m_line.append(data + i, end - i);
                m_column = m_line.size();
                i = end;
                continue;
            }
        }
        const char c = data[i++];
        switch (c) {
        case '\0':
        case '\a':
            put(' ');
            break;
        case '\t':
            for (int k = 0; k < 8; ++k)
                put(' ');
            break;
        case '\b':
            if (m_column > 0)
                --m_column;
            break;
        case '\r':
            m_column = 0;
            break;
        case '\n':
            deliver(m_line, m_startsOnNewLine);
            // Emptied but kept: the next line is written into the same room.
            m_line.resize(0);
            m_column = 0;
            m_startsOnNewLine = true;
            break;
        default:
            put(c);
            break;
        }
    }
}

void LineCutter::deliverPartial(const Deliver &deliver)
{
    deliver(m_line, m_startsOnNewLine);
    m_startsOnNewLine = false;
}

void LineCutter::feed(const char *data, qsizetype size, const Deliver &deliver)
{
    cut(data, size, deliver);
    deliverPartial(deliver);
}

void LineCutter::finish(const Deliver &deliver)
{
    if (!m_line.isEmpty())
        deliver(m_line, m_startsOnNewLine);
}

void LineCutter::reset()
{
    m_line.clear();
    m_column = 0;
    m_startsOnNewLine = true;
}
