// tidy's output from the cutter to the lists: what the lists and counts end
// with depends on the output only, never on the pieces it was read in.
#include "core/BatchRun.h"
#include "core/FiledLines.h"
#include "core/LineCutter.h"

#include <QTest>

namespace {

// The two lists as a reader keeps them: an update of the last line changes
// its rows, adds it to a list it now belongs to and takes it out of one it
// no longer belongs to.
class Lists : public RunSink
{
public:
    QStringList progress;
    QStringList errors;

    void entryStarting(int) override {}
    void announce(int, const DocPath &) override {}
    void lineAdded(int, const FiledLine &line) override { add(line); }
    void lastLineUpdated(int, const FiledLine &line) override { update(line); }
    void entryFinished(int, const DocumentResult &result) override { finished = result; }

    void add(const FiledLine &line)
    {
        m_progressRow = m_errorsRow = -1;
        update(line);
    }
    void update(const FiledLine &line)
    {
        place(progress, line.to.progress, m_progressRow, line.text);
        place(errors, line.to.errors, m_errorsRow, line.text);
    }
    // As the window's direct output handles what FiledLines::deliver returns.
    void apply(const FiledLines &lines, FiledLines::Change change)
    {
        if (change == FiledLines::Change::Added)
            add(lines.at(lines.size() - 1));
        else if (change == FiledLines::Change::Updated)
            update(lines.at(lines.size() - 1));
    }

    DocumentResult finished;

private:
    static void place(QStringList &list, bool wanted, int &row, const QString &text)
    {
        if (wanted && row >= 0)
            list[row] = text;
        else if (wanted) {
            list << text;
            row = int(list.size()) - 1;
        } else if (row >= 0) {
            list.removeAt(row);
            row = -1;
        }
    }

    int m_progressRow = -1;
    int m_errorsRow = -1;
};

// What one way of reading the output ended with.
struct Outcome
{
    QStringList progress; // as a reader's lists hold them
    QStringList errors;
    QStringList filed; // FiledLines' own lines that belong to a list
    int warnings = 0;
    int errorCount = 0;

    bool operator==(const Outcome &) const = default;

    QString describe() const
    {
        return QStringLiteral("progress [%1] errors [%2] filed [%3] %4 warnings %5 errors")
            .arg(progress.join(QLatin1String(" | ")), errors.join(QLatin1String(" | ")), filed.join(QLatin1String(" | ")))
            .arg(warnings)
            .arg(errorCount);
    }
};

QString where(const FiledLine &line)
{
    return (line.to.errors ? QStringLiteral("E") : QString()) + (line.to.progress ? QStringLiteral("P") : QString())
           + QLatin1Char(' ') + line.text;
}

// Every line but the last belongs to a list; the last may belong to none
// while it is being written.
bool onlyTheLastBelongsNowhere(const FiledLines &lines)
{
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines.at(i).to.filed())
            return false;
    }
    return true;
}

void takeCounts(Outcome &outcome, const FiledLines &lines)
{
    for (const FiledLine &line : lines.lines()) {
        if (line.to.filed())
            outcome.filed << where(line);
    }
    outcome.warnings = lines.warningLines();
    outcome.errorCount = lines.errorLines();
}

QList<QByteArray> piecesOf(const QByteArray &output, const QList<qsizetype> &cuts)
{
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        pieces << output.mid(from, cut - from);
        from = cut;
    }
    pieces << output.mid(from);
    return pieces;
}

// Reads the pieces as the runner does: each piece is cut and its partial
// line delivered, the rest when the output ends. `asText` takes the path of
// lines that arrive decoded.
Outcome fileDirectly(const QList<QByteArray> &pieces, bool asText, bool &invariantHeld)
{
    LineCutter cutter;
    FiledLines lines;
    Lists lists;
    invariantHeld = true;
    const LineCutter::Deliver deliver = [&](const QByteArray &line, bool startsOnNewLine) {
        lists.apply(lines, asText ? lines.deliver(QString::fromUtf8(line), startsOnNewLine)
                                  : lines.deliver(line, startsOnNewLine));
        invariantHeld = invariantHeld && onlyTheLastBelongsNowhere(lines);
    };
    for (const QByteArray &piece : pieces)
        cutter.feed(piece.constData(), piece.size(), deliver);
    cutter.finish(deliver);
    Outcome outcome{lists.progress, lists.errors, {}, 0, 0};
    takeCounts(outcome, lines);
    return outcome;
}

// A job that reads one piece per step, so that a run shows every state the
// lines pass through.
class PiecesJob : public DocumentJob
{
public:
    explicit PiecesJob(QList<QByteArray> pieces) : m_pieces(std::move(pieces)) { m_result.processed = true; }

