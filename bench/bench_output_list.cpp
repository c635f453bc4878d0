// A million lines into an output list, delivered in bursts as a flood of
// tidy's output arrives, against the same lines in a list view with uniform
// item sizes, alternated over several rounds: the longest wait of a 10 ms
// ticker, the cost of one flush early and late, and the memory per line
// against the best plain list of the same lines in UTF-8.
//   bench_output_list [rounds] [lines]
#include "BenchSupport.h"
#include "support/ui/WindowTestSupport.h"

#include "ui/exception_report/VelquinApplication.h"
#include "ui/main_window/OutputListBox.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using bench::heapInUse;

QString lineAt(int i)
{
    return QStringLiteral("line %1 column %2 - Warning: <td> attribute \"width\" has invalid value \"%3\"")
        .arg(i % 5000 + 1)
        .arg(i % 80 + 1)
        .arg(i);
}

struct Round
{
    qint64 longestGapMs = 0;
    double seconds = 0;
    double earlyFlushMs = 0;
    double lateFlushMs = 0;
    double bytesPerLine = 0;
};

// One flush and the paint it causes, timed.
double timedFlush(LineListModel *model)
{
    QElapsedTimer t;
    t.start();
    model->flush();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

// `table`: the output list as the window has it; otherwise a list view with
// uniform item sizes over the same kind of model.
Round fill(bool table, int lines)
{
    Round round;
    ::malloc_trim(0);
    const qint64 heapBefore = heapInUse();
    QWidget top;
    auto *layout = new QVBoxLayout(&top);
    LineListModel *model = nullptr;
    OutputListBox *box = nullptr;
    if (table) {
        box = new OutputListBox(&top);
        model = box->lineModel();
        layout->addWidget(box);
    } else {
        auto *view = new QListView(&top);
        model = new LineListModel(view);
        view->setModel(model);
        view->setUniformItemSizes(true);
        layout->addWidget(view);
    }
    top.resize(733, 300);
    top.show();
    QCoreApplication::processEvents();

    QTimer ticker;
    ticker.setInterval(10);
    QElapsedTimer since;
    QObject::connect(&ticker, &QTimer::timeout, [&] { round.longestGapMs = qMax(round.longestGapMs, since.restart()); });
    // Bursts of about what the runner hands over per read of 1024 bytes, a
    // little more.
    constexpr int kBurst = 50;
    int made = 0;
    QEventLoop loop;
    QTimer producer;
    producer.setInterval(0);
    QObject::connect(&producer, &QTimer::timeout, [&] {
        for (int i = 0; i < kBurst && made < lines; ++i)
            model->append(lineAt(made++));
        if (made >= lines / 10 && round.earlyFlushMs == 0) {
            model->append(lineAt(made++));
            round.earlyFlushMs = timedFlush(model);
        }
        if (made >= lines) {
            producer.stop();
            model->flush();
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
        }
    });
    QElapsedTimer wall;
    wall.start();
    since.start();
    ticker.start();
    producer.start();
    loop.exec();
    round.longestGapMs = qMax(round.longestGapMs, since.elapsed());
    ticker.stop();
    round.seconds = wall.elapsed() / 1000.0;
    model->append(lineAt(made++));
    round.lateFlushMs = timedFlush(model);
    round.bytesPerLine = double(heapInUse() - heapBefore) / model->count();
    return round;
}

// The heap that `lines` lines keep in a plain container, built line by line
// as output arrives and then trimmed to its size, which spares it the slack
// of its growth that a real list would keep.
template <typename Container, typename Convert>
double plainBytesPerLine(int lines, Convert convert)
{
    ::malloc_trim(0);
    const qint64 heapBefore = heapInUse();
    Container list;
    for (int i = 0; i < lines; ++i)
        list.push_back(convert(lineAt(i)));
    list.shrink_to_fit();
    return double(heapInUse() - heapBefore) / lines;
}

using bench::median;
using bench::minimum;

struct Series
{
    std::vector<double> gap, seconds, early, late, bytes;
    void add(const Round &r)
    {
        gap.push_back(double(r.longestGapMs));
        seconds.push_back(r.seconds);
        early.push_back(r.earlyFlushMs);
        late.push_back(r.lateFlushMs);
        bytes.push_back(r.bytesPerLine);
    }
    void print(const char *label, int lines) const
    {
        std::printf("%s:\n", label);
        std::printf("  %d lines in min %.2f s  median %.2f s\n", lines, minimum(seconds), median(seconds));
        std::printf("  longest ticker gap  min %.0f ms  median %.0f ms\n", minimum(gap), median(gap));
        std::printf("  one flush with its paint at %d lines  min %.2f ms  median %.2f ms\n", lines / 10, minimum(early),
                    median(early));
        std::printf("  one flush with its paint at %d lines  min %.2f ms  median %.2f ms\n", lines, minimum(late),
                    median(late));
        std::printf("  memory per line  min %.0f B  median %.0f B\n", minimum(bytes), median(bytes));
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelquinApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 5;
    const int lines = argc > 2 ? std::max(1000, atoi(argv[2])) : 1000000;
    WindowTestEnvironment env;
    Series table, list;
    for (int r = 0; r < rounds; ++r) {
        table.add(fill(true, lines));
        list.add(fill(false, lines));
    }
    // The best of the plain ways to keep the lines: UTF-8, which holds
    // tidy's lines in a byte per character as the output list does, in a
    // list of byte arrays or of standard strings. A list of UTF-16 strings
    // is shown for scale only: it spends two bytes on every character.
    const double utf16Bytes = plainBytesPerLine<QStringList>(lines, [](const QString &l) { return l; });
    // Each byte array trimmed too: the conversion leaves room for three
    // bytes per character.
    const double byteArrayBytes = plainBytesPerLine<QByteArrayList>(lines, [](const QString &l) {
        QByteArray utf8 = l.toUtf8();
        utf8.squeeze();
        return utf8;
    });
    const double stdStringBytes =
        plainBytesPerLine<std::vector<std::string>>(lines, [](const QString &l) { return l.toStdString(); });
    const double plainBytes = std::min(byteArrayBytes, stdStringBytes);
    std::printf("%d rounds, the two views alternated; lines of about %lld characters\n", rounds,
                static_cast<long long>(lineAt(lines / 2).size()));
    table.print("output list (own view of uniform rows, compact lines)", lines);
    list.print("list view with uniform item sizes, same model", lines);
    std::printf("plain lists, trimmed: UTF-8 byte arrays %.0f, UTF-8 standard strings %.0f, UTF-16 strings %.0f "
                "bytes per line\n",
                byteArrayBytes, stdStringBytes, utf16Bytes);
    std::printf("output list, %d lines, longest ticker gap (median): %.0f ms (target <= 30)\n", lines, median(table.gap));
    std::printf("output list, flush at %d lines against %d lines (median): %.2f (target <= 2)\n", lines, lines / 10,
                median(table.late) / std::max(median(table.early), 0.01));
    std::printf("output list, memory per line: %.0f bytes (median)\n", median(table.bytes));
    std::printf("output list, memory per line against the best plain UTF-8 list (median): %.2f (target <= 1)\n",
                median(table.bytes) / plainBytes);
    return 0;
}
