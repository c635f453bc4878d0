#include "engine/TidyConfigProbe.h"

#include "platform/ProcessWait.h"

#include <QProcess>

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
    tidy.start(program, arguments + QStringList{QStringLiteral("-show-config")}, QIODevice::ReadOnly);
    if (!waitServed(tidy, timeoutMs)) {
        tidy.kill();
        tidy.waitForFinished(1000);
        return {};
    }
    if (tidy.error() == QProcess::FailedToStart || tidy.exitStatus() != QProcess::NormalExit)
        return {};
    return TidyCommand::parseShownConfig(QString::fromLocal8Bit(tidy.readAll()));
}

} // namespace TidyConfigProbe
