// What each entry's run came to: the Result column, its filter, the messages
// of the selected entry, the way from a message to its place, the summary,
// the report, and the keys that work the list.
#include "support/ui/StandInRun.h"
#include "support/ui/WindowTestSupport.h"

#include "platform/AppPaths.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"
#include "ui/prompts/Prompts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

// A window that records where the messages would take the user.
class RecordingWindow : public THauptfenster
{
public:
    using THauptfenster::THauptfenster;

    struct Place
    {
        int entry, line, column;
        bool operator==(const Place &) const = default;
    };
    // Grows by one with each call and is not cleared between steps, so a size that stays the same
    // proves that a message opened nothing, and last() is the place opened most recently.
    QList<Place> opened;

    // Replaces the window's own handling without calling it, so activating a message in a test
    // leaves a record here and has no other effect.
    void openSourceAt(int entry, int line, int column) override { opened.append({entry, line, column}); }
};

// A shown, checking window over `documents` files whose runs go to the
// stand-in in `mode`.
struct Fixture : BasicStandInRun<RecordingWindow>
{
    // Tests that need their own file names pass 0 documents and add the files themselves through
    // env.filesToPick. With the defaults the window already lists d0.htm, d1.htm and d2.htm.
    explicit Fixture(const QByteArray &mode = "varied", int documents = 3) : BasicStandInRun(mode, documents) {}
};

// One run over five documents of every kind: clean, changed with a warning,
// with two warnings, with an error and a warning, failed.
struct KindsRun : Fixture
{
    // The run is over when the constructor returns, so a test can read results, messages and the
    // summary at once.
    KindsRun() : Fixture("byname", 0)
    {
        for (const char *name : {"clean", "changed", "warned", "errors", "failed"})
            env.filesToPick << files.write(QLatin1String(name) + QStringLiteral(".htm"));
        // The picked files must be in the list before the second button starts the run. The run
        // goes on through the event loop, hence the wait that follows.
        window->SpeedButton1Click();
        window->SpeedButton2Click();
        waitForRunEnd(*window);
    }
    // Must build the same string as the constructor's write, because the tests compare it with the
    // paths in messages and reports. The name is appended directly, so files.path() has to end in
    // a separator.
    QString path(const char *name) const { return files.path() + QLatin1String(name) + QStringLiteral(".htm"); }
};

// What the file list view shows in a column, row by row.
QStringList shown(const THauptfenster &w, int col, int role = Qt::DisplayRole)
{
    // Reads through the view's own model, so a row hidden by the filter is left out and row
    // numbers are those of the view, not places in fileList(). An entry without a result yields an
    // empty string, which still takes its place in the list.
    QStringList out;
    const QAbstractItemModel *m = w.ListView1->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, col), role).toString();
    return out;
}

// What an output list shows now, filter included.
QStringList shownLines(OutputListBox *list)
{
    // Flushed before reading, so that lines the line model may still hold back are counted as
    // well. The rows are then taken from the view's model, which is the filtered one.
    list->lineModel()->flush();
    QStringList out;
    const QAbstractItemModel *m = list->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, 0)).toString();
    return out;
}

