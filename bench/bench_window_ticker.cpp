// How long the window's thread is kept from its other work while a long run
// goes: a 10 ms ticker in that thread notes the longest gap between two of
// its ticks, from the click on Run to the run's end, over 2,500 small pages
// that tidy rewrites. The baseline is the same ticker in an event loop that
// has nothing else to do, while a shell loop has tidy rewrite the same
// pages: the gaps the machine itself makes. The sides alternate over the
// rounds, each from fresh copies of the pages.
//   bench_window_ticker [files=N] [rounds=N]
#include "BenchSupport.h"
#include "support/ui/WindowTestSupport.h"

#include "ui/exception_report/VelquinApplication.h"
#include "ui/main_window/THauptfenster.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The longest gap between two ticks of a 10 ms timer of this thread while
// `work` runs, and the wall time it took.
struct Gaps
{
    double longestMs = 0;
    double wallSeconds = 0;
};

Gaps tickDuring(const std::function<void()> &work)
{
    QElapsedTimer wall;
    wall.start();
    const double longest = bench::longestTickGapDuring(work);
    return {longest, wall.elapsed() / 1000.0};
}

struct Side
{
    const char *name;
    std::function<Gaps()> run;
    bench::Stats longest;
    bench::Stats wall;
};

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless told otherwise: on a real display it measures what
    // that display's drawing costs too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    VelquinApplication app(argc, argv);
    int files = 2500;
    int rounds = 5;
    for (const QString &arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("files=")))
            files = std::max(1, arg.mid(6).toInt());
        else if (arg.startsWith(QLatin1String("rounds=")))
            rounds = std::max(5, arg.mid(7).toInt());
    }
    const QString tidy = realTidy();
    if (tidy.isEmpty()) {
        std::printf("window ticker: tidy is not installed, skipped\n");
        return 0;
    }

    WindowTestEnvironment env;
    Scratch s;
    const QStringList windowFiles = bench::writeSmallPages(s, QStringLiteral("window"), files);
    const QStringList loopFiles = bench::writeSmallPages(s, QStringLiteral("loop"), files);
    const QString loopScript = bench::shellLoopScript(s.path() + QStringLiteral("loop/"), tidy);

    std::vector<Side> sides = {
        {"window run",
         [&] {
             bench::restoreSmallPages(windowFiles);
             THauptfenster w({QStringLiteral("velquin")});
             w.show();
             bench::settle(200);
             env.filesToPick = windowFiles;
             w.SpeedButton1Click();
             bench::settle(200);
             const Gaps gaps = tickDuring([&] {
                 w.SpeedButton2Click();
                 waitForRunEnd(w);
             });
             bench::requireRewritten(windowFiles, "the window run");
             return gaps;
         },
         {},
         {}},
        {"shell loop, idle loop",
         [&] {
             bench::restoreSmallPages(loopFiles);
             const Gaps gaps = tickDuring([&] {
                 QProcess sh;
                 QEventLoop loop;
                 QObject::connect(&sh, &QProcess::finished, &loop, &QEventLoop::quit);
                 sh.start(QStringLiteral("bash"), {QStringLiteral("-c"), loopScript});
                 if (sh.waitForStarted(-1))
                     loop.exec();
             });
             bench::requireRewritten(loopFiles, "the shell loop");
             return gaps;
         },
         {},
         {}},
    };
    for (int r = 0; r < rounds; ++r)
        for (Side &side : sides) {
            const Gaps gaps = side.run();
            side.longest.add(gaps.longestMs);
            side.wall.add(gaps.wallSeconds);
        }

    std::printf("longest gap of a 10 ms ticker in the window's thread, %d files, %d rounds alternated\n", files, rounds);
    for (const Side &side : sides)
        std::printf("  %-22s longest gap min %.0f ms median %.0f ms; wall min %.2f s median %.2f s\n", side.name,
                    side.longest.min(), side.longest.median(), side.wall.min(), side.wall.median());
    std::printf("window_ticker_max_stall_ms: %.0f (target <= 30)\n", sides[0].longest.median());
    return 0;
}
