// The run over the list: order of what is shown, however many jobs run at
// once; start failures, stopping, a list that shrinks; lines filed once.
#include "core/BatchRun.h"

#include <QTest>

#include <stdexcept>

namespace {

// A document job driven by a script: after `steps` steps it is done, and on
// the steps named in `lines` it files those lines.
class ScriptedJob : public DocumentJob
{
public:
    struct Line
    {
        // Compared with the number of steps already taken, so it counts from 0 and must stay below
        // the job's step count. A job of 6 steps files at steps 0 to 5; a line set for step 6
        // would never be delivered.
        int atStep;
        QString text;
        bool startsOnNewLine = true;
    };

    ScriptedJob(QString path, int steps, QList<Line> lines, bool failsToStart, QStringList &log)
        : m_path(std::move(path)), m_steps(steps), m_script(std::move(lines)), m_failsToStart(failsToStart), m_log(log)
    {
        // Set once for the job's whole life: stopping or failing to start adds its own flag and
        // leaves this one true.
        m_result.processed = true;
    }

    // Each call is one turn of the script: deliver the lines that are due, count the step, finish
    // when the count reaches m_steps. A job of 1 step is done after its first call. Every path
    // that returns gives false; a start failure leaves by exception instead.
    bool step() override
    {
        if (m_done)
            return false;
        if (m_failsToStart) {
            // Marked done before the throw, because nothing after the throw runs. Otherwise
            // isFinished would stay false and a later step would throw again.
            m_done = true;
            m_result.failed = true;
            throw std::runtime_error("cannot start");
        }
        // All entries are checked, not just the next one, so lines may share a step and are
        // delivered in list order. Doc7 of the first test needs this: in step 2 it completes one
        // line and then begins another.
        for (const Line &line : m_script) {
            if (line.atStep == m_taken)
                m_lines.deliver(line.text, line.startsOnNewLine);
        }
        // The count goes up after the deliveries, so a line due in the last step is still filed
        // and is part of the warning count taken here.
        if (++m_taken >= m_steps) {
            m_done = true;
            m_result.warnings = m_lines.warningLines();
        }
        return false;
    }
    bool isFinished() const override { return m_done; }
    // Ends the job at once, whatever steps remain. A finished job ignores the call, so the log
    // lists only stops that had an effect and no note is added after a normal end. The warning
    // count is not taken here, as it is at the end of the script.
    void stop() override
    {
        if (m_done)
            return;
        m_log << QStringLiteral("stop ") + m_path;
        m_lines.note(m_path + QStringLiteral(": stopped"));
        m_result.stopped = true;
        m_done = true;
    }
    DocPath path() const override { return DocPath::fromText(m_path); }

private:
    QString m_path;
    int m_steps;
    QList<Line> m_script;
    bool m_failsToStart;
    // Belongs to the test and is shared by all jobs of a run, so the order of stops across jobs
    // can be read from it. It must outlive the jobs.
    QStringList &m_log;
    int m_taken = 0;
    bool m_done = false;
};

// Writes down what a run shows, in order.
class Transcript : public RunSink
{
public:
    // Each entry is position, verb and text with one blank between them, such as "1 add Warning:
    // late". finalLines takes the entries apart at these blanks, so the three methods that write
    // them and that parser must change together.
    QStringList shown;
    QList<int> finished;

    void entryStarting(int) override {}
    void announce(int position, const DocPath &path) override
    {
        shown << QStringLiteral("%1 announce %2").arg(position).arg(path.display());
    }
    void lineAdded(int position, const FiledLine &line) override
    {
        shown << QStringLiteral("%1 add %2").arg(position).arg(line.text);
    }
    void lastLineUpdated(int position, const FiledLine &line) override
    {
        // Updates only make a line longer; what the lists end with counts.
        shown << QStringLiteral("%1 update %2").arg(position).arg(line.text);
    }
    void entryFinished(int position, const DocumentResult &) override { finished << position; }

