#pragma once

#include "core/CommandLine.h"
#include "core/DocumentResult.h"
#include "core/LineCutter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>

#include <functional>
#include <memory>
#include <spawn.h>
#include <vector>

class QSocketNotifier;
class QTimer;

// Starts one console program at a time with standard output and error merged
// into one stream, and hands that stream over line by line while the
// user-interface thread processes events. Waiting lasts until the child has
// ended and its output has been delivered.
//
// tidy writes its messages unbuffered, hundreds of tiny writes per document,
// and usually ends within a few milliseconds. So the output is not watched at
// first: the child's end (a process descriptor) or a short gathering timer
// brings the first read, and most documents cost one wake-up. A child that
// keeps writing is read as its output comes; one whose own child holds the
// pipe after it ended is read until the output stops for a moment.
class ProcessRunner : public QObject
{
    Q_OBJECT

public:
    // Raw lines for a reader that sorts bytes before it decodes anything.
    using LineHandler = std::function<void(const QByteArray &line, bool startsOnNewLine)>;

    explicit ProcessRunner(QObject *parent = nullptr);
    ~ProcessRunner() override;

    void setCommandLine(const CommandLine &commandLine) { m_commandLine = commandLine; }
    const CommandLine &commandLine() const { return m_commandLine; }

    // Environment of the next child; by default the program's own.
    void setEnvironment(const QProcessEnvironment &environment);
    // The environment as a child is handed it: prepared once, it serves
    // many runners without converting every variable again for each.
    using PreparedEnvironment = std::vector<QByteArray>;
    static PreparedEnvironment prepareEnvironment(const QProcessEnvironment &environment);
    void setEnvironment(const PreparedEnvironment &environment);

    // An ended child is left unreaped until the next start or the runner's
    // end: reaping costs the kernel a while (it forgets everything the child
    // opened), which need not delay what the end of the child sets off. For
    // runners that are done with soon after their child; its number, and so
    // its group's, stays its own till then.
    void keepEndedChild(bool keep) { m_keepEnded = keep; }

    // Where the lines go; an empty function for none.
    void setLineHandler(LineHandler handler) { m_lineHandler = std::move(handler); }

    // For the next start only: an open file the child reads as
    // kInputPath (it gets the descriptor as number 3), so that it reads
    // exactly the file that was opened and looked at, whatever its name
    // leads to meanwhile. -1 for none.
    void setInputFile(int fd) { m_inputFiles.assign(fd >= 0 ? 1 : 0, fd); }
    static constexpr const char *kInputPath = "/dev/fd/3";
    // The same for several files, which the child gets as descriptors 3,
    // 4, ... in this order and reads as inputPath(0), inputPath(1), ...
    void setInputFiles(std::vector<int> fds) { m_inputFiles = std::move(fds); }
    static QString inputPath(int index) { return QStringLiteral("/dev/fd/%1").arg(3 + index); }

    // For the next start only: the child's standard output comes through a
    // pipe of its own and is handed here piece by piece as it arrives, while
    // its standard error stays with the lines. The child writes it by naming
    // kOutputPath. An empty function for none (both streams then share the
    // lines, as always).
    using OutputHandler = std::function<void(const char *data, qint64 size)>;
    void setOutputHandler(OutputHandler handler) { m_outputHandler = std::move(handler); }
    static constexpr const char *kOutputPath = "/dev/stdout";
    // Whether the last child's standard output was read to its end: a child
    // that was stopped, or left the pipe to a process of its own, may have
    // handed over only part of it.
    bool outputComplete() const { return m_textEnded; }

    // Starts the child and returns at once. Throws EInvalidOperation while
    // waiting, and EOSError when the child cannot be created.
    void start();

    // Ends the running child and whatever it started: terminate at once,
    // kill after kKillAfterMs. The runner stays waiting until the child is
    // gone and its output is read.
    void stop();

    // Kills the child and its group at once and waits for it: for leaving
    // a run in a hurry, never for the normal way.
    void kill();

    bool isWaiting() const { return m_waiting; }
    // How the last child ended; -1 as the exit code when it was killed.
    int exitCode() const { return m_exitCode; }
    const ExitStatus &exitStatus() const { return m_exitStatus; }
    bool wasStopped() const { return m_stopRequested; }

    // Called once when the runner becomes ready again.
    void setFinishedHandler(std::function<void()> handler) { m_finishedHandler = std::move(handler); }

