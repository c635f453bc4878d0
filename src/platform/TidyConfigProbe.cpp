#include "platform/TidyConfigProbe.h"

#include <QProcess>

namespace TidyConfigProbe {

TidyCommand::ShownConfig ask(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment, int timeoutMs)
{
    // Once per run and over in a few milliseconds, so it is waited for
    // without the event loop; the bound keeps a hung tool from hanging us.
    QProcess tidy;
    tidy.setProcessEnvironment(environment);
    tidy.setProcessChannelMode(QProcess::MergedChannels);
    tidy.setStandardInputFile(QProcess::nullDevice());
    tidy.start(program, arguments + QStringList{QStringLiteral("-show-config")}, QIODevice::ReadOnly);
    if (!tidy.waitForStarted(timeoutMs))
        return {};
    if (!tidy.waitForFinished(timeoutMs)) {
        tidy.kill();
        tidy.waitForFinished(1000);
        return {};
    }
    if (tidy.exitStatus() != QProcess::NormalExit)
        return {};
    return TidyCommand::parseShownConfig(QString::fromLocal8Bit(tidy.readAll()));
}

} // namespace TidyConfigProbe
