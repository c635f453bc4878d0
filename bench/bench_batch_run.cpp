// The run over many files against other ways of running tidy over the same
// files, and a flood of output against grep. Each comparison is a list of
// sides run alternately over several rounds, so that a busy spell of the
// machine hits every side alike; a new side is one more entry in a list.
// The window is shown and painted before any measurement starts, and the
// CPU the window's process spends is counted per file, not as a share of a
// wall time that a slower run would make larger.
//   bench_batch_run [overhead] [progress] [flood] [rounds=N]
#include "BenchSupport.h"
#include "support/ui/WindowTestSupport.h"

#include "platform/AppPaths.h"
#include "ui/exception_report/VelquinApplication.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using bench::median;
using bench::minimum;

// What one round of one side measured.
struct Sample
{
    double wallSeconds = 0;
    // CPU of this process, the window's, during the round.
    double ownCpuSeconds = 0;
    // CPU of the programs it started (tidy, a shell), during the round.
    double childCpuSeconds = 0;
    // A figure of the side's own (lines sorted, ...), or 0.
    double extra = 0;
};

struct Side
{
    const char *name;
    std::function<Sample()> run;
    std::vector<Sample> samples;

    std::vector<double> column(double Sample::*field, double divisor = 1) const
    {
        std::vector<double> out;
        for (const Sample &s : samples)
            out.push_back(s.*field / divisor);
        return out;
    }
};

// Times `work` and the CPU it costs this process and its children.
Sample measure(const std::function<void()> &work)
{
    Sample s;
    const double own = cpuSeconds(RUSAGE_SELF);
    const double children = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    work();
    s.wallSeconds = wall.elapsed() / 1000.0;
    s.ownCpuSeconds = cpuSeconds(RUSAGE_SELF) - own;
    s.childCpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - children;
    return s;
}

void alternate(std::vector<Side> &sides, int rounds)
{
    for (int r = 0; r < rounds; ++r)
        for (Side &side : sides)
            side.samples.push_back(side.run());
}

void printPerFile(const std::vector<Side> &sides, int files)
{
    for (const Side &side : sides) {
        const auto wall = side.column(&Sample::wallSeconds, files / 1000.0);
        const auto own = side.column(&Sample::ownCpuSeconds, files / 1000.0);
        const auto children = side.column(&Sample::childCpuSeconds, files / 1000.0);
        std::printf("  %-28s per file: wall min %.2f ms median %.2f ms; own cpu min %.3f ms median %.3f ms; "
                    "children's cpu median %.2f ms\n",
                    side.name, minimum(wall), median(wall), minimum(own), median(own), median(children));
    }
}

// A window that is shown and has painted, with the files listed.
struct ShownWindow
{
    ShownWindow(WindowTestEnvironment &env, const QStringList &files) : w({QStringLiteral("velquin")})
    {
        w.show();
        bench::settle(200);
        env.filesToPick = files;
        w.SpeedButton1Click();
        bench::settle(100);
    }
    THauptfenster w;
};

void runOverhead(WindowTestEnvironment &env, int rounds)
{
    const QString tidy = realTidy();
    if (tidy.isEmpty()) {
        std::printf("run overhead: tidy is not installed, skipped\n");
        return;
    }
    Scratch s;
    const int n = 200;
    const QStringList windowFiles = bench::writeSmallPages(s, QStringLiteral("window"), n);
    const QStringList loopFiles = bench::writeSmallPages(s, QStringLiteral("loop"), n);
    const QString loopScript = bench::shellLoopScript(s.path() + QStringLiteral("loop/"), tidy);

    std::vector<Side> sides = {
        // Each side starts every round from fresh copies, so that both
        // replace every file every round.
        {"window run",
         [&] {
             bench::restoreSmallPages(windowFiles);
             ShownWindow shown(env, windowFiles);
             const Sample sample = measure([&] {
                 shown.w.SpeedButton2Click();
                 waitForRunEnd(shown.w);
                 // The last lines and the status are painted too.
                 QCoreApplication::processEvents();
             });
             bench::requireRewritten(windowFiles, "the window run");
             return sample;
         },
         {}},
        {"shell loop",
         [&] {
             bench::restoreSmallPages(loopFiles);
             const Sample sample = measure([&] {
                 QProcess sh;
                 sh.start(QStringLiteral("bash"), {QStringLiteral("-c"), loopScript});
                 sh.waitForFinished(-1);
             });
             bench::requireRewritten(loopFiles, "the shell loop");
             return sample;
         },
         {}},
    };
    alternate(sides, rounds);

    std::printf("run over %d files, %d rounds alternated, the window shown and painted first\n", n, rounds);
    printPerFile(sides, n);
    const double windowWall = median(sides[0].column(&Sample::wallSeconds));
    const double loopWall = median(sides[1].column(&Sample::wallSeconds));
    std::printf("run overhead, wall time against the shell loop (median): %.3f (target <= 1.10)\n",
                windowWall / loopWall);
    std::printf("window's own cpu per file while tidy works (median): %.3f ms (target <= 2)\n",
                1000 * median(sides[0].column(&Sample::ownCpuSeconds)) / n);
}