    bool step() override
    {
        const LineCutter::Deliver deliver = [this](const QByteArray &line, bool startsOnNewLine) {
            m_lines.deliver(line, startsOnNewLine);
        };
        if (m_next < m_pieces.size()) {
            const QByteArray &piece = m_pieces.at(m_next++);
            m_cutter.feed(piece.constData(), piece.size(), deliver);
            return false;
        }
        m_cutter.finish(deliver);
        m_result.errors = m_lines.errorLines();
        m_result.warnings = m_lines.warningLines();
        m_done = true;
        return false;
    }
    bool isFinished() const override { return m_done; }
    void stop() override { m_done = true; }
    DocPath path() const override { return DocPath::fromBytes("/doc.htm"); }

private:
    QList<QByteArray> m_pieces;
    qsizetype m_next = 0;
    LineCutter m_cutter;
    bool m_done = false;
};

Outcome fileInRun(const QList<QByteArray> &pieces)
{
    Lists lists;
    BatchRun run(
        1, 1,
        [&](int position, int) -> std::unique_ptr<DocumentJob> {
            return position > 1 ? nullptr : std::make_unique<PiecesJob>(pieces);
        },
        lists);
    Outcome outcome;
    int turns = 0;
    while (!run.isDone() && turns++ < 100000)
        run.pump();
    outcome.progress = lists.progress;
    outcome.errors = lists.errors;
    outcome.warnings = lists.finished.warnings;
    outcome.errorCount = lists.finished.errors;
    return outcome;
}

// Every way of cutting the output this test tries, with a name for each.
QList<QPair<QString, QList<qsizetype>>> splits(const QByteArray &output)
{
    QList<QPair<QString, QList<qsizetype>>> out;
    out.append({QStringLiteral("whole"), {}});
    for (qsizetype at = 1; at < output.size(); ++at)
        out.append({QStringLiteral("cut at %1").arg(at), {at}});
    QList<qsizetype> everyByte;
    for (qsizetype at = 1; at < output.size(); ++at)
        everyByte << at;
    out.append({QStringLiteral("byte by byte"), everyByte});
    // Cut twice, so that a line is delivered as three pieces.
    for (qsizetype first = 1; first + 1 < output.size(); ++first) {
        for (qsizetype second = first + 1; second < output.size(); ++second)
            out.append({QStringLiteral("cut at %1 and %2").arg(first).arg(second), {first, second}});
    }
    return out;
}

const QByteArray kTableSummary = "line 3 column 1 - Warning: <table> lacks \"summary\" attribute";
const QByteArray kDoctype = "line 1 column 1 - Warning: missing <!DOCTYPE> declaration";
const QByteArray kUnknown = "line 7 column 1 - Error: <foo> is not recognized!";

} // namespace

class TestFiledLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitDoesNotShow_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("errorCount");

        const QString doctype = QString::fromUtf8(kDoctype);
        const QString unknown = QString::fromUtf8(kUnknown);
        QTest::newRow("table summary alone") << kTableSummary + '\n' << QStringList() << QStringList() << 0 << 0;
        QTest::newRow("table summary, output ends without a new line")
            << kTableSummary << QStringList() << QStringList() << 0 << 0;
        QTest::newRow("table summary between warnings")
            << kDoctype + '\n' + kTableSummary + '\n' + "line 5 column 2 - Warning: <img> lacks \"alt\" attribute\n"
            << QStringList{doctype, QStringLiteral("line 5 column 2 - Warning: <img> lacks \"alt\" attribute")}
            << QStringList() << 2 << 0;
        QTest::newRow("table summary, then an error") << kTableSummary + '\n' + kUnknown + '\n'
                                                      << QStringList() << QStringList{unknown} << 0 << 1;
        QTest::newRow("table summary twice, then lines without markers")
            << kTableSummary + "\r\n" + kTableSummary + "\r\nInfo: Document content looks like HTML5\n\n"
            << QStringList() << QStringList() << 0 << 0;
        QTest::newRow("table summary in capitals is a warning")
            << QByteArray("Warning: <TABLE> lacks \"summary\" attribute\n")
            << QStringList{QStringLiteral("Warning: <TABLE> lacks \"summary\" attribute")} << QStringList() << 1 << 0;
        QTest::newRow("error marker overwritten after a return")
            << QByteArray("Error:\re") << QStringList() << QStringList() << 0 << 0;
        QTest::newRow("error marker overwritten, then a warning") << QByteArray("Error:\re\n") + kDoctype + '\n'
                                                                  << QStringList{doctype} << QStringList() << 1 << 0;
        QTest::newRow("warning marker overwritten after backspaces")
            << QByteArray("Warning:\b\b\b\b\b\b\b\bwarning:\n") << QStringList() << QStringList() << 0 << 0;
        QTest::newRow("marker of both lists, one overwritten")
            << QByteArray("Error: Warning: x\r_\n") << QStringList{QStringLiteral("_rror: Warning: x")} << QStringList()
            << 1 << 0;
        QTest::newRow("error overwritten by a warning")
            << QByteArray("Error: x\rWarning: y\n") << QStringList{QStringLiteral("Warning: y")} << QStringList() << 1
            << 0;
        QTest::newRow("marker written over plain text")
            << QByteArray("xxxxxxxx\rError: x\n") << QStringList() << QStringList{QStringLiteral("Error: x")} << 0 << 1;
        QTest::newRow("marker wiped and written again")
            << QByteArray("Error: a\re\bE\n") << QStringList() << QStringList{QStringLiteral("Error: a")} << 0 << 1;
        QTest::newRow("several lines with return and new line ends")
            << kDoctype + "\r\n" + kUnknown + "\r\n" + "3 warnings, 1 error were found!\r\n"
            << QStringList{doctype} << QStringList{unknown} << 1 << 1;
    }

    void splitDoesNotShow()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, progress);
        QFETCH(QStringList, errors);
        QFETCH(int, warnings);
        QFETCH(int, errorCount);

        bool invariantHeld = true;
        const Outcome whole = fileDirectly({output}, false, invariantHeld);
        QVERIFY2(whole.progress == progress && whole.errors == errors && whole.warnings == warnings
                     && whole.errorCount == errorCount,
                 qPrintable(whole.describe()));

        for (const auto &[name, cuts] : splits(output)) {
            const QList<QByteArray> pieces = piecesOf(output, cuts);
            for (const bool asText : {false, true}) {
                const Outcome got = fileDirectly(pieces, asText, invariantHeld);
                QVERIFY2(got == whole, qPrintable(name + (asText ? QStringLiteral(" (text): ") : QStringLiteral(": "))
                                                  + got.describe()));
                QVERIFY2(invariantHeld, qPrintable(name + QStringLiteral(": a line before the last belongs nowhere")));
            }
        }
    }

    void splitDoesNotShowInARun_data() { splitDoesNotShow_data(); }

    void splitDoesNotShowInARun()
    {
        // The run shows only what changed since its last turn: an update
        // that takes a line out of a list must still reach the lists.
        QFETCH(QByteArray, output);
        QFETCH(QStringList, progress);
        QFETCH(QStringList, errors);
        QFETCH(int, warnings);
        QFETCH(int, errorCount);

        QList<qsizetype> everyByte;
        for (qsizetype at = 1; at < output.size(); ++at)
            everyByte << at;
        for (const QList<qsizetype> &cuts : {QList<qsizetype>(), everyByte}) {
            const Outcome got = fileInRun(piecesOf(output, cuts));
            QVERIFY2(got.progress == progress && got.errors == errors && got.warnings == warnings
                         && got.errorCount == errorCount,
                     qPrintable(QStringLiteral("%1 pieces: ").arg(cuts.size() + 1) + got.describe()));
        }
    }

    void aLineThatBelongsNowhereGivesUpItsPlace()
    {
        FiledLines lines;
        QCOMPARE(lines.deliver(QByteArray("line 3 column 1 - Warning: <ta"), true), FiledLines::Change::Added);
        QCOMPARE(lines.warningLines(), 1);
        QCOMPARE(lines.deliver(kTableSummary, false), FiledLines::Change::Updated);
        QVERIFY(!lines.at(0).to.filed());
        QCOMPARE(lines.warningLines(), 0);
        // The same line again changes nothing a reader shows.
        QCOMPARE(lines.deliver(kTableSummary, false), FiledLines::Change::None);
        QCOMPARE(lines.deliver(QByteArray("no marker"), true), FiledLines::Change::None);
        // The next line filed takes the place: no line before the last is
        // ever left belonging nowhere.
        QCOMPARE(lines.deliver(kUnknown, true), FiledLines::Change::Updated);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).text, QString::fromUtf8(kUnknown));
        QCOMPARE(lines.at(0).position.line, 7);
        QCOMPARE(lines.errorLines(), 1);

        QCOMPARE(lines.deliver(QByteArray("Error:"), true), FiledLines::Change::Added);
        QCOMPARE(lines.deliver(QByteArray("error:"), false), FiledLines::Change::Updated);
        QCOMPARE(lines.errorLines(), 1);
        // So does a note of the program's own.
        const quint64 before = lines.revision();
        lines.note(QStringLiteral("/x.htm: stopped"));
        QVERIFY(lines.revision() > before);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(1).ownNote && lines.at(1).to.errors);
        // A note ends the line before it: what follows starts a new one.
        QCOMPARE(lines.deliver(QByteArray("Error: late"), false), FiledLines::Change::Added);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.errorLines(), 2);
    }
};

QTEST_APPLESS_MAIN(TestFiledLines)
#include "test_filed_lines.moc"
