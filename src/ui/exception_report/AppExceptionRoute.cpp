/*
 * Brings an exception to a display on the main thread, whichever thread caught it. raise is the
 * entry: it drops EAbort, sends errors from other threads through handOver, and otherwise calls
 * the bound handler or showDefault. handOver queues a call back into raise, which then takes the
 * main-thread branch. reportBeforeEnd queues the same call but blocks until the report is closed.
 * When a step fails, the error falls back to showDefaultOrPrint and, last of all, to standard
 * error.
 */
#include "ui/exception_report/AppExceptionRoute.h"

#include "diagnostics/ThrowTracking.h"
#include "platform/Exceptions.h"
#include "ui/prompts/Prompts.h"

#include <QApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// Empty means showDefault is used. raise reads it on the main thread and takes no lock.
AppExceptionRoute::Handler g_handler;

// The type can be tested only by throwing the exception again. The pointer must not be null; raise
// checks that first.
bool isAbort(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        return true;
    } catch (...) {
    }
    return false;
}

// The stack recorded at the throw stays until the handed-over exception has
// been dealt with, however many throws come in between.
struct KeptRecord
{
    explicit KeptRecord(std::exception_ptr kept) : error(std::move(kept)) { ThrowTracking::keep(error); }
    ~KeptRecord() { ThrowTracking::release(error); }
    KeptRecord(const KeptRecord &) = delete;
    KeptRecord &operator=(const KeptRecord &) = delete;
    std::exception_ptr error;
};

void printToStandardError(const std::exception_ptr &error) noexcept
{
    try {
        const QByteArray text = AppExceptionRoute::messageOf(error).toLocal8Bit();
        std::fprintf(stderr, "%s: %s\n", "Velquin", text.constData());
    } catch (...) {
        std::fputs("Velquin: an exception could not be reported\n", stderr);
    }
}

} // namespace

namespace AppExceptionRoute {

void setHandler(Handler handler)
{
    g_handler = std::move(handler);
}

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// A null pointer is ignored. If the handler itself throws, its own exception is dropped and the
// original error is shown instead.
void raise(std::exception_ptr error)
{
    if (!error)
        return;
    try {
        if (isAbort(error))
            return;
        if (!onMainThread()) {
            handOver(error);
            return;
        }
        if (g_handler)
            g_handler(error);
        else
            showDefault(error);
    } catch (...) {
        showDefaultOrPrint(error);
    }
}

void handOver(std::exception_ptr error)
{
    try {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) {
            printToStandardError(error);
            return;
        }
        // Shared with the queued call, so the stack record is released when that call is
        // destroyed, after raise has returned.
        auto kept = std::make_shared<KeptRecord>(error);
        QMetaObject::invokeMethod(
            app, [kept] { raise(kept->error); }, Qt::QueuedConnection);
    } catch (...) {
        printToStandardError(error);
    }
}

void reportBeforeEnd(std::exception_ptr error)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !error || onMainThread())
        return;
    struct Progress
    {
        std::mutex lock;
        std::condition_variable changed;
        bool started = false;
        bool done = false;
    };
    // Shared by both threads: after a timeout this function returns while the queued call may
    // still run and write to it.
    auto progress = std::make_shared<Progress>();
    auto kept = std::make_shared<KeptRecord>(error);
    QMetaObject::invokeMethod(
        app,
        [kept, progress] {
            {
                std::lock_guard<std::mutex> lock(progress->lock);
                progress->started = true;
            }
            progress->changed.notify_all();
            // Signals the end from a destructor, so the waiting thread is woken however the call
            // is left.
            struct Done
            {
                Progress *progress;
                ~Done()
                {
                    {
                        std::lock_guard<std::mutex> lock(progress->lock);
                        progress->done = true;
                    }
                    progress->changed.notify_all();
                }
            } done{progress.get()};
            raise(kept->error);
        },
        Qt::QueuedConnection);
    // The five seconds cover only the start. Once started is set, the second wait has no limit.
    std::unique_lock<std::mutex> lock(progress->lock);
    if (!progress->changed.wait_for(lock, std::chrono::seconds(5), [&] { return progress->started; }))
        return;
    // The user reads the report for as long as it takes.
    progress->changed.wait(lock, [&] { return progress->done; });
}

QString withDefaultFullStop(const QString &message)
{
    // Compares character codes: "File not found" becomes "File not found.", while a message ending
    // in "." or "!" stays as it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showDefault(std::exception_ptr error)
{
    Prompts::critical(QApplication::activeWindow(), applicationTitle(), withDefaultFullStop(messageOf(error)));
}

void showDefaultOrPrint(std::exception_ptr error) noexcept
{
    try {
        if (onMainThread()) {
            showDefault(error);
            return;
        }
    } catch (...) {
    }
    // Reached off the main thread, or when the box itself threw.
    printToStandardError(error);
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
