#pragma once

// What every benchmark needs to sum up its rounds, and the small page the
// run benchmarks feed to tidy.
#include "support/ui/WindowTestSupport.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <malloc.h>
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

// `n` small pages with a few faults for tidy to report, under `folder` of
// the scratch tree.
inline QStringList writeSmallPages(const Scratch &scratch, const QString &folder, int n)
{
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << scratch.write(QStringLiteral("%1/page%2.htm").arg(folder).arg(i),
                               "<html><head><title>p</title></head><body><h1>Page</h1><p>one<p>two<table><tr><td>x"
                               "</table></body></html>\n");
    return paths;
}

} // namespace bench
