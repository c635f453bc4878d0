#include "engine/TidyConfigProbe.h"

#include "platform/ProcessWait.h"

#include <QProcess>

namespace TidyConfigProbe {

TidyCommand::ShownConfig ask(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment, int timeoutMs, const StopRequest *stop)
{
    return Question(program, arguments, environment).answer(timeoutMs, stop);
}

Question::Question(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
    : m_tidy(std::make_unique<QProcess>())
{
    m_tidy->setProcessEnvironment(environment);
    // The table comes on standard output; what tidy objects to, on standard
    // error, where it says it for every document.
    m_tidy->setProcessChannelMode(QProcess::SeparateChannels);
    m_tidy->setStandardInputFile(QProcess::nullDevice());
    m_tidy->start(program, arguments + QStringList{QStringLiteral("-show-config")}, QIODevice::ReadOnly);
}

Question::~Question()
{
    // Not waited for: a tool that is still running is not left behind.
    if (m_tidy->state() != QProcess::NotRunning) {
        m_tidy->kill();
        m_tidy->waitForFinished(1000);
    }
}

TidyCommand::ShownConfig Question::answer(int timeoutMs, const StopRequest *stop)
{
    // Waited for in the event loop: normally over in a few milliseconds, but
    // a tool that hangs must leave the window served until the bound.
    QProcess &tidy = *m_tidy;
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
