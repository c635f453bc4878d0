// Several children at once: the lists read as in a run of one at a time,
// a start failure and Stop end the run cleanly.
#include "support/ui/StandInRun.h"
#include "support/ui/WindowTestSupport.h"

#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <csignal>

namespace {

// The stand-in's run with `jobs` at once: both lists, parted by "--".
struct ParallelRun : StandInRun
{
    using StandInRun::StandInRun;
    // Both runs of a comparison use the same window, so the result also depends on the lists being
    // emptied at the start of a run. The "--" between the lists keeps a line that slipped from one
    // list to the other from going unnoticed.
    QStringList run(int jobs)
    {
        window->JobsSpinEdit->setValue(jobs);
        window->SpeedButton2Click();
        waitForRunEnd(*window);
        return window->ListBox1->lines() + QStringList{QStringLiteral("--")} + window->ListBox2->lines();
    }
};

} // namespace

class TestParallelRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsReadAsInASequentialRun()
    {
        if (QThread::idealThreadCount() < 2)
            QSKIP("one processor: the spin box allows one job only");
        ParallelRun run("varied", 6);
        const QStringList sequential = run.run(1);
        // Six files, each announced twice when both lists are taken together. This makes sure the
        // reference is a full run before it is compared.
        QCOMPARE(sequential.filter(QStringLiteral("Processing file")).size(), 12);
        QVERIFY(sequential.contains(QStringLiteral("line 2 column 1 - Error: d0.htm second")));
        const int most = run.window->JobsSpinEdit->maximum();
        // The spin box may allow fewer than three jobs, so the request is kept within its maximum.
        const QStringList parallel = run.run(qMin(3, most));
        QCOMPARE(parallel, sequential);
        QCOMPARE(run.window->statusText(0), QStringLiteral("Idle"));
    }

    void startFailureLetsRunningJobsFinish()
    {
        if (QThread::idealThreadCount() < 2)
            QSKIP("one processor: the spin box allows one job only");
        ParallelRun run("varied", 5);
        run.window->JobsSpinEdit->setValue(2);
        const QString pidDir = run.files.path() + QStringLiteral("pids");
        QVERIFY(QDir().mkdir(pidDir));
        // A child inherits the environment as it is at its start, so the variable is set before
        // the run. Each child leaves one file in this folder.
        qputenv("FAKE_TIDY_PIDDIR", QFile::encodeName(pidDir));
        // d0 and d1 start; the tool is gone before the third one's start.
        QTimer watch;
        watch.setInterval(2);
        // The timer fires from the event loop while the run goes on. Once two children have
        // reported, the tool's file is deleted; the running ones are not affected by that, but the
        // next start fails with code 2.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QDir(pidDir).entryList(QDir::Files).size() >= 2) {
                QFile::remove(run.env.programFolder().path() + QStringLiteral("tidy"));
                watch.stop();
            }
        });
        watch.start();
        run.window->SpeedButton2->click();
        waitForRunEnd(*run.window);
        QCOMPARE(run.env.exceptions, QStringList{QStringLiteral("Systemfehler.  Code: 2.\nNo such file or directory")});
        const QStringList errors = run.window->ListBox2->lines();
        // The two that ran were shown whole; no entry after the failed one started.
        QVERIFY(errors.contains(QStringLiteral("line 2 column 1 - Error: d0.htm second")));
        QVERIFY(errors.contains(QStringLiteral("line 2 column 1 - Error: d1.htm second")));
        // d2.htm is the entry whose start failed and may be named, so the check begins with
        // d3.htm.
        QVERIFY(!errors.join('\n').contains(QStringLiteral("d3.htm")));
        QVERIFY(!QApplication::overrideCursor());
    }

    void stopEndsEveryRunningChild()
    {
        if (QThread::idealThreadCount() < 2)
            QSKIP("one processor: the spin box allows one job only");
        ParallelRun run("forever", 5);
        QDir pids(run.files.path());
        QVERIFY(pids.mkdir(QStringLiteral("pids")));
        qputenv("FAKE_TIDY_PIDDIR", QFile::encodeName(run.files.path() + QStringLiteral("pids")));
        run.window->JobsSpinEdit->setValue(2);
        // The click is arranged before the run begins. The "forever" children do not end by
        // themselves, so Stop is what brings the run to its end.
        whenRunUnderWay(
            *run.window, [&] { run.window->StopButton->click(); }, 500);
        run.window->SpeedButton2Click();
        waitForRunEnd(*run.window);
        const QStringList errors = run.window->ListBox2->lines();
        // Two jobs were running, so two lines report a stop, and d2.htm was not started in their
        // place.
        QCOMPARE(errors.filter(QStringLiteral(": stopped")).size(), 2);
        QVERIFY(!errors.join('\n').contains(QStringLiteral("d2.htm")));
        const QStringList started = QDir(run.files.path() + QStringLiteral("pids")).entryList(QDir::Files);
        QCOMPARE(started.size(), 2);
        // The files are named after the process ids. Signal 0 delivers nothing and only asks
        // whether the process exists; an ended child that was not yet waited for still counts, so
        // this also proves that both were reaped.
        for (const QString &pid : started)
            QVERIFY2(::kill(pid.toInt(), 0) != 0, qPrintable(pid));
        QCOMPARE(run.window->statusText(0), QStringLiteral("Idle"));
    }
};

QTEST_MAIN(TestParallelRun)
#include "test_parallel_run.moc"
