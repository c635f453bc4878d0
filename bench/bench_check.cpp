// Parallel runs against the shell: `velquin --check --jobs 2` over 300 small
// files and over 30 files of about 500 KB, against a sequential shell loop
// running tidy with the same options, against `xargs -P2` with a tidy per
// file and against `xargs -P2 -n50` handing tidy fifty files at a time (what
// a user who knows tidy writes), and against the floor: the CPU time tidy
// itself needs in that batched run, shared by the two processors. And the
// window's check-only run with two jobs over the 300 files against the loop
// and the batched peer.
#include "BenchSupport.h"
#include "support/ui/WindowTestSupport.h"

#include "ui/main_window/THauptfenster.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSpinBox>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kRounds = 5;
const char *const kOptions = "--tidy-mark n -i -w 100";

using bench::Stats;

void print(const char *what, const Stats &stats)
{
    std::printf("  %-28s min %8.3f s   median %8.3f s\n", what, stats.min(), stats.median());
}

// CPU seconds of every child and grandchild that has been waited for.
double childrenCpu()
{
    struct rusage usage;
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double timed(const QString &program, const QStringList &arguments, double *cpu = nullptr)
{
    const double cpuBefore = childrenCpu();
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, arguments);
    p.waitForFinished(-1);
    const double seconds = t.elapsed() / 1000.0;
    if (cpu)
        *cpu = childrenCpu() - cpuBefore;
    return seconds;
}

void makeLarge(const Scratch &s, const QString &folder, int n)
{
    QByteArray body;
    for (int p = 0; body.size() < 500 * 1024; ++p)
        body += "<p>Paragraph " + QByteArray::number(p)
                + " with <b>bold</b> and <i>italic</i> text, a <a href=x>link</a>.\n";
    for (int i = 0; i < n; ++i)
        s.write(QStringLiteral("%1/big%2.htm").arg(folder).arg(i),
                "<html><head><title>big</title></head><body>" + body + "</body></html>\n");
}

QString loopScript(const QString &tidy, const QString &folder)
{
    return QStringLiteral("for f in '%1'/*.htm; do '%2' %3 -o /dev/null \"$f\" >/dev/null 2>&1; done")
        .arg(folder, tidy, QLatin1String(kOptions));
}

QString xargsScript(const QString &tidy, const QString &folder)
{
    return QStringLiteral("ls '%1'/*.htm | xargs -d '\\n' -P2 -n1 '%2' %3 -o /dev/null >/dev/null 2>&1")
        .arg(folder, tidy, QLatin1String(kOptions));
}

// Fifty files to each tidy, two at a time, every message with its file.
QString batchedScript(const QString &tidy, const QString &folder)
{
    return QStringLiteral("ls '%1'/*.htm | xargs -d '\\n' -P2 -n50 '%2' %3 -q --gnu-emacs yes -o /dev/null "
                          ">/dev/null 2>&1; true")
        .arg(folder, tidy, QLatin1String(kOptions));
}

// The batched peer's rounds: its wall time, and the floor (its CPU time
// shared by the two processors it can use).
struct Batched
{
    Stats wall;
    Stats floor;
    void run(const QString &tidy, const QString &folder)
    {
        double cpu = 0;
        wall.add(timed(QStringLiteral("bash"), {QStringLiteral("-c"), batchedScript(tidy, folder)}, &cpu));
        // Both sides run two tidys at a time, so two processors at most do
        // the work, however many the machine has.
        floor.add(cpu / qBound(1, QThread::idealThreadCount(), 2));
    }
};

void compareCheck(const QString &label, const QString &folder, const QString &tidy)
{
    const QString check = QStringLiteral(VELQUIN_BINARY_DIR "/velquin-check");
    Stats ours, loop, xargs;
    Batched batched;
    for (int round = 0; round < kRounds; ++round) {
        ours.add(timed(check, {QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--options"),
                               QLatin1String(kOptions), folder}));
        loop.add(timed(QStringLiteral("bash"), {QStringLiteral("-c"), loopScript(tidy, folder)}));
        xargs.add(timed(QStringLiteral("bash"), {QStringLiteral("-c"), xargsScript(tidy, folder)}));
        batched.run(tidy, folder);
    }
    std::printf("%s (%d rounds, alternated)\n", qPrintable(label), kRounds);
    print("velquin --check --jobs 2", ours);
    print("sequential shell loop", loop);
    print("xargs -P2", xargs);
    print("xargs -P2 -n50 (batched)", batched.wall);
    print("floor: tidy's CPU / cores", batched.floor);
    const QString key = label.section(QLatin1Char(' '), 0, 0);
    std::printf("check_%s_speedup_over_loop: %.2f (target >= 1.6)\n", qPrintable(key), loop.median() / ours.median());
    std::printf("check_%s_time_vs_xargs: %.2f (target <= 1.05)\n", qPrintable(key), ours.median() / xargs.median());
    std::printf("check_%s_time_vs_batched: %.2f (target <= 1.0)\n", qPrintable(key),
                ours.median() / batched.wall.median());
    std::printf("check_%s_time_vs_floor: %.2f (target <= 1.25)\n", qPrintable(key),
                ours.median() / batched.floor.median());
}

void compareWindow(const Scratch &s, const QString &folder, const QString &tidy)
{
    WindowTestEnvironment env;
    env.filesToPick = QDir(folder).entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    for (QString &name : env.filesToPick)
        name = folder + QLatin1Char('/') + name;
    THauptfenster w({QStringLiteral("velquin")});
    w.show();
    w.SpeedButton1Click();
    w.CheckBox7->setChecked(true);
    w.JobsSpinEdit->setValue(qMin(2, w.JobsSpinEdit->maximum()));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    Stats ours, loop;
    Batched batched;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        ours.add(t.elapsed() / 1000.0);
        loop.add(timed(QStringLiteral("bash"), {QStringLiteral("-c"), loopScript(tidy, folder)}));
        batched.run(tidy, folder);
    }
    Q_UNUSED(s);
    std::printf("the window's run with 2 jobs, 300 small files, check only (%d rounds, alternated)\n", kRounds);
    print("window, 2 jobs", ours);
    print("sequential shell loop", loop);
    print("xargs -P2 -n50 (batched)", batched.wall);
    std::printf("window_jobs2_speedup_over_loop: %.2f (target >= 1.5)\n", loop.median() / ours.median());
    std::printf("window_check_time_vs_batched: %.2f (target <= 1.2)\n", ours.median() / batched.wall.median());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString tidy = realTidy();
    if (tidy.isEmpty()) {
        std::printf("tidy is not installed, skipped\n");
        return 0;
    }
    std::printf("processors: %d\n", QThread::idealThreadCount());
    Scratch s;
    bench::writeSmallPages(s, QStringLiteral("small"), 300);
    makeLarge(s, QStringLiteral("large"), 30);
    compareCheck(QStringLiteral("small files (300)"), s.path() + QStringLiteral("small"), tidy);
    compareCheck(QStringLiteral("large files (30 of 500 KB)"), s.path() + QStringLiteral("large"), tidy);
    compareWindow(s, s.path() + QStringLiteral("small"), tidy);
    return 0;
}