    static constexpr qint64 kPieceSize = 1024;
    static constexpr qint64 kReadSize = 64 * 1024;
    static constexpr qint64 kPipeSize = 1024 * 1024;
    // How long a trickle of output is left to gather before it is read.
    static constexpr int kGatherMs = 15;
    // After the child's end, a pipe still held open by its own children is
    // read until it has been silent this long.
    static constexpr int kQuietAfterExitMs = 300;
    static constexpr int kKillAfterMs = 2000;

private:
    void onOutputReadable();
    void onTextReadable();
    // Hands over what the text pipe holds now, without waiting for more;
    // with a budget, what is left waits for the loop's next turn.
    void readText(bool withBudget);
    void onGatherTimeout();
    void onChildExited();
    void onQuietTimeout();
    void onKillTimeout();
    // Reads what the pipe holds, within a time budget; returns the byte count.
    qint64 readOutput();
    void afterRead(qint64 got);
    void reapChild(bool block);
    void complete();
    void closeAll();
    void deliver(const QByteArray &line, bool startsOnNewLine);
    void deliverPartialIfWorthIt();
    bool watchExit(qint64 pid);
    void unwatchExit();
    void pollForExit();
    void renewExitSet();

    CommandLine m_commandLine;
    // The spawn's file actions and attributes, kept from start to start.
    std::unique_ptr<posix_spawn_file_actions_t> m_spawnActions;
    std::unique_ptr<posix_spawnattr_t> m_spawnAttributes;
    // What the kept actions were made for: message pipe, text pipe, input.
    int m_spawnActionsFd = -1;
    int m_spawnActionsTextFd = -1;
    std::vector<int> m_spawnActionsInputs;
    // The last start's arguments and their bytes: from one document to the
    // next mostly the paths change, and the rest is not encoded again.
    QString m_lastProgram;
    QStringList m_lastArguments;
    std::vector<QByteArray> m_argv;
    std::vector<char *> m_argPointers;
    bool m_environmentSet = false;
    std::vector<QByteArray> m_environment;
    std::vector<char *> m_environmentPointers;
    LineHandler m_lineHandler;
    OutputHandler m_outputHandler; // for the next start
    OutputHandler m_textHandler;   // the running child's
    std::vector<int> m_inputFiles;
    int m_textFd = -1;
    bool m_textEnded = false;
    bool m_textGrown = false;
    QSocketNotifier *m_textNotifier = nullptr;
    std::function<void()> m_finishedHandler;
    LineCutter m_cutter;
    QByteArray m_readBuffer;
    qsizetype m_lastPartialLength = 0;
    QElapsedTimer m_partialClock; // since the last partial delivery of a long line
    qint64 m_pid = -1;
    qint64 m_lastPid = -1; // the group of the last child, after it was reaped
    // An ended child whose status was read but which is left a zombie until
    // the runner is done with it (see keepEndedChild).
    qint64 m_unreaped = -1;
    bool m_keepEnded = false;
    void releaseEnded();
    int m_outputFd = -1;
    // The child's end is watched through one descriptor for the runner's
    // life: a set (epoll) that each child's process descriptor joins, and
    // leaves when it is closed. The event loop's set of watched descriptors
    // then stays the same from child to child, which spares it a rebuild
    // and two wake-ups per child, and the child costs no system call beyond
    // opening, adding and closing its descriptor.
    int m_exitSlot = -1;
    int m_exitFd = -1;
    bool m_exitWatched = false;
    QSocketNotifier *m_outputNotifier = nullptr;
    QSocketNotifier *m_exitNotifier = nullptr;
    QTimer *m_gatherTimer = nullptr;
    QTimer *m_quietTimer = nullptr;
    QTimer *m_killTimer = nullptr;
    QTimer *m_exitPollTimer = nullptr;
    bool m_waiting = false;
    bool m_exited = false;
    bool m_endOfOutput = false;
    bool m_reading = false;
    bool m_readQueued = false;
    bool m_streaming = false; // the last read found a full pipe
    bool m_pipeGrown = false; // the pipe was given room for a stream
    bool m_stopRequested = false;
    // Set while one of the runner's own event handlers runs: the loop that
    // dispatched it returns afterwards and needs no wake-up.
    bool m_inHandler = false;
    int m_exitCode = 0;
    ExitStatus m_exitStatus;
};
