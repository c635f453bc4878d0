#pragma once

#include <QString>

#include <exception>
#include <functional>

// The one place that exceptions escaping an event or signal handler reach.
// Reports are shown by the main thread only: an exception caught on any
// other thread is handed over to it.
namespace AppExceptionRoute {

using Handler = std::function<void(std::exception_ptr)>;

// Binds the application's exception event; an empty handler restores the
// default display.
void setHandler(Handler handler);

// Raises the application's exception event for the exception. EAbort is
// dropped here; anything else goes to the bound handler or the default display,
// on the main thread: from another thread it is handed over (handOver).
// Whatever fails on the way ends in the default display; nothing escapes.
void raise(std::exception_ptr error);

// Queues the exception, with the stack recorded at its throw, to the main
// thread's route and returns at once.
void handOver(std::exception_ptr error);

// For a thread that is about to end the program: hands the exception over
// and waits until its report has been closed. Gives up after a few seconds
// when the main thread does not take it (it may be waiting for this thread).
void reportBeforeEnd(std::exception_ptr error);

// The default display: a critical box with the application's title and the
// message, "." added when its last character sorts after ".".
void showDefault(std::exception_ptr error);
// The default display, or when even that fails, the message on standard
// error. Never throws.
void showDefaultOrPrint(std::exception_ptr error) noexcept;

// The message of any exception: ours, the standard library's, or an unknown one.
QString messageOf(std::exception_ptr error);
QString withDefaultFullStop(const QString &message);

// The application's title ("Velquin").
QString applicationTitle();

// True on the thread that runs the application's event loop.
bool onMainThread();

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
