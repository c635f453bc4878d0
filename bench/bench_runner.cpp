// The runner and the document check, each against a baseline in the same run:
//  - parent CPU per file of a run over 300 small files, against a minimal
//    spawner (posix_spawn tidy, wait, read its pipe once) on the same files;
//    for information, the runner alone and the document job without a
//    window on the same files, to tell where the rest goes;
//  - 16 MB of output without a line end, through the runner and the sorting
//    of its lines, against `wc -c` on the same stream;
//  - the longest wait of a 10 ms timer while a 3 GB document is checked,
//    against the same timer with nothing to do.
#include "BenchSupport.h"
#include "support/ui/WindowTestSupport.h"

#include "core/FiledLines.h"
#include "core/TidyCommand.h"
#include "engine/TidyJob.h"
#include "platform/AppPaths.h"
#include "platform/ProcessRunner.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The kernel's share of cpuSeconds(): tells system calls from our own code.
double systemCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

using bench::Stats;

void print(const char *what, const Stats &stats, const char *unit, double scale)
{
    std::printf("  %-38s min %9.3f %s   median %9.3f %s\n", what, stats.min() * scale, unit, stats.median() * scale,
                unit);
}

constexpr int kRounds = 5;

// tidy on `path` with the arguments of minimalArguments(), its output and
// errors into `writeEnd`; `closeInChild`, when set, is closed in the child.
pid_t spawnTidy(const QByteArray &program, const QByteArray &output, const QByteArray &path, int writeEnd,
                int closeInChild)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, 1);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, 2);
    if (closeInChild >= 0)
        posix_spawn_file_actions_addclose(&actions, closeInChild);
    const char *argv[] = {program.constData(),
                          "--tidy-mark",
                          "n",
                          "--enclose-text",
                          "yes",
                          "-i",
                          "-w",
                          "100",
                          "-asxhtml",
                          "-omit",
                          "-latin1",
                          "-o",
                          output.constData(),
                          path.constData(),
                          nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, program.constData(), &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The least a program can do per file: start tidy, wait for it, read its
// pipe once.
double minimalSpawnerCpu(const QString &tidy, const QStringList &files, const QString &scratch)
{
    const double before = cpuSeconds();
    for (const QString &file : files) {
        int fds[2];
        if (::pipe(fds) != 0)
            return 0;
        const pid_t pid =
            spawnTidy(QFile::encodeName(tidy), QFile::encodeName(scratch), QFile::encodeName(file), fds[1], fds[0]);
        ::close(fds[1]);
        int status;
        ::waitpid(pid, &status, 0);
        static char buffer[65536];
        while (::read(fds[0], buffer, sizeof buffer) > 0) {}
        ::close(fds[0]);
    }
    return (cpuSeconds() - before) / files.size();
}

// Two floors under the window run, for information: the minimal spawner
// waiting for the child's end in the event loop as the runner does (a kept
// notifier on a process descriptor), and that with the calls the document
// job cannot do without (the document's kind, reading it for its encoding,
// emptying the scratch output before and looking at it after).
double loopSpawnerCpu(const QString &tidy, const QStringList &files, const QString &scratch, bool withChecks)
{
    static int idle = -1;
    static int slot = -1;
    static QSocketNotifier *notifier = nullptr;
    static bool ended = false;
    if (!notifier) {
        idle = ::eventfd(0, EFD_CLOEXEC);
        slot = ::fcntl(idle, F_DUPFD_CLOEXEC, 0);
        notifier = new QSocketNotifier(slot, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { ended = true; });
    }
    const QByteArray program = QFile::encodeName(tidy);
    const QByteArray output = QFile::encodeName(scratch);
    const double before = cpuSeconds();
    for (const QString &file : files) {
        const QByteArray path = QFile::encodeName(file);
        if (withChecks) {
            struct stat st;
            ::stat(path.constData(), &st);
            const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            ::fstat(fd, &st);
            static char document[262144];
            [[maybe_unused]] const ssize_t n = ::read(fd, document, sizeof document);
            ::close(fd);
            [[maybe_unused]] const int emptied = ::truncate(output.constData(), 0);
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return 0;
        const pid_t pid = spawnTidy(program, output, path, fds[1], -1);
        ::close(fds[1]);
        const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        ::dup3(pidFd, slot, O_CLOEXEC);
        ::close(pidFd);
        ended = false;
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ::dup3(idle, slot, O_CLOEXEC);
        int status;
        ::waitpid(pid, &status, WNOHANG);
        static char buffer[65536];
        while (::read(fds[0], buffer, sizeof buffer) > 0) {}
        ::close(fds[0]);
        if (withChecks) {
            struct stat st;
            ::lstat(output.constData(), &st);
        }
    }
    return (cpuSeconds() - before) / files.size();
}

QStringList minimalArguments(const QString &output, const QString &file)
{
    return {QStringLiteral("--tidy-mark"),
            QStringLiteral("n"),
            QStringLiteral("--enclose-text"),
            QStringLiteral("yes"),
            QStringLiteral("-i"),
            QStringLiteral("-w"),
            QStringLiteral("100"),
            QStringLiteral("-asxhtml"),
            QStringLiteral("-omit"),
            QStringLiteral("-latin1"),
            QStringLiteral("-o"),
            output,
            file};
}

// For information, to tell where the window run's CPU goes: the runner
// alone (start, wait in the event loop, read and sort the lines)...
double runnerAloneCpu(const QString &tidy, const QStringList &files, const QString &scratch)
{
    ProcessRunner runner;
    FiledLines lines;
    runner.setLineHandler([&lines](const QByteArray &line, bool mark) { lines.deliver(line, mark); });
    const double before = cpuSeconds();
    for (const QString &file : files) {
        runner.setCommandLine({QString(), tidy, minimalArguments(scratch, file)});
        runner.start();
        while (runner.isWaiting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return (cpuSeconds() - before) / files.size();
}

// ...and the document job without a window (encoding, command line, runner,
// result).
double jobAloneCpu(const QString &tidy, const QStringList &files)
{
    ProcessRunner runner;
    RunPlan plan =
        RunPlan::forWindow(tidy, QStringLiteral(" --tidy-mark n --enclose-text yes -i -w 100 -asxhtml -omit -latin1 "));
    plan.output = TidyJob::Output::CheckOnly;
    const double before = cpuSeconds();
    for (const QString &file : files) {
        TidyJob::Request request(plan.requestFor(DocPath::fromText(file)));
        TidyJob job(request, runner);
        while (!job.isFinished()) {
            if (!job.step() && !job.isFinished())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    return (cpuSeconds() - before) / files.size();
}

void cpuPerFile()
{
    const QString tidy = realTidy();
    if (tidy.isEmpty()) {
        std::printf("cpu per file: tidy is not installed, skipped\n");
        return;
    }
    WindowTestEnvironment env;
    Scratch s;
    const int n = qEnvironmentVariableIntValue("BENCH_FILES") > 0 ? qEnvironmentVariableIntValue("BENCH_FILES") : 300;
    env.filesToPick = bench::writeSmallPages(s, QStringLiteral("site"), n);
    THauptfenster w({QStringLiteral("velquin")});
    // BENCH_HIDDEN=1 leaves the window unshown, to tell painting from the rest.
    if (!qEnvironmentVariableIsSet("BENCH_HIDDEN"))
        w.show();
    w.SpeedButton1Click();
    w.CheckBox7->setChecked(true);
    // Painted before anything is measured.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const QString scratch = AppPaths::privateScratchDir();
    // The window run: what the run left to paint belongs to it too, so the
    // loop waits for it (blocking, so an idle wait costs nothing).
    Stats ours, oursSystem, share;
    const auto windowRun = [&] {
        QElapsedTimer wall;
        wall.start();
        const double before = cpuSeconds();
        const double systemBefore = systemCpuSeconds();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        {
            QEventLoop afterRun;
            QTimer::singleShot(150, &afterRun, &QEventLoop::quit);
            afterRun.exec();
        }
        const double cpu = cpuSeconds() - before;
        ours.add(cpu / n);
        oursSystem.add((systemCpuSeconds() - systemBefore) / n);
        share.add(cpu / (wall.elapsed() / 1000.0));
    };
    // The other sides, each giving its CPU per file. tidy's output goes
    // where the window's check puts it, in memory, except the minimal
    // spawner's.
    struct Side
    {
        const char *name;
        std::function<double()> cpuPerFile;
        Stats cpu = {};
        Stats system = {};
        Side(const char *sideName, std::function<double()> measured) : name(sideName), cpuPerFile(std::move(measured))
        {
        }
    };
    std::vector<Side> sides = {
        {"minimal", [&] { return minimalSpawnerCpu(tidy, env.filesToPick, s.path() + QStringLiteral("minimal.htm")); }},
        {"runner", [&] { return runnerAloneCpu(tidy, env.filesToPick, scratch + QStringLiteral("runner.htm")); }},
        {"job", [&] { return jobAloneCpu(tidy, env.filesToPick); }},
        {"loop", [&] { return loopSpawnerCpu(tidy, env.filesToPick, scratch + QStringLiteral("loop.htm"), false); }},
        {"checks", [&] { return loopSpawnerCpu(tidy, env.filesToPick, scratch + QStringLiteral("loop.htm"), true); }},
    };
    const auto measure = [n](Side &side) {
        const double systemBefore = systemCpuSeconds();
        side.cpu.add(side.cpuPerFile());
        side.system.add((systemCpuSeconds() - systemBefore) / n);
    };

    // BENCH_ONLY=window|minimal|runner|job|loop|checks runs one side alone,
    // for a profiler or perf's counters; no ratio is printed then.
    const QString onlySide = qEnvironmentVariable("BENCH_ONLY");
    if (!onlySide.isEmpty()) {
        for (int round = 0; round < kRounds; ++round) {
            if (onlySide == QLatin1String("window")) {
                windowRun();
                std::printf("  window: %.1f us per file, %.1f of it in the kernel\n", ours.samples.back() * 1e6,
                            oursSystem.samples.back() * 1e6);
                continue;
            }
            for (Side &side : sides) {
                if (onlySide != QLatin1String(side.name))
                    continue;
                measure(side);
                std::printf("  %s: %.1f us per file, %.1f of it in the kernel\n", side.name,
                            side.cpu.samples.back() * 1e6, side.system.samples.back() * 1e6);
            }
        }
        return;
    }
    for (int round = 0; round < kRounds; ++round) {
        windowRun();
        for (Side &side : sides)
            measure(side);
    }
    const Stats &minimal = sides[0].cpu;
    std::printf("parent CPU per small file (%d files, %d rounds, alternated)\n", n, kRounds);
    print("window run, check only", ours, "us", 1e6);
    print("minimal spawner", minimal, "us", 1e6);
    print("minimal, waiting in the loop (info)", sides[3].cpu, "us", 1e6);
    print("  and the document checks (info)", sides[4].cpu, "us", 1e6);
    print("runner alone (info)", sides[1].cpu, "us", 1e6);
    print("document job, no window (info)", sides[2].cpu, "us", 1e6);
    print("  of it in the kernel, window run", oursSystem, "us", 1e6);
    print("  of it in the kernel, minimal", sides[0].system, "us", 1e6);
    print("CPU share of wall time (info)", share, "% ", 100);
    std::printf(
        "  (info) floors against the minimal spawner: waiting in the loop %.2f, with the document checks %.2f\n",
        sides[3].cpu.median() / minimal.median(), sides[4].cpu.median() / minimal.median());
    std::printf("cpu_per_file_ratio: %.2f (target <= 1.5)\n", ours.median() / minimal.median());
}

void longLine()
{
    WindowTestEnvironment env;
    Scratch s;
    const QString script =
        s.write(QStringLiteral("stream.sh"), "#!/bin/sh\nprintf 'Error: '\nhead -c 16777216 /dev/zero | tr '\\0' y\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);

    Stats ours, wc;
    qsizetype filedLength = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            ProcessRunner runner;
            FiledLines lines;
            runner.setLineHandler([&lines](const QByteArray &line, bool mark) { lines.deliver(line, mark); });
            runner.setCommandLine({QString(), script, {}});
            QElapsedTimer t;
            t.start();
            runner.start();
            while (runner.isWaiting())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ours.add(t.elapsed() / 1000.0);
            filedLength = lines.size() == 1 ? lines.at(0).text.size() : -1;
        }
        QElapsedTimer t;
        t.start();
        QProcess sh;
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), script + QStringLiteral(" | wc -c")});
        sh.waitForFinished(-1);
        wc.add(t.elapsed() / 1000.0);
    }
    std::printf("16 MB without a line end (%d rounds, alternated); filed once: %s\n", kRounds,
                filedLength == 7 + 16777216 ? "yes" : "NO");
    print("runner and sorting", ours, "ms", 1e3);
    print("wc -c", wc, "ms", 1e3);
    std::printf("long_line_ratio: %.2f (target <= 3)\n", ours.median() / wc.median());
}

void hugeDocument()
{
    WindowTestEnvironment env;
    installFakeTidy(env);
    Scratch s;
    const QString huge = s.write(QStringLiteral("huge.html"), "<html>");
    {
        QFile file(huge);
        file.resize(qint64(3) * 1024 * 1024 * 1024);
    }
    env.filesToPick = {huge};
    THauptfenster w({QStringLiteral("velquin")});
    w.show();
    w.SpeedButton1Click();
    w.CheckBox7->setChecked(true);

    Stats busy, idle;
    for (int round = 0; round < kRounds; ++round) {
        qint64 longest = 0;
        QElapsedTimer since;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] { longest = qMax(longest, since.restart()); });
        since.start();
        timer.start();
        QElapsedTimer wall;
        wall.start();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        const qint64 took = wall.elapsed();
        busy.add(longest / 1000.0);
        // The same timer for as long, with nothing else to do.
        longest = 0;
        since.restart();
        QElapsedTimer idleWall;
        idleWall.start();
        while (idleWall.elapsed() < took)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        idle.add(longest / 1000.0);
    }
    std::printf("longest wait of a 10 ms timer while a 3 GB document is checked (%d rounds, alternated)\n", kRounds);
    print("while checking", busy, "ms", 1e3);
    print("idle", idle, "ms", 1e3);
    std::printf("huge_document_longest_gap_ms: %.0f (target <= 100)\n", busy.median() * 1e3);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QLatin1String("cpu"))
        cpuPerFile();
    if (only.isEmpty() || only == QLatin1String("line"))
        longLine();
    if (only.isEmpty() || only == QLatin1String("huge"))
        hugeDocument();
    return 0;
}
