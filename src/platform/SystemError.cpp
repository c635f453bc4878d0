/*
 * Turns system error codes into text, Failure values or EOSError exceptions; only raiseLastOSError
 * reads errno, the others take the code as given.
 */
#include "platform/SystemError.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>

QString systemErrorText(int code)
{
    char buffer[512];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

QString systemErrorMessage(int code)
{
    if (code == 0)
        return QStringLiteral("Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen");
    return QStringLiteral("Systemfehler.  Code: %1.\n%2").arg(code).arg(systemErrorText(code));
}

Failure systemFailure(int code)
{
    return Failure{code, systemErrorText(code)};
}

void raiseOSError(int code)
{
    throw EOSError(code);
}

void raiseLastOSError()
{
    // errno is read first, since a library call in between could replace it.
    raiseOSError(errno);
}
