// The question put to tidy of how it would run: its answer read, and a tool
// that never answers given up on without freezing the window.
#include "support/TestSupport.h"

#include "engine/TidyConfigProbe.h"
#include "platform/AppPaths.h"

#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

class TestTidyConfigProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void configProbe_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("writesBack");
        QTest::newRow("writes back") << QByteArray("yes") << true << true;
        QTest::newRow("does not") << QByteArray("no") << true << false;
        // Given up on after the bound, and killed: the run does not hang.
        QTest::newRow("never answers") << QByteArray("hang") << false << false;
    }

    void configProbe()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, known);
        QFETCH(bool, writesBack);
        TestEnvironment env;
        installFakeTidy(env);
        qputenv("FAKE_TIDY_WRITE_BACK", answer);
        int ticks = 0;
        QTimer tick;
        tick.setInterval(20);
        connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start();
        const TidyCommand::ShownConfig config = TidyConfigProbe::ask(AppPaths::tidyProgram(), {QStringLiteral("-q")},
                                                                     QProcessEnvironment::systemEnvironment(), 500);
        qunsetenv("FAKE_TIDY_WRITE_BACK");
        // The window stays served while a tool that never answers is waited
        // for: a blocking wait would let no tick through.
        if (!known)
            QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QCOMPARE(config.known, known);
        QCOMPARE(config.writesBack(), writesBack);
    }
};

QTEST_MAIN(TestTidyConfigProbe)
#include "test_tidy_config_probe.moc"
