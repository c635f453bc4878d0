// The main window's file list, its buttons, caption, gradient and about box.
#include "support/ui/WindowTestSupport.h"

#include "core/PathCodec.h"
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"
#include "platform/FolderSearch.h"
#include "ui/dialogs/TAboutBox.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/PaintGradient.h"
#include "ui/main_window/THauptfenster.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Goes through data() with the default display role, so tests see the text a view would show: a
// size as digits, and an empty string where an entry has none.
QStringList column(const THauptfenster &w, int col)
{
    QStringList out;
    const FileListModel *m = w.fileList();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, col)).toString();
    return out;
}

// One pixel from the middle stands for the whole line. gradientBands checks separately that both
// edges have the same colour.
QRgb lineColour(const QImage &img, int y)
{
    return img.pixel(img.width() / 2, y);
}

} // namespace

// Each test builds its own WindowTestEnvironment, and then the window, so that the program folder,
// the picked files and the recorded exceptions start afresh. The file list is filled through
// SpeedButton1, with env.filesToPick standing for the user's choice, or straight through the model
// with a FoundFileList. The output list, its line model and the gradient painter are tested on
// their own, without a window.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startState()
    {
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        QCOMPARE(w.size(), QSize(733, 525));
        QVERIFY(!w.SpeedButton2->isEnabled());
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        // Empty at the start. The text with the count, even a count of zero, appears only once a
        // handler has run.
        QCOMPARE(w.statusText(1), QString());
        QVERIFY(w.CheckBox1->isChecked());
        // The window is never shown here, so isVisible() would be false for every control.
        // isHidden() tells whether this one was hidden by itself.
        QVERIFY(w.Prefixedit->isHidden());
        // Looks the controls up by object name, so renaming one of these objects breaks the test
        // even if the member keeps its name.
        for (const char *name : {"CheckBox1", "SpeedButton4", "ListView1", "Prefixedit", "StatusBar1", "PageControl1",
                                 "ListBox1", "ListBox2", "JvSpinEdit1", "AccessibilitySpinEdit"})
            QVERIFY2(w.findChild<QObject *>(QLatin1String(name)), name);
        QCOMPARE(w.SpeedButton2->toolTip(), QStringLiteral("Run HTML-Tidy..."));
    }

    // Where the screen has room, the window looks as it always did: the area
    // that scrolls on small screens shows no bars and moves nothing.
    void controlsKeepTheirPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        // The rows of full width stack up to the window's height: 129 for the options and 50 for
        // the tool strip put the list at 179. Its 209 and a gap of 3 put the pages at 391, their
        // 113 put the status bar at 504, and 21 more make 525.
        QTest::newRow("options") << "GroupBox1" << QRect(0, 0, 733, 129);
        QTest::newRow("target format") << "GroupBox2" << QRect(392, 14, 301, 77);
        QTest::newRow("tool strip") << "Panel1" << QRect(0, 129, 733, 50);
        QTest::newRow("first tool button") << "SpeedButton1" << QRect(12, 147, 23, 22);
        QTest::newRow("filter") << "FilterComboBox" << QRect(244, 147, 112, 22);
        QTest::newRow("file list") << "ListView1" << QRect(0, 179, 733, 209);
        QTest::newRow("output pages") << "PageControl1" << QRect(0, 391, 733, 113);
        QTest::newRow("status bar") << "StatusBar1" << QRect(0, 504, 733, 21);
    }

    void controlsKeepTheirPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        // Geometry and scroll bars are final only once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), QSize(733, 525));
        if (auto *scroll = w.findChild<QScrollArea *>()) {
            QVERIFY(!scroll->horizontalScrollBar()->isVisible());
            QVERIFY(!scroll->verticalScrollBar()->isVisible());
        }
        auto *control = w.findChild<QWidget *>(name);
        QVERIFY(control);
        // The controls sit inside group boxes and panels, so their own position is relative to a
        // parent. mapTo turns it into window coordinates before the comparison.
        QCOMPARE(QRect(control->mapTo(&w, QPoint(0, 0)), control->size()), place);
    }

    void addFiles_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("picked");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("runEnabled");
        QTest::addColumn<QString>("count");
        QTest::newRow("several") << QStringList{} << QStringList{"a.htm", "sub/b.html", "c.htm"}
                                 << QStringList{"a.htm", "b.html", "c.htm"} << true << "3 Files in list";
        // Picking a file that is already in the list adds it a second time.
        QTest::newRow("same twice") << QStringList{"a.htm"} << QStringList{"a.htm"} << QStringList{"a.htm", "a.htm"}
                                    << true << "2 Files in list";
        // An empty pick stands for a cancelled file dialog. It still sets the count, here to zero.
        QTest::newRow("cancel, empty list")
            << QStringList{} << QStringList{} << QStringList{} << false << "0 Files in list";
        QTest::newRow("cancel, non-empty list")
            << QStringList{"a.htm"} << QStringList{} << QStringList{"a.htm"} << true << "1 Files in list";
    }

    void addFiles()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, picked);
        QFETCH(QStringList, names);
        QFETCH(bool, runEnabled);
        QFETCH(QString, count);

        WindowTestEnvironment env;
        Scratch files;
        files.write(QStringLiteral("a.htm"), "12345");
        files.write(QStringLiteral("sub/b.html"), "1234567");
        files.write(QStringLiteral("c.htm"), "");
        // Puts the scratch folder in front of the relative names of a row, giving the full paths a
        // file dialog would return.
        const auto full = [&](const QStringList &rel) {
            QStringList out;
            for (const QString &r : rel)
                out << files.path() + r;
            return out;
        };
        THauptfenster w({QStringLiteral("velquin")});
        if (!before.isEmpty()) {
            env.filesToPick = full(before);
            w.SpeedButton1Click();
            // The button was enabled by this first add; a cancel must not undo it.
            w.RunAction->setEnabled(false);
        }
        env.filesToPick = full(picked);
        w.SpeedButton1->click();

        QCOMPARE(column(w, FileListModel::FileNameColumn), names);
        QCOMPARE(w.SpeedButton2->isEnabled(), runEnabled);
        QCOMPARE(w.statusText(1), count);
        // Only the row with a file in a subfolder checks the other columns: the path column holds
        // the folder with its final separator, and the size column the seven bytes written above.
        if (names.contains(QStringLiteral("b.html"))) {
            const int row = static_cast<int>(names.indexOf(QStringLiteral("b.html")));
            QCOMPARE(column(w, FileListModel::PathColumn).at(row), files.path() + QStringLiteral("sub/"));
            QCOMPARE(column(w, FileListModel::SizeColumn).at(row), QStringLiteral("7"));
        }
        QVERIFY(env.exceptions.isEmpty());
    }

    void vanishedFileKeepsEntryWithoutSizeAndStops()
    {
        WindowTestEnvironment env;
        Scratch files;
        const QString a = files.write(QStringLiteral("a.htm"), "abc");
        const QString c = files.write(QStringLiteral("c.htm"), "abc");
        // The missing file stands between two that exist, so the test can tell stopping at the
        // error from skipping the file and going on with c.htm.
        env.filesToPick = {a, files.path() + QStringLiteral("gone.htm"), c};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1->click();

        QCOMPARE(env.exceptions, QStringList{QStringLiteral("Systemfehler.  Code: 2.\nNo such file or directory")});
        QCOMPARE(column(w, FileListModel::FileNameColumn), (QStringList{"a.htm", "gone.htm"}));
        QCOMPARE(column(w, FileListModel::SizeColumn), (QStringList{"3", ""}));
        // The handler left at the failing file: no count, no enabled button.
        QCOMPARE(w.statusText(1), QString());
        QVERIFY(!w.SpeedButton2->isEnabled());
    }

    void sizeOverFourGiB()
    {
        WindowTestEnvironment env;
        Scratch files;
        const QString big = files.write(QStringLiteral("big.htm"), "");
        // Gives 5368709243 bytes. Held in 32 bits it would shrink to 1073741947, so the test
        // notices a narrow type anywhere between lookup and display. The cast comes before the
        // shift because 5 << 30 does not fit an int.
        const qint64 size = (qint64(5) << 30) + 123;
        // Lengthens the empty file without writing its content, so that on file systems with
        // sparse files it takes next to no room.
        QVERIFY(::truncate(QFile::encodeName(big).constData(), size) == 0);
        env.filesToPick = {big};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        QCOMPARE(column(w, FileListModel::SizeColumn), QStringList{QString::number(size)});
    }

    void deleteEntries_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<bool>("runEnabled");
        // Pressing delete with nothing selected removes nothing, yet still refreshes the count,
        // the status and the run button.
        QTest::newRow("nothing selected") << QList<int>{} << QStringList{"a.htm", "b.htm", "c.htm"} << true;
        QTest::newRow("first and last") << QList<int>{0, 2} << QStringList{"b.htm"} << true;
        QTest::newRow("all") << QList<int>{0, 1, 2} << QStringList{} << false;
    }

    void deleteEntries()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, remaining);
        QFETCH(bool, runEnabled);
        WindowTestEnvironment env;
        Scratch files;
        env.filesToPick = {files.write(QStringLiteral("a.htm")), files.write(QStringLiteral("b.htm")),
                           files.write(QStringLiteral("c.htm"))};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        // The Rows flag widens each index to its whole row, as a click in a list that selects by
        // rows does.
        for (int row : selected)
            w.ListView1->selectionModel()->select(w.fileList()->index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w.SpeedButton5->click();
        QCOMPARE(column(w, FileListModel::FileNameColumn), remaining);
        QCOMPARE(w.statusText(1), QStringLiteral("%1 Files in list").arg(remaining.size()));
        // The delete handler writes the word in small letters, unlike the start state and the
        // folder import.
        QCOMPARE(w.statusText(0), QStringLiteral("idle"));
        // The run button stays enabled exactly as long as something is left in the list.
        QCOMPARE(w.SpeedButton2->isEnabled(), runEnabled);
    }

    // A scattered selection, with more runs than are removed one by one, and
    // ranges that overlap or come out of order, as a selection model can
    // hold them.
    void deleteScatteredEntries_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("step");
        // Rows 300, 298 and so on down to 0 are chosen, and row 1 joins them through the block
        // below. That makes 152 of 301, so 149 remain.
        QTest::newRow("a few runs") << 30 << 7;
        QTest::newRow("many runs") << 400 << 3;
        QTest::newRow("every other row") << 301 << 2;
    }

    void deleteScatteredEntries()
    {
        QFETCH(int, rows);
        QFETCH(int, step);
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        FoundFileList found;
        found.folders << QStringLiteral("/f/");
        // Entries made by hand, with no files on disk. Each has its number as both name and size,
        // so a removal that shifted one against the other would show in the size check further
        // down.
        for (int i = 0; i < rows; ++i)
            found.files.push_back(FoundFile{QString::number(i), 0, 0, quint64(i)});
        w.fileList()->appendFound(std::move(found));

        QItemSelection selection;
        QSet<int> chosen;
        const auto row = [&](int r) { return w.fileList()->index(r, 0); };
        // The ranges reach to the last column, so they cover whole rows and can be selected later
        // without the Rows flag.
        const auto rowEnd = [&](int r) { return w.fileList()->index(r, FileListModel::ColumnCount - 1); };
        // From the back, single rows, a block of two and one that overlaps it.
        for (int r = rows - 1; r >= 0; r -= step) {
            selection.select(row(r), rowEnd(r));
            chosen.insert(r);
        }
        // With 30 rows and a step of 7 the loop has taken 29, 22, 15, 8 and 1. This block takes
        // row 1 again together with row 2, and the range after it takes row 2 once more. A removal
        // that counted the ranges as they stand would drop too many rows, where only six may go.
        selection.select(row(1), rowEnd(2));
        selection.select(row(2), rowEnd(2));
        chosen.insert(1);
        chosen.insert(2);
        w.ListView1->selectionModel()->select(selection, QItemSelectionModel::Select);
        w.SpeedButton5->click();

        QStringList remaining;
        // The expected rest comes from the set, which holds each row once, and so does not depend
        // on how the selection splits into ranges.
        for (int r = 0; r < rows; ++r)
            if (!chosen.contains(r))
                remaining << QString::number(r);
        QCOMPARE(column(w, FileListModel::FileNameColumn), remaining);
        for (int r = 0; r < w.fileList()->count(); ++r)
            QCOMPARE(w.fileList()->entry(r).size, std::optional<quint64>(remaining.at(r).toULongLong()));
        QCOMPARE(w.statusText(1), QStringLiteral("%1 Files in list").arg(remaining.size()));
        // The selection must not move on to rows that slid into the places of the removed ones.
        QVERIFY(w.ListView1->selectionModel()->selection().isEmpty());
    }

    // What the search found becomes entries with no lookup: a size that the
    // search could not take is raised at its own entry, the entries before
    // it stay, it stays without a size, the rest are not added. Events are
    // served between the entries, and the list shows them only at the end.
    void entriesFromWhatTheSearchFound()
    {
        FileListModel model;
        FoundFileList found;
        found.folders << QStringLiteral("/a/") << QStringLiteral("/b/");
        // Each entry gives its name, the index of its folder in the list above, the error code and
        // the size. The fourth carries the error and the fifth must never be reached.
        found.files = {FoundFile{"1.htm", 0, 0, 10}, FoundFile{"2.htm", 1, 0, 20}, FoundFile{"3.htm", 0, 0, 30},
                       FoundFile{"4.htm", 1, ENOENT, 0}, FoundFile{"5.htm", 0, 0, 50}};
        int pumps = 0;
        int shownDuringPumps = 0;
        int insertions = 0;
        connect(&model, &QAbstractItemModel::rowsInserted, &model, [&] { ++insertions; });
        try {
            // The list is handed over by move, so found must not be read afterwards. The callback
            // looks at the row count each time to catch rows that are shown too early.
            model.appendFound(std::move(found), [&] {
                ++pumps;
                shownDuringPumps = qMax(shownDuringPumps, model.rowCount());
            });
            // Reached only if appendFound returns normally, which would mean that the recorded
            // error was swallowed.
            QFAIL("the recorded error must be raised");
        } catch (const EOSError &e) {
            QCOMPARE(e.code(), ENOENT);
            QCOMPARE(e.message(), QStringLiteral("Systemfehler.  Code: 2.\nNo such file or directory"));
        }
        QCOMPARE(pumps, 3);
        QCOMPARE(shownDuringPumps, 0);
        // The insertion has to happen although an exception leaves the call: the four entries made
        // so far go in together, in one step.
        QCOMPARE(insertions, 1);
        QCOMPARE(model.count(), 4);
        QCOMPARE(model.entry(0).fullPath().bytes(), QByteArray("/a/1.htm"));
        QCOMPARE(model.entry(3).fullPath().bytes(), QByteArray("/b/4.htm"));
        QCOMPARE(model.entry(2).size, std::optional<quint64>(30));
        // The failing entry carries size 0 in its record, but it must end up with no size at all,
        // or it would look like an empty file.
        QVERIFY(!model.entry(3).size);
        QCOMPARE(model.data(model.index(3, FileListModel::SizeColumn)).toString(), QString());
        // Entries of one folder share its text instead of holding copies.
        QCOMPARE(model.entry(0).folder.bytes().constData(), model.entry(2).folder.bytes().constData());
        QCOMPARE(model.entry(1).folder.bytes().constData(), model.entry(3).folder.bytes().constData());
    }

    void clearEmptiesCountAndDisablesRun()
    {
        WindowTestEnvironment env;
        Scratch files;
        env.filesToPick = {files.write(QStringLiteral("a.htm"))};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        w.setStatusText(0, QStringLiteral("busy"));
        w.SpeedButton3->click();
        QCOMPARE(w.fileList()->count(), 0);
        // Clearing empties the count text instead of showing zero files, and leaves the first
        // status field alone.
        QCOMPARE(w.statusText(1), QString());
        QCOMPARE(w.statusText(0), QStringLiteral("busy"));
        QVERIFY(!w.SpeedButton2->isEnabled());
    }

    // Every line comes back exactly as it was given, whatever it holds and
    // wherever it was stored: among short lines, on its own, one or two
    // bytes per character.
    void outputListKeepsLinesExactly_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("ASCII") << QStringLiteral("line 1 column 2 - Warning: x");
        QTest::newRow("Latin-1") << QStringLiteral("Gr\u00f6\u00dfe \u00ff\u00e9");
        QTest::newRow("beyond Latin-1") << QStringLiteral("snow \u2603 and \u65e5\u672c");
        // A character made of two QChars, a complete pair, in contrast to the row below, where
        // half of such a pair stands alone.
        QTest::newRow("surrogate pair") << QStringLiteral("face \U0001F600 end");
        // A lone low surrogate, DC00 plus the byte E9, carries a path byte that could not be
        // decoded. It is not valid UTF-16, so a detour through UTF-8 inside the list would lose
        // it.
        QTest::newRow("kept byte of a path")
            << QStringLiteral("Processing file /a/caf") + QChar(0xDCE9) + QStringLiteral(".html...");
        QTest::newRow("empty") << QString();
        QTest::newRow("long") << QString(100000, QLatin1Char('x'));
        // Each character needs two bytes, so this line takes 140000 bytes although it has fewer
        // characters than the one before.
        QTest::newRow("long, beyond Latin-1") << QString(70000, QChar(0x2603));
    }

    void outputListKeepsLinesExactly()
    {
        QFETCH(QString, line);
        OutputListBox list;
        const auto filler = [](int i) { return QStringLiteral("filler %1").arg(i); };
        // The line under test gets index 30000, between two large blocks. From there on each
        // filler sits one place after its number: filler 30000 is at 30001 and filler 59999 at
        // 60000.
        for (int i = 0; i < 30000; ++i)
            list.addItem(filler(i));
        list.addItem(line);
        for (int i = 30000; i < 60000; ++i)
            list.addItem(filler(i));
        QCOMPARE(list.count(), 60001);
        QCOMPARE(list.text(30000), line);
        QCOMPARE(list.text(29999), filler(29999));
        QCOMPARE(list.text(30001), filler(30000));
        QCOMPARE(list.text(60000), filler(59999));
        QCOMPARE(list.lines().at(30000), line);
        // Shown in the next batch; kept bytes show as U+FFFD there only.
        LineListModel *model = list.lineModel();
        // The list counts lines as soon as they are added, while the model reports rows only after
        // a flush. Code that asks for the number of lines has to ask the list.
        QCOMPARE(model->rowCount(), 0);
        model->flush();
        QCOMPARE(model->rowCount(), 60001);
        // A line too long to lay out is shown cut, whole in text().
        const QString shown = line.size() > 4096 ? line.left(4096) + QChar(0x2026) : line;
        QCOMPARE(model->data(model->index(30000)).toString(), PathCodec::display(shown));
        // Clearing takes away the stored lines and the rows already shown together.
        list.clear();
        QCOMPARE(list.count(), 0);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(list.lines().isEmpty());
    }

    void outputListReplacesLines_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("replacement");
        // Tells whether the lines were flushed into the model before the replacement, which
        // decides whether views have to be told of the change.
        QTest::addColumn<bool>("shown");
        QTest::newRow("last line, longer") << 2 << QStringLiteral("Error: cut off here and then the rest") << true;
        QTest::newRow("last line, not shown yet") << 2 << QStringLiteral("Error: cut off here, the rest") << false;
        QTest::newRow("middle line, longer") << 1 << QStringLiteral("two, and a good deal more than before") << true;
        QTest::newRow("shorter") << 0 << QStringLiteral("o") << true;
        QTest::newRow("beyond Latin-1") << 1 << QStringLiteral("tw\u2603") << true;
        QTest::newRow("long") << 1 << QString(90000, QLatin1Char('y')) << true;
    }

    void outputListReplacesLines()
    {
        QFETCH(int, row);
        QFETCH(QString, replacement);
        QFETCH(bool, shown);
        OutputListBox list;
        QStringList expected = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("Error: cut off")};
        for (const QString &line : expected)
            list.addItem(line);
        if (shown)
            list.lineModel()->flush();
        QList<int> changed;
        // Records the first row of each change signal. The list object is the context, so the
        // connection ends with it.
        connect(list.lineModel(), &QAbstractItemModel::dataChanged, &list,
                [&](const QModelIndex &from, const QModelIndex &) { changed << from.row(); });
        list.setItemText(row, replacement);
        expected[row] = replacement;
        // Added after the replacement to show that the new text, longer or shorter, has not spoilt
        // the place where further lines go.
        list.addItem(QStringLiteral("after"));
        expected << QStringLiteral("after");
        QCOMPARE(list.lines(), expected);
        // A line that was not flushed yet has no row in the model, so replacing it must not send a
        // signal. A visible one sends exactly one.
        QCOMPARE(changed, shown ? QList<int>{row} : QList<int>{});
        // A row that is gone (the list was cleared meanwhile) is left alone.
        list.setItemText(99, QStringLiteral("nothing"));
        // The four lines are the three from the start and the one added. A row out of range
        // neither fails nor makes the list grow.
        QCOMPARE(list.count(), 4);
    }

    // A line that arrives piece by piece is replaced by each longer
    // delivery: the memory held follows the line, not the deliveries.
    void outputListLineGrowingInPieces()
    {
        OutputListBox list;
        for (int i = 0; i < 100; ++i)
            list.addItem(QStringLiteral("before %1").arg(i));
        // Measured after the hundred short lines, so that only what the growing line adds is
        // compared later.
        const qint64 before = list.lineModel()->bytesHeld();
        QString line;
        list.addItem(line);
        for (int piece = 0; piece < 200; ++piece) {
            line += QString(1024, QLatin1Char('a' + piece % 26));
            // The hundred lines before have the indexes 0 to 99, so the growing line is number
            // 100.
            list.setItemText(100, line);
        }
        QCOMPARE(list.text(100), line);
        // The finished line has 204800 characters, so the limit is 614400 bytes. Were each
        // delivery kept, the 200 versions would add up to over 20 million.
        QVERIFY2(list.lineModel()->bytesHeld() - before < 3 * line.size(),
                 qPrintable(QString::number(list.lineModel()->bytesHeld() - before)));
    }

    void outputListView()
    {
        OutputListBox list;
        list.resize(300, 200);
        list.show();
        for (int i = 0; i < 1000; ++i)
            list.addItem(QStringLiteral("line %1").arg(i));
        // Puts the lines into the model at once instead of waiting for the next batch. The events
        // served after it let the view bring its scroll range up to date.
        list.lineModel()->flush();
        QCoreApplication::processEvents();
        const int h = list.rowHeight();
        // All rows have the same height, so three heights and one pixel fall just inside row 3,
        // counted from 0. A point above the first row belongs to none.
        QCOMPARE(list.indexAt(QPoint(5, 3 * h + 1)).row(), 3);
        QVERIFY(!list.indexAt(QPoint(5, -1)).isValid());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, 2 * h + 1));
        QCOMPARE(list.selectionModel()->selectedRows(), QModelIndexList{list.lineModel()->index(2)});
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(list.currentIndex().row(), 999);
        // The current row was scrolled into view, whole.
        const QRect last = list.visualRect(list.lineModel()->index(999));
        QVERIFY(list.viewport()->rect().contains(last));
        QCOMPARE(list.indexAt(last.center()).row(), 999);
        QTest::keyClick(&list, Qt::Key_Home);
        QCOMPARE(list.currentIndex().row(), 0);
        QCOMPARE(list.indexAt(QPoint(5, 1)).row(), 0);
        list.clear();
        // The view has to catch up with the emptied model before the point and the scroll range
        // are asked for.
        QCoreApplication::processEvents();
        QVERIFY(!list.indexAt(QPoint(5, 1)).isValid());
        QCOMPARE(list.verticalScrollBar()->maximum(), 0);
    }

    // Switching the box off shows the prefix field, and switching it on hides the field but keeps
    // its text, so a prefix that was typed in is there again the next time.
    void prefixFieldFollowsCheckBox1()
    {
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        w.CheckBox1->setChecked(false);
        QVERIFY(!w.Prefixedit->isHidden());
        QVERIFY(!w.Prefixeditlabel->isHidden());
        QCOMPARE(w.Prefixedit->text(), QStringLiteral("cleaned_"));
        w.Prefixedit->setText(QStringLiteral("x_"));
        w.CheckBox1->setChecked(true);
        QVERIFY(w.Prefixedit->isHidden());
        QVERIFY(w.Prefixeditlabel->isHidden());
        QCOMPARE(w.Prefixedit->text(), QStringLiteral("x_"));
    }

    void caption_data()
    {
        QTest::addColumn<bool>("stamped");
        QTest::addColumn<QString>("version");
        QTest::newRow("stamped program file") << true << "1.2.1.36";
        QTest::newRow("program file without stamp") << false << "";
    }

    void caption()
    {
        QFETCH(bool, stamped);
        QFETCH(QString, version);
        WindowTestEnvironment env;
        const QString program = env.programFile();
        // The running test program carries the version stamp the row expects, so a copy of it
        // serves as the stamped program. The other case writes a short script that has none.
        if (stamped)
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        else
            env.programFolder().write(QStringLiteral("velquin"), "#!/bin/sh\n");
        QFile f(program);
        // The file must be open for its time to be set. It is closed again before the window is
        // built, whose caption shows that date.
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QDateTime stamp(QDate(2025, 12, 14), QTime(9, 30));
        QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        f.close();

        THauptfenster w({QStringLiteral("velquin")});
        // The caption follows the short date format of the system, so the expected text is made
        // with the same locale and not written out.
        const QString date = QLocale::system().toString(QDate(2025, 12, 14), QLocale::ShortFormat);
        QCOMPARE(w.windowTitle(),
                 QStringLiteral("Orvander Velquin Version:") + version + QStringLiteral(" [") + date + QLatin1Char(']'));
        // Without a stamp the call returns false and must leave the caller's text as it was. The
        // marker makes any write visible.
        QString text = QStringLiteral("untouched");
        QCOMPARE(w.GetBuildInfo(text, true), stamped);
        QCOMPARE(text, stamped ? QStringLiteral("1.2.1 Build 36") : QStringLiteral("untouched"));
    }

    void gradientBands()
    {
        QImage img(733, 525, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        PaintGradient(p, img.rect(), false, {QColor(192, 192, 192), Qt::white, QColor(192, 192, 192), Qt::white});
        // Painting has to be finished before pixels are read from the image.
        p.end();
        const QRgb silver = qRgb(192, 192, 192);
        const QRgb white = qRgb(255, 255, 255);
        QCOMPARE(lineColour(img, 0), silver);
        QCOMPARE(lineColour(img, 175), white);
        QCOMPARE(lineColour(img, 350), silver);
        QCOMPARE(lineColour(img, 524), white);
        // Inside a band the colour only moves one way, and every line is painted edge to edge.
        for (int y = 1; y < 175; ++y)
            QVERIFY(qRed(lineColour(img, y)) >= qRed(lineColour(img, y - 1)));
        for (int y = 176; y < 350; ++y)
            QVERIFY(qRed(lineColour(img, y)) <= qRed(lineColour(img, y - 1)));
        for (int y = 0; y < 525; ++y) {
            QCOMPARE(img.pixel(0, y), lineColour(img, y));
            QCOMPARE(img.pixel(732, y), lineColour(img, y));
        }
        // Line 176 is the first of the second band past the shared boundary line.
        QCOMPARE(qRed(lineColour(img, 176)), 254);
    }

    // Sizes from 0 to 6 include some with fewer lines than there are bands, so a band can come out
    // without any height. Nothing is compared: the calls only have to come through without an
    // error.
    void gradientTinyHeightsAndBadInput()
    {
        const QList<QColor> four = {Qt::gray, Qt::white, Qt::gray, Qt::white};
        for (int h = 0; h <= 6; ++h) {
            // The image is at least one line high even when the painted area has no height,
            // because a painter cannot work on an empty image.
            QImage img(20, qMax(h, 1), QImage::Format_RGB32);
            QPainter p(&img);
            PaintGradient(p, QRect(0, 0, 20, h), false, four);
            // The same narrow sizes in the other direction, with the width taking the part of the
            // height.
            PaintGradient(p, QRect(0, 0, h, 1), true, four);
        }
        QImage img(4, 4, QImage::Format_RGB32);
        QPainter p(&img);
        try {
            // A gradient needs two ends, so a single colour must raise the error instead of
            // filling the area.
            PaintGradient(p, img.rect(), false, {Qt::white});
            QFAIL("one colour must fail");
        } catch (const EMathError &e) {
            QCOMPARE(e.message(), QStringLiteral("Es müssen mindestens zwei Farben angegeben werden."));
        }
    }

    void aboutBoxVersionAndLicenceLink()
    {
        WindowTestEnvironment env;
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), env.programFile()));
        THauptfenster w({QStringLiteral("velquin")});
        // The box is a child of the window but lives on the stack. Declared after the window, it
        // is destroyed first and leaves its parent in time. In the other order the window would
        // try to delete it.
        TAboutBox box(&w);
        w.setAboutBox(&box);
        QVERIFY(box.isHidden());
        w.SpeedButton6->click();
        QVERIFY(box.isVisible());
        QVERIFY(!box.isModal());
        QCOMPARE(box.Version->text(), QStringLiteral("Version: 1.2.1.36"));
        // Spoils the text so that the second click proves that the version is written anew each
        // time, not only when the box first opens.
        box.Version->setText(QStringLiteral("stale"));
        w.SpeedButton6->click();
        QCOMPARE(box.Version->text(), QStringLiteral("Version: 1.2.1.36"));
        // The second click used the same box again and did not make another one.
        QCOMPARE(w.findChildren<TAboutBox *>().size(), 1);

        // The licence is opened from the program's folder, not the working one.
        QStringList opened;
        // The hook belongs to the class and not to this box, so it would outlive the test. It is
        // taken out right after the click, before the comparison can return early, because it
        // refers to a local list.
        HyperlinkLabel::setOpenHook([&](const QString &link) { opened << link; });
        QTest::mouseClick(box.JvLabel2, Qt::LeftButton);
        HyperlinkLabel::setOpenHook({});
        QCOMPARE(opened, QStringList{env.programFolder().path() + QStringLiteral("gpl.txt")});

        box.OKButton->click();
        QVERIFY(box.isHidden());
    }

    // With no stamp in the program file the label shows its fixed beginning and nothing after it.
    // The box is asked directly here, without going through the window's button.
    void aboutBoxWithoutStamp()
    {
        WindowTestEnvironment env;
        env.programFolder().write(QStringLiteral("velquin"), "no stamp");
        THauptfenster w({QStringLiteral("velquin")});
        TAboutBox box(&w);
        box.showVersion();
        QCOMPARE(box.Version->text(), QStringLiteral("Version: "));
    }
};

// Makes the application object, runs the slots and returns the number of failures as the exit
// code.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
