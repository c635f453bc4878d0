#include "platform/ProcessRunner.h"

#include "platform/Descriptor.h"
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
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace {

// How long one turn of reading may keep the event loop from input and paint.
constexpr qint64 kReadBudgetMs = 10;
// A read this large means a steady stream rather than a trickle.
constexpr qint64 kSteadyStreamBytes = 16 * 1024;
constexpr qint64 kStreamKeepsBytes = 2 * 1024;
// How long a steady stream is left to fill the pipe between reads.
constexpr int kStreamGatherMs = 2;
// A partial line up to this long is shown as it grows; a longer one only
// each time it has doubled, so a line of any length costs linear time.
constexpr qsizetype kAlwaysShownPartial = 4096;
constexpr qint64 kPartialEveryMs = 100;
// Beyond this a list row shows no more of a line than it did, so a longer
// line, once shown, waits for its end: every partial delivery is decoded
// whole into fresh memory, which costs a page fault for every few kilobytes.
constexpr qsizetype kLongestGrowingPartial = 64 * 1024;

// The errno that keeps a program from being started, or 0 when it may be
// tried. A missing, unexecutable or folder path is told by posix_spawn itself,
// which reports the failed exec of the child.
int startBlocker(const QString &program)
{
    return program.contains(QLatin1Char('/')) ? 0 : ENOENT;
}

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The child leads its own process group, so that stopping it reaches
// whatever it started too.
void signalGroup(qint64 pid, int signal)
{
    if (pid <= 0)
        return;
    ::kill(-static_cast<pid_t>(pid), signal);
    ::kill(static_cast<pid_t>(pid), signal);
}

// Marks a stretch as run from one of the runner's own handlers.
class InHandler
{
public:
    explicit InHandler(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~InHandler() { m_flag = m_was; }
    InHandler(const InHandler &) = delete;
    InHandler &operator=(const InHandler &) = delete;

private:
    bool &m_flag;
    bool m_was;
};

} // namespace

ProcessRunner::ProcessRunner(QObject *parent)
    : QObject(parent),
      m_outputNotifier(new QSocketNotifier(QSocketNotifier::Read, this)),
      m_exitNotifier(new QSocketNotifier(QSocketNotifier::Read, this)),
      m_gatherTimer(new QTimer(this)),
      m_quietTimer(new QTimer(this)),
      m_killTimer(new QTimer(this))
{
    m_outputNotifier->setEnabled(false);
    m_exitNotifier->setEnabled(false);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, &ProcessRunner::onOutputReadable);
    connect(m_exitNotifier, &QSocketNotifier::activated, this, &ProcessRunner::onChildExited);
    m_gatherTimer->setSingleShot(true);
    m_gatherTimer->setInterval(kGatherMs);
    connect(m_gatherTimer, &QTimer::timeout, this, &ProcessRunner::onGatherTimeout);
    m_quietTimer->setSingleShot(true);
    m_quietTimer->setInterval(kQuietAfterExitMs);
    connect(m_quietTimer, &QTimer::timeout, this, &ProcessRunner::onQuietTimeout);
    m_killTimer->setSingleShot(true);
    m_killTimer->setInterval(kKillAfterMs);
    connect(m_killTimer, &QTimer::timeout, this, &ProcessRunner::onKillTimeout);
}

void ProcessRunner::setEnvironment(const QProcessEnvironment &environment)
{
    setEnvironment(prepareEnvironment(environment));
}

ProcessRunner::PreparedEnvironment ProcessRunner::prepareEnvironment(const QProcessEnvironment &environment)
{
    PreparedEnvironment prepared;
    const QStringList entries = environment.toStringList();
    prepared.reserve(size_t(entries.size()));
    for (const QString &entry : entries)
        prepared.push_back(entry.toLocal8Bit());
    return prepared;
}

void ProcessRunner::setEnvironment(const PreparedEnvironment &environment)
{
    m_environmentSet = true;
    // Built once and kept: every start hands the same array to the child.
    // The texts stay shared with the prepared ones: the child only reads
    // them.
    m_environment = environment;
    m_environmentPointers.clear();
    m_environmentPointers.reserve(m_environment.size() + 1);
    for (const QByteArray &entry : m_environment)
        m_environmentPointers.push_back(const_cast<char *>(entry.constData()));
    m_environmentPointers.push_back(nullptr);
}

