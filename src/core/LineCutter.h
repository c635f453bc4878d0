#pragma once

#include <QByteArray>

#include <functional>

// Cuts a child's output into lines the way a terminal would show them:
// NUL and BEL print as blanks, TAB writes eight blanks, BS steps back without
// erasing, CR returns to the start of the line, LF completes it. Each piece
// ends with a delivery of the partial line, marked as not starting a new line.
class LineCutter
{
public:
    using Deliver = std::function<void(const QByteArray &line, bool startsOnNewLine)>;

    // Cuts a piece and delivers the partial line at its end.
    void feed(const char *data, qsizetype size, const Deliver &deliver);
    // Cuts a piece, delivering complete lines only; the caller decides when
    // the partial line is worth delivering (deliverPartial).
    void cut(const char *data, qsizetype size, const Deliver &deliver);
    // Delivers the line as far as it goes; the next delivery of the same
    // line is then marked as not starting a new line.
    void deliverPartial(const Deliver &deliver);
    // After the output has ended: delivers the current line unless it is empty.
    void finish(const Deliver &deliver);
    void reset();

    qsizetype partialLength() const { return m_line.size(); }

private:
    void put(char c);

    QByteArray m_line;
    qsizetype m_column = 0;
    bool m_startsOnNewLine = true;
};
