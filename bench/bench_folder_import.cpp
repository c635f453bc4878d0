// Import of large generated trees through the window against find on the
// same tree, alternated over several rounds: the time, the longest wait of a
// 10 ms ticker from the click until the entries are shown, and the memory
// that each listed entry keeps.
//   bench_folder_import [rounds]
#include "BenchSupport.h"
#include "support/ui/WindowTestSupport.h"

#include "ui/dialogs/TSelectDir.h"
#include "ui/exception_report/VelquinApplication.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/THauptfenster.h"
#include "ui/prompts/Prompts.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace {

long statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return 0;
}

void resetPeak()
{
    // Writing 5 to clear_refs resets the peak resident size.
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, "5", 1);
        ::close(fd);
    }
}

using bench::heapInUse;

// `files` files in `folders` folders nested a few levels deep, so the search
// really recurses; every `htmlEvery`-th file is a page.
void makeTree(const QString &root, int folders, int files, int htmlEvery)
{
    const QByteArray page = "<p>x</p>\n";
    int made = 0;
    for (int d = 0; d < folders; ++d) {
        const QString folder = root + QStringLiteral("/g%1/d%2").arg(d % 50).arg(d);
        QDir().mkpath(folder);
        const int here = files / folders;
        for (int i = 0; i < here; ++i, ++made) {
            const char *ext = (made % htmlEvery == 0) ? ".htm" : ".txt";
            const QByteArray path = QFile::encodeName(folder + QStringLiteral("/f%1").arg(i)) + ext;
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            [[maybe_unused]] const ssize_t n = ::write(fd, page.constData(), page.size());
            ::close(fd);
        }
    }
}

double findSeconds(const QString &root)
{
    QElapsedTimer t;
    t.start();
    QProcess find;
    find.setStandardOutputFile(QStringLiteral("/dev/null"));
    find.start(QStringLiteral("find"), {root, QStringLiteral("-iname"), QStringLiteral("*.htm*")});
    find.waitForFinished(-1);
    return t.elapsed() / 1000.0;
}

struct ImportRound
{
    double seconds = 0;
    qint64 longestGapMs = 0;
    // The same without the wait that holds the settings save, which the
    // import makes before it searches.
    qint64 longestGapAfterSaveMs = 0;
    int entries = 0;
    double keptBytesPerEntry = 0;
    double peakBytesPerEntry = 0;
};

ImportRound importOnce(const QString &root)
{
    ImportRound round;
    THauptfenster w({QStringLiteral("velquin")});
    TSelectDir dialog(&w);
    w.setSelectDir(&dialog);
    w.show();
    bench::settle(100);
    Prompts::setExecHook([&](QDialog *) {
        dialog.ChosenPath = root;
        return int(QDialog::Accepted);
    });

    ::malloc_trim(0);
    resetPeak();
    const long rssBefore = statusKiB("VmRSS:");
    const qint64 heapBefore = heapInUse();

    // The ticker runs from the click until the window has painted the new
    // entries: a pause while they are built or shown counts as much as one
    // during the search.
    QTimer ticker;
    ticker.setInterval(10);
    QElapsedTimer since;
    bool saved = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = since.restart();
        round.longestGapMs = qMax(round.longestGapMs, gap);
        if (saved)
            round.longestGapAfterSaveMs = qMax(round.longestGapAfterSaveMs, gap);
        // The status text changes right after the save.
        saved = saved || w.statusText(0) != QStringLiteral("Idle");
    });
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        QElapsedTimer t;
        t.start();
        since.start();
        w.SpeedButton4->click();
        round.seconds = t.elapsed() / 1000.0;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
    });
    ticker.start();
    loop.exec();
    round.longestGapMs = qMax(round.longestGapMs, since.elapsed());
    round.longestGapAfterSaveMs = qMax(round.longestGapAfterSaveMs, since.elapsed());
    ticker.stop();

    round.entries = w.fileList()->count();
    if (round.entries > 0) {
        round.keptBytesPerEntry = double(heapInUse() - heapBefore) / round.entries;
        round.peakBytesPerEntry = (statusKiB("VmHWM:") - rssBefore) * 1024.0 / round.entries;
    }
    Prompts::setExecHook({});
    return round;
}