ProcessRunner::~ProcessRunner()
{
    if (m_pid > 0 && !m_exited) {
        signalGroup(m_pid, SIGKILL);
        reapChild(true);
    }
    releaseEnded();
    closeAll();
    if (m_spawnActions)
        posix_spawn_file_actions_destroy(m_spawnActions.get());
    if (m_spawnAttributes)
        posix_spawnattr_destroy(m_spawnAttributes.get());
    m_exitNotifier->setEnabled(false);
    closeFd(m_exitFd);
    closeFd(m_exitSlot);
}

bool ProcessRunner::watchExit(qint64 pid)
{
    if (m_exitSlot < 0) {
        m_exitSlot = ::epoll_create1(EPOLL_CLOEXEC);
        if (m_exitSlot < 0)
            return false;
        m_exitNotifier->setSocket(m_exitSlot);
        m_exitNotifier->setEnabled(true);
    } else if (!m_exitNotifier->isEnabled()) {
        m_exitNotifier->setEnabled(true);
    }
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exitFd < 0)
        return false;
    epoll_event event = {};
    event.events = EPOLLIN;
    if (::epoll_ctl(m_exitSlot, EPOLL_CTL_ADD, exitFd, &event) != 0) {
        ::close(exitFd);
        return false;
    }
    m_exitFd = exitFd;
    m_exitWatched = true;
    return true;
}

void ProcessRunner::unwatchExit()
{
    // The ended child's descriptor stays readable: closing it takes it out
    // of the set, which is then never readable until the next child's.
    if (m_exitWatched) {
        closeFd(m_exitFd);
        m_exitWatched = false;
    }
}

