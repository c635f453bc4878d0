#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of the program's own exceptions: a user-visible message, kept as
// QString so German texts survive untouched.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Thrown to leave a handler quietly; the exception display drops it.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A failed call into the operating system, with its error code.
class EOSError : public Exception
{
public:
    explicit EOSError(int code);
    EOSError(int code, const QString &message) : Exception(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

class EMathError : public Exception
{
public:
    using Exception::Exception;
};

// Misuse of an object in its current state (a runner asked to start twice).
class EInvalidOperation : public Exception
{
public:
    using Exception::Exception;
};

// A settings file that cannot be written.
class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};
