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

TidyCommand::ShownConfig askAll(const QString &program, const std::vector<QStringList> &questions,
                                const QProcessEnvironment &environment, int timeoutMs, const StopRequest *stop)
{
    TidyCommand::ShownConfig all;
    for (size_t i = 0; i < questions.size(); ++i) {
        const TidyCommand::ShownConfig answer = ask(program, questions[i], environment, timeoutMs, stop);
        if (!answer.complaint.isEmpty() || i == 0) {
            all = answer;
            if (!answer.complaint.isEmpty())
                return all;
            continue;
        }
        all.textAgrees = all.textAgrees && answer.markup == all.markup && answer.forceOutput == all.forceOutput;
        const bool writesBack = all.writesBack() || answer.writesBack();
        all.known = all.known && answer.known;
        all.writeBack = writesBack;
        all.markup = all.markup || writesBack;
        all.quiet = all.quiet || answer.quiet;
        all.gnuEmacs = all.gnuEmacs || answer.gnuEmacs;
        all.errorFile = all.errorFile || answer.errorFile;
        all.outputFile = all.outputFile || answer.outputFile;
        all.messageIds = all.messageIds && answer.messageIds;
        if (answer.showErrors != all.showErrors)
            all.showErrors = -1;
    }
    return all;
}

} // namespace TidyConfigProbe
