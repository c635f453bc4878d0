/*
 * Sends exceptions to one process-wide handler, or to a critical message box while none is bound.
 * Raising first drops a null pointer and EAbort, so neither is passed on. The box takes its text
 * from the exception itself, which is rethrown to learn its type.
 */
#include "exception_report/AppExceptionRoute.h"

#include "platform/Exceptions.h"
#include "platform/widgets/Prompts.h"

#include <QApplication>

namespace {
AppExceptionRoute::Handler g_handler;
} // namespace

namespace AppExceptionRoute {

void setHandler(Handler handler)
{
    g_handler = std::move(handler);
}

void raise(std::exception_ptr error)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        return;
    } catch (...) {
    }
    if (g_handler)
        g_handler(error);
    else
        showDefault(error);
}

QString withDefaultFullStop(const QString &message)
{
    // The test is by character order: "failed" and "why?" gain a full stop, while "done.",
    // "(none)" and "stop!" stay as they are, since ")" and "!" sort before ".".
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showDefault(std::exception_ptr error)
{
    Prompts::critical(QApplication::activeWindow(), applicationTitle(), withDefaultFullStop(messageOf(error)));
}

QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

} // namespace AppExceptionRoute
