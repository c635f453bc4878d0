// Two programs in the automatic mode, started a few milliseconds apart over
// one tree of large documents, again and again: each document is always
// either as it was or one tidy's whole output, never cut off or mixed.
#include "support/RawFiles.h"
#include "support/TestSupport.h"

#include "core/TidyCommand.h"
#include "engine/BackupStore.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// One program's option text each: their outputs differ, so each program
// replaces every document, even one the other has just cleaned.
const QString kIndented = QStringLiteral("-m -q -i --tidy-mark no ");
// Both texts carry -m, which start() hands over unchanged so that the program writes back, while
// tidied() has it taken out again.
const QString kFlat = QStringLiteral("-m -q --tidy-mark no ");

// The text grows with the count: page(12000, "Large") numbers its paragraphs 0 to 11999 and comes
// to roughly 700 KB, all of the body on one line.
QByteArray page(int paragraphs, const QByteArray &word)
{
    QByteArray body;
    for (int i = 0; i < paragraphs; ++i)
        body += "<p>" + word + ' ' + QByteArray::number(i) + " with <b>bold</b> and <i>slanted</i> text.</p>";
    return "<!DOCTYPE html>\n<html><head><title>" + word + "</title></head><body>" + body + "</body></html>\n";
}

// tidy's output for `input` with the option text minus its write-back.
QByteArray tidied(const QByteArray &input, const QString &options, const QString &folder)
{
    // The two names are the same for each call, so calls must follow one another. The old output
    // goes first, so that a tidy that writes nothing can't leave the previous call's result to be
    // read as its own.
    const QString in = folder + QStringLiteral("in.html");
    const QString out = folder + QStringLiteral("out.html");
    RawFiles::write(in, input);
    QFile::remove(out);
    QProcess tidy;
    tidy.setProcessEnvironment(TidyCommand::environment());
    tidy.start(realTidy(), TidyCommand::withoutWriteBack(TidyCommand::splitArguments(options))
                               << QStringLiteral("-o") << out << in);
    // Neither a timeout nor the exit code is reported from here. An output that came out short is
    // caught by the size check in the test.
    tidy.waitForFinished(60000);
    return RawFiles::read(out);
}

struct Document
{
    QString relative;
    QByteArray original;
    QList<QByteArray> allowed; // the original and every whole output
};

struct Program
{
    // A QProcess can be neither copied nor moved, so the pointer is what lets a Program be
    // returned and put into a vector. Destroying it kills a program that still runs, which also
    // cleans up after a check that fails midway.
    std::unique_ptr<QProcess> process;
    QString backups;
};

struct Round
{
    QString tree;
    // Index 0 runs with kIndented and index 1, started just after it, with kFlat.
    Program programs[2];
};

