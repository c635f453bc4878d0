#pragma once

#include <QProcessEnvironment>

// tidy writes its messages to its standard error a byte at a time, one
// system call each: a batch of a few hundred pages makes tens of thousands.
// The system's stdbuf library, loaded into the child, buffers that stream
// by lines instead, which is what stdbuf(1) does: whole lines still come as
// soon as they are written. The environment is given back unchanged where no
// such library is installed, where the one found could have been put there
// by anyone but the system, or where `program` is built for another machine
// (the loader would say so on the child's standard error).
QProcessEnvironment withLineBufferedErrors(QProcessEnvironment environment, const QString &program);
