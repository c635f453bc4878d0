#pragma once

#include "core/CommandLine.h"

#include <QString>
#include <QStringList>

// The user's editor, started at a line of a document. A command is a text
// such as "code -g %f:%l:%c" or "kate -l %l -c %c %f": split into arguments
// as a program start does (blanks separate, double quotes group), then %f,
// %l and %c replaced inside each argument by the path, the line and the
// column. The path never splits or adds an argument, whatever it holds, and
// no shell is involved.
namespace EditorCommand {

// Editors looked for when the settings name none, in this order.
QStringList knownCommands();

// The program and arguments for `command`; an empty program when the
// command is empty. "%%" stands for a percent sign.
CommandLine expand(const QString &command, const QString &path, int line, int column);

} // namespace EditorCommand
