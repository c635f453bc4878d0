/*
 * Replaces the window's prompts and its exception route with hooks that answer from, or record
 * into, the environment's public lists, and drives the event loop around a run. The hooks hold a
 * pointer to the environment, so the destructor has to clear them. A test calls whenRunUnderWay
 * before it starts the run and waitForRunEnd after.
 */
#include "support/ui/WindowTestSupport.h"

#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"
#include "ui/prompts/Prompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

WindowTestEnvironment::WindowTestEnvironment()
{
    Prompts::setOpenFilesHook([this](QWidget *, const Prompts::OpenFilesRequest &) {
        // The list is not used up: a second dialog gets the same files unless the test changes it.
        const QStringList picked = filesToPick;
        return picked;
    });
    Prompts::setCriticalHook([this](QWidget *, const QString &title, const QString &text) {
        criticalBoxes << title + QLatin1Char('|') + text;
    });
    Prompts::setQuestionHook([this](QWidget *, const QString &title, const QString &text) {
        questions << title + QLatin1Char('|') + text;
        return answerYes;
    });
    AppExceptionRoute::setHandler([this](std::exception_ptr e) { exceptions << AppExceptionRoute::messageOf(e); });
}

WindowTestEnvironment::~WindowTestEnvironment()
{
    Prompts::setOpenFilesHook({});
    Prompts::setCriticalHook({});
    Prompts::setExecHook({});
    Prompts::setQuestionHook({});
    AppExceptionRoute::setHandler({});
}

void whenRunUnderWay(THauptfenster &window, std::function<void()> action, int delayMs)
{
    auto *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, action = std::move(action), delayMs] {
        if (!window.isRunning() || window.ListBox1->count() == 0)
            return;
        // Stopped first so that the action is scheduled once; deleted later because this code
        // still runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(delayMs, &window, action);
    });
    poll->start(5);
}

void waitForRunEnd(THauptfenster &window, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the blocked dispatcher now and then, so the deadline is seen
    // even when nothing else happens.
    QTimer tick;
    tick.start(100);
    // A run that is only about to begin counts as well, or the wait could end before it started.
    while ((window.isRunning() || window.isAboutToRun()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (window.isRunning() || window.isAboutToRun())
        qWarning("the run did not end within %d ms", timeoutMs);
}
