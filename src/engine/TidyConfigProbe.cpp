#include "engine/TidyConfigProbe.h"

#include "platform/ProcessWait.h"

#include <QProcess>

namespace TidyConfigProbe {

TidyCommand::ShownConfig ask(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment, int timeoutMs, const StopRequest *stop)
{
    // Waited for in the event loop: normally over in a few milliseconds, but
    // a tool that hangs must leave the window served until the bound.
    QProcess tidy;
    tidy.setProcessEnvironment(environment);
    // The table comes on standard output; what tidy objects to, on standard
    // error, where it says it for every document.
    tidy.setProcessChannelMode(QProcess::SeparateChannels);
    tidy.setStandardInputFile(QProcess::nullDevice());
    tidy.start(program, arguments + QStringList{QStringLiteral("-show-config")}, QIODevice::ReadOnly);
    if (!waitServed(tidy, timeoutMs, stop)) {
        tidy.kill();
        tidy.waitForFinished(1000);
        return {};
    }
    if (tidy.error() == QProcess::FailedToStart || tidy.exitStatus() != QProcess::NormalExit)
        return {};
    TidyCommand::ShownConfig config = TidyCommand::parseShownConfig(QString::fromLocal8Bit(tidy.readAllStandardOutput()));
    config.complaint = TidyCommand::optionComplaint(QString::fromLocal8Bit(tidy.readAllStandardError()));
    return config;
}

} // namespace TidyConfigProbe
