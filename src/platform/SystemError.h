#pragma once

#include "core/Result.h"

#include <QString>

// "Systemfehler.  Code: N." and the system's own text for N on the next line;
// code 0 has no system text and gets the generic sentence instead.
QString systemErrorMessage(int code);

// The system's own description of an error code (strerror), in the local encoding.
QString systemErrorText(int code);

// The failure of a system call: the code and the system's own text for it.
Failure systemFailure(int code);

// Throws EOSError for errno as it stands now.
[[noreturn]] void raiseLastOSError();
[[noreturn]] void raiseOSError(int code);
