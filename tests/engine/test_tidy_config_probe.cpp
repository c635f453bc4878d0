// The question put to tidy of how it would run: its answer read, and a tool
// that never answers given up on without freezing the window.
#include "support/TestSupport.h"

#include "core/TidyCommand.h"
#include "engine/TidyConfigProbe.h"
#include "platform/AppPaths.h"
#include "platform/StopRequest.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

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

    // What tidy 5.6 objects to, asked with the options and no document.
    void complaints_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("accepted") << "-m -i --wrap 80 --indent yes"
                                  << "";
        QTest::newRow("unknown option") << "--indnet yes"
                                        << "Config: unknown option: indnet";
        QTest::newRow("value it does not take") << "--indent maybe"
                                                << "Config: missing or malformed argument for option: indent";
        QTest::newRow("unknown letters") << "-indnet"
                                         << "HTML Tidy: unknown option: d";
        QTest::newRow("value taken for a document") << "--wrap abc"
                                                    << "Document: \"abc\" is not a file!";
        QTest::newRow("missing configuration file") << "-config /no/such/tidy.conf"
                                                    << "Document: Can't open configuration file \"/no/such/tidy.conf\"";
    }

    void complaints()
    {
        QFETCH(QString, options);
        QFETCH(QString, complaint);
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        Scratch empty;
        const QString before = QDir::currentPath();
        // A word taken for a document is looked for where nothing lies.
        QDir::setCurrent(empty.path());
        const TidyCommand::ShownConfig config =
            TidyConfigProbe::ask(realTidy(), TidyCommand::splitArguments(options), TidyCommand::environment());
        QDir::setCurrent(before);
        QCOMPARE(config.complaint, complaint);
        // The table is read all the same.
        QVERIFY(config.known);
    }

    // Stopped while tidy has not answered: the wait ends, the tool is
    // killed, and the answer is unknown.
    void stopEndsTheWait()
    {
        TestEnvironment env;
        installFakeTidy(env);
        Scratch s;
        const QString pidFile = s.path() + QStringLiteral("probe.pid");
        qputenv("FAKE_TIDY_WRITE_BACK", "hang");
        qputenv("FAKE_TIDY_PIDFILE", QFile::encodeName(pidFile));
        StopRequest stop;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, [&] {
            if (QFile::exists(pidFile) && QFile(pidFile).size() > 0)
                stop.request();
        });
        watch.start();
        // Bounded far beyond any test's time: only the request can end it.
        const TidyCommand::ShownConfig config =
            TidyConfigProbe::ask(AppPaths::tidyProgram(), {}, QProcessEnvironment::systemEnvironment(),
                                 24 * 3600 * 1000, &stop);
        clearFakeTidySettings();
        QVERIFY(stop.isRequested());
        QVERIFY(!config.known);
        QVERIFY(config.complaint.isEmpty());
        const pid_t pid = pid_t(s.read(QStringLiteral("probe.pid")).trimmed().toInt());
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 30000);
    }

    // The window asks tidy once for options it runs again, and again as
    // soon as anything the answer stands on changes.
    void answersRememberedUntilSomethingChanges()
    {
        const QString tidy = realTidy();
        if (tidy.isEmpty())
            QSKIP("tidy is not installed");
        Scratch s;
        const QString program =
            s.write(QStringLiteral("tidy"), "#!/bin/sh\necho >> \"$0.calls\"\nexec \"" + tidy.toUtf8() + "\" \"$@\"\n");
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString own = s.write(QStringLiteral("own.conf"), "wrap: 70\n");
        environment.insert(QStringLiteral("HTML_TIDY"), own);
        const QString folder = s.write(QStringLiteral("folder.conf"), "indent: auto\n");
        const auto calls = [&s] { return s.read(QStringLiteral("tidy.calls")).count('\n'); };

        TidyConfigProbe::Remembered remembered;
        const std::vector<QStringList> plain{{QStringLiteral("--wrap"), QStringLiteral("60")}};
        const std::vector<QStringList> withFolder{plain.front(),
                                                  plain.front() + QStringList{QStringLiteral("-config"), folder}};
        struct Step
        {
            const char *what;
            std::function<void()> change;
            const std::vector<QStringList> *questions;
            qsizetype calls;
        };
        const std::vector<Step> steps = {
            {"first", [] {}, &plain, 1},
            {"again", [] {}, &plain, 1},
            {"the user's file changed", [&] { s.write(QStringLiteral("own.conf"), "wrap: 7200\n"); }, &plain, 2},
            {"again", [] {}, &plain, 2},
            {"other questions", [] {}, &withFolder, 4},
            {"again", [] {}, &withFolder, 4},
            {"a folder's file changed", [&] { s.write(QStringLiteral("folder.conf"), "indent: yes\n"); }, &withFolder, 6},
            {"another environment", [&] { environment.insert(QStringLiteral("VELQUIN_X"), QStringLiteral("1")); },
             &withFolder, 8},
        };
        for (const Step &step : steps) {
            step.change();
            const TidyCommand::ShownConfig answer = remembered.askAll(program, *step.questions, environment);
            QVERIFY2(answer.known && answer.showErrors == 6, step.what);
            QVERIFY2(calls() == step.calls, qPrintable(QStringLiteral("%1: %2 calls").arg(step.what).arg(calls())));
        }
        // What tidy objects to is asked again every time.
        const std::vector<QStringList> wrong{{QStringLiteral("--indnet"), QStringLiteral("2")}};
        QVERIFY(!remembered.askAll(program, wrong, environment).complaint.isEmpty());
        QVERIFY(!remembered.askAll(program, wrong, environment).complaint.isEmpty());
        QCOMPARE(calls(), qsizetype(10));
    }
};

QTEST_MAIN(TestTidyConfigProbe)
#include "test_tidy_config_probe.moc"
