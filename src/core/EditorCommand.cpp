/*
 * Turns an editor command template and a position in a document into a program and its argument
 * list. expand() splits the template into words and passes each through substitute(); nothing is
 * started here.
 */
#include "core/EditorCommand.h"

#include "core/TidyCommand.h"

namespace EditorCommand {

QStringList knownCommands()
{
    return {QStringLiteral("code -g %f:%l:%c"), QStringLiteral("kate -l %l -c %c %f"), QStringLiteral("gedit +%l %f")};
}

namespace {

// Scans only the template word, never the inserted text, so a path containing "%l" stays as it is.
QString substitute(const QString &word, const QString &path, int line, int column)
{
    QString out;
    out.reserve(word.size() + path.size());
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        // A percent sign ending the word has no code after it and is kept.
        if (c != QLatin1Char('%') || i + 1 >= word.size()) {
            out += c;
            continue;
        }
        // Consumes the code too, so "%%f" gives "%f", not the path. Unknown codes stay whole, and
        // a line or column below 1 becomes 1.
        const QChar code = word.at(++i);
        if (code == QLatin1Char('f'))
            out += path;
        else if (code == QLatin1Char('l'))
            out += QString::number(qMax(1, line));
        else if (code == QLatin1Char('c'))
            out += QString::number(qMax(1, column));
        else if (code == QLatin1Char('%'))
            out += QLatin1Char('%');
        else
            out += c + QString(code);
    }
    return out;
}

} // namespace

CommandLine expand(const QString &command, const QString &path, int line, int column)
{
    CommandLine result;
    // Splitting comes before substitution, so a path with blanks remains one argument.
    const QStringList words = TidyCommand::splitArguments(command);
    if (words.isEmpty())
        return result;
    result.program = substitute(words.first(), path, line, column);
    for (qsizetype i = 1; i < words.size(); ++i)
        result.arguments << substitute(words.at(i), path, line, column);
    result.text = command;
    return result;
}

} // namespace EditorCommand
