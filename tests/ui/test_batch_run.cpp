// The tidy command line, the sorting of tidy's lines and the run over the list.
#include "support/RawFiles.h"
#include "support/ui/StandInRun.h"
#include "support/ui/WindowTestSupport.h"

#include "core/FiledLines.h"
#include "engine/TidyBatches.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/RunOutput.h"
#include "ui/main_window/RunProgressBar.h"
#include "ui/main_window/THauptfenster.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

QStringList items(const OutputListBox *list)
{
    return list->lines();
}

// The arguments the stand-in tool reported, in order.
QStringList reportedArguments(const OutputListBox *progress)
{
    QStringList out;
    for (const QString &line : items(progress)) {
        if (!line.startsWith(QLatin1String("Warning: arg")))
            continue;
        const qsizetype open = line.indexOf(QLatin1Char('['));
        out << line.mid(open + 1, line.size() - open - 2);
    }
    return out;
}

const QByteArray kUtf8Doc = "<html><head><title>t</title></head><body><p>\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f\xe2\x82\xac"
                            "\xe6\x97\xa5\xe6\x9c\xac</p></body></html>\n";
const QByteArray kLatin1Doc = "<html><head><title>t</title></head><body><p>\xc4\xd6\xdc\xdf</p></body></html>\n";
const QByteArray kPlainDoc = "<html><head><title>t</title></head><body><p>plain<p>text</body></html>\n";

// The processes this one started that still run (or wait to be reaped).
QStringList childProcesses()
{
    QStringList children;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/children"));
        if (file.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return children;
}

} // namespace

class TestBatchRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sorting_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<bool>("errors");
        QTest::newRow("warning") << "line 1 column 1 - Warning: missing <!DOCTYPE> declaration" << true << false;
        QTest::newRow("table summary dropped")
            << "line 3 column 1 - Warning: <table> lacks \"summary\" attribute" << false << false;
        QTest::newRow("table summary in capitals kept")
            << "line 3 column 1 - Warning: <TABLE> lacks \"summary\" attribute" << true << false;
        QTest::newRow("error") << "line 2 column 1 - Error: <foo> is not recognized!" << false << true;
        QTest::newRow("lower-case error files nothing") << "error: whatever" << false << false;
        QTest::newRow("both markers") << "Error: x Warning: y" << true << true;
        QTest::newRow("document failure") << "Document: \"/x.htm\" is not a file!" << false << true;
        QTest::newRow("panic") << "Panic: out of memory" << false << true;
        QTest::newRow("rejected switch") << "Config: missing or malformed argument for option: wrap" << false << true;
        QTest::newRow("unknown switch") << "HTML Tidy: unknown option: x" << false << true;
        QTest::newRow("neither") << "Info: Document content looks like HTML5" << false << false;
        QTest::newRow("accessibility finding")
            << "line 2 column 18 - Access: [1.1.1.1]: <img> missing 'alt' text." << true << false;
        QTest::newRow("heading of the accessibility findings") << "Accessibility Checks:" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void sorting()
    {
        QFETCH(QString, line);
        QFETCH(bool, progress);
        QFETCH(bool, errors);
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        // As a run files tidy's raw line and shows it in the window's lists.
        FiledLines lines;
        if (lines.deliver(line.toUtf8(), true) != FiledLines::Change::None) {
            RunOutput output(
                w.ListBox1, w.ListBox2, [](const QString &) {}, [] { return 1; }, 1);
            output.showLine(lines.at(lines.size() - 1), false);
        }
        QCOMPARE(items(w.ListBox1), progress ? QStringList{line} : QStringList{});
        QCOMPARE(items(w.ListBox2), errors ? QStringList{line} : QStringList{});
    }

    void outputLinesShownInBatches()
    {
        OutputListBox list;
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        list.addItem(QStringLiteral("one"));
        list.addItem(QStringLiteral("two"));
        // Stored at once, shown together once the batch is due.
        QCOMPARE(list.lines(), (QStringList{"one", "two"}));
        QCOMPARE(list.model()->rowCount(), 0);
        QTRY_COMPARE(list.model()->rowCount(), 2);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(list.model()->index(1, 0).data().toString(), QStringLiteral("two"));
        list.addItem(QStringLiteral("three"));
        list.clear();
        QCOMPARE(list.count(), 0);
        QTest::qWait(LineListModel::kBatchMs * 2);
        QCOMPARE(list.model()->rowCount(), 0);
    }

    void listBarsRepaintOnlyWhenTheirPictureChanges()
    {
        // A long list growing below what is shown keeps its handle where it
        // is, as small as it gets: nothing to draw again. Anything that moves
        // the handle or dims an arrow must still be drawn.
        OutputListBox list;
        list.resize(300, 120);
        for (int i = 0; i < 5000; ++i)
            list.addItem(QStringLiteral("line %1").arg(i));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_COMPARE(list.model()->rowCount(), 5000);
        QScrollBar *bar = list.verticalScrollBar();
        struct PaintCounter : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } counter;
        bar->installEventFilter(&counter);
        const auto paintsAfter = [&](const std::function<void()> &change) {
            QCoreApplication::processEvents();
            counter.paints = 0;
            change();
            QCoreApplication::processEvents();
            return counter.paints;
        };
        QCOMPARE(paintsAfter([&] { bar->setValue(20); }) > 0, true);
        QCOMPARE(paintsAfter([&] { bar->setRange(0, bar->maximum() + 3); }), 0);
        QCOMPARE(paintsAfter([&] { bar->setRange(0, bar->maximum() + 3); }), 0);
        QVERIFY(paintsAfter([&] { bar->setValue(bar->maximum() / 2); }) > 0);
        QVERIFY(paintsAfter([&] { bar->setValue(bar->maximum()); }) > 0);
        QVERIFY(paintsAfter([&] { bar->setRange(0, bar->maximum() + 1); }) > 0); // the arrow wakes up
        QVERIFY(paintsAfter([&] { bar->setValue(bar->minimum()); }) > 0);
        // A short list: its handle is large and shrinks as lines come.
        QVERIFY(paintsAfter([&] { bar->setRange(0, 4); }) > 0);
        QVERIFY(paintsAfter([&] { bar->setRange(0, 8); }) > 0);
    }

    void prefixCheck()
    {
        WindowTestEnvironment env;
        installFakeTidy(env);
        THauptfenster w({QStringLiteral("velquin")});
        w.ListBox1->addItem(QStringLiteral("old"));
        w.Prefixedit->clear();
        // Checked in every mode, with an empty list too.
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(env.criticalBoxes,
                 QStringList{QStringLiteral("Error|Prefix is too short! Pls enter at least 1 char!")});
        QCOMPARE(w.ListBox1->count(), 0);
        w.CheckBox1->setChecked(false);
        w.show();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.Prefixedit));
    }

    void windowOptionsReachTheTool()
    {
        WindowTestEnvironment env;
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", "args");
        Scratch files;
        const QString odd = files.write(QStringLiteral("we\"ird; $(touch pwned) name.htm"), kPlainDoc);
        const QString utf8 = files.write(QStringLiteral("dir with blanks/ü.htm"), kUtf8Doc);
        env.filesToPick = {odd, utf8};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        w.CheckBox1->setChecked(false);
        w.Prefixedit->setText(QStringLiteral("new "));
        w.CheckBox2->setChecked(false);
        w.JvSpinEdit1->setValue(72);
        w.RadioButton2->setChecked(true);
        w.CheckBox4->setChecked(true);
        w.SpeedButton2Click();
        waitForRunEnd(w);

        QStringList args = reportedArguments(w.ListBox1);
        const QStringList common = {"--tidy-mark", "n",       "--enclose-text", "yes",  "-w",
                                    "72",          "-ashtml", "-clean",         "-omit"};
        // tidy reads the document it is handed open and gives its text back
        // through a pipe: the odd names never reach it. The stand-in writes
        // no text, so no copy is made.
        const QStringList copies = {files.path() + "new we\"ird; $(touch pwned) name.htm",
                                    files.path() + "dir with blanks/new ü.htm"};
        for (const QString &copy : copies)
            QVERIFY2(!QFile::exists(copy), qPrintable(copy));
        const QString input = QStringLiteral("/dev/fd/3");
        const QString output = QStringLiteral("/dev/stdout");
        // A write-back in tidy's configuration files must not send the copy
        // over the document.
        const QStringList keep = {"--write-back", "no"};
        QCOMPARE(args, QStringList(common) << "-latin1"
                                           << "-o" << output << keep << input << QStringList(common) << "-utf8"
                                           << "-o" << output << keep << input);
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));
        QCOMPARE(items(w.ListBox2),
                 (QStringList{"Processing file " + odd + "...", copies.at(0) + ": tidy wrote nothing, no copy was made",
                              "Processing file " + utf8 + "...",
                              copies.at(1) + ": tidy wrote nothing, no copy was made"}));
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(!QApplication::overrideCursor());
    }

    void warningLeftOutOnceWholeLeavesTheList()
    {
        // Shown while cut off like any warning, the table-summary warning
        // must go again once whole: the lists read as with tidy's output in
        // one piece.
        WindowTestEnvironment env;
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", "splitsummary");
        Scratch files;
        const QString doc = files.write(QStringLiteral("t.htm"), kPlainDoc);
        env.filesToPick = {doc};
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        w.SpeedButton1Click();
        w.CheckBox7->setChecked(true);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        clearFakeTidySettings();
        QCOMPARE(items(w.ListBox1), QStringList{"Processing file " + doc + "..."});
        QCOMPARE(items(w.ListBox2),
                 (QStringList{"Processing file " + doc + "...", "line 2 column 1 - Error: <foo> is not recognized!"}));
    }

    void realTidyOutputModes_data()
    {
        QTest::addColumn<bool>("onlyErrors");
        QTest::addColumn<bool>("toSource");
        // tidy's own configuration asks it to write each document back,
        // which wins over "-o" unless the command line says otherwise.
        QTest::addColumn<bool>("configWritesBack");
        for (const bool config : {false, true}) {
            const char *suffix = config ? ", configuration writes back" : "";
            QTest::addRow("rewrite source%s", suffix) << false << true << config;
            QTest::addRow("prefixed copy%s", suffix) << false << false << config;
            QTest::addRow("check only%s", suffix) << true << true << config;
        }
    }

    void realTidyOutputModes()
    {
        QFETCH(bool, onlyErrors);
        QFETCH(bool, toSource);
        QFETCH(bool, configWritesBack);
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        const auto unsetConfig = qScopeGuard([] { qunsetenv("HTML_TIDY"); });
        if (configWritesBack)
            qputenv("HTML_TIDY", QFile::encodeName(files.write(QStringLiteral("tidy.conf"), "write-back: yes\n")));
        const QMap<QString, QByteArray> docs = {
            {QStringLiteral("plain.htm"), kPlainDoc},
            {QStringLiteral("utf8 ä.htm"), kUtf8Doc},
            {QStringLiteral("latin1.html"), kLatin1Doc},
            {QStringLiteral("a \"quoted\"; $(rm -rf x).htm"), kPlainDoc},
        };
        QStringList picked;
        for (auto it = docs.begin(); it != docs.end(); ++it)
            picked << files.write(it.key(), it.value());
        env.filesToPick = picked;
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        w.CheckBox7->setChecked(onlyErrors);
        w.CheckBox1->setChecked(toSource);
        w.SpeedButton2Click();
        waitForRunEnd(w);

        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join(QLatin1Char('\n'))));
        QVERIFY(items(w.ListBox1).filter(QStringLiteral("Warning:")).size() >= 4);
        for (auto it = docs.begin(); it != docs.end(); ++it) {
            const QByteArray source = files.read(it.key());
            const QByteArray copy = files.read(QStringLiteral("cleaned_") + it.key());
            if (onlyErrors || !toSource)
                QCOMPARE(source, it.value());
            else
                QVERIFY2(source != it.value() && source.contains("<!DOCTYPE"), qPrintable(it.key()));
            const QByteArray cleaned = (onlyErrors || toSource) ? source : copy;
            QCOMPARE(copy.isEmpty(), onlyErrors || toSource);
            // Every non-ASCII character survives, in the file's own encoding.
            if (it.value() == kUtf8Doc)
                QVERIFY(cleaned.contains("\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f\xe2\x82\xac\xe6\x97\xa5\xe6\x9c\xac"));
            if (it.value() == kLatin1Doc)
                QVERIFY(cleaned.contains("\xc4\xd6\xdc\xdf"));
        }
        // tidy rewrites each of them; a check only says it would.
        const FileListModel &list = *w.fileList();
        for (int row = 0; row < list.count(); ++row) {
            const QString result = list.result(row)->text();
            QVERIFY2(result.startsWith(onlyErrors ? QStringLiteral("would change, ") : QStringLiteral("changed, ")),
                     qPrintable(result));
            // The Size column tells the size the file has now.
            QCOMPARE(list.entry(row).size, std::optional<quint64>(fileSizeOf(list.entry(row).fullPath().text())));
        }
        QVERIFY2(w.statusText(2).startsWith(onlyErrors
                                                ? QStringLiteral("4 files: 0 clean, 0 would change, 4 with warnings")
                                                : QStringLiteral("4 files: 0 clean, 0 changed, 4 with warnings")),
                 qPrintable(w.statusText(2)));
        // Documents rewritten went through our own safe replacement, so the
        // run can be undone; nothing else was replaced.
        QCOMPARE(w.UndoButton->isEnabled(), !onlyErrors);
        // The activity panel is back at "Idle"; what the run replaced is
        // said beside what it came to.
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        if (!onlyErrors)
            QVERIFY2(w.statusText(2).endsWith(toSource ? QStringLiteral(" - 4 replaced, Ctrl+Z undoes")
                                                       : QStringLiteral(" - 4 new copies, Ctrl+Z undoes")),
                     qPrintable(w.statusText(2)));
        else
            QVERIFY2(!w.statusText(2).contains(QStringLiteral("Ctrl+Z")), qPrintable(w.statusText(2)));
        // The cleaned text of a check is compared as it comes and dropped:
        // no file holds it, least of all a fixed name in the shared
        // temporary folder.
        if (onlyErrors) {
            QVERIFY(!QFile::exists(AppPaths::tempDir() + QStringLiteral("tidy.htm")));
            QVERIFY(!QFile::exists(AppPaths::privateScratchDir() + QStringLiteral("tidy.htm")));
        }
    }

    // A run that only checks gives tidy its documents in batches; the lists,
    // the results and the summary read exactly as with a tidy for each.
    void checkOnlyBatchesShowWhatATidyEachShows()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        Scratch files;
        const QList<QPair<QString, QByteArray>> docs = {
            {"1 errors.htm", "<!DOCTYPE html><html><head><title>t</title></head><body><foo>x</foo></body></html>\n"},
            {"2 changes.htm", "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>x</body></html>\n"},
            {"3 latin1.html", kLatin1Doc},
            {"4 plain.htm", kPlainDoc},
            {"5 utf8.htm", kUtf8Doc},
            {"6 table.htm", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><title>t</title>"
                            "</head><body><table><tr><td>x</td></tr></table></body></html>\n"},
        };
        QStringList picked;
        for (const auto &[name, content] : docs)
            picked << files.write(name, content);
        struct Seen
        {
            QStringList progress, errors, results;
            QString summary;
        };
        const auto run = [&picked](bool oneEach) {
            WindowTestEnvironment env;
            if (oneEach) {
                // The same tidy, saying it is quiet: a tidy for each document.
                const QString tidy = env.programFolder().write(
                    QStringLiteral("tidy"),
                    "#!/bin/sh\ncase \" $* \" in *\" -show-config \"*) \"" + realTidy().toUtf8()
                        + "\" \"$@\" | sed 's/^quiet .*/quiet Boolean yes/'; exit ;; esac\nexec \""
                        + realTidy().toUtf8() + "\" \"$@\"\n");
                QFile::setPermissions(tidy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
            env.filesToPick = picked;
            THauptfenster w({QStringLiteral("velquin")});
            w.SpeedButton1Click();
            w.CheckBox7->setChecked(true);
            w.JobsSpinEdit->setValue(qMin(2, w.JobsSpinEdit->maximum()));
            w.SpeedButton2Click();
            waitForRunEnd(w);
            Seen seen{items(w.ListBox1), items(w.ListBox2), {}, w.statusText(2)};
            seen.summary.truncate(seen.summary.lastIndexOf(QLatin1String(", in ")));
            for (int row = 0; row < w.fileList()->count(); ++row)
                seen.results << w.fileList()->result(row)->text();
            return seen;
        };
        const Seen batched = run(false);
        const Seen each = run(true);
        QCOMPARE(batched.progress, each.progress);
        QCOMPARE(batched.errors, each.errors);
        QCOMPARE(batched.results, each.results);
        QCOMPARE(batched.summary, each.summary);
        QCOMPARE(batched.results.at(1), QStringLiteral("would change"));
        for (const auto &[name, content] : docs)
            QCOMPARE(files.read(name), content);
    }

    // Stopped while documents wait in batches: the batches' tidies end,
    // the files of their texts go, nothing beside the documents changes, and an
    // entry with an outcome says what tidy found or that it was stopped.
    void stoppingABatchedCheck_data()
    {
        QTest::addColumn<bool>("afterResults");
        QTest::newRow("before any batch is back") << false;
        QTest::newRow("once entries have results") << true;
    }

    void stoppingABatchedCheck()
    {
        QFETCH(bool, afterResults);
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        Scratch files;
        QStringList picked;
        for (int i = 0; i < 1000; ++i)
            picked << files.write(QStringLiteral("p%1.htm").arg(i, 4, 10, QLatin1Char('0')), kPlainDoc);
        WindowTestEnvironment env;
        env.filesToPick = picked;
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        w.CheckBox7->setChecked(true);
        w.JobsSpinEdit->setValue(qMin(2, w.JobsSpinEdit->maximum()));
        QTimer watch;
        connect(&watch, &QTimer::timeout, &w, [&] {
            if (w.isRunning() && w.ListBox1->count() > 0 && (!afterResults || w.fileList()->result(0))) {
                watch.stop();
                w.stopRun();
            }
        });
        watch.start(1);
        w.SpeedButton2Click();
        waitForRunEnd(w);

        int stopped = 0, finished = 0;
        for (int row = 0; row < w.fileList()->count(); ++row) {
            const DocumentResult *result = w.fileList()->result(row);
            if (!result)
                continue;
            if (result->text() == QLatin1String("stopped")) {
                ++stopped;
                continue;
            }
            // A finished entry has what tidy said of it, never a failure.
            QVERIFY2(!result->failed, qPrintable(result->text()));
            ++finished;
        }
        // The entries of the running batches (and the entry in view) say
        // they were stopped; those taken ahead that only waited for their
        // batch's turn are left as never reached, and the summary counts
        // just the entries with an outcome.
        QVERIFY2(stopped > 0 || afterResults, qPrintable(QStringLiteral("%1 finished").arg(finished)));
        QVERIFY(finished > 0 || !afterResults);
        QVERIFY2(stopped <= 2 * TidyBatches::kDocuments + 1,
                 qPrintable(QStringLiteral("%1 stopped, %2 finished").arg(stopped).arg(finished)));
        QVERIFY2(w.statusText(2).startsWith(QStringLiteral("Stopped after %1 of 1000 files: ").arg(stopped + finished)),
                 qPrintable(w.statusText(2)));
        QCOMPARE(w.ListBox2->lines().filter(QStringLiteral("Processing file ")).size(), qsizetype(stopped + finished));
        QVERIFY(!w.isRunning());
        // No tidy of the run is left.
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), QStringList(), 5000);
        const QString scratch = AppPaths::privateScratchDir();
        QVERIFY(!scratch.isEmpty());
        QCOMPARE(QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(QDir(files.path()).entryList(QDir::Files).size(), qsizetype(1000));
        // Nor a descriptor of its documents or of tidy's texts.
        QStringList open;
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QString &fd :
             descriptors.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
            if (target.startsWith(files.path()) || target.contains(QLatin1String("velquin-output")))
                open << target;
        }
        QCOMPARE(open, QStringList());
        for (const QString &path : std::as_const(picked))
            QCOMPARE(RawFiles::read(path), kPlainDoc);
        QVERIFY(env.exceptions.isEmpty());
    }

    // A long run shows how far it has come and follows the entry it works
    // on, unless the user looks elsewhere; the summary takes the bar's place
    // at the end.
    void progressAndTheEntryInView_data()
    {
        QTest::addColumn<bool>("userScrollsAway");
        QTest::newRow("left alone") << false;
        QTest::newRow("user scrolls back to the top") << true;
    }

    void progressAndTheEntryInView()
    {
        QFETCH(bool, userScrollsAway);
        const int documents = 120;
        qputenv("FAKE_TIDY_LINES", "1");
        qputenv("FAKE_TIDY_DELAY", "0.05");
        const auto unset = qScopeGuard([] {
            qunsetenv("FAKE_TIDY_LINES");
            qunsetenv("FAKE_TIDY_DELAY");
        });
        StandInRun run("slow", documents);
        THauptfenster &w = run.w();
        auto *bar = w.findChild<RunProgressBar *>(QStringLiteral("RunProgress"));
        QVERIFY(bar && !bar->isVisible());
        QScrollBar *scroll = w.ListView1->verticalScrollBar();
        QTRY_VERIFY2(scroll->maximum() > 0, "the list must be longer than the view for this test");

        w.SpeedButton2Click();
        QVERIFY(bar->isVisible());
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("SummaryPanel"))->isVisible());
        // Past the 80th entry, however far past: a poll may miss any one entry.
        const auto taken = [&w] {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^File (\\d+) of 120$")).match(w.statusText(0));
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(taken() >= 80 || !w.isRunning(), 120000);
        QVERIFY2(w.isRunning(), "the run ended before the test could look at it");
        // A count of this run, never beyond its entries.
        const QRegularExpressionMatch shown =
            QRegularExpression(QStringLiteral("^(\\d+) of 120")).match(bar->progressText());
        QVERIFY2(shown.hasMatch() && shown.captured(1).toInt() >= 1 && shown.captured(1).toInt() <= 120,
                 qPrintable(bar->progressText()));
        if (userScrollsAway)
            scroll->setValue(0);
        waitForRunEnd(w);

        QVERIFY(!bar->isVisible());
        QCOMPARE(bar->progressText(), QStringLiteral("120 of 120"));
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("SummaryPanel"))->isVisible());
        const QRect lastRow = w.ListView1->visualRect(w.fileList()->index(documents - 1, 0));
        if (userScrollsAway)
            QCOMPARE(scroll->value(), 0);
        else
            QVERIFY(w.ListView1->viewport()->rect().intersects(lastRow));
    }

    void realTidyReportsMissingDocumentAsError()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        env.filesToPick = {files.write(QStringLiteral("gone.htm"))};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        QFile::remove(files.path() + QStringLiteral("gone.htm"));
        w.SpeedButton2Click();
        waitForRunEnd(w);
        // tidy writes its messages unbuffered, so the line may also arrive cut
        // off first; the whole line is filed last.
        const QStringList errors = items(w.ListBox2);
        QCOMPARE(errors.first(), "Processing file " + files.path() + "gone.htm...");
        QCOMPARE(errors.last(), "Document: \"" + files.path() + "gone.htm\" is not a file!");
    }

    void missingTidyStopsTheRun()
    {
        WindowTestEnvironment env;
        AppPaths::setTidySearchPathOverride(QStringLiteral(""));
        Scratch files;
        env.filesToPick = {files.write(QStringLiteral("a.htm")), files.write(QStringLiteral("b.htm"))};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        w.SpeedButton2->click();
        waitForRunEnd(w);
        QCOMPARE(env.exceptions, QStringList{QStringLiteral("Systemfehler.  Code: 2.\nNo such file or directory")});
        QCOMPARE(items(w.ListBox1), QStringList{"Processing file " + files.path() + "a.htm..."});
        // Beside the report, what to do about it; and no file is being worked on.
        QCOMPARE(items(w.ListBox2),
                 (QStringList{"Processing file " + files.path() + "a.htm...",
                              "tidy was not found beside the program nor on PATH (install the package 'tidy')"}));
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(!QApplication::overrideCursor());
    }

    // Options that tidy would object to for every document, from its own
    // configuration file: said once, in a box, and nothing is run.
    void optionsTidyRefusesEndTheRunBeforeItBegins_data()
    {
        QTest::addColumn<bool>("real");
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("unknown option") << true << QByteArray("indnet: yes\n") << "Config: unknown option: indnet";
        QTest::newRow("value it does not take")
            << true << QByteArray("indent: maybe\n") << "Config: missing or malformed argument for option: indent";
        // Where tidy is not installed: the stand-in objects as tidy does.
        QTest::newRow("stand-in") << false << QByteArray() << "Config: unknown option: frobnicate";
    }

    void optionsTidyRefusesEndTheRunBeforeItBegins()
    {
        QFETCH(bool, real);
        QFETCH(QByteArray, configuration);
        QFETCH(QString, complaint);
        if (real && realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        const auto unset = qScopeGuard([] {
            qunsetenv("HTML_TIDY");
            clearFakeTidySettings();
        });
        if (real) {
            qputenv("HTML_TIDY", QFile::encodeName(files.write(QStringLiteral("tidy.conf"), configuration)));
        } else {
            installFakeTidy(env);
            qputenv("FAKE_TIDY_COMPLAINT", complaint.toUtf8());
        }
        env.filesToPick = {files.write(QStringLiteral("a.htm"), kPlainDoc),
                           files.write(QStringLiteral("b.htm"), kPlainDoc)};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(env.criticalBoxes,
                 QStringList{QStringLiteral("Error|tidy does not accept its options, nothing was run: ") + complaint});
        QCOMPARE(items(w.ListBox1), QStringList());
        QCOMPARE(items(w.ListBox2), QStringList());
        QCOMPARE(files.read(QStringLiteral("a.htm")), kPlainDoc);
        QCOMPARE(files.read(QStringLiteral("b.htm")), kPlainDoc);
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(env.exceptions.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // What the user does while the run waits for tidy on the first of three files.
    void interruptionsDuringRun_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("exceptions");
        QTest::addColumn<QStringList>("announced");
        QTest::addColumn<bool>("hidden");
        // The second run empties the lists, announces its first entry and is
        // refused; the first run then goes on with the rest.
        QTest::newRow("second run") << "run" << QStringList{"Cannot perform this operation when process is running"}
                                    << QStringList{"a.htm", "b.htm", "c.htm"} << false;
        QTest::newRow("clear list") << "clear" << QStringList{} << QStringList{"a.htm"} << false;
        // Files added meanwhile are counted but not run.
        QTest::newRow("add files") << "add" << QStringList{} << QStringList{"a.htm", "b.htm", "c.htm"} << false;
        QTest::newRow("close window") << "close" << QStringList{} << QStringList{"a.htm", "b.htm", "c.htm"} << true;
    }

    void interruptionsDuringRun()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, exceptions);
        QFETCH(QStringList, announced);
        QFETCH(bool, hidden);
        WindowTestEnvironment env;
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", "slow");
        qputenv("FAKE_TIDY_LINES", "2");
        Scratch files;
        env.filesToPick = {files.write(QStringLiteral("a.htm")), files.write(QStringLiteral("b.htm")),
                           files.write(QStringLiteral("c.htm"))};
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        w.SpeedButton1Click();
        // Only checked: the stand-in writes no output that could be put in place.
        w.CheckBox7->setChecked(true);
        bool savedOnClose = false;
        // Once the first file is under way: tidy is asked about its options
        // before, and the window is served meanwhile.
        QTimer during;
        during.setInterval(5);
        QObject::connect(&during, &QTimer::timeout, &w, [&] {
            if (!w.isRunning() || items(w.ListBox2).isEmpty())
                return;
            during.stop();
            if (action == QLatin1String("run"))
                w.SpeedButton2->click();
            else if (action == QLatin1String("clear"))
                w.SpeedButton3->click();
            else if (action == QLatin1String("add")) {
                env.filesToPick = {files.write(QStringLiteral("d.htm"))};
                w.SpeedButton1->click();
            } else {
                w.close();
                // Saved at once, while the run still has files to do.
                savedOnClose = QFile::exists(env.programFolder().path() + QStringLiteral("Velquin.ini"));
            }
        });
        during.start();
        w.SpeedButton2->click();
        waitForRunEnd(w);
        qunsetenv("FAKE_TIDY_LINES");

        QCOMPARE(env.exceptions, exceptions);
        QStringList expected;
        for (const QString &name : announced)
            expected << "Processing file " + files.path() + name + "...";
        QCOMPARE(items(w.ListBox2), expected);
        QCOMPARE(w.isHidden(), hidden);
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        if (action == QLatin1String("add"))
            QCOMPARE(w.fileList()->count(), 4);
        if (action == QLatin1String("close")) {
            QVERIFY(savedOnClose);
            QCOMPARE(items(w.ListBox1).filter(QStringLiteral("Warning: slow")).size(), 6);
        }
    }
};

QTEST_MAIN(TestBatchRun)
#include "test_batch_run.moc"
