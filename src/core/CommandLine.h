#pragma once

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