// The window's own cost of its progress bar: the same run with the bar
// shown, and with the bar hidden as soon as the run has started, before the
// window could paint it, as the window was before it had one. On ext4 more
// than half of the window's CPU per file is the kernel's work on the files
// it writes, and that part varies from round to round by more than the bar
// costs; with TMPDIR on a tmpfs the figure is steadier and, as the bar's
// share of a smaller whole, stricter.
void progressBarCost(WindowTestEnvironment &env, int rounds)
{
    const QString tidy = realTidy();
    if (tidy.isEmpty()) {
        std::printf("progress bar: tidy is not installed, skipped\n");
        return;
    }
    Scratch s;
    const int n = 500;
    const QStringList shownFiles = bench::writeSmallPages(s, QStringLiteral("shown"), n);
    const QStringList hiddenFiles = bench::writeSmallPages(s, QStringLiteral("hidden"), n);
    const auto side = [&](const QStringList &files, bool showBar) {
        return [&env, &files, showBar] {
            bench::restoreSmallPages(files);
            ShownWindow shown(env, files);
            auto *bar = shown.w.findChild<QWidget *>(QStringLiteral("RunProgress"));
            if (!bar)
                qFatal("the window has no progress bar");
            bool wasShown = false;
            const Sample sample = measure([&] {
                shown.w.SpeedButton2Click();
                wasShown = bar->isVisible();
                if (!showBar)
                    bar->hide();
                waitForRunEnd(shown.w);
                QCoreApplication::processEvents();
            });
            if (!wasShown)
                qFatal("the run did not show its progress bar");
            bench::requireRewritten(files, showBar ? "the run with the bar" : "the run without the bar");
            return sample;
        };
    };
    std::vector<Side> sides = {
        {"bar shown", side(shownFiles, true), {}},
        {"bar hidden", side(hiddenFiles, false), {}},
    };
    alternate(sides, rounds);

    std::printf("progress bar over %d files, %d rounds alternated\n", n, rounds);
    printPerFile(sides, n);
    const double withBar = median(sides[0].column(&Sample::ownCpuSeconds));
    const double withoutBar = median(sides[1].column(&Sample::ownCpuSeconds));
    std::printf("window's own cpu per file, bar shown against hidden (median): %.3f (target <= 1.10)\n",
                withBar / withoutBar);
}

void outputFlood(WindowTestEnvironment &env, int rounds)
{
    installFakeTidy(env);
    const int lines = 100000;
    qputenv("FAKE_TIDY_MODE", "fastflood");
    qputenv("FAKE_TIDY_LINES", QByteArray::number(lines));
    Scratch s;
    const QStringList files = {s.write(QStringLiteral("a.htm"))};
    int filed = 0;

    std::vector<Side> sides = {
        {"window run",
         [&] {
             ShownWindow shown(env, files);
             Sample sample;
             const double longest = bench::longestTickGapDuring([&] {
                 sample = measure([&] {
                     shown.w.SpeedButton2Click();
                     waitForRunEnd(shown.w);
                     QCoreApplication::processEvents();
                 });
             });
             sample.extra = longest;
             filed = shown.w.ListBox1->count() - 1;
             return sample;
         },
         {}},
        {"grep",
         [&] {
             return measure([&] {
                 QProcess sh;
                 sh.start(QStringLiteral("bash"),
                          {QStringLiteral("-c"),
                           QStringLiteral("'%1' | grep -F 'Warning:' >/dev/null").arg(AppPaths::tidyProgram())});
                 sh.waitForFinished(-1);
             });
         },
         {}},
    };
    alternate(sides, rounds);
    qunsetenv("FAKE_TIDY_MODE");
    qunsetenv("FAKE_TIDY_LINES");

    const auto window = sides[0].column(&Sample::wallSeconds);
    const auto grep = sides[1].column(&Sample::wallSeconds);
    const auto gaps = sides[0].column(&Sample::extra);
    std::printf("output flood of %d lines, %d rounds alternated; %d lines filed in Progress\n", lines, rounds, filed);
    std::printf("  window run  min %.3f s median %.3f s; longest ticker gap min %.0f ms median %.0f ms\n",
                minimum(window), median(window), minimum(gaps), median(gaps));
    std::printf("  grep        min %.3f s median %.3f s\n", minimum(grep), median(grep));
    std::printf("output flood, time against grep (median): %.1f (target <= 20)\n", median(window) / median(grep));
    std::printf("output flood, longest ticker gap (median): %.0f ms (target <= 50)\n", median(gaps));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelquinApplication app(argc, argv);
    QStringList only = QCoreApplication::arguments().mid(1);
    int rounds = 5;
    for (const QString &arg : QStringList(only)) {
        if (arg.startsWith(QLatin1String("rounds="))) {
            rounds = std::max(3, arg.mid(7).toInt());
            only.removeAll(arg);
        }
    }
    // The real tidy for the run, then the stand-in for the flood.
    WindowTestEnvironment env;
    if (only.isEmpty() || only.contains(QStringLiteral("overhead")))
        runOverhead(env, rounds);
    if (only.isEmpty() || only.contains(QStringLiteral("progress")))
        progressBarCost(env, rounds);
    if (only.isEmpty() || only.contains(QStringLiteral("flood")))
        outputFlood(env, rounds);
    return 0;
}
