// Run overhead against a plain shell loop over the same files, the window's
// own CPU share while tidy works, and a flood of output against grep.
#include "support/TestSupport.h"

#include "main_window/THauptfenster.h"
#include "main_window/OutputListBox.h"
#include "exception_report/VelquinApplication.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double shellSeconds(const QString &script)
{
    QElapsedTimer t;
    t.start();
    QProcess sh;
    sh.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    sh.waitForFinished(-1);
    return t.elapsed() / 1000.0;
}

QStringList makeFiles(const Scratch &s, const QString &folder, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << s.write(QStringLiteral("%1/page%2.htm").arg(folder).arg(i),
                       "<html><head><title>p</title></head><body><h1>Page</h1><p>one<p>two<table><tr><td>x"
                       "</table></body></html>\n");
    return out;
}

struct Gaps
{
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;
    Gaps()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { longest = qMax(longest, since.restart()); });
        since.start();
        timer.start();
    }
};

void runOverhead()
{
    const QString tidy = realTidy();
    if (tidy.isEmpty()) {
        std::printf("run overhead: tidy is not installed, skipped\n");
        return;
    }
    TestEnvironment env;
    Scratch s;
    const int n = 300;
    env.filesToPick = makeFiles(s, QStringLiteral("window"), n);
    makeFiles(s, QStringLiteral("loop"), n);
    THauptfenster w({QStringLiteral("velquin")});
    // BENCH_HIDDEN=1 leaves the window unshown, to tell painting from the rest.
    if (!qEnvironmentVariableIsSet("BENCH_HIDDEN"))
        w.show();
    w.SpeedButton1Click();

    QElapsedTimer wall;
    const double cpuBefore = cpuSeconds();
    wall.start();
    w.SpeedButton2Click();
    const double windowSeconds = wall.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;

    const double loopSeconds = shellSeconds(
        QStringLiteral("export LC_ALL=C; for f in '%1'loop/*.htm; do '%2' --tidy-mark n --enclose-text -i -w 100 "
                       "-asxhtml -omit -latin1 -m \"$f\" >/dev/null 2>&1; done")
            .arg(s.path(), tidy));
    std::printf("run overhead: %d files, window %.3f s, shell loop %.3f s, ratio %.3f (target <= 1.10)\n", n,
                windowSeconds, loopSeconds, windowSeconds / loopSeconds);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("ui cpu (whole process so far): user %.3f s, system %.3f s\n",
                usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6, usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    std::printf("ui cpu: %.3f s of cpu over %.3f s wall = %.1f %% (target <= 5 %%)\n", cpu, windowSeconds,
                100.0 * cpu / windowSeconds);
}

void outputFlood()
{
    TestEnvironment env;
    installFakeTidy(env);
    qputenv("FAKE_TIDY_MODE", "fastflood");
    qputenv("FAKE_TIDY_LINES", "100000");
    Scratch s;
    env.filesToPick = {s.write(QStringLiteral("a.htm"))};
    THauptfenster w({QStringLiteral("velquin")});
    w.show();
    w.SpeedButton1Click();

    Gaps gaps;
    QElapsedTimer wall;
    wall.start();
    w.SpeedButton2Click();
    const double windowSeconds = wall.elapsed() / 1000.0;
    const int sorted = w.ListBox1->count() - 1;

    const double grepSeconds =
        shellSeconds(QStringLiteral("FAKE_TIDY_MODE=fastflood FAKE_TIDY_LINES=100000 '%1' | grep -F 'Warning:' >/dev/null")
                         .arg(AppPaths::tidyProgram()));
    std::printf("output flood: %d lines sorted in %.3f s, grep %.3f s, ratio %.1f (target <= 20), longest gap between "
                "10 ms ticks %lld ms\n",
                sorted, windowSeconds, grepSeconds, windowSeconds / grepSeconds, static_cast<long long>(gaps.longest));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelquinApplication app(argc, argv);
    const QStringList only = QCoreApplication::arguments().mid(1);
    if (only.isEmpty() || only.contains(QStringLiteral("overhead")))
        runOverhead();
    if (only.isEmpty() || only.contains(QStringLiteral("flood")))
        outputFlood();
    return 0;
}