void ProcessRunner::start()
{
    if (m_waiting)
        throw EInvalidOperation(QStringLiteral("Cannot perform this operation when process is running"));
    // The last child is done with for good.
    releaseEnded();
    if (const int blocker = startBlocker(m_commandLine.program))
        throw EOSError(blocker);
    // The program's own environment, unless one was set: taken at the first
    // start rather than when the runner is made, as most runners of a
    // batched run never start anything.
    if (!m_environmentSet)
        setEnvironment(QProcessEnvironment::systemEnvironment());

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        raiseLastOSError();
    // What the document's custody asked for applies to this child only.
    m_textHandler = std::exchange(m_outputHandler, {});
    std::vector<int> inputs = std::exchange(m_inputFiles, {});
    int text[2] = {-1, -1};
    if (m_textHandler && ::pipe2(text, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(output[0]);
        ::close(output[1]);
        m_textHandler = {};
        throw EOSError(code);
    }
    // The inputs become the child's descriptors 3, 4, ... after its standard
    // streams are set up; one whose number is among those would be
    // overwritten or lose its close-on-exec clearing on the way, so it is
    // moved up first.
    const int firstFree = 3 + int(inputs.size());
    std::vector<int> moved;
    int moveError = 0;
    for (int &input : inputs) {
        if (input >= firstFree)
            continue;
        const int up = ::fcntl(input, F_DUPFD_CLOEXEC, firstFree);
        if (up < 0) {
            moveError = errno;
            break;
        }
        moved.push_back(up);
        input = up;
    }
    const auto closeStartFds = [&] {
        ::close(output[1]);
        if (text[1] >= 0)
            ::close(text[1]);
        for (const int fd : moved)
            ::close(fd);
    };
    if (moveError != 0) {
        closeStartFds();
        ::close(output[0]);
        if (text[0] >= 0)
            ::close(text[0]);
        m_textHandler = {};
        throw EOSError(moveError);
    }
    // The child's input gives end of file at once instead of hanging; both
    // output streams share one pipe, so lines arrive in the order written,
    // unless the cleaned text has a pipe of its own. The actions are made
    // once and kept while the pipes get the same descriptors, as they do run
    // after run: each one made costs calls.
    if (!m_spawnActions || m_spawnActionsFd != output[1] || m_spawnActionsTextFd != text[1]
        || m_spawnActionsInputs != inputs) {
        if (m_spawnActions)
            posix_spawn_file_actions_destroy(m_spawnActions.get());
        else
            m_spawnActions = std::make_unique<posix_spawn_file_actions_t>();
        posix_spawn_file_actions_init(m_spawnActions.get());
        posix_spawn_file_actions_addopen(m_spawnActions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(m_spawnActions.get(), text[1] >= 0 ? text[1] : output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(m_spawnActions.get(), output[1], STDERR_FILENO);
        for (size_t i = 0; i < inputs.size(); ++i)
            posix_spawn_file_actions_adddup2(m_spawnActions.get(), inputs[i], 3 + int(i));
        posix_spawn_file_actions_addclosefrom_np(m_spawnActions.get(), firstFree);
        m_spawnActionsFd = output[1];
        m_spawnActionsTextFd = text[1];
        m_spawnActionsInputs = inputs;
    }
    if (!m_spawnAttributes) {
        m_spawnAttributes = std::make_unique<posix_spawnattr_t>();
        posix_spawnattr_init(m_spawnAttributes.get());
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(m_spawnAttributes.get(), &defaults);
        posix_spawnattr_setsigmask(m_spawnAttributes.get(), &none);
        posix_spawnattr_setpgroup(m_spawnAttributes.get(), 0);
        posix_spawnattr_setflags(m_spawnAttributes.get(),
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }

    // Every argument is handed over as the bytes it stands for, so a file
    // name that is not UTF-8 reaches the tool unchanged.
    const QStringList &arguments = m_commandLine.arguments;
    if (m_argv.empty() || m_lastArguments.isEmpty() || m_commandLine.program != m_lastProgram) {
        m_argv.assign(1, encodePath(m_commandLine.program));
        m_lastProgram = m_commandLine.program;
        m_lastArguments.clear();
    }
    m_argv.resize(size_t(arguments.size()) + 1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i >= m_lastArguments.size() || arguments.at(i) != m_lastArguments.at(i))
            m_argv[size_t(i) + 1] = encodePath(arguments.at(i));
    }
    m_lastArguments = arguments;
    m_argPointers.clear();
    for (QByteArray &argument : m_argv)
        m_argPointers.push_back(argument.data());
    m_argPointers.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, m_argPointers.front(), m_spawnActions.get(), m_spawnAttributes.get(),
                                 m_argPointers.data(), m_environmentPointers.data());
    closeStartFds();
    if (rc != 0) {
        ::close(output[0]);
        if (text[0] >= 0)
            ::close(text[0]);
        m_textHandler = {};
        throw EOSError(rc);
    }

    m_pid = pid;
    m_outputFd = output[0];
    // A fresh pipe's only status flag is its access mode, which F_SETFL
    // leaves alone.
    ::fcntl(m_outputFd, F_SETFL, O_NONBLOCK);
    m_pipeGrown = false;
    m_cutter.reset();
    m_lastPartialLength = 0;
    m_partialClock.invalidate();
    m_exited = false;
    m_endOfOutput = false;
    m_stopRequested = false;
    m_readQueued = false;
    m_streaming = false;
    m_exitCode = 0;
    m_exitStatus = ExitStatus{};
    m_exitStatus.started = true;
    m_waiting = true;

    m_outputNotifier->setEnabled(false);
    m_outputNotifier->setSocket(m_outputFd);
    m_textEnded = false;
    m_textGrown = false;
    if (text[0] >= 0) {
        // Like the messages, the text is not watched at first: most children
        // end within the gathering time, and their end brings the only read.
        // One that writes more than the pipe holds is watched from then on
        // (see readText), and one that goes quiet too, as it may be waiting
        // for room in the pipe.
        m_textFd = text[0];
        ::fcntl(m_textFd, F_SETFL, O_NONBLOCK);
        if (!m_textNotifier) {
            m_textNotifier = new QSocketNotifier(QSocketNotifier::Read, this);
            connect(m_textNotifier, &QSocketNotifier::activated, this, &ProcessRunner::onTextReadable);
        }
        m_textNotifier->setEnabled(false);
        m_textNotifier->setSocket(m_textFd);
    }
    // Most children end within the gathering time: their end brings the
    // only read. One that runs on is read when the timer fires.
    m_gatherTimer->start(kGatherMs);

    if (!watchExit(pid))
        pollForExit();
}

void ProcessRunner::pollForExit()
{
    // Kernels without process descriptors: look for the end now and then.
    if (!m_exitPollTimer) {
        m_exitPollTimer = new QTimer(this);
        m_exitPollTimer->setInterval(10);
        connect(m_exitPollTimer, &QTimer::timeout, this, [this] {
            if (!m_waiting || m_exited)
                return;
            const InHandler inHandler(m_inHandler);
            reapChild(false);
            if (m_exited)
                onChildExited();
        });
    }
    m_exitPollTimer->start();
}

void ProcessRunner::renewExitSet()
{
    // A process forked meanwhile (a program started elsewhere, not yet
    // replaced by its own) holds an ended child's descriptor, which keeps it
    // in the set and the set readable: a new set holds the running child's
    // alone.
    m_exitNotifier->setEnabled(false);
    closeFd(m_exitSlot);
    m_exitSlot = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event = {};
    event.events = EPOLLIN;
    if (m_exitSlot >= 0 && ::epoll_ctl(m_exitSlot, EPOLL_CTL_ADD, m_exitFd, &event) == 0) {
        m_exitNotifier->setSocket(m_exitSlot);
        m_exitNotifier->setEnabled(true);
        return;
    }
    closeFd(m_exitSlot);
    unwatchExit();
    pollForExit();
}

void ProcessRunner::stop()
{
    if (!m_waiting)
        return;
    m_stopRequested = true;
    if (!m_exited) {
        signalGroup(m_pid, SIGTERM);
        m_killTimer->start();
        return;
    }
    // The child is gone but something it started holds the pipe: end that
    // and stop waiting for it.
    if (m_exitStatus.started)
        ::kill(-static_cast<pid_t>(m_lastPid), SIGKILL);
    complete();
}

void ProcessRunner::kill()
{
    if (!m_waiting)
        return;
    m_stopRequested = true;
    if (m_pid > 0 && !m_exited) {
        signalGroup(m_pid, SIGKILL);
        reapChild(true);
    } else if (m_lastPid > 0) {
        ::kill(-static_cast<pid_t>(m_lastPid), SIGKILL);
    }
    m_exited = true;
    complete();
}

void ProcessRunner::onKillTimeout()
{
    const InHandler inHandler(m_inHandler);
    if (m_waiting && !m_exited)
        signalGroup(m_pid, SIGKILL);
}

void ProcessRunner::deliver(const QByteArray &line, bool startsOnNewLine)
{
    if (m_lineHandler)
        m_lineHandler(line, startsOnNewLine);
}

void ProcessRunner::deliverPartialIfWorthIt()
{
    const qsizetype length = m_cutter.partialLength();
    if (length == 0)
        return;
    // A long line is shown again only once it has doubled and a moment has
    // passed: its growth stays visible, and the work on it stays in
    // proportion to its length.
    if (length > kAlwaysShownPartial
        && (length < 2 * m_lastPartialLength || (m_partialClock.isValid() && m_partialClock.elapsed() < kPartialEveryMs)))
        return;
    if (length > kLongestGrowingPartial && m_lastPartialLength > 0)
        return;
    m_lastPartialLength = length;
    m_partialClock.start();
    m_cutter.deliverPartial([this](const QByteArray &line, bool mark) { deliver(line, mark); });
}

qint64 ProcessRunner::readOutput()
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (m_readBuffer.size() != kReadSize)
        m_readBuffer.resize(kReadSize);
    qint64 total = 0;
    const auto deliverLine = [this](const QByteArray &line, bool mark) {
        m_lastPartialLength = 0;
        m_partialClock.invalidate();
        deliver(line, mark);
    };
    // A line handler that processes events must not start a second, nested
    // reader: the line being cut would be mixed up.
    m_reading = true;
    m_readQueued = false;
    bool more = false;
    while (m_outputFd >= 0) {
        if (elapsed.elapsed() >= kReadBudgetMs) {
            more = true;
            break;
        }
        const ssize_t n = Descriptor::retry([&] { return ::read(m_outputFd, m_readBuffer.data(), size_t(kReadSize)); });
        if (n > 0) {
            total += n;
            // Pieces of the pipe are cut as they come; only the partial line
            // at the end of what was read is worth a delivery of its own.
            m_cutter.cut(m_readBuffer.constData(), n, deliverLine);
            if (n < kReadSize)
                continue;
        } else if (n == 0) {
            m_endOfOutput = true;
            break;
        } else {
            // EAGAIN: nothing more for now. Any other error ends the stream.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                m_endOfOutput = true;
            break;
        }
    }
    deliverPartialIfWorthIt();
    m_reading = false;
    if (more && m_waiting && !m_endOfOutput) {
        // More is waiting: read again as soon as events have been served.
        m_readQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                const InHandler inHandler(m_inHandler);
                if (m_readQueued && m_waiting && !m_reading)
                    afterRead(readOutput());
            },
            Qt::QueuedConnection);
    }
    return total;
}

