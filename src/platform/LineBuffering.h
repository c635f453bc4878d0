#pragma once

#include <QProcessEnvironment>

// tidy writes its messages to its standard error a byte at a time, one
// system call each: a batch of a few hundred pages makes tens of thousands.
// The system's stdbuf library, loaded into the child, buffers that stream
// by lines instead, which is what stdbuf(1) does. The environment is given
// back unchanged where no such library is installed, or where the one found
// could have been put there by anyone but the system.
//
// A child the library cannot be loaded into (a tidy built for another
// machine) is told so by the loader on its standard error; the caller must
// cope with a line it did not expect there.
QProcessEnvironment withLineBufferedErrors(QProcessEnvironment environment);
