#include "platform/ProcessRunner.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QProcess>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long one turn of reading may keep the event loop from input and paint.
constexpr qint64 kDrainBudgetMs = 10;

// The errno that keeps a program from being started, or 0 when it looks fine.
int startBlocker(const QString &program)
{
    const QByteArray path = encodePath(program);
    if (!program.contains(QLatin1Char('/')))
        return ENOENT;
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EACCES;
    if (::access(path.constData(), X_OK) != 0)
        return errno;
    return 0;
}

// QProcess reports a failed start only as text; find the code whose system
// text it ends with.
int codeFromErrorText(const QString &text)
{
    for (int code = 1; code < 200; ++code) {
        const QString known = systemErrorText(code);
        if (!known.isEmpty() && text.endsWith(known))
            return code;
    }
    return 0;
}

} // namespace

ProcessRunner::ProcessRunner(QObject *parent)
    : QObject(parent), m_environment(QProcessEnvironment::systemEnvironment())
{
}

ProcessRunner::~ProcessRunner()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

void ProcessRunner::start()
{
    if (m_waiting)
        throw EInvalidOperation(QStringLiteral("Cannot perform this operation when process is running"));

    if (const int blocker = startBlocker(m_commandLine.program))
        throw EOSError(blocker);

    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProgram(m_commandLine.program);
    process->setArguments(m_commandLine.arguments);
    process->setProcessEnvironment(m_environment);
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted(-1)) {
        const int code = codeFromErrorText(process->errorString());
        delete process;
        throw EOSError(code);
    }
    // A child that reads its input gets end of file at once instead of hanging.
    process->closeWriteChannel();

    m_process = process;
    m_cutter.reset();
    m_finished = false;
    m_exitCode = 0;
    m_waiting = true;
    connect(process, &QProcess::readyRead, this, &ProcessRunner::scheduleDrain);
    connect(process, &QProcess::finished, this, [this](int code) { onFinished(code); });
}

void ProcessRunner::scheduleDrain()
{
    if (m_drainScheduled)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(this, &ProcessRunner::drain, Qt::QueuedConnection);
}

void ProcessRunner::deliver(const QByteArray &line, bool startsOnNewLine)
{
    Q_EMIT OnRead(QString::fromLocal8Bit(line), startsOnNewLine);
}

void ProcessRunner::drain()
{
    m_drainScheduled = false;
    // A handler of OnRead that processes events must not start a second,
    // nested reader: the line being cut would be mixed up.
    if (!m_process || m_draining)
        return;
    m_draining = true;
    QElapsedTimer elapsed;
    elapsed.start();
    char piece[kPieceSize];
    const auto deliverLine = [this](const QByteArray &line, bool mark) { deliver(line, mark); };
    bool more = false;
    while (m_process) {
        const qint64 n = m_process->read(piece, kPieceSize);
        if (n <= 0)
            break;
        m_cutter.feed(piece, n, deliverLine);
        if (elapsed.elapsed() >= kDrainBudgetMs) {
            more = m_process && m_process->bytesAvailable() > 0;
            break;
        }
    }
    m_draining = false;
    if (more)
        scheduleDrain();
    else if (m_process && m_finished && m_process->bytesAvailable() == 0)
        complete();
}

void ProcessRunner::onFinished(int exitCode)
{
    m_exitCode = exitCode;
    m_finished = true;
    scheduleDrain();
}

void ProcessRunner::complete()
{
    m_cutter.finish([this](const QByteArray &line, bool mark) { deliver(line, mark); });
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    process->deleteLater();
    m_waiting = false;
    Q_EMIT becameReady();
    // A wait blocked in the dispatcher must look at the state again.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}
