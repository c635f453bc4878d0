// tidy's standard error buffered by lines through the system's stdbuf
// library: given to programs it can be loaded into, never to one built for
// another machine, whose loader would print a complaint among tidy's lines.
#include "platform/LineBuffering.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

class TestLineBuffering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral("/usr/libexec/coreutils/libstdbuf.so")))
            QSKIP("the system's stdbuf library is not installed here");
    }

    void preloadedWhereItCanBe_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<bool>("preloaded");
        QTest::newRow("a program of this machine") << QByteArray() << true;
        QTest::newRow("a script") << QByteArray("#!/bin/sh\nexec tidy \"$@\"\n") << true;
        // A 32-bit ARM program's header.
        QTest::newRow("a program of another machine") << QByteArray("\x7f"
                                                                    "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x28\0",
                                                                    20)
                                                      << false;
    }

    void preloadedWhereItCanBe()
    {
        QFETCH(QByteArray, program);
        QFETCH(bool, preloaded);
        Scratch s;
        const QString path =
            program.isEmpty() ? QCoreApplication::applicationFilePath() : s.write(QStringLiteral("tidy"), program);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("/opt/own.so"));
        const QProcessEnvironment result = withLineBufferedErrors(environment, path);
        if (!preloaded) {
            QCOMPARE(result.toStringList(), environment.toStringList());
            return;
        }
        // What was preloaded before stays first.
        QVERIFY2(result.value(QStringLiteral("LD_PRELOAD")).startsWith(QStringLiteral("/opt/own.so:/")),
                 qPrintable(result.value(QStringLiteral("LD_PRELOAD"))));
        QVERIFY(result.value(QStringLiteral("LD_PRELOAD")).endsWith(QStringLiteral("/libstdbuf.so")));
        QCOMPARE(result.value(QStringLiteral("_STDBUF_E")), QStringLiteral("L"));
    }
};

QTEST_GUILESS_MAIN(TestLineBuffering)
#include "test_line_buffering.moc"