// Each program gets state, config and runtime folders of its own below `home`. The two then have
// nothing in common but the tree, and finished() can tell their records apart.
Program start(const QString &tree, const QString &options, const QString &home)
{
    Program p;
    QDir().mkpath(home + QStringLiteral("state"));
    QDir().mkpath(home + QStringLiteral("config"));
    QDir().mkpath(home + QStringLiteral("runtime"));
    // The XDG rules want the runtime folder open to its owner alone, mode 0700.
    QFile::setPermissions(home + QStringLiteral("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing entries inside the loop is fine.
    for (const QString &name : env.keys()) {
        if (name.startsWith(QLatin1String("FAKE_TIDY")))
            env.remove(name);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("state"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("runtime"));
    // Must match the place the program derives from XDG_STATE_HOME, since finished() looks there:
    // a home ending in round0/first/ gives round0/first/state/velquin/backups/.
    p.backups = home + QStringLiteral("state/velquin/backups/");
    p.process = std::make_unique<QProcess>();
    p.process->setProcessEnvironment(env);
    p.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.process->setStandardOutputFile(QProcess::nullDevice());
    // Returns before the program is up. A start that fails shows later, when the test asks whether
    // the process is running. The option text travels as one single argument.
    p.process->start(QStringLiteral(VELQUIN_PROGRAM_FILE), {QStringLiteral("-auto"), tree, options});
    return p;
}

// The program's run is over once its run is recorded whole and let go.
bool finished(const Program &p, int documents)
{
    // Reads the record on disk, so it works while the program runs and also after it was killed.
    // With three documents the count must be exactly 3; a run that left one out doesn't count as
    // finished and ends in the timeout.
    const std::optional<BackupStore::RunInfo> run = BackupStore::lastUndoableRun(p.backups);
    return run && !run->inProgress && run->replaced == documents;
}

QStringList temporaryFilesUnder(const QString &folder)
{
    QStringList found;
    for (const QString &name : RawFiles::entries(folder)) {
        // A matching name is listed without looking inside it. lstat keeps the search from
        // following a link to a folder out of the tree or round in a circle.
        const QString path = folder + QLatin1Char('/') + name;
        if (name.contains(QLatin1String(".velquin-")))
            found << path;
        else if (S_ISDIR(RawFiles::lstatOf(path).st_mode))
            found << temporaryFilesUnder(path);
    }
    return found;
}

} // namespace

class TestConcurrentRuns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoProgramsOverOneTree()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        Scratch scratch;
        QList<Document> documents = {
            {QStringLiteral("big.html"), page(12000, "Large"), {}},
            {QStringLiteral("sub/a.htm"), page(2000, "Alpha"), {}},
            {QStringLiteral("sub/deeper/b.html"), page(2000, "Beta"), {}},
        };
        for (Document &d : documents) {
            const QByteArray indented = tidied(d.original, kIndented, scratch.path());
            const QByteArray flat = tidied(d.original, kFlat, scratch.path());
            // Either program may come to a document first and the other may then read its output,
            // so both chains of two are allowed as well. Longer chains aren't, as each program
            // goes over the tree once.
            d.allowed = {d.original, indented, flat, tidied(flat, kIndented, scratch.path()),
                         tidied(indented, kFlat, scratch.path())};
            // An empty or stunted output in the list of allowed versions would let a damaged
            // document pass as whole.
            QVERIFY(indented.size() > d.original.size() / 2 && flat.size() > d.original.size() / 2);
            QVERIFY(indented != flat);
        }

        // Rounds go four at a time: most of a round is the program's own
        // waiting before it starts, which costs nothing.
        constexpr int kRounds = 20;
        constexpr int kAtOnce = 4;
        int round = 0;
        // `round` advances in the inner loop, so 20 rounds make five batches of four, with eight
        // programs running at a time.
        while (round < kRounds) {
            std::vector<Round> batch;
            for (int i = 0; i < kAtOnce && round < kRounds; ++i, ++round) {
                Round r;
                r.tree = scratch.path() + QStringLiteral("round%1/tree").arg(round);
                for (const Document &d : std::as_const(documents)) {
                    QDir().mkpath(folderPart(r.tree + QLatin1Char('/') + d.relative));
                    QVERIFY(RawFiles::write(r.tree + QLatin1Char('/') + d.relative, d.original));
                }
                // The homes lie beside the tree, not in it, so the programs don't meet their own
                // backups as documents and the search for temporary files doesn't see them.
                const QString home = scratch.path() + QStringLiteral("round%1/").arg(round);
                r.programs[0] = start(r.tree, kIndented, home + QStringLiteral("first/"));
                QThread::msleep(3);
                r.programs[1] = start(r.tree, kFlat, home + QStringLiteral("second/"));
                batch.push_back(std::move(r));
            }

            // One limit of two minutes covers the whole batch. qWait keeps the event loop turning,
            // through which QProcess learns that a program has ended.
            QElapsedTimer clock;
            clock.start();
            const auto allFinished = [&] {
                for (const Round &r : batch) {
                    for (const Program &p : r.programs) {
                        if (!finished(p, int(documents.size())))
                            return false;
                    }
                }
                return true;
            };
            while (!allFinished() && clock.elapsed() < 120000)
                QTest::qWait(50);
            for (Round &r : batch) {
                for (Program &p : r.programs) {
                    // The window stays open after its run; its work is done.
                    QVERIFY2(p.process->state() == QProcess::Running, "the program ended by itself");
                    p.process->kill();
                    // Waiting for the end makes sure that nobody writes any more when the
                    // documents are read below.
                    p.process->waitForFinished(10000);
                }
            }
            // Asked once more after the kill but reported last: a failed check leaves the test at
            // once, and a damaged document tells more than a run that was late.
            const bool inTime = allFinished();
            for (const Round &r : batch) {
                for (const Document &d : std::as_const(documents)) {
                    const QByteArray now = RawFiles::read(r.tree + QLatin1Char('/') + d.relative);
                    QVERIFY2(d.allowed.contains(now), qPrintable(QStringLiteral("%1: %2 bytes, not a whole version")
                                                                     .arg(r.tree + QLatin1Char('/') + d.relative)
                                                                     .arg(now.size())));
                }
                QCOMPARE(temporaryFilesUnder(r.tree), QStringList());
            }
            QVERIFY2(inTime, "a program's run did not end in time");
        }
    }
};

QTEST_MAIN(TestConcurrentRuns)
#include "test_concurrent_runs.moc"
