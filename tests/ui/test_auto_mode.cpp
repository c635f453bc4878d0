// The automatic mode: "-auto <folder> <options>" cleans a tree unattended.
#include "support/ui/AutoWindow.h"
#include "support/ui/WindowTestSupport.h"

#include "platform/AppPaths.h"
#include "platform/ProcessRunner.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>

namespace {

// Neither paragraph is closed and there is no DOCTYPE, so a pass through tidy has to change these
// bytes. A file still equal to kDoc was therefore not rewritten.
const QByteArray kDoc = "<html><head><title>t</title></head><body><p>one<p>two</body></html>\n";

QStringList items(const OutputListBox *list)
{
    return list->lines();
}

} // namespace

class TestAutoMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The switch counts only as the first argument and only in lower case. A missing folder does
    // not keep the timer from being armed: "-auto" alone still starts it.
    void arming_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("armed");
        QTest::newRow("-auto") << QStringList{"-auto", "/x"} << true;
        QTest::newRow("-auto alone") << QStringList{"-auto"} << true;
        QTest::newRow("capitals") << QStringList{"-AUTO", "/x"} << false;
        QTest::newRow("second place") << QStringList{"x", "-auto"} << false;
        QTest::newRow("none") << QStringList{} << false;
    }

    void arming()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, armed);
        WindowTestEnvironment env;
        // The program name goes in front, as in argv, so the row's own arguments begin at index 1.
        THauptfenster w(QStringList{QStringLiteral("velquin")} + args);
        QCOMPARE(w.AutoTimer->isActive(), armed);
        // The interval is set whether or not the timer was started, so this holds for the unarmed
        // rows too.
        QCOMPARE(w.AutoTimer->interval(), 1000);
    }

    void cleansTreeWithRealTidy()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch s;
        const QString a = s.write(QStringLiteral("site/a.htm"), kDoc);
        const QString b = s.write(QStringLiteral("site/sub dir/b.html"), kDoc);
        const QString other = s.write(QStringLiteral("site/notes.txt"), kDoc);
        AutoWindow aw({QStringLiteral("-auto"), s.path() + QStringLiteral("site"), QStringLiteral("-m -i ")});
        THauptfenster &w = aw.window;
        w.ListBox1->addItem(QStringLiteral("kept"));

        QElapsedTimer clock;
        clock.start();
        qint64 lastListed = -1;
        qint64 firstAnnounced = -1;
        connect(w.fileList(), &QAbstractItemModel::rowsInserted, &w, [&] { lastListed = clock.elapsed(); });
        // The run begins once the list has stood; a poll sees that begin a
        // moment late at most, which only makes the pause look shorter.
        QTimer runBegins;
        connect(&runBegins, &QTimer::timeout, &w, [&] {
            if (firstAnnounced < 0 && w.isRunning())
                firstAnnounced = clock.elapsed();
        });
        runBegins.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(!w.AutoTimer->isActive() && w.statusText(0).startsWith(QStringLiteral("Idle")), 20000);
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(w.statusText(2).endsWith(QStringLiteral(" - 2 replaced, Ctrl+Z undoes")));

        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));
        QCOMPARE(w.fileList()->count(), 2);
        QVERIFY2(firstAnnounced - lastListed >= 1000,
                 qPrintable(QStringLiteral("%1 %2").arg(firstAnnounced).arg(lastListed)));
        for (const QString &path : {a, b}) {
            const QByteArray cleaned = s.read(path);
            QVERIFY2(cleaned.contains("<!DOCTYPE") && cleaned.contains("\n  <p>one</p>"), qPrintable(path));
        }
        QCOMPARE(s.read(other), kDoc);
        // The lists were not emptied first; the window stays open as it was.
        QCOMPARE(items(w.ListBox1).first(), QStringLiteral("kept"));
        QCOMPARE(items(w.ListBox2).filter(QStringLiteral("Processing file ")).size(), 2);
        QVERIFY(w.isVisible());
        QCOMPARE(w.statusText(1), QString());
        QVERIFY(!w.SpeedButton2->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    void optionTextWithoutFinalBlankKeepsPathApart()
    {
        WindowTestEnvironment env;
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", "args");
        Scratch s;
        const QString page = s.write(QStringLiteral("site/a b.htm"));
        AutoWindow aw({QStringLiteral("-auto"), s.path() + QStringLiteral("site/"), QStringLiteral("-q")});
        aw.window.AutoTimerTimer();
        waitForRunEnd(aw.window);
        // Joined without a blank, the two would arrive as the single argument "-q/dev/fd/3". The
        // page's own name, with its blank, shows up only in the announcement, because tidy gets
        // the document as an open descriptor.
        QCOMPARE(items(aw.window.ListBox1),
                 (QStringList{"Processing file " + page + "...", "Warning: arg0=[-q]", "Warning: arg1=[/dev/fd/3]"}));
    }

    // A run the user started while the list stood its second: the automatic
    // run that comes due is refused as a second run is, and the user's run
    // goes on with its lists.
    void automaticRunDueWhileAnotherGoesIsRefused()
    {
        WindowTestEnvironment env;
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", "slow");
        // Fifteen slow lines for each document keep the user's run going until the automatic one
        // comes due.
        qputenv("FAKE_TIDY_LINES", "15");
        Scratch s;
        s.write(QStringLiteral("site/a.htm"));
        s.write(QStringLiteral("site/b.htm"));
        AutoWindow aw({QStringLiteral("-auto"), s.path() + QStringLiteral("site"), QStringLiteral("-q ")});
        THauptfenster &w = aw.window;
        // Stopped so that the direct call below is the only one; the armed timer would otherwise
        // start the mode a second time.
        w.AutoTimer->stop();
        w.AutoTimerTimer();
        // The list is complete and stands its second; no document has been started, which is why
        // the user's run can still begin.
        QVERIFY(w.isAboutToRun());
        w.CheckBox7->setChecked(true);
        w.SpeedButton2Click();
        QVERIFY(w.isRunning());
        waitForRunEnd(w);
        qunsetenv("FAKE_TIDY_LINES");
        clearFakeTidySettings();
        QCOMPARE(env.exceptions, QStringList{QStringLiteral("Cannot perform this operation when process is running")});
        // The user's run showed both documents to their end.
        QCOMPARE(items(w.ListBox1).filter(QStringLiteral("Warning: slow")).size(), 30);
        QVERIFY(w.statusText(0).startsWith(QStringLiteral("Idle")));
        QVERIFY(!QApplication::overrideCursor());
    }

    void failuresCloseTheWindow_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << "missing"
                                        << "Der angegebene Ordner kann nicht gefunden werden.";
        QTest::newRow("no pages") << "empty"
                                  << "Der angegebene Ordner enthält keine Dateien!";
    }

    void failuresCloseTheWindow()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        WindowTestEnvironment env;
        Scratch s;
        // The folder exists and holds a file, but not a page, so the "no pages" row is about the
        // kind of file and not about a bare folder.
        s.write(QStringLiteral("empty/readme.txt"));
        AutoWindow aw({QStringLiteral("-auto"), s.path() + folder});
        aw.window.AutoTimerTimer();
        waitForRunEnd(aw.window);
        // The environment records each box as "title|text", so one entry checks both, and the list
        // comparison also rules out a second box.
        QCOMPARE(env.criticalBoxes, QStringList{QStringLiteral("Error|") + message});
        QVERIFY(aw.window.isHidden());
        // Closing the window writes the settings, so the file's presence shows that the window was
        // closed and not merely hidden.
        QVERIFY(QFile::exists(env.programFolder().path() + QStringLiteral("Velquin.ini")));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!aw.window.Timer1->isActive());
    }

    // A page gone between the search and its size leaves the mode at that
    // page, before any tool is started; the pages before it stay listed.
    void vanishedPageLeavesTheModeBeforeAnyStart()
    {
        WindowTestEnvironment env;
        installFakeTidy(env);
        Scratch s;
        QStringList pages;
        for (int i = 0; i < 10; ++i)
            pages << s.write(QStringLiteral("site/p%1.htm").arg(i));
        // Named to come between the pages, so that the search meets some
        // pages before they go.
        for (int i = 0; i < 300; ++i)
            s.write(QStringLiteral("site/p%1x.txt").arg(i));
        AutoWindow aw({QStringLiteral("-auto"), s.path() + QStringLiteral("site")});
        aw.window.AutoTimer->stop();
        // With no minimum time between pumps, the search serves events at each entry. The turns
        // counted below depend on that.
        aw.window.setSearchPumpInterval(0);
        // The search serves events once per entry, so the pages go away while
        // it is under way, after it has read the folder's names.
        int served = 0;
        QTimer remover;
        remover.setInterval(0);
        QObject::connect(&remover, &QTimer::timeout, &aw.window, [&] {
            // The folder holds 310 entries, so the 50th turn falls well before the end of the
            // search. Comparing with == makes the removal happen once.
            if (++served == 50)
                for (const QString &p : pages)
                    QFile::remove(p);
        });
        remover.start();
        try {
            // Called directly and not from the event loop, so the exception comes up to this try
            // block instead of being recorded in env.exceptions.
            aw.window.AutoTimerTimer();
            waitForRunEnd(aw.window);
            QFAIL("the failed size must leave the mode");
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Systemfehler.  Code: 2.\nNo such file or directory"));
        }
        remover.stop();
        const int listed = aw.window.fileList()->count();
        QVERIFY(listed >= 1 && listed <= pages.size());
        // A page is entered in the list before its size is read. The last row is thus the page
        // that failed, and it has no size: with three rows listed, that is entry(2).
        QVERIFY(!aw.window.fileList()->entry(listed - 1).size);
        QVERIFY(items(aw.window.ListBox1).filter(QStringLiteral("Processing file")).isEmpty());
        QVERIFY(aw.window.isVisible());
    }

    void missingTidyLeavesWindowOpen()
    {
        WindowTestEnvironment env;
        AppPaths::setTidySearchPathOverride(QStringLiteral(""));
        Scratch s;
        s.write(QStringLiteral("site/a.htm"));
        s.write(QStringLiteral("site/b.htm"));
        AutoWindow aw({QStringLiteral("-auto"), s.path() + QStringLiteral("site")});
        aw.window.AutoTimer->stop();
        aw.window.AutoTimerTimer();
        // The run begins from the event loop once the list has stood: its
        // failed start reaches the application's exception route.
        waitForRunEnd(aw.window);
        // Two pages but one exception: the first failed start ends the run, and b.htm is not
        // tried.
        QCOMPARE(env.exceptions.size(), 1);
        QVERIFY(env.exceptions.first().startsWith(QStringLiteral("Systemfehler.  Code: 2.")));
        QVERIFY(aw.window.isVisible());
        QCOMPARE(items(aw.window.ListBox2).size(), 2);
        QCOMPARE(items(aw.window.ListBox2).last(),
                 QStringLiteral("tidy was not found beside the program nor on PATH (install the package 'tidy')"));
        QCOMPARE(aw.window.statusText(0), QStringLiteral("Idle"));
        QVERIFY(!QApplication::overrideCursor());
    }

    // An option text tidy would object to for every document: said once in
    // Errors, and no document is handed to tidy.
    void optionTextTidyRefusesRunsNothing_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("unknown option") << "-m --indnet yes"
                                        << "Config: unknown option: indnet";
        QTest::newRow("value it does not take") << "-m --indent maybe"
                                                << "Config: missing or malformed argument for option: indent";
    }

    void optionTextTidyRefusesRunsNothing()
    {
        QFETCH(QString, options);
        QFETCH(QString, complaint);
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch s;
        const QString a = s.write(QStringLiteral("site/a.htm"), kDoc);
        const QString b = s.write(QStringLiteral("site/b.htm"), kDoc);
        AutoWindow aw({QStringLiteral("-auto"), s.path() + QStringLiteral("site"), options});
        THauptfenster &w = aw.window;
        w.AutoTimer->stop();
        w.AutoTimerTimer();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isAboutToRun(), 30000);
        // The question is over once the mode has said how it ended.
        QTRY_VERIFY_WITH_TIMEOUT(w.statusText(0) == QStringLiteral("Idle"), 30000);
        QVERIFY(!w.isRunning());
        // The unattended mode files the complaint in the list. A run started with the button shows
        // the same text in a box, so criticalBoxes must stay empty here.
        QCOMPARE(items(w.ListBox2),
                 QStringList{QStringLiteral("tidy does not accept its options, nothing was run: ") + complaint});
        QVERIFY(items(w.ListBox1).filter(QStringLiteral("Processing file")).isEmpty());
        QCOMPARE(w.fileList()->count(), 2);
        // The options contain -m, so a document that had reached tidy after all could have been
        // rewritten.
        QCOMPARE(s.read(a), kDoc);
        QCOMPARE(s.read(b), kDoc);
        QVERIFY(w.isVisible());
        QVERIFY(env.exceptions.isEmpty());
        QVERIFY(env.criticalBoxes.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!w.StopButton->isEnabled());
    }

    // Esc or Stop while the mode searches its folder, lets the list stand
    // or asks tidy about its options: the mode ends there, the window
    // stays, and tidy is never handed a document.
    void stopBeforeTheRunEndsTheMode_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("button");
        // Three phases with two ways to stop each give six rows.
        for (const char *phase : {"search", "pause", "question"}) {
            QTest::addRow("Esc during the %s", phase) << QString::fromLatin1(phase) << false;
            QTest::addRow("Stop during the %s", phase) << QString::fromLatin1(phase) << true;
        }
    }

    void stopBeforeTheRunEndsTheMode()
    {
        QFETCH(QString, phase);
        QFETCH(bool, button);
        WindowTestEnvironment env;
        installFakeTidy(env);
        const auto clear = qScopeGuard([] { clearFakeTidySettings(); });
        Scratch s;
        const QString pidFile = s.path() + QStringLiteral("question.pid");
        if (phase == QLatin1String("question")) {
            // A question that is never answered: only the stop ends it.
            qputenv("FAKE_TIDY_WRITE_BACK", "hang");
            qputenv("FAKE_TIDY_PIDFILE", QFile::encodeName(pidFile));
        }
        const int pages = 40;
        // i % 4 spreads the 40 pages over d0 to d3, ten in each; page 13 becomes d1/p13.htm.
        for (int i = 0; i < pages; ++i)
            s.write(QStringLiteral("site/d%1/p%2.htm").arg(i % 4).arg(i));
        AutoWindow aw({QStringLiteral("-auto"), s.path() + QStringLiteral("site"), QStringLiteral("-q")});
        THauptfenster &w = aw.window;
        w.AutoTimer->stop();
        w.setSearchPumpInterval(0);
        w.activateWindow();
        // A check that fails in here returns from the lambda only, and the calling test goes on.
        const auto stop = [&] {
            QVERIFY(w.StopButton->isEnabled());
            if (button)
                w.StopButton->click();
            else
                QTest::keyClick(&w, Qt::Key_Escape);
        };
        // The search and the question serve events from within the mode:
        // a timer is what reaches them there.
        int served = 0;
        bool stopped = false;
        QTimer during;
        during.setInterval(phase == QLatin1String("search") ? 0 : 10);
        connect(&during, &QTimer::timeout, &w, [&] {
            ++served;
            // The search serves events once per entry: stopped after a few.
            const bool due = phase == QLatin1String("search")
                                 ? served == 10
                                 : phase == QLatin1String("question") && QFile(pidFile).size() > 0;
            if (!due)
                return;
            // Stopped before the click or key press, so that events served while stopping cannot
            // bring a second stop.
            during.stop();
            stopped = true;
            stop();
        });
        if (phase != QLatin1String("pause"))
            during.start();
        w.AutoTimerTimer();
        if (phase == QLatin1String("search")) {
            // The search runs inside AutoTimerTimer(), so the timer must have fired before that
            // call returned. In the other phases the call returns with the full list and the pause
            // just begun.
            QVERIFY(stopped);
            QVERIFY(w.fileList()->count() < pages);
        } else {
            QVERIFY(w.isAboutToRun());
            QCOMPARE(w.fileList()->count(), pages);
            if (phase == QLatin1String("pause"))
                stop();
            else
                QTRY_VERIFY_WITH_TIMEOUT(stopped, 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(w.statusText(0) == QStringLiteral("Idle"), 30000);
        QVERIFY(!w.isAboutToRun());
        QVERIFY(!w.isRunning());
        QVERIFY(!w.StopButton->isEnabled());
        QVERIFY(!w.Timer1->isActive());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(w.isVisible());
        if (phase == QLatin1String("question")) {
            const int pid = s.read(QStringLiteral("question.pid")).trimmed().toInt();
            // Signal 0 delivers nothing and only asks whether the process exists, so a result
            // other than 0 means it is gone. An unreadable number would become 0, and kill(0, 0)
            // succeeds for the caller's own group, so the wait would run out instead of passing.
            QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 30000);
        }
        // Longer than the pause: still no run.
        QTest::qWait(1500);
        QVERIFY(!w.isRunning());
        QVERIFY(items(w.ListBox1).filter(QStringLiteral("Processing file")).isEmpty());
        QVERIFY(items(w.ListBox2).isEmpty());
        QVERIFY(env.exceptions.isEmpty());
        QVERIFY(env.criticalBoxes.isEmpty());
    }
};

QTEST_MAIN(TestAutoMode)
#include "test_auto_mode.moc"