using bench::median;
using bench::minimum;

struct Series
{
    std::vector<double> find, import, gap, gapAfterSave, kept, peak;
    int entries = 0;
};

void printSeries(const char *label, const Series &s)
{
    std::printf("%s: %d entries\n", label, s.entries);
    std::printf("  find      min %.3f s  median %.3f s\n", minimum(s.find), median(s.find));
    std::printf("  import    min %.3f s  median %.3f s\n", minimum(s.import), median(s.import));
    std::printf("  gap from the click  min %.0f ms  median %.0f ms  max %.0f ms\n", minimum(s.gap), median(s.gap),
                *std::max_element(s.gap.begin(), s.gap.end()));
    std::printf("  gap after the settings save  min %.0f ms  median %.0f ms  max %.0f ms\n", minimum(s.gapAfterSave),
                median(s.gapAfterSave), *std::max_element(s.gapAfterSave.begin(), s.gapAfterSave.end()));
    std::printf("  per entry kept min %.0f B  median %.0f B; peak growth min %.0f B  median %.0f B\n", minimum(s.kept),
                median(s.kept), minimum(s.peak), median(s.peak));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelquinApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 5;
    WindowTestEnvironment env;
    Scratch s;
    // VELQUIN_BENCH_TREES names a folder that keeps the trees between runs.
    const QString kept = qEnvironmentVariable("VELQUIN_BENCH_TREES");
    const QString base = kept.isEmpty() ? s.path() : kept + QLatin1Char('/');
    const QString quarter = base + QStringLiteral("quarter");
    const QString all = base + QStringLiteral("all");
    if (!QDir(quarter).exists())
        makeTree(quarter, 5000, 100000, 4);
    if (!QDir(all).exists())
        makeTree(all, 5000, 100000, 1);
    // Warm the directory cache for both sides alike.
    findSeconds(quarter);
    findSeconds(all);

    Series q, a;
    for (int r = 0; r < rounds; ++r) {
        // Alternated, so that a busy spell of the machine hits both sides.
        for (auto [root, series] : {std::pair{quarter, &q}, std::pair{all, &a}}) {
            series->find.push_back(findSeconds(root));
            const ImportRound round = importOnce(root);
            series->import.push_back(round.seconds);
            series->gap.push_back(double(round.longestGapMs));
            series->gapAfterSave.push_back(double(round.longestGapAfterSaveMs));
            series->kept.push_back(round.keptBytesPerEntry);
            series->peak.push_back(round.peakBytesPerEntry);
            series->entries = round.entries;
        }
    }

    std::printf("%d rounds, each side alternated with find -iname '*.htm*' on the same tree\n", rounds);
    printSeries("100000 files, 25000 pages", q);
    printSeries("100000 files, 100000 pages", a);
    std::printf("import 25000 of 100000, time against find (median): %.2f (target <= 1.5)\n",
                median(q.import) / median(q.find));
    std::printf("import 25000 of 100000, longest ticker gap (median): %.0f ms (target <= 20)\n", median(q.gap));
    std::printf("import 100000 of 100000, longest ticker gap (median): %.0f ms (target <= 30)\n", median(a.gap));
    std::printf("import 25000 of 100000, longest ticker gap after the settings save (median): %.0f ms (target <= 20)\n",
                median(q.gapAfterSave));
    std::printf(
        "import 100000 of 100000, longest ticker gap after the settings save (median): %.0f ms (target <= 30)\n",
        median(a.gapAfterSave));
    // The tree with fewer pages per folder shares each folder among fewer entries.
    std::printf("memory kept per imported entry (median, the larger of both trees): %.0f bytes (target <= 250)\n",
                std::max(median(q.kept), median(a.kept)));
    return 0;
}
