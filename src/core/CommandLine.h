#pragma once

#include "core/DocPath.h"

#include <QString>
#include <QStringList>

// What a child is started from: the command line as the user would read it,
// and the program with its arguments that are actually passed (no shell).
struct CommandLine
{
    QString text;
    QString program;
    QStringList arguments;
};

// Builds a command line argument by argument: each piece is added to the
// argument list and shown in the text at once, so the two never need taking
// apart or mending afterwards. The text reads as the user would type it:
// the program unquoted, arguments separated by blanks, the document last
// between double quotation marks.
class CommandLineBuilder
{
public:
    explicit CommandLineBuilder(const QString &program);
    // One whose text stays empty: for a line that is only run, never shown.
    enum class Text { Shown, None };
    CommandLineBuilder(const QString &program, Text text);

    // One argument, shown as it is (between quotation marks when it holds
    // a blank, a control character or a quotation mark).
    CommandLineBuilder &argument(const QString &argument);
    // An option with a path as its value, the path always shown quoted:
    // `-o "/some where/x.htm"`.
    CommandLineBuilder &pathOption(const QString &option, const QString &path);
    // A document's path: passed as its bytes, shown as a person reads it.
    CommandLineBuilder &pathOption(const QString &option, const DocPath &path);
    // Arguments that the user wrote as one text: the text is shown exactly
    // as written (its blanks included), the arguments are passed as split.
    CommandLineBuilder &written(const QStringList &arguments, const QString &text);
    // The document, last; no blank is put before it after written text, as
    // the text stands as the user wrote it.
    CommandLine document(const QString &path);
    CommandLine document(const DocPath &path);

private:
    void separate();

    CommandLine m_line;
    bool m_shown = true;
};
