#include "platform/ProcessRunner.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long one turn of reading may keep the event loop from input and paint.
constexpr qint64 kReadBudgetMs = 10;
// A read this large means a steady stream: no point in waiting for more.
constexpr qint64 kSteadyStreamBytes = 4096;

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

// A NULL-terminated array of C strings that owns its texts.
class CStringArray
{
public:
    explicit CStringArray(const QList<QByteArray> &items) : m_items(items)
    {
        for (QByteArray &item : m_items)
            m_pointers.push_back(item.data());
        m_pointers.push_back(nullptr);
    }
    char *const *data() { return m_pointers.data(); }

private:
    QList<QByteArray> m_items;
    std::vector<char *> m_pointers;
};

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

ProcessRunner::ProcessRunner(QObject *parent)
    : QObject(parent)
{
    setEnvironment(QProcessEnvironment::systemEnvironment());
}

void ProcessRunner::setEnvironment(const QProcessEnvironment &environment)
{
    m_environment.clear();
    for (const QString &entry : environment.toStringList())
        m_environment << entry.toLocal8Bit();
}

ProcessRunner::~ProcessRunner()
{
    if (m_pid > 0 && !m_exited) {
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        reapChild(true);
    }
    closeAll();
}

void ProcessRunner::start()
{
    if (m_waiting)
        throw EInvalidOperation(QStringLiteral("Cannot perform this operation when process is running"));
    if (const int blocker = startBlocker(m_commandLine.program))
        throw EOSError(blocker);

    int output[2];
    int input[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        raiseLastOSError();
    if (::pipe2(input, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(output[0]);
        ::close(output[1]);
        raiseOSError(error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams share one pipe, so lines arrive in the order written.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    QList<QByteArray> argv{encodePath(m_commandLine.program)};
    for (const QString &argument : m_commandLine.arguments)
        argv << encodePath(argument);
    CStringArray argArray(argv);
    CStringArray envArray(m_environment);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv.first().constData(), &actions, nullptr, argArray.data(), envArray.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(input[0]);
    // The child gets end of file on its input at once instead of hanging.
    ::close(input[1]);
    if (rc != 0) {
        ::close(output[0]);
        throw EOSError(rc);
    }

    m_pid = pid;
    m_outputFd = output[0];
    ::fcntl(m_outputFd, F_SETFL, ::fcntl(m_outputFd, F_GETFL) | O_NONBLOCK);
    m_cutter.reset();
    m_exited = false;
    m_endOfOutput = false;
    m_exitCode = 0;
    m_waiting = true;

    m_outputNotifier = new QSocketNotifier(m_outputFd, QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, &ProcessRunner::onOutputReadable);
    m_gatherTimer = new QTimer(this);
    m_gatherTimer->setSingleShot(true);
    m_gatherTimer->setInterval(kGatherMs);
    connect(m_gatherTimer, &QTimer::timeout, this, &ProcessRunner::resumeReading);

    m_exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (m_exitFd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_exitFd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &ProcessRunner::onChildExited);
    } else {
        // Kernels without process descriptors: look for the end now and then.
        m_exitPollTimer = new QTimer(this);
        m_exitPollTimer->setInterval(10);
        connect(m_exitPollTimer, &QTimer::timeout, this, [this] {
            reapChild(false);
            if (m_exited)
                onChildExited();
        });
        m_exitPollTimer->start();
    }
}

void ProcessRunner::deliver(const QByteArray &line, bool startsOnNewLine)
{
    Q_EMIT OnRead(QString::fromLocal8Bit(line), startsOnNewLine);
}

qint64 ProcessRunner::readOutput()
{
    QElapsedTimer elapsed;
    elapsed.start();
    char piece[kPieceSize];
    qint64 total = 0;
    const auto deliverLine = [this](const QByteArray &line, bool mark) { deliver(line, mark); };
    // A handler of OnRead that processes events must not start a second,
    // nested reader: the line being cut would be mixed up.
    m_reading = true;
    while (m_outputFd >= 0 && elapsed.elapsed() < kReadBudgetMs) {
        const ssize_t n = ::read(m_outputFd, piece, kPieceSize);
        if (n > 0) {
            total += n;
            m_cutter.feed(piece, n, deliverLine);
        } else if (n == 0) {
            m_endOfOutput = true;
            break;
        } else if (errno != EINTR) {
            // EAGAIN: nothing more for now. Any other error ends the stream.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                m_endOfOutput = true;
            break;
        }
    }
    m_reading = false;
    return total;
}

void ProcessRunner::onOutputReadable()
{
    if (!m_outputNotifier)
        return;
    // Let a trickle gather; the timer or the child's end reads it.
    m_outputNotifier->setEnabled(false);
    m_gatherTimer->start();
}

void ProcessRunner::resumeReading()
{
    if (!m_waiting || m_reading)
        return;
    const qint64 got = readOutput();
    if (m_endOfOutput && m_exited) {
        complete();
        return;
    }
    if (m_endOfOutput) {
        // Output closed, the child not yet seen ending: its notifier will come.
        if (m_outputNotifier)
            m_outputNotifier->setEnabled(false);
        return;
    }
    if (got >= kSteadyStreamBytes || m_exited) {
        // More is likely waiting: read again as soon as events were served.
        QMetaObject::invokeMethod(this, &ProcessRunner::resumeReading, Qt::QueuedConnection);
        return;
    }
    m_outputNotifier->setEnabled(true);
}

void ProcessRunner::onChildExited()
{
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_exitPollTimer)
        m_exitPollTimer->stop();
    reapChild(false);
    m_exited = true;
    m_gatherTimer->stop();
    if (m_outputNotifier)
        m_outputNotifier->setEnabled(false);
    resumeReading();
}

void ProcessRunner::reapChild(bool block)
{
    if (m_pid <= 0)
        return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(static_cast<pid_t>(m_pid), &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == static_cast<pid_t>(m_pid)) {
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_exited = true;
        m_pid = -1;
    } else if (r < 0) {
        m_exited = true;
        m_pid = -1;
    }
}

void ProcessRunner::complete()
{
    m_cutter.finish([this](const QByteArray &line, bool mark) { deliver(line, mark); });
    closeAll();
    m_waiting = false;
    // A wait blocked in the dispatcher must look at the state again.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

void ProcessRunner::closeAll()
{
    // Notifiers go before their descriptors are closed.
    delete m_outputNotifier;
    m_outputNotifier = nullptr;
    delete m_exitNotifier;
    m_exitNotifier = nullptr;
    delete m_gatherTimer;
    m_gatherTimer = nullptr;
    delete m_exitPollTimer;
    m_exitPollTimer = nullptr;
    closeFd(m_outputFd);
    closeFd(m_exitFd);
}
