// The progress a run shows: the count, and a time left that follows the
// pace so far and never claims less than it.
#include "core/RunProgress.h"

#include <QTest>

class TestRunProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shown_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing done yet") << 0 << 84 << qint64(5000) << "0 of 84";
        QTest::newRow("too early to judge") << 40 << 84 << qint64(1999) << "40 of 84";
        QTest::newRow("half in ten seconds") << 42 << 84 << qint64(10000) << "42 of 84 - about 10 s left";
        QTest::newRow("seconds rounded up to fives") << 40 << 84 << qint64(10000) << "40 of 84 - about 15 s left";
        QTest::newRow("never below five seconds") << 83 << 84 << qint64(10000) << "83 of 84 - about 5 s left";
        QTest::newRow("minutes rounded up") << 1701 << 2501 << qint64(300000) << "1701 of 2501 - about 3 min left";
        QTest::newRow("hours and minutes") << 100 << 2500 << qint64(360000) << "100 of 2500 - about 2 h 24 min left";
        QTest::newRow("whole hours") << 1 << 2 << qint64(3600000) << "1 of 2 - about 1 h left";
        QTest::newRow("done") << 84 << 84 << qint64(10000) << "84 of 84";
        QTest::newRow("entries removed during the run") << 90 << 84 << qint64(10000) << "90 of 84";
        // A day per document on a huge list: no overflow, no negative time.
        QTest::newRow("long run") << 1 << 1000000 << qint64(86400000) << "1 of 1000000 - about 23999976 h left";
    }

    void shown()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        QCOMPARE(RunProgress::text(done, total, elapsedMs), text);
    }
};

QTEST_APPLESS_MAIN(TestRunProgress)
#include "test_run_progress.moc"
