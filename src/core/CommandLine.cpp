/*
 * Fills the argument list and the readable text of a command line side by side; with Text::None
 * the text stays empty and the list is built the same. document() ends the chain and moves the
 * line out, so the builder is not to be used after it.
 */
#include "core/CommandLine.h"

#include <algorithm>

namespace {

QString shown(const QString &argument)
{
    // An empty argument is quoted too, else it would vanish from the text.
    const bool plain = !argument.isEmpty() && std::none_of(argument.begin(), argument.end(), [](QChar c) {
        return c.unicode() <= ' ' || c == QLatin1Char('"');
    });
    return plain ? argument : QLatin1Char('"') + argument + QLatin1Char('"');
}

} // namespace

CommandLineBuilder::CommandLineBuilder(const QString &program) : CommandLineBuilder(program, Text::Shown)
{
}

CommandLineBuilder::CommandLineBuilder(const QString &program, Text text) : m_shown(text == Text::Shown)
{
    m_line.program = program;
    if (m_shown)
        m_line.text = program;
}

void CommandLineBuilder::separate()
{
    // argument() and pathOption() leave a blank at the end, so this adds one only after the
    // program or written text.
    if (m_shown && !m_line.text.endsWith(QLatin1Char(' ')))
        m_line.text += QLatin1Char(' ');
}

CommandLineBuilder &CommandLineBuilder::argument(const QString &argument)
{
    separate();
    if (m_shown)
        m_line.text += shown(argument) + QLatin1Char(' ');
    m_line.arguments << argument;
    return *this;
}

CommandLineBuilder &CommandLineBuilder::pathOption(const QString &option, const QString &path)
{
    separate();
    if (m_shown)
        m_line.text += option + QStringLiteral(" \"") + path + QStringLiteral("\" ");
    m_line.arguments << option << path;
    return *this;
}

CommandLineBuilder &CommandLineBuilder::pathOption(const QString &option, const DocPath &path)
{
    // The argument list holds the text that gives back the path's bytes
    // when the runner encodes it.
    separate();
    if (m_shown)
        m_line.text += option + QStringLiteral(" \"") + path.display() + QStringLiteral("\" ");
    m_line.arguments << option << path.text();
    return *this;
}

CommandLineBuilder &CommandLineBuilder::written(const QStringList &arguments, const QString &text)
{
    separate();
    if (m_shown)
        m_line.text += text;
    m_line.arguments << arguments;
    return *this;
}

CommandLine CommandLineBuilder::document(const QString &path)
{
    if (m_shown) {
        // Text still equal to the program means that nothing was added yet, the one case that
        // needs a blank here.
        if (m_line.text == m_line.program)
            m_line.text += QLatin1Char(' ');
        m_line.text += QLatin1Char('"') + path + QLatin1Char('"');
    }
    m_line.arguments << path;
    return std::move(m_line);
}

CommandLine CommandLineBuilder::document(const DocPath &path)
{
    CommandLine line = document(m_shown ? path.display() : QString());
    // The call above put the display form, or an empty text, into the list; the form that gives
    // back the path's bytes replaces it.
    line.arguments.last() = path.text();
    return line;
}
