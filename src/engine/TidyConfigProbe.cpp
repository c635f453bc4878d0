#include "engine/TidyConfigProbe.h"

#include "platform/ProcessWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <sys/stat.h>

namespace TidyConfigProbe {

namespace {

std::unique_ptr<QProcess> startQuestion(const QString &program, const QStringList &arguments,
                                        const QProcessEnvironment &environment)
{
    auto tidy = std::make_unique<QProcess>();
    tidy->setProcessEnvironment(environment);
    // The table comes on standard output; what tidy objects to, on standard
    // error, where it says it for every document.
    tidy->setProcessChannelMode(QProcess::SeparateChannels);
    tidy->setStandardInputFile(QProcess::nullDevice());
    tidy->start(program, arguments + QStringList{QStringLiteral("-show-config")}, QIODevice::ReadOnly);
    return tidy;
}

TidyCommand::ShownConfig answerOf(QProcess &tidy, int timeoutMs, const StopRequest *stop)
{
    // Waited for in the event loop: normally over in a few milliseconds, but
    // a tool that hangs must leave the window served until the bound.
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

} // namespace

TidyCommand::ShownConfig ask(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment, int timeoutMs, const StopRequest *stop)
{
    return answerOf(*startQuestion(program, arguments, environment), timeoutMs, stop);
}

TidyCommand::ShownConfig askAll(const QString &program, const std::vector<QStringList> &questions,
                                const QProcessEnvironment &environment, int timeoutMs, const StopRequest *stop)
{
    return Asked(program, questions, environment).answer(timeoutMs, stop);
}

Asked::Asked(const QString &program, const std::vector<QStringList> &questions, const QProcessEnvironment &environment)
    : m_program(program), m_questions(questions), m_environment(environment)
{
    // A few at a time: a tree with a configuration file in every folder
    // asks as many questions.
    while (m_tidys.size() < std::min<size_t>(kAtOnce, m_questions.size()))
        m_tidys.push_back(startQuestion(m_program, m_questions[m_tidys.size()], m_environment));
}

Asked::~Asked()
{
    // An answer never asked for leaves no tidy behind.
    for (const std::unique_ptr<QProcess> &tidy : m_tidys) {
        if (tidy->state() != QProcess::NotRunning) {
            tidy->kill();
            tidy->waitForFinished(1000);
        }
    }
}

TidyCommand::ShownConfig Asked::answer(int timeoutMs, const StopRequest *stop)
{
    QElapsedTimer clock;
    clock.start();
    TidyCommand::ShownConfig all;
    for (size_t i = 0; i < m_questions.size(); ++i) {
        if (m_tidys.size() < m_questions.size())
            m_tidys.push_back(startQuestion(m_program, m_questions[m_tidys.size()], m_environment));
        // A tidy that ended as the bound came is still heard.
        const int left = int(std::max<qint64>(kLeastMs, timeoutMs - clock.elapsed()));
        const TidyCommand::ShownConfig answer = answerOf(*m_tidys[i], left, stop);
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

namespace {

// What a file's status says of it: a file changed in any way, replaced or
// made anew says something else.
QByteArray identity(const QString &path)
{
    struct stat status;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QByteArrayLiteral("-");
    return QByteArray::number(qulonglong(status.st_dev)) + ':' + QByteArray::number(qulonglong(status.st_ino)) + ':'
           + QByteArray::number(qlonglong(status.st_size)) + ':' + QByteArray::number(qlonglong(status.st_mtim.tv_sec))
           + '.' + QByteArray::number(qlonglong(status.st_mtim.tv_nsec)) + ':'
           + QByteArray::number(qlonglong(status.st_ctim.tv_sec)) + '.'
           + QByteArray::number(qlonglong(status.st_ctim.tv_nsec)) + ':' + QByteArray::number(uint(status.st_mode));
}

void add(QByteArray &key, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    key += QByteArray::number(bytes.size()) + ':' + bytes + '\n';
}

// What an answer stands on, as one text; for the files, what their status
// says of them.
QByteArray keyFor(const QString &program, const std::vector<QStringList> &questions,
                  const QProcessEnvironment &environment)
{
    QByteArray key;
    add(key, program);
    key += identity(program) + '\n';
    QStringList variables = environment.toStringList();
    variables.sort();
    for (const QString &variable : std::as_const(variables))
        add(key, variable);
    key += identity(systemConfigFile()) + '\n';
    key += identity(userConfigFile(environment)) + '\n';
    for (const QStringList &question : questions) {
        key += "?\n";
        for (qsizetype i = 0; i < question.size(); ++i) {
            add(key, question.at(i));
            if ((question.at(i) == QLatin1String("-config") || question.at(i) == QLatin1String("--config"))
                && i + 1 < question.size())
                key += identity(question.at(i + 1)) + '\n';
        }
    }
    return key;
}

} // namespace

QString userConfigFile(const QProcessEnvironment &environment)
{
    // HTML_TIDY, when set, takes the place of the user's own file.
    if (environment.contains(QStringLiteral("HTML_TIDY")))
        return environment.value(QStringLiteral("HTML_TIDY"));
    return environment.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.tidyrc");
}

TidyCommand::ShownConfig Remembered::askAll(const QString &program, const std::vector<QStringList> &questions,
                                            const QProcessEnvironment &environment, int timeoutMs,
                                            const StopRequest *stop)
{
    const QByteArray key = keyFor(program, questions, environment);
    if (!m_key.isEmpty() && key == m_key)
        return m_answer;
    m_key.clear();
    const TidyCommand::ShownConfig answer = TidyConfigProbe::askAll(program, questions, environment, timeoutMs, stop);
    // The files may have changed while tidy read them: the key is taken
    // before, so such a change makes the next key differ.
    if (answer.known && answer.complaint.isEmpty()) {
        m_key = key;
        m_answer = answer;
    }
    return answer;
}

} // namespace TidyConfigProbe
