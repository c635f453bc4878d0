#pragma once

// What every benchmark needs to sum up its rounds and to let the window
// paint; the small page the run benchmarks feed to tidy, with fresh copies of
// it for every round, and the shell loop over it that they compare against;
// the ticker that measures how long the window's thread is kept busy.
#include "support/ui/WindowTestSupport.h"

#include "core/BatchRun.h"
#include "core/TidyCommand.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double minimum(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

// Bytes the heap hands out right now.
inline qint64 heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

// The samples of one side of a comparison.
struct Stats
{
    std::vector<double> samples;
    void add(double value) { samples.push_back(value); }
    double min() const { return minimum(samples); }
    double median() const { return bench::median(samples); }
};

// A small page with a few faults for tidy to report and mend.
inline const QByteArray kSmallPage =
    "<html><head><title>p</title></head><body><h1>Page</h1><p>one<p>two<table><tr><td>x"
    "</table></body></html>\n";

// `n` small pages under `folder` of the scratch tree.
inline QStringList writeSmallPages(const Scratch &scratch, const QString &folder, int n)
{
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << scratch.write(QStringLiteral("%1/page%2.htm").arg(folder).arg(i), kSmallPage);
    return paths;
}

// Puts the small page back into every one of `paths` and has it on disk, so
// that a side that rewrites them starts from fresh copies and pays for no
// other side's writes.
inline void restoreSmallPages(const QStringList &paths)
{
    for (const QString &path : paths) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write(kSmallPage);
    }
    if (paths.isEmpty())
        return;
    const int fd = ::open(QFile::encodeName(paths.first()).constData(), O_RDONLY);
    ::syncfs(fd);
    ::close(fd);
}

// Stops the benchmark when a side left any of `paths` as the small page: it
// did less work than the side it is compared with.
inline void requireRewritten(const QStringList &paths, const char *side)
{
    for (const QString &path : paths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() == kSmallPage)
            qFatal("%s did not rewrite %s", side, qPrintable(path));
    }
}

// Keeps the event loop running for a while, so that pending paints are done.
inline void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The longest gap in milliseconds between two ticks of a 10 ms timer of this
// thread while `work` runs: how long the thread was kept from its other work.
inline double longestTickGapDuring(const std::function<void()> &work)
{
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QElapsedTimer since;
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = qMax(longest, since.restart()); });
    since.start();
    ticker.start();
    work();
    longest = qMax(longest, since.elapsed());
    ticker.stop();
    return double(longest);
}

// A bash script that has tidy rewrite every page of `folder` (which ends in
// a slash) itself ("-m"), one tidy after the other, with the window's default
// options: the same work on every page that a window run does.
inline QString shellLoopScript(const QString &folder, const QString &tidy)
{
    return QStringLiteral("export LC_ALL=C; for f in '%1'*.htm; do '%2' %3 -m \"$f\" >/dev/null 2>&1; done")
        .arg(folder, tidy, TidyCommand::commonOptionString(TidyOptions{}));
}

// A sink for runs whose lists nobody reads.
class NullSink : public RunSink
{
public:
    void entryStarting(int) override {}
    void announce(int, const DocPath &) override {}
    void lineAdded(int, const FiledLine &) override {}
    void lastLineUpdated(int, const FiledLine &) override {}
    void entryFinished(int, const DocumentResult &) override {}
};

} // namespace bench
