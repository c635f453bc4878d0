/*
 * Serves events in a local loop until the process ends, fails to start, the bound expires or a
 * stop is requested.
 */
#include "platform/ProcessWait.h"

#include "platform/StopRequest.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

bool waitServed(QProcess &process, int ms, const StopRequest *stop)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    if (stop && stop->isRequested())
        return false;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A process that fails to start emits no finished signal, so this error must end the loop.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    if (stop)
        QObject::connect(stop, &StopRequest::requested, &loop, &QEventLoop::quit);
    bound.start(ms);
    loop.exec();
    // The state decides, whichever signal quit the loop.
    return process.state() == QProcess::NotRunning;
}