void ProcessRunner::afterRead(qint64 got)
{
    if (!m_waiting)
        return;
    if (m_endOfOutput) {
        m_outputNotifier->setEnabled(false);
        m_gatherTimer->stop();
        m_quietTimer->stop();
        if (m_exited)
            complete();
        // Otherwise the child's end is still to come through its notifier.
        return;
    }
    if (m_readQueued)
        return;
    if (m_exited) {
        // The child is gone; what it started may still write. Wait for that
        // output without polling, and give up once it has been quiet.
        m_outputNotifier->setEnabled(true);
        if (got > 0 || !m_quietTimer->isActive())
            m_quietTimer->start();
        return;
    }
    // A stream stays a stream while its writes keep coming in bulk; a
    // trickle after it goes back to being gathered.
    m_streaming = got >= kSteadyStreamBytes || (m_streaming && got >= kStreamKeepsBytes);
    if (m_streaming) {
        if (!m_pipeGrown) {
            // Room for a burst of output, so the writer is not held up while
            // the window paints. Only a stream gets it: most children write
            // far less than the pipe holds, and a larger pipe is memory the
            // system sets up and frees again for every child.
            ::fcntl(m_outputFd, F_SETPIPE_SZ, int(kPipeSize));
            m_pipeGrown = true;
        }
        // A steady stream: read again in a moment. The pipe holds a
        // megabyte, so the writer is not held up, and one read takes what
        // many small writes put there instead of a wake-up for each.
        m_gatherTimer->start(kStreamGatherMs);
    } else if (got > 0) {
        // A trickle: gather the next few writes before reading again.
        m_gatherTimer->start(kGatherMs);
    } else {
        // Nothing came: sleep until something does, on either pipe.
        m_outputNotifier->setEnabled(true);
        if (m_textFd >= 0)
            m_textNotifier->setEnabled(true);
    }
}

