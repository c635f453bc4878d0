#include "core/LineCutter.h"

void LineCutter::put(char c)
{
    if (m_column < m_line.size())
        m_line[m_column] = c;
    else
        m_line.append(c);
    ++m_column;
}

void LineCutter::feed(const char *data, qsizetype size, const Deliver &deliver)
{
    for (qsizetype i = 0; i < size; ++i) {
        char c = data[i];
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
            m_line.clear();
            m_column = 0;
            m_startsOnNewLine = true;
            break;
        default:
            put(c);
            break;
        }
    }
    deliver(m_line, m_startsOnNewLine);
    m_startsOnNewLine = false;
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