// Makes the given view rows the whole selection: whatever was selected before is dropped first.
// Rows count only what the filter shows. The window may react to the change later, so callers that
// check its effect process events or use QTRY_COMPARE.
void selectRows(THauptfenster &w, const QList<int> &rows)
{
    QItemSelectionModel *selection = w.ListView1->selectionModel();
    selection->clearSelection();
    const QAbstractItemModel *m = w.ListView1->model();
    for (int row : rows)
        selection->select(m->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

// Qt Test calls each private slot as a test and runs it once per row of the slot with the same
// name and the ending _data, if there is one. Every test builds its own window or dialog, so none
// relies on what another left on screen.
class TestResults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each environment item has the form NAME=value. The result must match the column's text
    // exactly, but the tip is only the start of the tool tip, so a row may leave the rest open, as
    // "signal " does for a stopped run.
    void resultColumn_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArrayList>("environment");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("tip");

        // Writes the document unchanged and says nothing.
        QTest::newRow("clean") << QByteArray("echo") << QByteArrayList{} << false << "clean"
                               << "exit status 0";
        // The window only checks here: what tidy would change stays as it was.
        QTest::newRow("would change") << QByteArray("echo") << QByteArrayList{"FAKE_TIDY_FLIP=1"} << false
                                      << "would change"
                                      << "exit status 0";
        // The exit status does not choose the words: warnings are shown here with status 0 and in
        // the next row with status 1, and the row after that has an error with status 0.
        QTest::newRow("warnings") << QByteArray("slow") << QByteArrayList{"FAKE_TIDY_LINES=3", "FAKE_TIDY_DELAY=0"}
                                  << false << "3 warnings"
                                  << "exit status 0";
        QTest::newRow("would change, with a warning")
            << QByteArray("writer") << QByteArrayList{"FAKE_TIDY_LINES=2"} << false << "would change, 1 warning"
            << "exit status 1";
        QTest::newRow("errors and warnings") << QByteArray("varied") << QByteArrayList{} << false << "1 error, 1 warning"
                                             << "exit status 0";
        // Without a single message there is nothing to count, so the exit status alone makes this
        // a failure. In KindsRun errors.htm also ends with status 2, but its messages turn the
        // result into "1 error, 1 warning".
        QTest::newRow("exit status 2 in silence") << QByteArray("exit2") << QByteArrayList{} << false << "failed"
                                                  << "exit status 2\ntidy failed with exit status 2";
        QTest::newRow("killed") << QByteArray("killed") << QByteArrayList{} << false << "failed"
                                << "signal 9 (SIGKILL)\ntidy ended by signal 9 (SIGKILL)";
        // This mode does not end by itself, so the first document is still being worked on when
        // the test stops the run.
        QTest::newRow("stopped") << QByteArray("forever") << QByteArrayList{} << true << "stopped"
                                 << "signal ";
    }

    void resultColumn()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArrayList, environment);
        QFETCH(bool, stop);
        QFETCH(QString, result);
        QFETCH(QString, tip);
        // A stopped run needs a second entry, so that the test can see one the run never reached.
        Fixture f(mode, stop ? 2 : 1);
        // Splits at the first equals sign: in "FAKE_TIDY_LINES=3" it stands at index 15, so the
        // name is the first 15 characters and the value is what follows from index 16. The
        // variables have to be set before the run starts, because a child process gets its
        // environment when it is launched.
        for (const QByteArray &setting : environment)
            qputenv(setting.left(setting.indexOf('=')), setting.mid(setting.indexOf('=') + 1));
        RecordingWindow &w = f.w();
        QCOMPARE(w.ListView1->model()->headerData(FileListModel::ResultColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Result"));
        // Before any run the column is empty for every entry, so the texts compared after the run
        // can only come from that run.
        QCOMPARE(shown(w, FileListModel::ResultColumn), QStringList(stop ? 2 : 1, QString()));
        // The stop is arranged before the run is started, since the callback has to be waiting by
        // the time the run is under way.
        if (stop)
            whenRunUnderWay(
                w, [&w] { w.stopRun(); }, 100);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        const QStringList results = shown(w, FileListModel::ResultColumn);
        QCOMPARE(results.at(0), result);
        // A stopped run leaves the entries it did not reach as they were.
        if (stop)
            QCOMPARE(results.at(1), QString());
        const QString toolTip = shown(w, FileListModel::ResultColumn, Qt::ToolTipRole).at(0);
        QVERIFY2(toolTip.startsWith(tip), qPrintable(toolTip));
        // Every outcome in the table, failures and stops included, must bring an icon along with
        // its text.
        const QVariant icon =
            w.ListView1->model()->data(w.ListView1->model()->index(0, FileListModel::ResultColumn), Qt::DecorationRole);
        QVERIFY(!icon.value<QIcon>().isNull());
        // The rows keep the order of the list. The tests here compare results by position and
        // would mean nothing if a click on a header could reorder them.
        QVERIFY(!w.ListView1->isSortingEnabled());
        QVERIFY(f.env.exceptions.isEmpty());
    }

    // Runs the same document twice in one window, first as a check and then writing to it. The
    // text, the icon, the summary and the bytes on disk must all tell the two cases apart.
    void aChangeOnlyFoundIsNoSavedFile()
    {
        Fixture f("echo", 1);
        qputenv("FAKE_TIDY_FLIP", "1");
        RecordingWindow &w = f.w();
        const QByteArray before = f.files.read(QStringLiteral("d0.htm"));
        // QIcon has no comparison of its own, so the icon is drawn at 16 pixels and compared as an
        // image. The model is asked again on each call, which lets the same helper serve after
        // both runs.
        const auto picture = [&w] {
            const QAbstractItemModel *m = w.ListView1->model();
            return m->data(m->index(0, FileListModel::ResultColumn), Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
        };
        // The icon expected for a saved file: the theme's, or the style's where the theme has
        // none. It is drawn at the same size as picture() uses, because images of different sizes
        // are never equal.
        const QImage saved =
            QIcon::fromTheme(QStringLiteral("document-save"), w.style()->standardIcon(QStyle::SP_DialogSaveButton))
                .pixmap(16)
                .toImage();

        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(shown(w, FileListModel::ResultColumn), QStringList{"would change"});
        QCOMPARE(f.files.read(QStringLiteral("d0.htm")), before);
        const QImage found = picture();
        QVERIFY(!found.isNull());
        QVERIFY(found != saved);
        QVERIFY(w.statusText(2).startsWith(QStringLiteral("1 file: 0 clean, 1 would change, 0 with warnings")));

        // Written to the document itself: now it changed, and shows so.
        w.CheckBox7->setChecked(false);
        w.CheckBox1->setChecked(true);
        // The entry stays in the list, so the result of this second run has to replace "would
        // change" from the first.
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(shown(w, FileListModel::ResultColumn), QStringList{"changed"});
        QVERIFY(f.files.read(QStringLiteral("d0.htm")) != before);
        QCOMPARE(picture(), saved);
        QVERIFY(w.statusText(2).startsWith(QStringLiteral("1 file: 0 clean, 1 changed, 0 with warnings")));
        QVERIFY(f.env.exceptions.isEmpty());
    }

    // Stops the run while the third of four documents hangs, which leaves one entry of each kind:
    // finished, stopped and not reached.
    void stoppedRunSaysHowFarItCame()
    {
        Fixture f("byname", 0);
        for (const char *name : {"clean", "warned", "hang", "errors"})
            f.env.filesToPick << f.files.write(QLatin1String(name) + QStringLiteral(".htm"));
        RecordingWindow &w = f.w();
        w.SpeedButton1Click();
        // With one job the documents are worked on one after another, so "File 3 of 4" means the
        // first two are done and the fourth has not begun. With more jobs the fourth could already
        // have a result.
        w.JobsSpinEdit->setValue(1);
        bool stopped = false;
        QTimer poll;
        poll.setInterval(10);
        // The stop is triggered by the status text rather than by a fixed delay, so it comes at
        // the third document however slow the machine is. The flag makes sure stopRun() is called
        // once, although the timer goes on ticking until the run has ended.
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            if (!stopped && w.statusText(0) == QStringLiteral("File 3 of 4")) {
                stopped = true;
                w.stopRun();
            }
        });
        poll.start();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        poll.stop();
        QVERIFY(stopped);
        QCOMPARE(shown(w, FileListModel::ResultColumn), (QStringList{"clean", "2 warnings", "stopped", ""}));
        // The counts add up to the files the run came to, not to the length of the list: 1 clean,
        // 1 with warnings and 1 stopped make the 3 of 4. Only the time is left open, as digits
        // with one decimal.
        const QRegularExpression summary(
            QStringLiteral("^Stopped after 3 of 4 files: 1 clean, 0 would change, 1 with warnings, 0 with access "
                           "findings, 0 with errors, 0 failed, 1 stopped, in \\d+\\.\\d s$"));
        QVERIFY2(summary.match(w.statusText(2)).hasMatch(), qPrintable(w.statusText(2)));

        // The next run that ends by itself says nothing of stopping.
        qputenv("FAKE_TIDY_MODE", "echo");
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY2(w.statusText(2).startsWith(QStringLiteral("4 files: 4 clean, 0 would change")),
                 qPrintable(w.statusText(2)));
        QVERIFY(f.env.exceptions.isEmpty());
    }

    void realTidyAccessibilityFindings()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        // The image has no alt text, which is the finding looked for by its full wording below.
        // How many other findings there are depends on tidy, so the test counts them instead of
        // fixing a number.
        files.write(QStringLiteral("a.htm"), "<html><head><title>t</title></head><body>\n<img src=\"x.png\">\n"
                                             "<a href=\"y.html\">click here</a>\n</body></html>\n");
        // The tidy options travel as one argument after the folder, not as separate ones.
        THauptfenster w(
            {QStringLiteral("velquin"), QStringLiteral("-auto"), files.path(), QStringLiteral("-q -e -access 2 ")});
        w.AutoTimerTimer();
        waitForRunEnd(w);
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join(QLatin1Char('\n'))));
        // The findings are recognised by their "Access:" mark in the progress list, and the same
        // mark must not turn up in the error list.
        const QStringList findings = w.ListBox1->lines().filter(QStringLiteral("Access:"));
        QCOMPARE(findings.filter(QStringLiteral(" - Access: [1.1.1.1]: <img> missing 'alt' text.")).size(), 1);
        QVERIFY(w.ListBox2->lines().filter(QStringLiteral("Access:")).isEmpty());
        // Counted apart from the one warning, each file once in the summary.
        const DocumentResult *result = w.fileList()->result(0);
        // result() hands back a pointer, and a failed QVERIFY leaves the test function at once, so
        // the lines below never read through a null one.
        QVERIFY(result);
        QCOMPARE(result->access, int(findings.size()));
        QCOMPARE(result->warnings, 1);
        QCOMPARE(shown(w, FileListModel::ResultColumn),
                 QStringList{QStringLiteral("1 warning, %1 access").arg(findings.size())});
        // Cuts the text at ", in" and keeps the part before it, which drops the running time that
        // differs from run to run: "..., 0 failed, in 0.3 s" becomes "..., 0 failed".
        QCOMPARE(w.statusText(2).section(QStringLiteral(", in"), 0, 0),
                 QStringLiteral("1 file: 0 clean, 0 changed, 0 with warnings, 1 with access findings, 0 with errors, "
                                "0 failed"));
    }

    // When tidy can not be started the run ends with the first document. Of the two entries one is
    // "failed" and the other keeps an empty result, there is a single exception, and the summary
    // speaks of 1 file.
    void startFailureIsFailed()
    {
        WindowTestEnvironment env;
        AppPaths::setTidySearchPathOverride(QStringLiteral(""));
        Scratch files;
        env.filesToPick = {files.write(QStringLiteral("a.htm")), files.write(QStringLiteral("b.htm"))};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        w.SpeedButton2->click();
        waitForRunEnd(w);
        QCOMPARE(env.exceptions.size(), 1);
        QCOMPARE(shown(w, FileListModel::ResultColumn), (QStringList{"failed", ""}));
        QCOMPARE(shown(w, FileListModel::ResultColumn, Qt::ToolTipRole).at(0),
                 QStringLiteral("not started\ntidy could not be started"));
        QCOMPARE(w.statusText(2).section(QStringLiteral(", in"), 0, 0),
                 QStringLiteral("1 file: 0 clean, 0 changed, 0 with warnings, 0 with access findings, 0 with errors, "
                                "1 failed"));
    }

    // Puts three documents through the real program: one with an unknown element, one that is only
    // a fragment, and one that is gone from the disk. The patterns leave the numbers open, because
    // they depend on the tidy that is installed.
    void realTidyResults()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        const QByteArray page = "<!DOCTYPE html>\n<html>\n<head>\n<title>t</title>\n</head>\n<body>\n"
                                "<p>text</p>\n</body>\n</html>\n";
        // The third file gets a complete page, so that whatever is reported for it comes from its
        // absence and not from its contents.
        env.filesToPick = {files.write(QStringLiteral("broken.htm"), "<p>x<foo>y</foo></p>\n"),
                           files.write(QStringLiteral("warned.htm"), "<p>x</p>\n"),
                           files.write(QStringLiteral("gone.htm"), page)};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        w.CheckBox7->setChecked(true);
        // Removed only after it was picked, so the entry is in the list while the run finds no
        // file behind it.
        QFile::remove(files.path() + QStringLiteral("gone.htm"));
        w.SpeedButton2Click();
        waitForRunEnd(w);
        const QStringList results = shown(w, FileListModel::ResultColumn);
        // Only checked: tidy would change the page, but nothing was written.
        QVERIFY2(results.at(0).contains(QRegularExpression(QStringLiteral("^(would change, )?\\d+ errors?"))),
                 qPrintable(results.at(0)));
        // The pattern is anchored at both ends, so a result that also named an error would not
        // match. "would change, 2 warnings" does.
        QVERIFY2(results.at(1).contains(QRegularExpression(QStringLiteral("^would change, \\d+ warnings?$"))),
                 qPrintable(results.at(1)));
        QCOMPARE(files.read(QStringLiteral("warned.htm")), QByteArray("<p>x</p>\n"));
        // A vanished document is never a success.
        QVERIFY2(results.at(2) == QStringLiteral("failed") || results.at(2).contains(QStringLiteral("error")),
                 qPrintable(results.at(2)));
        // The counts are those of the lines filed for each document.
        const FileListModel &list = *w.fileList();
        // ListBox2 holds the lines of all three documents, so the two numbers agree only if every
        // line with "Error:" belongs to the first.
        QCOMPARE(list.result(0)->errors, int(w.ListBox2->lines().filter(QStringLiteral("Error:")).size()));
        QVERIFY(env.exceptions.isEmpty());
    }

    // A result belongs to its entry and not to a row number. The test deletes, adds and clears
    // entries, once in the middle of a run, and checks that each result stays with its document.
    void resultsFollowTheirRows()
    {
        Fixture f("exit2", 4);
        RecordingWindow &w = f.w();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(shown(w, FileListModel::ResultColumn), QStringList(4, QStringLiteral("failed")));
        // Row 1 is d1.htm. Once it is gone, d2 and d3 each move up by one and must keep their
        // results.
        selectRows(w, {1});
        w.SpeedButton5Click();
        QCOMPARE(shown(w, FileListModel::FileNameColumn), (QStringList{"d0.htm", "d2.htm", "d3.htm"}));
        QCOMPARE(shown(w, FileListModel::ResultColumn), QStringList(3, QStringLiteral("failed")));

        // While the run works on d2, the entry before it is deleted: d2's
        // result lands on d2, now the first row, and the run ends there.
        qputenv("FAKE_TIDY_MODE", "slow");
        // Three lines with a pause between them keep each document busy long enough for the 10 ms
        // timer below to see the status text it waits for.
        qputenv("FAKE_TIDY_LINES", "3");
        qputenv("FAKE_TIDY_DELAY", "0.2");
        bool deleted = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            // The list now holds d0, d2 and d3, so "File 2 of 3" is d2. Deleting row 0 then
            // removes d0, already finished, and moves d2 from place 1 to place 0 while its run is
            // still going.
            if (!deleted && w.statusText(0) == QStringLiteral("File 2 of 3")) {
                deleted = true;
                selectRows(w, {0});
                w.SpeedButton5Click();
            }
        });
        poll.start();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        poll.stop();
        QVERIFY(deleted);
        QCOMPARE(shown(w, FileListModel::FileNameColumn), (QStringList{"d2.htm", "d3.htm"}));
        // After the first run d3 said "failed". Its empty text shows that the new run cleared it,
        // although it never got that far.
        QCOMPARE(shown(w, FileListModel::ResultColumn), (QStringList{"3 warnings", ""}));

        // Undo of the run changes no row; an added entry has no result.
        w.undoLastRun();
        // This is d0.htm, deleted above and now added again as a new entry. It goes to the end of
        // the list, and its earlier result does not come back.
        f.env.filesToPick = {f.path(0)};
        w.SpeedButton1Click();
        QCOMPARE(shown(w, FileListModel::ResultColumn), (QStringList{"3 warnings", "", ""}));
        // Cleared and filled again: nothing of the old results shows.
        w.SpeedButton3Click();
        // The files to pick are still the same, so this click adds d0.htm once more and the list
        // has exactly one row.
        w.SpeedButton1Click();
        QCOMPARE(shown(w, FileListModel::ResultColumn), QStringList{QString()});
        QVERIFY(f.env.exceptions.isEmpty());
    }

    // Looks at the column in the middle of the second run, when the "failed" of the first must
    // already be gone.
    void newRunResetsResults()
    {
        Fixture f("exit2", 2);
        RecordingWindow &w = f.w();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(shown(w, FileListModel::ResultColumn), QStringList(2, QStringLiteral("failed")));
        qputenv("FAKE_TIDY_MODE", "forever");
        QStringList during;
        whenRunUnderWay(
            w,
            [&] {
                // Read before the stop, because stopping gives the first entry the result
                // "stopped".
                during = shown(w, FileListModel::ResultColumn);
                w.stopRun();
            },
            200);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        // Two empty strings are expected, not an empty list, so this also fails if the callback
        // never ran.
        QCOMPARE(during, QStringList(2, QString()));
        QCOMPARE(shown(w, FileListModel::ResultColumn), (QStringList{"stopped", ""}));
    }

    // The index is the item's place in the filter box, and the row's name doubles as the text that
    // item must show.
    void filter_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("All") << 0 << QStringList{"clean.htm", "changed.htm", "warned.htm", "errors.htm", "failed.htm"};
        QTest::newRow("With errors") << 1 << QStringList{"errors.htm"};
        // An entry can pass more than one filter. errors.htm has an error and a warning and is
        // listed under both, and changed.htm appears here for its warning and under "Changed" as
        // well. failed.htm has no counted message, so only "Failed" and "All" show it.
        QTest::newRow("With warnings") << 2 << QStringList{"changed.htm", "warned.htm", "errors.htm"};
        QTest::newRow("Failed") << 3 << QStringList{"failed.htm"};
        QTest::newRow("Changed") << 4 << QStringList{"changed.htm"};
    }

    void filter()
    {
        QFETCH(int, index);
        QFETCH(QStringList, names);
        KindsRun run;
        THauptfenster &w = run.w();
        QCOMPARE(w.FilterComboBox->itemText(index), QString::fromLatin1(QTest::currentDataTag()));
        w.FilterComboBox->setCurrentIndex(index);
        QCOMPARE(shown(w, FileListModel::FileNameColumn), names);
        // Results of a new run show or hide entries while it goes; a run
        // over the filtered list still takes every entry in list order.
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(shown(w, FileListModel::FileNameColumn), names);
        QVERIFY(w.statusText(2).startsWith(QStringLiteral("5 files:")));
        // Two runs over five documents leave five announcements, so the list holds the lines of
        // the latest run only.
        QCOMPARE(w.ListBox1->lines().filter(QStringLiteral("Processing file")).size(), 5);
        // This panel counts all entries, also those the filter hides.
        QCOMPARE(w.statusText(1), QStringLiteral("5 Files in list"));
        w.FilterComboBox->setCurrentIndex(0);
        QCOMPARE(shown(w, FileListModel::FileNameColumn).size(), 5);
    }

    // The names differ from those in filter(): access.htm has neither warnings nor errors, yet it
    // must be listed under "With warnings".
    void filterAfterACheck_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("With warnings") << 2 << QStringList{"changed.htm", "warned.htm", "access.htm"};
        QTest::newRow("Changed") << 4 << QStringList{"changed.htm"};
    }

    // A check writes nothing: what it would change is listed as a change,
    // and a file with accessibility findings only as one with warnings.
    void filterAfterACheck()
    {
        QFETCH(int, index);
        QFETCH(QStringList, names);
        Fixture f("byname", 0);
        for (const char *name : {"clean", "changed", "warned", "access"})
            f.env.filesToPick << f.files.write(QLatin1String(name) + QStringLiteral(".htm"));
        THauptfenster &w = f.w();
        w.SpeedButton1Click();
        w.CheckBox7->setChecked(true);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(shown(w, FileListModel::ResultColumn),
                 (QStringList{"clean", "would change, 1 warning", "2 warnings", "1 access"}));
        QCOMPARE(w.FilterComboBox->itemText(index), QString::fromLatin1(QTest::currentDataTag()));
        w.FilterComboBox->setCurrentIndex(index);
        QCOMPARE(shown(w, FileListModel::FileNameColumn), names);
        QVERIFY(f.env.exceptions.isEmpty());
    }

    // Deletes through two different filters and then looks at the full list, since a row number
    // taken for a place in the unfiltered list would remove the wrong document.
    void filteredDeleteTakesOnlyShownSelectedRows()
    {
        KindsRun run;
        THauptfenster &w = run.w();
        // From one filter straight to another.
        w.FilterComboBox->setCurrentIndex(3); // Failed
        QCOMPARE(shown(w, FileListModel::FileNameColumn), QStringList{"failed.htm"});
        w.FilterComboBox->setCurrentIndex(2); // With warnings
        // Every shown row selected, and the hidden ones can not be.
        w.ListView1->selectAll();
        // The filter shows changed, warned and errors, so rows 0 and 2 are changed.htm and
        // errors.htm. In the full list the same numbers would be clean.htm and warned.htm. Two of
        // five go, which leaves 3.
        selectRows(w, {0, 2});
        w.SpeedButton5Click();
        QCOMPARE(w.statusText(1), QStringLiteral("3 Files in list"));
        QCOMPARE(shown(w, FileListModel::FileNameColumn), QStringList{"warned.htm"});
        w.FilterComboBox->setCurrentIndex(0);
        QCOMPARE(shown(w, FileListModel::FileNameColumn), (QStringList{"clean.htm", "warned.htm", "failed.htm"}));
        QCOMPARE(shown(w, FileListModel::ResultColumn), (QStringList{"clean", "2 warnings", "failed"}));
        // No entry with errors is left, so the view is empty, selectAll() selects nothing and the
        // delete must leave all three entries alone.
        w.FilterComboBox->setCurrentIndex(1); // With errors
        w.ListView1->selectAll();
        w.SpeedButton5Click();
        QCOMPARE(w.fileList()->count(), 3);
        QCOMPARE(w.statusText(1), QStringLiteral("3 Files in list"));
        // The run button depends on the entries in the list and not on the rows shown, so it stays
        // enabled over an empty view.
        QVERIFY(w.SpeedButton2->isEnabled());
    }

    // Ticking the box narrows both output lists to the selected entries. The filter only hides
    // lines: lines() still returns every one, and an empty selection shows them all again.
    void messagesOfTheSelectedEntry()
    {
        KindsRun run;
        THauptfenster &w = run.w();
        const QStringList allProgress = shownLines(w.ListBox1);
        const QStringList allErrors = shownLines(w.ListBox2);
        // Five announcements and four warnings: one from changed, two from warned and one from
        // errors. The error line and the message of the failed document go to ListBox2 instead.
        QCOMPARE(allProgress.size(), 9);
        QVERIFY(!w.OnlySelectedCheckBox->isChecked());
        selectRows(w, {2});
        // Lets any delayed reaction to the selection happen first. Without it the next check could
        // pass merely because the window had not yet reacted.
        QCoreApplication::processEvents();
        QCOMPARE(shownLines(w.ListBox1), allProgress);

        w.OnlySelectedCheckBox->setChecked(true);
        const QString warned = "Processing file " + run.path("warned") + "...";
        QCOMPARE(shownLines(w.ListBox1), (QStringList{warned, "line 1 column 1 - Warning: warned.htm one",
                                                      "line 2 column 4 - Warning: warned.htm two"}));
        // The document has no errors, so only its announcement remains. Announcements go to both
        // lists.
        QCOMPARE(shownLines(w.ListBox2), QStringList{warned});
        // The lists keep every line.
        QCOMPARE(w.ListBox1->lines(), allProgress);

        selectRows(w, {3, 4});
        QTRY_COMPARE(shownLines(w.ListBox2),
                     (QStringList{"Processing file " + run.path("errors") + "...",
                                  "line 5 column 7 - Error: errors.htm broken",
                                  "Processing file " + run.path("failed") + "...",
                                  run.path("failed") + ": tidy failed with exit status 2 and no message"}));
        // No selection: every line.
        w.ListView1->selectionModel()->clearSelection();
        QTRY_COMPARE(shownLines(w.ListBox2), allErrors);
        selectRows(w, {0});
        QTRY_COMPARE(shownLines(w.ListBox2), QStringList{"Processing file " + run.path("clean") + "..."});
        w.OnlySelectedCheckBox->setChecked(false);
        QCOMPARE(shownLines(w.ListBox2), allErrors);

        // A new run with the box ticked shows the selected entry's lines as
        // they come, and only those.
        w.OnlySelectedCheckBox->setChecked(true);
        selectRows(w, {1});
        QCoreApplication::processEvents();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(shownLines(w.ListBox1), (QStringList{"Processing file " + run.path("changed") + "...",
                                                      "line 3 column 2 - Warning: changed.htm changed"}));
    }

    void activatingAMessage_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("Enter") << false;
        QTest::newRow("double-click") << true;
    }

    // Follows one message while its entry moves and is then deleted: the place is worked out when
    // the line is activated, so the same text leads to entry 3, then to entry 2, then nowhere.
    void activatingAMessage()
    {
        QFETCH(bool, doubleClick);
        KindsRun run;
        RecordingWindow &w = run.w();
        // ListBox2 stands on the second page, which has to be in front for its rows to take the
        // mouse and the focus.
        w.PageControl1->setCurrentIndex(1);
        OutputListBox *list = w.ListBox2;
        list->lineModel()->flush();
        // Takes list by reference, so assigning another list further down redirects the helper
        // too. A failed QVERIFY2 in here leaves only the lambda: the test is marked as failed but
        // goes on with the next step.
        const auto activate = [&](const QString &text) {
            const int row = int(shownLines(list).indexOf(text));
            QVERIFY2(row >= 0, qPrintable(text));
            const QModelIndex index = list->model()->index(row, 0);
            // A row scrolled out of sight has its rectangle outside the viewport, and a click
            // there would not reach it.
            list->scrollTo(index);
            if (doubleClick) {
                const QPoint at = list->visualRect(index).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            } else {
                // The key goes to the current row, so focus and current index are both set before
                // Return is pressed.
                list->setFocus();
                list->setCurrentIndex(index);
                QTest::keyClick(list, Qt::Key_Return);
            }
        };
        activate(QStringLiteral("line 5 column 7 - Error: errors.htm broken"));
        QCOMPARE(w.opened, (QList<RecordingWindow::Place>{{3, 5, 7}}));
        // A line that names no place, and an announcement, open nothing.
        activate(run.path("failed") + ": tidy failed with exit status 2 and no message");
        activate("Processing file " + run.path("errors") + "...");
        QCOMPARE(w.opened.size(), 1);
        // The entry is found where it stands now.
        selectRows(w, {0});
        // With clean.htm gone, errors.htm moves from place 3 to place 2, while its message in the
        // list stays as it was.
        w.SpeedButton5Click();
        activate(QStringLiteral("line 5 column 7 - Error: errors.htm broken"));
        QCOMPARE(w.opened.last(), (RecordingWindow::Place{2, 5, 7}));
        // Its entry gone, the line leads nowhere.
        selectRows(w, {2});
        // Row 2 is errors.htm itself this time. Its line can still be found and activated, but the
        // number of opened places stays at 2.
        w.SpeedButton5Click();
        activate(QStringLiteral("line 5 column 7 - Error: errors.htm broken"));
        QCOMPARE(w.opened.size(), 2);
        // In the per-entry view too.
        w.PageControl1->setCurrentIndex(0);
        // The entries left are changed, warned and failed, so row 1 selected below is warned.htm
        // and the place expected is {1, 2, 4}.
        list = w.ListBox1;
        w.OnlySelectedCheckBox->setChecked(true);
        selectRows(w, {1});
        QCoreApplication::processEvents();
        activate(QStringLiteral("line 2 column 4 - Warning: warned.htm two"));
        QCOMPARE(w.opened.last(), (RecordingWindow::Place{1, 2, 4}));
    }

    // A window that has run nothing shows no summary. After the run the counts add up to the
    // number of files: 1 + 0 + 2 + 0 + 1 + 1 = 5. changed.htm counts as one with warnings, and
    // errors.htm, which has a warning too, only as one with errors.
    void summaryAfterARun()
    {
        WindowTestEnvironment env;
        THauptfenster fresh({QStringLiteral("velquin")});
        QCOMPARE(fresh.statusText(2), QString());
        KindsRun run;
        THauptfenster &w = run.w();
        // Each file counted once, by the worst it came to; the run only
        // checked, so nothing "changed".
        const QRegularExpression summary(
            QStringLiteral("^5 files: 1 clean, 0 would change, 2 with warnings, 0 with access findings, 1 with errors, "
                           "1 failed, in \\d+\\.\\d s$"));
        QVERIFY2(summary.match(w.statusText(2)).hasMatch(), qPrintable(w.statusText(2)));
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("SummaryPanel"))->isVisible());
        // The two panels before it keep their texts.
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QCOMPARE(w.statusText(1), QStringLiteral("5 Files in list"));
    }

    // Starts the window with -auto and a folder instead of picking files. The document in the
    // subfolder, with the ending .html, must be found as well.
    void summaryAfterTheAutomaticMode()
    {
        WindowTestEnvironment env;
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", "slow");
        qputenv("FAKE_TIDY_LINES", "1");
        qputenv("FAKE_TIDY_DELAY", "0");
        Scratch files;
        files.write(QStringLiteral("a.htm"));
        files.write(QStringLiteral("sub/b.html"));
        THauptfenster w({QStringLiteral("velquin"), QStringLiteral("-auto"), files.path(), QStringLiteral("-q")});
        w.AutoTimerTimer();
        waitForRunEnd(w);
        // Cleared before the first check, because a failed check returns from the test at once and
        // would leave the variables set for the tests that follow in the same process.
        qunsetenv("FAKE_TIDY_MODE");
        qunsetenv("FAKE_TIDY_LINES");
        qunsetenv("FAKE_TIDY_DELAY");
        // The wording is "changed" and not "would change", as this run was not a mere check.
        QCOMPARE(w.statusText(2).section(QStringLiteral(", in"), 0, 0),
                 QStringLiteral("2 files: 0 clean, 0 changed, 2 with warnings, 0 with access findings, 0 with errors, "
                                "0 failed"));
        QCOMPARE(shown(w, FileListModel::ResultColumn), QStringList(2, QStringLiteral("1 warning")));
    }

    void reportRows()
    {
        KindsRun run;
        THauptfenster &w = run.w();
        // Lines end in a carriage return and a line feed, the last one too, so splitting leaves an
        // empty piece at the end that is skipped.
        const QStringList rows = QString::fromUtf8(w.reportCsv()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Only results that contain a comma are put in quotes: "would change, 1 warning" is, while
        // 2 warnings is not. The columns "changed" and "written" are separate, so a check can say
        // yes in the first and no in the second.
        QCOMPARE(rows, (QStringList{
                           "path,result,errors,warnings,exit status,changed,access,written",
                           run.path("clean") + ",clean,0,0,0,no,0,no",
                           run.path("changed") + ",\"would change, 1 warning\",0,1,0,yes,0,no",
                           run.path("warned") + ",2 warnings,0,2,0,no,0,no",
                           run.path("errors") + ",\"1 error, 1 warning\",1,1,2,no,0,no",
                           run.path("failed") + ",failed,0,0,2,no,0,no",
                       }));
        const QString text = QString::fromUtf8(w.reportText());
        QVERIFY2(text.contains(run.path("errors")
                               + ": 1 error, 1 warning\n"
                                 "    line 5 column 7 - Error: errors.htm broken\n"
                                 "    line 6 column 1 - Warning: errors.htm warned\n"),
                 qPrintable(text));
        // An entry without messages takes a single line, and the next entry follows it directly.
        QVERIFY(text.contains(run.path("clean") + ": clean\n" + run.path("changed")));
        QVERIFY(!text.contains(QStringLiteral("Processing file")));
        // The closing line has the same counts as the status bar but without the running time.
        QVERIFY2(text.endsWith(QStringLiteral("\n5 files: 1 clean, 0 would change, 2 with warnings, 0 with access "
                                              "findings, 1 with errors, 1 failed\n")),
                 qPrintable(text));
        // Entries no run has reached are not in the report.
        run.env.filesToPick = {run.files.write(QStringLiteral("new.htm"))};
        w.SpeedButton1Click();
        // One line for the header and five for the entries of the run. The sixth entry, just
        // added, has no result and no line.
        QCOMPARE(QString::fromUtf8(w.reportCsv()).count(QStringLiteral("\r\n")), 6);
    }

    // A suffix in the picked name decides the format, even against the filter: r.txt is text under
    // the CSV filter. Only a name without a suffix gets one from the filter, so "r" becomes r.csv
    // or r.txt. A foreign suffix such as .log is kept.
    void saveReport_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("csv");
        QTest::newRow("csv name") << "r.csv"
                                  << "CSV (*.csv)"
                                  << "r.csv" << true;
        QTest::newRow("txt name, csv filter") << "r.txt"
                                              << "CSV (*.csv)"
                                              << "r.txt" << false;
        QTest::newRow("no suffix, text filter") << "r"
                                                << "Text (*.txt)"
                                                << "r.txt" << false;
        QTest::newRow("no suffix, csv filter") << "r"
                                               << "CSV (*.csv)"
                                               << "r.csv" << true;
        QTest::newRow("other suffix, text filter") << "r.log"
                                                   << "Text (*.txt)"
                                                   << "r.log" << false;
    }

    void saveReport()
    {
        QFETCH(QString, picked);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QFETCH(bool, csv);
        KindsRun run;
        THauptfenster &w = run.w();
        Scratch out;
        // An older file of that name is replaced whole.
        out.write(written, QByteArray(100000, 'x'));
        QString asked;
        // Answers in place of the file dialog. It refers to local variables of this test, so it is
        // taken out again right after the click, before they can go out of scope.
        Prompts::setSaveFileHook([&](QWidget *, const Prompts::SaveFileRequest &request) {
            asked = request.filters;
            return Prompts::SaveFileAnswer{out.path() + picked, filter};
        });
        w.SaveReportButton->click();
        Prompts::setSaveFileHook({});
        QCOMPARE(asked, QStringLiteral("CSV (*.csv);;Text (*.txt)"));
        QCOMPARE(out.read(written), csv ? w.reportCsv() : w.reportText());
        // Nothing else is left in the folder.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QVERIFY(run.env.criticalBoxes.isEmpty());
    }

    // Covers the two ways in which no report is written. A cancelled dialog must pass in silence,
    // while a file that can not be created must lead to one message box and not to an exception.
    void saveReportCancelledOrRefused()
    {
        KindsRun run;
        THauptfenster &w = run.w();
        Scratch out;
        // An answer left at its defaults stands for a cancelled dialog.
        Prompts::setSaveFileHook([](QWidget *, const Prompts::SaveFileRequest &) { return Prompts::SaveFileAnswer{}; });
        w.saveReport();
        QVERIFY(QDir(out.path()).isEmpty());
        QVERIFY(run.env.criticalBoxes.isEmpty());
        const QString missing = out.path() + QStringLiteral("no/such/folder/r.csv");
        Prompts::setSaveFileHook([&](QWidget *, const Prompts::SaveFileRequest &) {
            return Prompts::SaveFileAnswer{missing, QStringLiteral("CSV (*.csv)")};
        });
        w.saveReport();
        Prompts::setSaveFileHook({});
        // The count covers both attempts, so the single box belongs to the second one, and its
        // text has to name the path.
        QCOMPARE(run.env.criticalBoxes.size(), 1);
        QVERIFY(run.env.criticalBoxes.at(0).contains(missing));
        QVERIFY(run.env.exceptions.isEmpty());
    }

    void keyboard()
    {
        Fixture f("slow", 0);
        qputenv("FAKE_TIDY_LINES", "1");
        qputenv("FAKE_TIDY_DELAY", "0");
        RecordingWindow &w = f.w();
        w.activateWindow();
        // Key presses reach shortcuts and focused widgets only in an active window, so nothing is
        // typed before it is one.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Ctrl+O adds files.
        f.env.filesToPick = {f.files.write(QStringLiteral("a.htm")), f.files.write(QStringLiteral("b.htm")),
                             f.files.write(QStringLiteral("c.htm"))};
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(w.fileList()->count(), 3);
        QCOMPARE(w.statusText(1), QStringLiteral("3 Files in list"));
        // F5 runs.
        QTest::keyClick(&w, Qt::Key_F5);
        waitForRunEnd(w);
        QCOMPARE(shown(w, FileListModel::ResultColumn), QStringList(3, QStringLiteral("1 warning")));
        // Ctrl+A selects every entry, Delete removes the selected ones.
        w.ListView1->setFocus();
        QTest::keyClick(w.ListView1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w.ListView1->selectionModel()->selectedRows().size(), 3);
        // Replaces the selection of all three rows, so that Delete takes b.htm alone.
        selectRows(w, {1});
        QTest::keyClick(w.ListView1, Qt::Key_Delete);
        QCOMPARE(shown(w, FileListModel::FileNameColumn), (QStringList{"a.htm", "c.htm"}));
        QCOMPARE(w.statusText(1), QStringLiteral("2 Files in list"));
        // Delete in a text field edits the text, not the list.
        w.CheckBox1->setChecked(false);
        w.Prefixedit->setFocus();
        // With the cursor at the start, Delete takes away the first character and leaves
        // "leaned_". The list must keep its two entries.
        w.Prefixedit->setCursorPosition(0);
        QTest::keyClick(w.Prefixedit, Qt::Key_Delete);
        QCOMPARE(w.Prefixedit->text(), QStringLiteral("leaned_"));
        QCOMPARE(w.fileList()->count(), 2);
        // F5 does nothing while the run button is off.
        w.SpeedButton3Click();
        QTest::keyClick(&w, Qt::Key_F5);
        // The output of the earlier run may have been kept or cleared. If it was kept, its last
        // line is a warning, and a run started by F5 would have put a "Processing" line after it.
        QVERIFY(w.ListBox1->lines().isEmpty() || !w.ListBox1->lines().last().contains(QStringLiteral("Processing")));
        QVERIFY(f.env.exceptions.isEmpty());
    }

    void toolButtonsHaveNamesAndTheTabOrderFollowsTheRows()
    {
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        // Goes through all tool buttons in the panel at any depth, so a button added later has to
        // have a name, the same as its tool tip.
        for (QToolButton *button : w.Panel1->findChildren<QToolButton *>()) {
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
            QCOMPARE(button->accessibleName(), button->toolTip());
        }
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.CheckBox1->setFocus();
        QList<QWidget *> reached;
        // Presses Tab until the focus comes back to a widget already visited. The limit of 40 ends
        // the walk if that never happens.
        for (int i = 0; i < 40 && !reached.contains(QApplication::focusWidget()); ++i) {
            reached << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Other widgets may stand between these in the tab order. Only the sequence of the ones
        // listed is checked.
        const QList<QWidget *> rows = {w.CheckBox1,      w.JobsSpinEdit, w.SpeedButton1,         w.SpeedButton6,
                                       w.FilterComboBox, w.ListView1,    w.OnlySelectedCheckBox, w.ListBox1};
        QStringList names;
        for (QWidget *widget : reached)
            names << (widget ? widget->objectName() + QLatin1Char(':') + widget->metaObject()->className() : "-");
        // Starting at -1 lets the first widget be at index 0. A widget that Tab never reached has
        // index -1 and is not greater than any earlier value, so the same check catches it.
        qsizetype last = -1;
        for (QWidget *widget : rows) {
            const qsizetype at = reached.indexOf(widget);
            QVERIFY2(at > last, qPrintable(widget->objectName() + QLatin1Char(' ') + names.join(' ')));
            last = at;
        }
    }

    void oneFontThroughoutAndAThinSplitter()
    {
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        // The font of an ordinary check box is the measure for the rest, so the test does not
        // depend on a certain font being installed.
        const QFont form = w.CheckBox1->font();
        const QList<QWidget *> widgets = {
            w.ListView1, w.ListView1->horizontalHeader(), w.PageControl1->tabBar(), w.ListBox1,
            w.ListBox2,  w.OnlySelectedCheckBox,          w.FilterComboBox,         w.StatusBar1,
            w.Label1};
        for (QWidget *widget : widgets) {
            QVERIFY2(widget->font() == form,
                     qPrintable(widget->objectName() + QLatin1Char(' ') + widget->metaObject()->className()));
        }
        // The handle's widget is wider, for the mouse, but shows 3 pixels
        // between the file list and the pages.
        QCOMPARE(w.PageControl1->y() - (w.ListView1->y() + w.ListView1->height()), 3);
        // QSplitter keeps a hidden handle at index 0, so the one between the file list and the
        // pages is number 1. Its mask limits what is shown, whatever the size of the widget.
        QCOMPARE(w.Splitter1->handle(1)->mask().boundingRect().height(), 3);
        // The options at their fixed places keep their texts whole: each ends
        // before whatever stands to its right.
        const auto right = [](QWidget *widget) { return widget->x() + widget->sizeHint().width(); };
        // The right edge is worked out from the width a widget asks for, not from the one it has.
        // A text cut short by a fixed width would otherwise seem to fit.
        QVERIFY(right(w.CheckBox1) <= w.Prefixeditlabel->x());
        QVERIFY(right(w.Prefixeditlabel) <= w.Prefixedit->x());
        QVERIFY(right(w.CheckBox3) <= w.JvSpinEdit1->x());
        for (QWidget *widget : {static_cast<QWidget *>(w.CheckBox7), static_cast<QWidget *>(w.Label1),
                                static_cast<QWidget *>(w.CheckBox6)})
            QVERIFY2(right(widget) <= w.GroupBox2->x(), qPrintable(widget->objectName()));
    }

    // Opens the dialog on a folder far down a long tree and waits for both views: the list must
    // show a long name in full, and the tree must have scrolled to the chosen folder.
    void folderDialogShowsWholeNamesAndTheChosenFolder()
    {
        Scratch tree;
        const QString longName = QStringLiteral("a-document-with-a-rather-long-name.htm");
        tree.write(QStringLiteral("target/a.htm"));
        tree.write(QStringLiteral("target/") + longName);
        // Many folders before the chosen one, so the tree must scroll to it.
        for (int i = 0; i < 150; ++i)
            tree.mkdir(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')));
        // The folders f000 to f149 sort before z, which puts the target well below what the tree
        // can show at once.
        const QString target = tree.mkdir(QStringLiteral("z/target"));
        tree.write(QStringLiteral("z/target/a.htm"));
        tree.write(QStringLiteral("z/target/") + longName);
        TSelectDir dialog;
        dialog.show();
        dialog.setTreePath(QDir::cleanPath(target));
        QListView *list = dialog.ShellListView1;
        // Searches anew on every call, since the list fills while the test waits. Until the name
        // is there it returns an invalid index, which the waiting check below takes as "not yet".
        const auto nameIndex = [&] {
            const QAbstractItemModel *model = list->model();
            for (int row = 0; model && row < model->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, list->rootIndex());
                if (index.data().toString() == longName)
                    return index;
            }
            return QModelIndex();
        };
        // QFileSystemModel reads folders in the background, so the test keeps asking for up to 30
        // seconds instead of expecting the names at once.
        QTRY_VERIFY_WITH_TIMEOUT(nameIndex().isValid(), 30000);
        QTRY_VERIFY(list->visualRect(nameIndex()).width() > list->fontMetrics().horizontalAdvance(longName));
        QTreeView *treeView = dialog.ShellTreeView1;
        // A persistent index follows its folder while rows are still being added. A plain one
        // could point at another row by the time it is used.
        const QPersistentModelIndex chosen(dialog.treeModel()->index(QDir::cleanPath(target)));
        // The parent of the target is z, and the parent of that is the scratch folder with 150
        // numbered folders, target and z, 152 in all. Only when they are loaded does the position
        // of the chosen folder mean anything.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.treeModel()->rowCount(chosen.parent().parent()) > 150, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(treeView->viewport()->rect().contains(treeView->visualRect(chosen)), 30000);
    }
};

// Supplies main() with an application object and runs the slots above. The class is declared in a
// source file, so the generated moc code has to be included after it.
QTEST_MAIN(TestResults)
#include "test_results.moc"
