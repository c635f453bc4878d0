// The automatic mode hands its documents to tidy in batches where tidy
// writes nothing of theirs: what each document shows (its lines, the
// lines of tidy's text among them, its counts and status) must read exactly
// as with a tidy of its own, whatever the options.
#include "support/TestSupport.h"

#include "core/BatchRun.h"
#include "core/TidyCommand.h"
#include "engine/RunController.h"
#include "engine/TidyBatches.h"
#include "engine/TidyConfigProbe.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Each entry's lines, with the lists they go to, and its result.
class RecordingSink : public RunSink
{
public:
    void entryStarting(int) override {}
    // The path goes in through the last arg(), so a percent sign followed by a digit in it cannot
    // be taken for a place still to be filled.
    void announce(int position, const DocPath &path) override
    {
        shown << QStringLiteral("%1 %2").arg(position).arg(path.text());
    }
    void lineAdded(int position, const FiledLine &line) override { shown << describe(position, line); }
    // Overwrites the newest record whatever its position, so an update has to follow directly the
    // line it changes. last() needs a list that is not empty.
    void lastLineUpdated(int position, const FiledLine &line) override { shown.last() = describe(position, line); }
    void entryFinished(int position, const DocumentResult &result) override
    {
        shown << QStringLiteral("%1 exit %2 errors %3 warnings %4 access %5 failed %6 %7")
                     .arg(position)
                     .arg(result.exit.text())
                     .arg(result.errors)
                     .arg(result.warnings)
                     .arg(result.access)
                     .arg(result.failed)
                     .arg(result.failure);
    }

    // A line for two lists at position 3 reads "3 [EA] text", and one for no list "3 [] text", so
    // a line filed differently fails the comparison even when its text is the same.
    static QString describe(int position, const FiledLine &line)
    {
        return QStringLiteral("%1 [%2%3%4] %5")
            .arg(position)
            .arg(line.to.errors ? "E" : "")
            .arg(line.to.progress ? "P" : "")
            .arg(line.to.access ? "A" : "")
            .arg(line.text);
    }

    // One list for all entries, in the order the calls came: the two runs must agree on that order
    // as well as on the words.
    QStringList shown;
};

// Pages that tidy tells apart in a batch, and one whose text holds lines a
// list takes: its own tidy prints that text among its messages.
const QList<QPair<QString, QByteArray>> kSite = {
    {"a1_errors.html", "<!DOCTYPE html><html><head><title>t</title></head><body><foo>x</foo></body></html>\n"},
    {"a2_changes.html", "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>x</body></html>\n"},
    {"a3_text.html", "<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n"
                     "<pre>\nError: said by the page\nWarning: also said by the page\n</pre>\n</body></html>\n"},
    {"a4_warnings.html", "<html><body><p>x</body></html>\n"},
    {"a5_latin1.html", "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>caf\xe9</p></body></html>\n"},
    {"a6_image.html", "<!DOCTYPE html>\n<html lang=\"en\"><head><title>t</title></head><body>\n"
                      "<p><img src=\"x.png\"></p>\n</body></html>\n"},
    {"a7_text_after_errors.html", "<html><body><foo>Error: in a page with errors</foo></body></html>\n"},
    {"a8_empty.html", ""},
    {"a9_utf8.html", "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title></head>"
                     "<body><p>caf\xc3\xa9 Warning: \xc3\xa9</p></body></html>\n"},
};

} // namespace

class TestAutomaticBatches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsATidyEach_data()
    {
        QTest::addColumn<QString>("options");
        QTest::newRow("none") << QString();
        QTest::newRow("indent, wrap") << QStringLiteral("-i -w 60");
        QTest::newRow("no markup") << QStringLiteral("-e");
        QTest::newRow("output forced") << QStringLiteral("--force-output yes");
        QTest::newRow("accessibility") << QStringLiteral("-access 2");
        QTest::newRow("an encoding named") << QStringLiteral("-utf8 -asxhtml");
    }

    // Runs the same documents twice with the same options, once with shared tidys allowed and once
    // without, and compares the two records.
    void sameAsATidyEach()
    {
        QFETCH(QString, options);
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        TestEnvironment env;
        Scratch files;
        QStringList paths;
        for (const auto &[name, content] : kSite)
            paths << files.write(name, content);
        // tidy itself, counting its starts.
        const QString starts = files.path() + QStringLiteral("starts");
        // The script adds one line to the file for each start, appending because two jobs may
        // start at once. exec then puts the real tidy in the shell's place, so its output and exit
        // status arrive unchanged, and "$@" keeps each argument whole.
        const QString tidy =
            env.programFolder().write(QStringLiteral("tidy"), "#!/bin/sh\necho >> '" + starts.toUtf8() + "'\nexec '"
                                                                  + realTidy().toUtf8() + "' \"$@\"\n");
        QFile::setPermissions(tidy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Asked through the same script; a start counted here does not matter, since run() removes
        // the file first.
        const TidyCommand::ShownConfig config =
            TidyConfigProbe::ask(tidy, TidyCommand::splitArguments(options), TidyCommand::environment());
        QVERIFY(config.complaint.isEmpty());

        // Gives everything the sink recorded, with the number of starts as one more line at the
        // end.
        const auto run = [&](bool shared) {
            QFile::remove(starts);
            RunPlan plan = RunPlan::forAutomatic(tidy, options, false);
            if (shared)
                plan.shareTidysWhereAllowed(config, TidyBatches::kDocuments);
            RecordingSink sink;
            RunController controller;
            controller.setJobs(2);
            // Made before start(), since a spy records only what is emitted after its
            // construction.
            QSignalSpy finished(&controller, &RunController::finished);
            controller.start(
                plan, int(paths.size()),
                [&paths](int position) -> std::optional<RunController::Entry> {
                    // Positions count from 1 and the list from 0: position 1 is paths.at(0).
                    const DocPath path = DocPath::fromText(paths.at(position - 1));
                    return RunController::Entry{path.folder(), path.fileName()};
                },
                sink);
            // This line stands where the count would, so takeLast() removes it and leaves an empty
            // record, and the checks below fail.
            if (!finished.wait(120000))
                return QStringList{QStringLiteral("the run did not end")};
            QFile count(starts);
            count.open(QIODevice::ReadOnly);
            return sink.shown << QStringLiteral("tidy started %1 times").arg(count.readAll().count('\n'));
        };
        QStringList shared = run(true);
        QStringList each = run(false);
        // The counts come off before the comparison because they are the one thing meant to
        // differ.
        const QString sharedStarts = shared.takeLast();
        const QString eachStarts = each.takeLast();
        QCOMPARE(shared, each);
        // Nine documents with a tidy each make nine starts. The shared run must show another
        // number, or the comparison above would have set two runs of the same kind side by side.
        QCOMPARE(eachStarts, QStringLiteral("tidy started %1 times").arg(paths.size()));
        QVERIFY2(sharedStarts != eachStarts, qPrintable(sharedStarts));
        // Neither run may write to the documents; a change made by the first would also have given
        // the second other input.
        for (const auto &[name, content] : kSite)
            QCOMPARE(files.read(name), content);
    }
};

QTEST_MAIN(TestAutomaticBatches)
#include "test_automatic_batches.moc"