void ProcessRunner::onGatherTimeout()
{
    const InHandler inHandler(m_inHandler);
    if (!m_waiting || m_reading)
        return;
    readText(true);
    afterRead(readOutput());
}

void ProcessRunner::onOutputReadable()
{
    const InHandler inHandler(m_inHandler);
    m_outputNotifier->setEnabled(false);
    if (!m_waiting || m_reading)
        return;
    if (m_exited) {
        afterRead(readOutput());
        return;
    }
    m_gatherTimer->start(kGatherMs);
}

void ProcessRunner::onTextReadable()
{
    const InHandler inHandler(m_inHandler);
    readText(true);
}

void ProcessRunner::readText(bool withBudget)
{
    if (m_textFd < 0)
        return;
    if (m_readBuffer.size() != kReadSize)
        m_readBuffer.resize(kReadSize);
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        const ssize_t n = Descriptor::retry([&] { return ::read(m_textFd, m_readBuffer.data(), size_t(kReadSize)); });
        if (n > 0) {
            if (m_textHandler)
                m_textHandler(m_readBuffer.constData(), n);
            if (n >= kSteadyStreamBytes && !m_textGrown) {
                // A large document: room for it in the pipe, and a read as
                // soon as more comes, so the child is not held up.
                ::fcntl(m_textFd, F_SETPIPE_SZ, int(kPipeSize));
                m_textNotifier->setEnabled(true);
                m_textGrown = true;
            }
            // The rest waits for the notifier, after the window was served.
            if (withBudget && elapsed.elapsed() >= kReadBudgetMs)
                return;
            continue;
        }
        if (n == 0)
            m_textEnded = true;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // At its end, or broken: nothing more comes through it.
        m_textNotifier->setEnabled(false);
        closeFd(m_textFd);
        return;
    }
}

