#pragma once

#include <QString>

#include <exception>
#include <functional>

// The one place that exceptions escaping an event or signal handler reach.
namespace AppExceptionRoute {

using Handler = std::function<void(std::exception_ptr)>;

// Binds the application's exception event; an empty handler restores the
// default display.
void setHandler(Handler handler);

// Raises the application's exception event for the exception. EAbort is
// dropped here; anything else goes to the bound handler or the default display.
void raise(std::exception_ptr error);

// The default display: a critical box with the application's title and the
// message, "." added when its last character sorts after ".".
void showDefault(std::exception_ptr error);

// The message of any exception: ours, the standard library's, or an unknown one.
QString messageOf(std::exception_ptr error);
QString withDefaultFullStop(const QString &message);

// The application's title ("Velquin").
QString applicationTitle();

} // namespace AppExceptionRoute

// Runs a handler body and hands any exception to the route, so that no
// exception ever unwinds through the toolkit's own frames.
template <typename F>
void runGuarded(F &&body)
{
    try {
        body();
    } catch (...) {
        AppExceptionRoute::raise(std::current_exception());
    }
}
