// Deleting a scattered selection from a long file list (every other row, the
// most ranges a selection can have) against deleting as many rows in one
// block, alternated over several rounds, at two list sizes to show that the
// cost grows with the rows and not with rows times ranges. The lists are long
// enough that even the smaller one's deletion lasts many times what the
// clock or a switch of the scheduler adds to a sample.
//   bench_delete_entries [rounds]
#include "BenchSupport.h"
#include "support/ui/WindowTestSupport.h"

#include "platform/FolderSearch.h"
#include "ui/exception_report/VelquinApplication.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/THauptfenster.h"

#include <QElapsedTimer>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void fill(THauptfenster &w, int rows)
{
    FoundFileList found;
    for (int f = 0; f < rows / 20; ++f)
        found.folders << QStringLiteral("/srv/site/g%1/d%2/").arg(f % 50).arg(f);
    for (int i = 0; i < rows; ++i)
        found.files.push_back(FoundFile{QStringLiteral("f%1.htm").arg(i), static_cast<quint32>(i / 20), 0, 9});
    w.fileList()->appendFound(std::move(found));
}

// Seconds from the click until the window has handled what the deletion
// left to do (the repaint among it).
double deleteOnce(int rows, bool scattered)
{
    THauptfenster w({QStringLiteral("velquin")});
    fill(w, rows);
    // Selected before the window shows, and as whole rows already: a shown
    // view works out the region of a selection change rectangle by
    // rectangle, and widening ranges to rows merges them pair by pair; either
    // would cost the set-up minutes with this many ranges.
    QItemSelection selection;
    const int last = w.fileList()->columnCount() - 1;
    if (scattered) {
        for (int r = 0; r < rows; r += 2)
            selection.select(w.fileList()->index(r, 0), w.fileList()->index(r, last));
    } else {
        selection.select(w.fileList()->index(rows / 4, 0), w.fileList()->index(rows / 4 + rows / 2 - 1, last));
    }
    w.ListView1->selectionModel()->select(selection, QItemSelectionModel::Select);
    w.show();
    bench::settle(50);

    QElapsedTimer t;
    t.start();
    w.SpeedButton5->click();
    QCoreApplication::processEvents();
    const double seconds = t.nsecsElapsed() / 1e9;
    if (w.fileList()->count() != rows - rows / 2)
        std::printf("wrong count after the deletion: %d\n", w.fileList()->count());
    return seconds;
}

using bench::median;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelquinApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 5;
    WindowTestEnvironment env;
    std::vector<double> scattered[2], block[2];
    const int sizes[2] = {100000, 500000};
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            // Each kind goes first in every other round.
            const bool scatteredFirst = r % 2 == 0;
            (scatteredFirst ? scattered : block)[k].push_back(deleteOnce(sizes[k], scatteredFirst));
            (scatteredFirst ? block : scattered)[k].push_back(deleteOnce(sizes[k], !scatteredFirst));
        }
    }
    std::printf("%d rounds, scattered and block deletion alternated\n", rounds);
    for (int k = 0; k < 2; ++k) {
        std::printf("%d of %d rows: scattered min %.2f ms median %.2f ms; one block min %.2f ms median %.2f ms\n",
                    sizes[k] / 2, sizes[k], 1000 * *std::min_element(scattered[k].begin(), scattered[k].end()),
                    1000 * median(scattered[k]), 1000 * *std::min_element(block[k].begin(), block[k].end()),
                    1000 * median(block[k]));
    }
    std::printf("scattered deletion, time per row at %d against %d rows (median): %.2f (target <= 2)\n", sizes[1],
                sizes[0], (median(scattered[1]) / sizes[1]) / (median(scattered[0]) / sizes[0]));
    std::printf("delete %d scattered rows of %d (median): %.1f ms (target <= 100)\n", sizes[0] / 2, sizes[0],
                1000 * median(scattered[0]));
    return 0;
}
