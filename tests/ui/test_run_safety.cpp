// Runs that must end: Stop, closing the window, a child that leaves its own
// child holding the pipe, a child killed by a signal, a line megabytes long.
#include "support/ui/AutoWindow.h"
#include "support/ui/StandInRun.h"
#include "support/ui/WindowTestSupport.h"

#include "platform/ProcessRunner.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <sys/resource.h>

namespace {

bool processAlive(const QString &pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const int pid = file.readAll().trimmed().toInt();
    return pid > 0 && ::kill(pid, 0) == 0;
}

qint64 cpuMilliseconds()
{
    rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}


} // namespace

class TestRunSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stopEndsTheChild_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("ends when asked") << QByteArray("forever");
        // Ignores the request; killed after the grace time.
        QTest::newRow("ignores the request") << QByteArray("stubborn");
    }

    void stopEndsTheChild()
    {
        QFETCH(QByteArray, mode);
        StandInRun run(mode);
        THauptfenster &w = *run.window;
        QVERIFY(!w.StopButton->isEnabled());
        bool enabledDuringRun = false;
        whenRunUnderWay(
            w,
            [&] {
                enabledDuringRun = w.StopButton->isEnabled();
                w.StopButton->click();
            },
            300);
        QElapsedTimer clock;
        clock.start();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY(enabledDuringRun);
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!processAlive(run.pidFile));
        const QStringList errors = w.ListBox2->lines();
        QVERIFY(errors.contains(run.path(0) + QStringLiteral(": stopped")));
        // No further entry is started.
        QVERIFY(!errors.join('\n').contains(QStringLiteral("d1.htm")));
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!w.StopButton->isEnabled());
        QVERIFY(run.env.exceptions.isEmpty());
    }

    void escapeStopsTheRun()
    {
        StandInRun run("forever", 1);
        THauptfenster &w = *run.window;
        whenRunUnderWay(
            w, [&] { QTest::keyClick(&w, Qt::Key_Escape); }, 100);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY(w.ListBox2->lines().contains(run.path(0) + QStringLiteral(": stopped")));
        QVERIFY(!processAlive(run.pidFile));
    }

    // The toolkit's drop-down closes itself while the key is still matched
    // against the window's shortcuts; the same press then stopped the run.
    void escapeClosingTheDropDownLeavesTheRun()
    {
        StandInRun run("slow", 2);
        THauptfenster &w = *run.window;
        QComboBox *filter = w.FilterComboBox;
        bool shown = false;
        bool closed = false;
        whenRunUnderWay(
            w,
            [&] {
                filter->showPopup();
                shown = filter->view()->isVisible();
                QTest::keyClick(filter->view(), Qt::Key_Escape);
                closed = !filter->view()->isVisible();
            },
            100);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY(shown);
        QVERIFY(closed);
        const QString errors = w.ListBox2->lines().join('\n');
        QVERIFY2(!errors.contains(QStringLiteral(": stopped")), qPrintable(errors));
        QCOMPARE(w.ListBox1->lines().filter(QStringLiteral("Warning: slow")).size(), 20);
        QCOMPARE(filter->currentIndex(), 0);
    }

    void closingDuringRunEndsItSoon()
    {
        StandInRun run("forever", 3);
        THauptfenster &w = *run.window;
        whenRunUnderWay(
            w, [&] { w.close(); }, 100);
        QElapsedTimer clock;
        clock.start();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        // The run went on for a while, then the child was stopped and no
        // further entry started; nothing of the program is left.
        QVERIFY2(clock.elapsed() >= THauptfenster::kStopAfterCloseMs - 1000,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < THauptfenster::kStopAfterCloseMs + 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!processAlive(run.pidFile));
        QVERIFY(w.isHidden());
        QVERIFY(QFile::exists(run.env.programFolder().path() + QStringLiteral("Velquin.ini")));
        QVERIFY(!w.ListBox2->lines().join('\n').contains(QStringLiteral("d1.htm")));
    }

    // Closed while the automatic mode still searches its folder, the window
    // gives its later run no more time than one that was going at the close.
    void closingBeforeTheAutomaticRunEndsItSoon()
    {
        WindowTestEnvironment env;
        installFakeTidy(env);
        Scratch files;
        for (int i = 0; i < 3; ++i)
            files.write(QStringLiteral("site/d%1.htm").arg(i));
        const QString pidFile = files.path() + QStringLiteral("child.pid");
        qputenv("FAKE_TIDY_MODE", "forever");
        qputenv("FAKE_TIDY_PIDFILE", QFile::encodeName(pidFile));
        AutoWindow automatic({QStringLiteral("-auto"), files.path() + QStringLiteral("site"), QStringLiteral("-q ")});
        THauptfenster &w = automatic.window;
        // After the search, the automatic mode waits a second before its run.
        QTimer::singleShot(300, &w, [&] { w.close(); });
        // Without the bound the stand-in would run forever: fail, not hang.
        QTimer::singleShot(THauptfenster::kStopAfterCloseMs + 15000, &w, [&] { w.stopRun(); });
        QElapsedTimer clock;
        clock.start();
        w.AutoTimerTimer();
        waitForRunEnd(w);
        const qint64 took = clock.elapsed();
        clearFakeTidySettings();
        // The run went on until ten seconds after the close, then its child
        // was stopped and no further document started.
        QVERIFY2(took >= THauptfenster::kStopAfterCloseMs - 1000, qPrintable(QString::number(took)));
        QVERIFY2(took < THauptfenster::kStopAfterCloseMs + 5000, qPrintable(QString::number(took)));
        QVERIFY(!processAlive(pidFile));
        const QStringList errors = w.ListBox2->lines();
        QCOMPARE(errors.filter(QRegularExpression(QStringLiteral("/site/d\\d\\.htm: stopped$"))).size(), 1);
        QCOMPARE(errors.filter(QStringLiteral("Processing file")).size(), 1);
        QVERIFY(env.exceptions.isEmpty());
    }

    void grandchildHoldingThePipeCostsNothing()
    {
        StandInRun run("grandchild", 1);
        qputenv("FAKE_TIDY_DELAY", "20");
        THauptfenster &w = *run.window;
        const qint64 cpuBefore = cpuMilliseconds();
        QElapsedTimer clock;
        clock.start();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        const qint64 wall = clock.elapsed();
        const qint64 cpu = cpuMilliseconds() - cpuBefore;
        // The run ends once the pipe has been quiet a moment after the child's
        // end, long before the grandchild does, and without spinning meanwhile.
        QVERIFY2(wall < 10000, qPrintable(QString::number(wall)));
        QVERIFY2(cpu < 200, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(wall)));
        QVERIFY(w.ListBox1->lines().contains(QStringLiteral("Warning: parent done")));
        if (processAlive(run.pidFile)) {
            QFile file(run.pidFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            ::kill(file.readAll().trimmed().toInt(), SIGKILL);
        }
    }

    void failuresWithoutMessagesGetAnErrorsLine_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("line");
        QTest::newRow("killed by a signal") << QByteArray("killed") << ": tidy ended by signal 9 (SIGKILL)";
        QTest::newRow("exit status 2 in silence")
            << QByteArray("exit2") << ": tidy failed with exit status 2 and no message";
    }

    void failuresWithoutMessagesGetAnErrorsLine()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, line);
        StandInRun run(mode, 2);
        THauptfenster &w = *run.window;
        w.SpeedButton2Click();
        waitForRunEnd(w);
        const QStringList errors = w.ListBox2->lines();
        QVERIFY2(errors.contains(run.path(0) + line), qPrintable(errors.join('\n')));
        QVERIFY2(errors.contains(run.path(1) + line), qPrintable(errors.join('\n')));
    }

    void longLineIsFiledOnceAndWhole()
    {
        StandInRun run("bigline", 1);
        THauptfenster &w = *run.window;
        w.SpeedButton2Click();
        waitForRunEnd(w);
        const QStringList errors = w.ListBox2->lines();
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.at(1).size(), qsizetype(25 + 4 * 1024 * 1024));
        QVERIFY(errors.at(1).startsWith(QStringLiteral("line 1 column 1 - Error: yyy")));
        QVERIFY(errors.at(1).endsWith(QStringLiteral("yyy")));
    }
};

QTEST_MAIN(TestRunSafety)
#include "test_run_safety.moc"