    // The lines as the lists end up holding them.
    QStringList finalLines() const
    {
        QStringList out;
        for (const QString &entry : shown) {
            // The split keeps empty parts, so joining everything from index 2 with single blanks
            // restores the text exactly, even where it holds several blanks in a row.
            const QStringList parts = entry.split(QLatin1Char(' '));
            // An update overwrites the last entry, whatever that is. This relies on the line
            // having been added before, with nothing else shown in between.
            if (parts.at(1) == QLatin1String("update"))
                out.last() = parts.at(0) + QStringLiteral(" line ") + parts.mid(2).join(QLatin1Char(' '));
            else
                out << parts.at(0) + QLatin1Char(' ')
                           + (parts.at(1) == QLatin1String("add") ? QStringLiteral("line ") : QStringLiteral("announce "))
                           + parts.mid(2).join(QLatin1Char(' '));
        }
        return out;
    }
};

// The script of one job. Its place in the list, counted from 1, gives the path, so the first plan
// becomes doc1. {1, {}, true} is a job that throws on its first step.
struct Plan
{
    int steps;
    QList<ScriptedJob::Line> lines;
    bool failsToStart = false;
};

// Runs the plans with `jobs` at once until done; returns the exception text, if any.
QString runAll(const QList<Plan> &plans, int jobs, Transcript &transcript, QStringList &log, int *started = nullptr,
               int stopAfterPumps = -1)
{
    // Counts the jobs handed out, which is how a test sees that an entry was never taken. The
    // factory holds it by reference, so it is declared before the run and outlives it.
    int made = 0;
    BatchRun run(
        jobs, int(plans.size()),
        [&](int position, int) -> std::unique_ptr<DocumentJob> {
            // Positions start at 1, hence the position - 1 below. Past the end the answer is null,
            // given before the count goes up.
            if (position > plans.size())
                return nullptr;
            ++made;
            const Plan &plan = plans.at(position - 1);
            return std::make_unique<ScriptedJob>(QStringLiteral("doc%1").arg(position), plan.steps, plan.lines,
                                                 plan.failsToStart, log);
        },
        transcript);
    QString failure;
    int pumps = 0;
    try {
        while (!run.isDone()) {
            // The old value is compared, which is the number of pumps already made: with 3, stop
            // comes after the third pump and before the fourth. The default -1 never matches, as
            // the count starts at 0. Pumping goes on after the stop until the run reports that it
            // is done.
            if (pumps++ == stopAfterPumps)
                run.stop();
            run.pump();
            // Turns a run that never reports done into a failed comparison with a readable text,
            // where the loop would otherwise hang the test.
            if (pumps > 10000)
                return QStringLiteral("never ended");
        }
    } catch (const std::exception &e) {
        // The exception has left the loop, so the run is not pumped again. Whatever the other jobs
        // had to show must have been shown before it got here.
        failure = QString::fromUtf8(e.what());
    }
    if (started)
        *started = made;
    return failure;
}

} // namespace

class TestRunEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The same seven plans run with 1 job and then with 2, 3 and 8, the last being more slots than
    // entries. Doc2 needs one step and doc1 seven, so side by side doc2 is done long before doc1,
    // yet its lines must still come after those of doc1.
    void parallelReadsLikeSequential()
    {
        // Entries that take different times and deliver lines in pieces.
        const QList<Plan> plans = {
            {7,
             {{0, "line 1 column 1 - Warning: a"}, {3, "line 2 column 1 - Err"}, {4, "line 2 column 1 - Error: b", false}}},
            {1, {{0, "Warning: quick"}}},
            {3, {{1, "noise without a marker"}, {2, "Error: c"}}},
            {5, {}},
            {2, {{0, "Warning: d"}, {1, "Warning: e"}}},
            {1, {{0, "Info: nothing filed"}}},
            // A line completed in the same step as the next one arrives.
            {4,
             {{0, "line 5 column 1 - Warning: cut"},
              {2, "line 5 column 1 - Warning: cut whole", false},
              {2, "Warning: after"}}},
        };
        QStringList log;
        Transcript one;
        QCOMPARE(runAll(plans, 1, one, log), QString());
        for (const int jobs : {2, 3, 8}) {
            Transcript many;
            QCOMPARE(runAll(plans, jobs, many, log), QString());
            QCOMPARE(many.finalLines(), one.finalLines());
            // Finishes are reported in list order too, not in the order in which the jobs come to
            // their end.
            QCOMPARE(many.finished, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
        }
        // Spelled out as well, since comparing the runs only with each other would miss a mistake
        // they share. The noise of doc3 and the Info line of doc6 are absent because they hold no
        // marker; doc4 and doc6 are announced even though they file nothing.
        QCOMPARE(one.finalLines(),
                 (QStringList{"1 announce doc1", "1 line line 1 column 1 - Warning: a",
                              "1 line line 2 column 1 - Error: b", "2 announce doc2", "2 line Warning: quick",
                              "3 announce doc3", "3 line Error: c", "4 announce doc4", "5 announce doc5",
                              "5 line Warning: d", "5 line Warning: e", "6 announce doc6", "7 announce doc7",
                              "7 line line 5 column 1 - Warning: cut whole", "7 line Warning: after"}));
    }

    // Doc3 throws on its first step while doc1 and doc2 are under way, and the error must be held
    // back until they end. The line of doc1 is due in step 5, the last of its six, so seeing it
    // shows that doc1 ran to its end.
    void startFailureLetsRunningJobsFinish()
    {
        const QList<Plan> plans = {{6, {{5, "Warning: late"}}}, {4, {}}, {1, {}, true}, {1, {}}};
        QStringList log;
        Transcript transcript;
        int started = 0;
        QCOMPARE(runAll(plans, 3, transcript, log, &started), QStringLiteral("cannot start"));
        // The entry after the failure is never taken; those before it end normally.
        QCOMPARE(started, 3);
        QVERIFY(transcript.shown.contains("1 add Warning: late"));
        // The entry that failed is announced in its turn like the others.
        QVERIFY(transcript.shown.contains("3 announce doc3"));
        QVERIFY(!transcript.shown.join(' ').contains("doc4"));
        // The log is written only by stop, so an empty one means that doc1 and doc2 ended by
        // themselves.
        QVERIFY(log.isEmpty());
    }

    // With no other job running there is nothing to wait for. The entry is announced but gets no
    // line: the reason travels in the exception alone.
    void startFailureAloneEndsAtOnce()
    {
        const QList<Plan> plans = {{1, {}, true}, {1, {}}};
        QStringList log;
        Transcript transcript;
        int started = 0;
        QCOMPARE(runAll(plans, 1, transcript, log, &started), QStringLiteral("cannot start"));
        QCOMPARE(started, 1);
        QCOMPARE(transcript.shown, QStringList{"1 announce doc1"});
    }

    // Doc1 and doc2 hold the two slots and are far from their 50 steps when stop comes after three
    // pumps. Both must be stopped in list order and leave a note, and neither slot may pass to
    // doc3. The failure text is empty, as a stop is not an error.
    void stopEndsRunningJobsAndStartsNoMore()
    {
        const QList<Plan> plans = {{50, {}}, {50, {}}, {50, {}}, {1, {}}};
        QStringList log;
        Transcript transcript;
        int started = 0;
        QCOMPARE(runAll(plans, 2, transcript, log, &started, 3), QString());
        QCOMPARE(started, 2);
        QCOMPARE(log, (QStringList{"stop doc1", "stop doc2"}));
        QVERIFY(transcript.shown.contains("1 add doc1: stopped"));
        QVERIFY(transcript.shown.contains("2 add doc2: stopped"));
    }

    void finishedJobHandsItsSlotOnInTheSameTurn()
    {
        // A turn of the run's loop comes only with an event. The turn that
        // finds a job done must start the next entry at once: the run has
        // nothing else to wake it until that entry's child exists.
        QStringList log;
        Transcript transcript;
        int made = 0;
        BatchRun run(
            1, 3,
            [&](int position, int) -> std::unique_ptr<DocumentJob> {
                ++made;
                return std::make_unique<ScriptedJob>(QStringLiteral("d%1").arg(position), 2, QList<ScriptedJob::Line>{},
                                                     false, log);
            },
            transcript);
        // Each job takes two steps, and the counts work out when a new job gets its first step in
        // the turn that creates it: turn 1 begins d1, turn 2 ends d1 and begins d2, turn 3 ends d2
        // and begins d3, turn 4 ends d3. A turn lost at a hand-over would leave made one too low.
        QVERIFY(!run.pump());
        QCOMPARE(made, 1);
        QVERIFY(!run.pump());
        QCOMPARE(transcript.finished, QList<int>{1});
        QCOMPARE(made, 2);
        run.pump();
        QCOMPARE(made, 3);
        run.pump();
        QVERIFY(run.isDone());
    }

    // The run is told of 5 entries, but the factory has jobs for two. A null job must end the run
    // without entries 3 to 5 being reported as finished. The count goes up after the null check,
    // so it holds real jobs only.
    void shrinkingListEndsTheRun()
    {
        QStringList log;
        Transcript transcript;
        int made = 0;
        BatchRun run(
            2, 5,
            [&](int position, int) -> std::unique_ptr<DocumentJob> {
                if (position > 2)
                    return nullptr;
                ++made;
                return std::make_unique<ScriptedJob>(QStringLiteral("d%1").arg(position), 2, QList<ScriptedJob::Line>{},
                                                     false, log);
            },
            transcript);
        while (!run.isDone())
            run.pump();
        QCOMPARE(made, 2);
        QCOMPARE(transcript.finished, (QList<int>{1, 2}));
    }

    void linesFiledOnce()
    {
        FiledLines lines;
        QCOMPARE(lines.deliver(QStringLiteral("line 3 column 7 - Warn"), true), FiledLines::Change::None);
        // The marker arrives with the second piece: filed now, once.
        QCOMPARE(lines.deliver(QStringLiteral("line 3 column 7 - Warning: x"), false), FiledLines::Change::Added);
        QCOMPARE(lines.deliver(QStringLiteral("line 3 column 7 - Warning: xyz"), false), FiledLines::Change::Updated);
        QCOMPARE(lines.deliver(QByteArray("Error: "), true), FiledLines::Change::Added);
        QCOMPARE(lines.deliver(QByteArray("Error: whole"), false), FiledLines::Change::Updated);
        // A new line without a marker is not filed and takes no index, so the note that follows
        // becomes entry 2.
        QCOMPARE(lines.deliver(QByteArray("no marker"), true), FiledLines::Change::None);
        lines.note(QStringLiteral("/x.htm: stopped"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).text, QStringLiteral("line 3 column 7 - Warning: xyz"));
        QCOMPARE(lines.at(0).position.line, 3);
        QCOMPARE(lines.at(0).position.column, 7);
        QCOMPARE(lines.at(1).text, QStringLiteral("Error: whole"));
        // The note goes to the errors list, yet errorLines below stays at 1: "Error: whole" counts
        // and the note does not.
        QVERIFY(lines.at(2).ownNote && lines.at(2).to.errors);
        QCOMPARE(lines.warningLines(), 1);
        QCOMPARE(lines.errorLines(), 1);
    }

    // The three flags are independent, so one line may go to several places. A marker is matched
    // with its capital and its colon, and it may stand anywhere, even at the end of a longer word.
    void sortingBytesAsText_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<bool>("errors");
        QTest::addColumn<bool>("access");
        QTest::newRow("warning") << "line 1 column 1 - Warning: missing <!DOCTYPE> declaration" << true << false << false;
        // This warning goes nowhere although it holds the marker. The match is on the exact text,
        // as the next row shows: with the tag in capitals the line is treated as an ordinary
        // warning.
        QTest::newRow("table summary") << "line 3 column 1 - Warning: <table> lacks \"summary\" attribute" << false
                                       << false << false;
        QTest::newRow("table summary in capitals")
            << "Warning: <TABLE> lacks \"summary\" attribute" << true << false << false;
        QTest::newRow("error") << "line 2 column 1 - Error: <foo> is not recognized!" << false << true << false;
        QTest::newRow("lower case") << "error: warning: whatever" << false << false << false;
        QTest::newRow("both") << "Error: x Warning: y" << true << true << false;
        QTest::newRow("marker inside a word") << "xWarning: yPanic:" << true << true << false;
        QTest::newRow("document") << "Document: \"/x.htm\" is not a file!" << false << true << false;
        QTest::newRow("config") << "Config: missing or malformed argument" << false << true << false;
        QTest::newRow("unknown option") << "HTML Tidy: unknown option: x" << false << true << false;
        QTest::newRow("colon at the start") << ":Error" << false << false << false;
        QTest::newRow("marker at the end") << "trailing Warning:" << true << false << false;
        QTest::newRow("empty") << "" << false << false << false;
        // tidy 5 with -access prints its findings apart from its warnings.
        QTest::newRow("accessibility finding")
            << "line 2 column 18 - Access: [1.1.1.1]: <img> missing 'alt' text." << true << false << true;
        QTest::newRow("accessibility finding, --gnu-emacs")
            << "site/a.html:2:18: Access: [1.1.1.1]: <img> missing 'alt' text." << true << false << true;
        QTest::newRow("accessibility finding about a table's summary")
            << "line 3 column 1 - Access: [5.5.1.1]: <table> missing summary." << true << false << true;
        // Begins with the same letters as the marker, but no colon follows "Access" directly, so
        // it is no finding.
        QTest::newRow("heading of the findings") << "Accessibility Checks:" << false << false << false;
        QTest::newRow("access in small letters") << "access: x" << false << false << false;
        QTest::newRow("access and error") << "Error: x Access: y" << true << true << true;
    }

    void sortingBytesAsText()
    {
        QFETCH(QString, line);
        QFETCH(bool, progress);
        QFETCH(bool, errors);
        QFETCH(bool, access);
        const LineDestination fromText = MessageSort::destinationOf(line);
        // The row's flags are checked on the text form only. The byte form must then equal it,
        // which ties the two overloads together for every row.
        const LineDestination fromBytes = MessageSort::destinationOf(line.toUtf8());
        QCOMPARE(fromText.progress, progress);
        QCOMPARE(fromText.errors, errors);
        QCOMPARE(fromText.access, access);
        QVERIFY(fromBytes == fromText);
    }

    // A place is all or nothing: when either number cannot be used, both come back as 0.
    void positions_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("warning") << "line 12 column 5 - Warning: x" << 12 << 5;
        QTest::newRow("error") << "line 1 column 1 - Error: <foo> is not recognized!" << 1 << 1;
        QTest::newRow("no place") << "Document: \"/x\" is not a file!" << 0 << 0;
        QTest::newRow("cut off") << "line 12 col" << 0 << 0;
        // The line number does not fit an int, so the whole place is dropped and the column is 0
        // too, although the text says 1.
        QTest::newRow("huge number") << "line 99999999999 column 1 - Warning: x" << 0 << 0;
        QTest::newRow("accessibility finding") << "line 2 column 18 - Access: [1.1.1.1]: x" << 2 << 18;
        // tidy's --gnu-emacs form puts the place between the path and the marker.
        QTest::newRow("--gnu-emacs") << "site/a.html:2:18: Access: [1.1.1.1]: x" << 2 << 18;
        // The pair right before the marker is the place; 1:2 and 3:4 belong to the path and must
        // not be taken for it.
        QTest::newRow("--gnu-emacs, a path with colons and numbers") << "/w/1:2/a 3:4.html:30:7: Warning: x" << 30 << 7;
        // Starts like the "line N column M" form but has no column part, so the other form must
        // still be tried.
        QTest::newRow("--gnu-emacs, a path named like a place") << "line 1.html:3:4: Error: x" << 3 << 4;
        QTest::newRow("--gnu-emacs without a path") << ":3:4: Warning: x" << 0 << 0;
        QTest::newRow("--gnu-emacs, line 0") << "a.html:0:4: Warning: x" << 0 << 0;
        QTest::newRow("--gnu-emacs, huge number") << "a.html:99999999999:1: Warning: x" << 0 << 0;
    }

    void positions()
    {
        QFETCH(QString, line);
        QFETCH(int, row);
        QFETCH(int, column);
        const SourcePosition position = MessageSort::positionOf(line);
        QCOMPARE(position.line, row);
        QCOMPARE(position.column, column);
    }

    // Errors come before warnings and warnings before access, and counts of 0 are left out.
    // "error" and "warning" take a plural, "access" does not.
    void resultTexts_data()
    {
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("access");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("checkOnly");
        QTest::addColumn<QString>("text");
        QTest::newRow("clean") << 0 << 0 << 0 << false << false << "clean";
        QTest::newRow("changed") << 0 << 0 << 0 << true << false << "changed";
        QTest::newRow("changed with warnings") << 3 << 0 << 0 << true << false << "changed, 3 warnings";
        QTest::newRow("one error") << 2 << 1 << 0 << false << false << "1 error, 2 warnings";
        // Only checked, nothing was written: the change is one tidy would make.
        QTest::newRow("would change") << 0 << 0 << 0 << true << true << "would change";
        QTest::newRow("would change with warnings") << 3 << 0 << 0 << true << true << "would change, 3 warnings";
        QTest::newRow("checked and clean") << 0 << 0 << 0 << false << true << "clean";
        QTest::newRow("accessibility findings") << 1 << 0 << 10 << true << true << "would change, 1 warning, 10 access";
        QTest::newRow("one accessibility finding") << 0 << 2 << 1 << false << false << "2 errors, 1 access";
    }

    void resultTexts()
    {
        QFETCH(int, warnings);
        QFETCH(int, errors);
        QFETCH(int, access);
        QFETCH(bool, changed);
        QFETCH(bool, checkOnly);
        QFETCH(QString, text);
        DocumentResult result;
        result.processed = true;
        result.warnings = warnings;
        result.errors = errors;
        result.access = access;
        result.changed = changed;
        result.checkOnly = checkOnly;
        QCOMPARE(result.text(), text);
        // Set last on the same result, so each row also shows that a stop outranks whatever counts
        // and changes it holds.
        result.stopped = true;
        QCOMPARE(result.text(), QStringLiteral("stopped"));
    }

    void accessibilityFindingsCountApart()
    {
        // Each line counts once, under its strongest marker; findings are
        // no warnings, but a document with them is one with warnings to a
        // script reading the exit status.
        FiledLines lines;
        // Five lines go in and four are filed, as the heading has no marker. "Error: x Access: y"
        // counts as an error only, so 1 warning, 2 findings and 1 error add up to the 4 filed
        // lines.
        for (const char *line : {"line 1 column 1 - Warning: missing <!DOCTYPE> declaration",
                                 "line 1 column 1 - Access: [3.2.1.1]: <doctype> missing.",
                                 "a.html:2:18: Access: [1.1.1.1]: <img> missing 'alt' text.", "Error: x Access: y",
                                 "Accessibility Checks:"})
            lines.deliver(QByteArray(line), true);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.warningLines(), 1);
        QCOMPARE(lines.accessLines(), 2);
        QCOMPARE(lines.errorLines(), 1);
        QCOMPARE(lines.at(2).position.line, 2);
        QCOMPARE(lines.at(2).position.column, 18);
        DocumentResult result;
        result.processed = true;
        // Only the findings are copied into the result, so the Warning expected below can come
        // from nothing else.
        result.access = lines.accessLines();
        QCOMPARE(int(result.worst()), int(DocumentResult::Worst::Warning));
        QCOMPARE(int(result.outcome()), int(DocumentResult::Outcome::Access));
    }
};

QTEST_APPLESS_MAIN(TestRunEngine)
#include "test_run_engine.moc"
