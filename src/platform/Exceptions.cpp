/*
 * Stores the message as UTF-8 too, because what() returns a pointer into it.
 */
#include "platform/Exceptions.h"

#include "platform/SystemError.h"

Exception::Exception(const QString &message) : m_message(message), m_utf8(message.toUtf8())
{
}

EOSError::EOSError(int code) : Exception(systemErrorMessage(code)), m_code(code)
{
}
