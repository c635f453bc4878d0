// The run controller without a window: a run goes on from the event loop
// after its start returns, and the rules that hold while it goes (one run at
// a time, a list that shrinks, stop, a start that fails later) are kept.
#include "support/RecordingSink.h"
#include "support/TestSupport.h"

#include "core/BatchRun.h"
#include "core/TidyCommand.h"
#include "engine/RunController.h"
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

struct Fixture
{
    explicit Fixture(const QByteArray &mode, int documents = 3)
    {
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", mode);
        for (int i = 0; i < documents; ++i)
            names << files.write(QStringLiteral("d%1.htm").arg(i)).section(QLatin1Char('/'), -1);
    }
    ~Fixture() { clearFakeTidySettings(); }

    // The list as the run reaches it; `count` may shrink meanwhile.
    RunController::EntrySource source()
    {
        return [this](int position) -> std::optional<RunController::Entry> {
            if (position > count)
                return std::nullopt;
            return RunController::Entry{DocPath::fromText(files.path()), DocPath::fromText(names.at(position - 1))};
        };
    }
    void start(RunController &controller, RunController::PlanUpdate update = {})
    {
        RunPlan plan = RunPlan::forWindow(AppPaths::tidyProgram(), TidyCommand::commonOptionString(TidyOptions{}));
        plan.output = DocumentRequest::Output::CheckOnly;
        controller.start(plan, int(names.size()), source(), sink, std::move(update));
    }

    TestEnvironment env;
    Scratch files;
    QStringList names;
    int count = 3;
    RecordingSink sink;
};

} // namespace

class TestRunController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runGoesOnFromTheEventLoop()
    {
        Fixture f("varied");
        RunController controller;
        QSignalSpy finished(&controller, &RunController::finished);
        int updates = 0;
        f.start(controller, [&updates](RunPlan &) { ++updates; });
        // The start returns with the run under way, not over.
        QVERIFY(controller.isRunning());
        QVERIFY(f.sink.results.isEmpty());
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!controller.isRunning());
        QCOMPARE(f.sink.announced, (QStringList{"d0.htm", "d1.htm", "d2.htm"}));
        QCOMPARE(f.sink.results.size(), 3);
        // Each line whole, in list order.
        QCOMPARE(f.sink.lines.filter(QStringLiteral("Error:")),
                 (QStringList{"line 2 column 1 - Error: d0.htm second", "line 2 column 1 - Error: d1.htm second",
                              "line 2 column 1 - Error: d2.htm second"}));
        // The plan is asked again before every document.
        QCOMPARE(updates, 3);
    }

    // Children that end in another order than they started: what the sink
    // is shown reads exactly as in a run of one at a time.
    void parallelRunReadsInListOrder()
    {
        Fixture f("varied", 6);
        f.count = 6;
        const auto record = [&f](int jobs) {
            RunController controller;
            controller.setJobs(jobs);
            QSignalSpy finished(&controller, &RunController::finished);
            f.sink = RecordingSink();
            f.start(controller);
            if (!finished.wait(30000))
                return QStringList{QStringLiteral("the run did not end")};
            return f.sink.announced + QStringList{QStringLiteral("--")} + f.sink.lines;
        };
        const QStringList sequential = record(1);
        QCOMPARE(sequential.first(), QStringLiteral("d0.htm"));
        QCOMPARE(record(3), sequential);
    }

    void secondStartIsRefusedAndTheFirstGoesOn()
    {
        Fixture f("varied");
        RunController controller;
        QSignalSpy finished(&controller, &RunController::finished);
        f.start(controller);
        RecordingSink other;
        try {
            controller.start(RunPlan::forAutomatic(AppPaths::tidyProgram(), QString(), false), 1, f.source(), other);
            QFAIL("a second run was started");
        } catch (const EInvalidOperation &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Cannot perform this operation when process is running"));
        }
        QVERIFY(finished.wait(30000));
        QCOMPARE(f.sink.results.size(), 3);
        QVERIFY(other.announced.isEmpty());
    }

    void shrinkingListEndsTheRun()
    {
        Fixture f("varied");
        RunController controller;
        QSignalSpy finished(&controller, &RunController::finished);
        f.start(controller);
        // Two entries removed while the first runs: the run ends after it.
        f.count = 1;
        QVERIFY(finished.wait(30000));
        QCOMPARE(f.sink.announced, QStringList{"d0.htm"});
    }

    void stopEndsTheRunSoon_data()
    {
        QTest::addColumn<int>("after");
        QTest::newRow("stop") << -1;
        QTest::newRow("stop after a time") << 300;
    }

    void stopEndsTheRunSoon()
    {
        QFETCH(int, after);
        Fixture f("forever");
        RunController controller;
        QSignalSpy finished(&controller, &RunController::finished);
        f.start(controller);
        if (after < 0)
            QTimer::singleShot(300, &controller, &RunController::stop);
        else
            controller.stopAfter(after);
        QVERIFY(finished.wait(30000));
        QCOMPARE(f.sink.announced, QStringList{"d0.htm"});
        QCOMPARE(f.sink.results.size(), 1);
        QVERIFY(f.sink.results.first().stopped);
    }

    // tidy gone between two documents: the failure comes through the signal,
    // as no caller waits on the stack for it.
    void laterStartFailureIsHandedOn()
    {
        Fixture f("varied");
        RunController controller;
        QSignalSpy finished(&controller, &RunController::finished);
        QSignalSpy failed(&controller, &RunController::failed);
        f.start(controller);
        QFile::remove(f.env.programFolder().path() + QStringLiteral("tidy"));
        QVERIFY(failed.wait(30000));
        QVERIFY(!controller.isRunning());
        QCOMPARE(finished.size(), 0);
        try {
            std::rethrow_exception(failed.first().first().value<std::exception_ptr>());
        } catch (const EOSError &e) {
            QCOMPARE(e.code(), 2);
        }
        // The document that could not be started counts as failed.
        QCOMPARE(f.sink.results.size(), 2);
        QCOMPARE(f.sink.results.last().failure, QStringLiteral("tidy could not be started"));
    }

    // A start that fails at once is the caller's, and leaves no run behind.
    void firstStartFailureIsThrown()
    {
        Fixture f("varied");
        QFile::remove(f.env.programFolder().path() + QStringLiteral("tidy"));
        AppPaths::setTidySearchPathOverride(QStringLiteral(""));
        RunController controller;
        QVERIFY_THROWS_EXCEPTION(EOSError, f.start(controller));
        QVERIFY(!controller.isRunning());
        // And the next run starts as usual.
        installFakeTidy(f.env);
        QSignalSpy finished(&controller, &RunController::finished);
        f.start(controller);
        QVERIFY(finished.wait(30000));
    }
};

QTEST_MAIN(TestRunController)
#include "test_run_controller.moc"
