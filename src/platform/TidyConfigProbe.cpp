/*
 * Runs the tool once with -show-config and parses its merged output into a configuration. A failed
 * start, a crash or a timeout gives an empty result instead; the exit code itself is not looked
 * at.
 */
#include "platform/TidyConfigProbe.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace TidyConfigProbe {

TidyCommand::ShownConfig ask(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment, int timeoutMs)
{
    // Waited for in the event loop: normally over in a few milliseconds, but
    // a tool that hangs must leave the window served until the bound.
    QProcess tidy;
    tidy.setProcessEnvironment(environment);
    tidy.setProcessChannelMode(QProcess::MergedChannels);
    tidy.setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&tidy, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&tidy, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    bound.start(timeoutMs);
    tidy.start(program, arguments + QStringList{QStringLiteral("-show-config")}, QIODevice::ReadOnly);
    // A failed start may be reported inside start(), when quit() has no loop to end yet. Entering
    // the loop then would wait out the whole timeout for nothing.
    if (tidy.state() != QProcess::NotRunning)
        loop.exec();
    // Still running here means the bound expired; reaping the killed child takes at most another
    // second.
    if (tidy.state() != QProcess::NotRunning) {
        tidy.kill();
        tidy.waitForFinished(1000);
        return {};
    }
    if (tidy.error() == QProcess::FailedToStart || tidy.exitStatus() != QProcess::NormalExit)
        return {};
    return TidyCommand::parseShownConfig(QString::fromLocal8Bit(tidy.readAll()));
}

} // namespace TidyConfigProbe