void ProcessRunner::onChildExited()
{
    const InHandler inHandler(m_inHandler);
    if (!m_exitWatched && !m_exitPollTimer) {
        // Readable with no child watched: a process forked meanwhile still
        // holds an ended child's descriptor, which keeps it in the set. Not
        // watched until the next child, so the loop does not spin on it.
        m_exitNotifier->setEnabled(false);
        return;
    }
    if (m_exitWatched) {
        reapChild(false);
        if (!m_exited) {
            // The child runs on: the set was woken by another's descriptor.
            renewExitSet();
            return;
        }
    }
    unwatchExit();
    if (m_exitPollTimer)
        m_exitPollTimer->stop();
    reapChild(false);
    m_exited = true;
    m_killTimer->stop();
    m_gatherTimer->stop();
    m_outputNotifier->setEnabled(false);
    if (m_reading)
        return;
    afterRead(readOutput());
}

void ProcessRunner::onQuietTimeout()
{
    const InHandler inHandler(m_inHandler);
    if (!m_waiting || m_reading)
        return;
    readOutput();
    complete();
}

void ProcessRunner::reapChild(bool block)
{
    if (m_pid <= 0)
        return;
    // A child kept unreaped has its status read and stays a zombie.
    const bool keep = !block && m_keepEnded;
    siginfo_t info = {};
    const int r = Descriptor::retry(
        [&] { return ::waitid(P_PID, id_t(m_pid), &info, WEXITED | (block ? 0 : WNOHANG) | (keep ? WNOWAIT : 0)); });
    if (r == 0 && info.si_pid != static_cast<pid_t>(m_pid))
        return; // still running
    if (r == 0) {
        const bool exited = info.si_code == CLD_EXITED;
        m_exitStatus.signaled = !exited;
        m_exitStatus.code = exited ? info.si_status : 0;
        m_exitStatus.signal = exited ? 0 : info.si_status;
        m_exitCode = exited ? info.si_status : -1;
        if (keep)
            m_unreaped = m_pid;
    }
    m_exited = true;
    m_lastPid = m_pid;
    m_pid = -1;
}

void ProcessRunner::releaseEnded()
{
    if (m_unreaped <= 0)
        return;
    Descriptor::retry([&] { return ::waitpid(static_cast<pid_t>(m_unreaped), nullptr, WNOHANG); });
    m_unreaped = -1;
}

void ProcessRunner::complete()
{
    if (!m_waiting)
        return;
    m_cutter.finish([this](const QByteArray &line, bool mark) { deliver(line, mark); });
    // What the child wrote before it ended is in the pipe: taken now, it
    // reaches its end unless something the child started still holds it.
    readText(false);
    closeAll();
    m_waiting = false;
    if (m_finishedHandler)
        m_finishedHandler();
    // A wait blocked in the dispatcher must look at the state again; when one
    // of the runner's handlers ends the wait, the dispatcher returns anyway.
    if (!m_inHandler) {
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
    }
}

void ProcessRunner::closeAll()
{
    // Notifiers are switched off before their descriptors are closed.
    m_outputNotifier->setEnabled(false);
    unwatchExit();
    m_gatherTimer->stop();
    m_quietTimer->stop();
    m_killTimer->stop();
    if (m_exitPollTimer)
        m_exitPollTimer->stop();
    m_readQueued = false;
    closeFd(m_outputFd);
    if (m_textNotifier)
        m_textNotifier->setEnabled(false);
    closeFd(m_textFd);
    m_textHandler = {};
}
