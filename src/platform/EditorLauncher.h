#pragma once

#include "core/CommandLine.h"
#include "core/Result.h"

#include <QString>

// Starts the user's editor on a document, detached: the editor gets a
// session of its own, no terminal and no handle of ours, is never our child
// (so it neither waits for us nor leaves a zombie behind) and outlives the
// program. No shell is involved: the program and every argument are handed
// over as the bytes they stand for (see core/PathCodec.h).
namespace EditorLauncher {

// Where the program is: as given when it holds a "/", else the first
// executable regular file of that name in the folders of PATH. Empty when
// there is none.
QString findProgram(const QString &program);

// The editor command for a document at a line and column: the configured
// one when it is not empty, else the first of EditorCommand::knownCommands()
// whose program is found. An empty program when there is none, and the
// caller falls back to the desktop's default application.
CommandLine choose(const QString &configured, const QString &path, int line, int column);

// Starts the command and returns once the program runs (or failed to); the
// failure's text is for a message box.
::Result<void> start(const CommandLine &command);

} // namespace EditorLauncher
