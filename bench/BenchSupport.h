#pragma once

// What every benchmark needs to sum up its rounds, and the small page the
// run benchmarks feed to tidy, with fresh copies of it for every round.
#include "support/ui/WindowTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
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

} // namespace bench
