#pragma once

#include <QProcessEnvironment>

// tidy writes its messages to its standard error a byte at a time, one
// system call each: a batch of a few hundred pages makes tens of thousands.
// The system's stdbuf library, loaded into the child, buffers that stream
// by lines instead, which is what stdbuf(1) does. The environment is given
// back unchanged where no such library is installed, or where the one found
// could have been put there by anyone but the system.
QProcessEnvironment withLineBufferedErrors(QProcessEnvironment environment);
