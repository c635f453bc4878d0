// The difference a preview shows: the line script must be a shortest one
// that really turns the old text into the new, its bound must hold, and
// the views and the marks within lines must name the right lines and
// characters.
#include "core/LineDiff.h"

#include <QTest>

using namespace LineDiff;

namespace {

// The script as "=2 -1 +1": runs of same, removed and added lines.
QString shape(const Result &result)
{
    // One token per run in script order, joined by spaces. Neighbouring runs of the same kind are
    // not merged, so a script that splits a run fails the comparison. No runs at all give an empty
    // string.
    QStringList parts;
    for (const Run &run : result.runs)
        parts << QStringLiteral("%1%2")
                     .arg(run.op == Op::Same      ? '='
                          : run.op == Op::Removed ? '-'
                                                  : '+')
                     .arg(run.count);
    return parts.join(QLatin1Char(' '));
}

// The new text made from the old one and the script: only what the script
// says, taken from where it says.
QByteArray replay(const QByteArray &oldText, const QByteArray &newText, const Result &result)
{
    // The views point into the two texts, which must outlive them. Each line includes its line
    // end, which is why the pieces can be joined below without adding any.
    const std::vector<QByteArrayView> a = splitLines(oldText);
    const std::vector<QByteArrayView> b = splitLines(newText);
    QByteArray out;
    int oldAt = 0;
    int newAt = 0;
    for (const Run &run : result.runs) {
        // Each run must begin exactly where the runs before it stopped in both texts. A failure is
        // returned as text in place of the result, so the caller's comparison with the new text
        // fails and prints the reason.
        if (run.oldIndex != oldAt || run.newIndex != newAt)
            return "script out of step";
        for (int i = 0; i < run.count; ++i) {
            if (run.op == Op::Same) {
                // The indexes come from the script under test; at() throws on a run that reaches
                // past the end instead of reading beyond it.
                if (a.at(size_t(oldAt + i)) != b.at(size_t(newAt + i)))
                    return "same lines differ";
                out += a.at(size_t(oldAt + i)).toByteArray();
            } else if (run.op == Op::Added) {
                out += b.at(size_t(newAt + i)).toByteArray();
            }
        }
        // Same lines advance both sides, removed ones the old side and added ones the new side.
        // For "=1 -1 +1 =1" the positions after each run are 1/1, 2/1, 2/2 and 3/3, so the added
        // run must carry old index 2 and new index 1.
        if (run.op != Op::Added)
            oldAt += run.count;
        if (run.op != Op::Removed)
            newAt += run.count;
    }
    // The output alone would not reveal a missing removal at the end: turning "a\nb\n" into
    // nothing with an empty script gives the right empty text, but the old side stops at 0 of 2
    // lines.
    if (oldAt != int(a.size()) || newAt != int(b.size()))
        return "script ends early";
    return out;
}

QByteArray numbered(int from, int to, const char *suffix = "")
{
    QByteArray out;
    for (int i = from; i < to; ++i)
        out += "line " + QByteArray::number(i) + suffix + "\n";
    return out;
}

// Each span as start+length, counted from 0; an empty list gives an empty string.
QString spans(const std::vector<Span> &list)
{
    QStringList parts;
    for (const Span &s : list)
        parts << QStringLiteral("%1+%2").arg(s.start).arg(s.length);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Checks LineDiff from the line script outwards: compare makes the runs, hunks groups them with
// context, and sideBySide and unified lay a hunk out as rows, while changedParts works on two
// single lines. Scripts, headers and spans are turned into short strings so that a table row can
// state them and a failure is readable. Where a script is expected, replay also rebuilds the new
// text from it. The bounded cases check that the search gives up and says so.
class TestLineDiff : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compare_data()
    {
        QTest::addColumn<QByteArray>("oldText");
        QTest::addColumn<QByteArray>("newText");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("changedLines");

        // A plain literal streamed into a row is stored as a QString, which is what the script
        // column needs; the texts have to be wrapped as QByteArray.
        QTest::newRow("both empty") << QByteArray() << QByteArray() << "" << 0;
        QTest::newRow("from nothing") << QByteArray() << QByteArray("a\nb\n") << "+2" << 2;
        QTest::newRow("to nothing") << QByteArray("a\nb\n") << QByteArray() << "-2" << 2;
        QTest::newRow("identical") << QByteArray("a\nb\nc\n") << QByteArray("a\nb\nc\n") << "=3" << 0;
        QTest::newRow("insert at start") << QByteArray("b\nc\n") << QByteArray("a\nb\nc\n") << "+1 =2" << 1;
        QTest::newRow("insert at end") << QByteArray("a\nb\n") << QByteArray("a\nb\nc\n") << "=2 +1" << 1;
        QTest::newRow("delete at start") << QByteArray("a\nb\nc\n") << QByteArray("b\nc\n") << "-1 =2" << 1;
        QTest::newRow("delete at end") << QByteArray("a\nb\nc\n") << QByteArray("a\nb\n") << "=2 -1" << 1;
        // A removed run directly followed by an added one counts as its larger side, here 1 and
        // not 2.
        QTest::newRow("one changed") << QByteArray("a\nb\nc\n") << QByteArray("a\nB\nc\n") << "=1 -1 +1 =1" << 1;
        // Two lines gave way to three: a reader counts three changed.
        QTest::newRow("block grows") << QByteArray("a\nb\nc\nd\n") << QByteArray("a\nx\ny\nz\nd\n") << "=1 -2 +3 =1" << 3;
        QTest::newRow("nothing in common") << QByteArray("a\nb\n") << QByteArray("c\nd\ne\n") << "-2 +3" << 3;
        // The bytes change on every line, though no text does.
        QTest::newRow("CRLF to LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n") << "-2 +2" << 2;
        // A return without a new line ends a line, so the old text has two lines and the new one
        // three. In the row above, a return with its new line is a single end, or the old text
        // would count more than two lines.
        QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r") << QByteArray("a\rb\rc\r") << "=2 +1" << 1;
        // The line end is part of the line, so "b" and "b\n" are different lines and the last one
        // is replaced.
        QTest::newRow("last line gains its end") << QByteArray("a\nb") << QByteArray("a\nb\n") << "=1 -1 +1" << 1;
        QTest::newRow("changes at both ends")
            << QByteArray("x\nb\nc\nd\ny\n") << QByteArray("b\nc\nd\n") << "-1 =3 -1" << 2;
        // The removal and the insertion are kept apart by unchanged lines, so they are not paired
        // as one replacement and count as two.
        QTest::newRow("moved line") << QByteArray("a\nb\nc\nd\n") << QByteArray("b\nc\nd\na\n") << "-1 =3 +1" << 2;
    }

    void compare()
    {
        QFETCH(QByteArray, oldText);
        QFETCH(QByteArray, newText);
        QFETCH(QString, script);
        QFETCH(int, changedLines);
        const Result result = LineDiff::compare(oldText, newText);
        // Comes first because a comparison that gave up has no runs, and its shape would look like
        // that of two empty texts.
        QVERIFY(!result.tooManyChanges);
        QCOMPARE(shape(result), script);
        QCOMPARE(result.changedLines, changedLines);
        QCOMPARE(replay(oldText, newText, result), newText);
        QCOMPARE(result.identical(), oldText == newText);
    }

    // Scattered changes in a long text: the script is a shortest one (two
    // edits per changed line) and rebuilds the new text exactly.
    void scatteredChangesAreShortest()
    {
        const QByteArray oldText = numbered(0, 3000);
        QByteArray newText;
        for (int i = 0; i < 3000; ++i)
            newText += "line " + QByteArray::number(i) + (i % 7 == 3 ? " changed" : "") + "\n";
        const Result result = LineDiff::compare(oldText, newText);
        QVERIFY(!result.tooManyChanges);
        // Rounds up to count those lines: 3003 / 7 = 429, from 3 + 7 * 428 = 2999. No changed line
        // occurs in the old text, so no script can do with fewer than 429 removals and 429
        // insertions.
        const int changed = (3000 + 3) / 7;
        QCOMPARE(result.removed, changed);
        QCOMPARE(result.added, changed);
        QCOMPARE(result.changedLines, changed);
        QCOMPARE(replay(oldText, newText, result), newText);
    }

    void bound_data()
    {
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("maxEdits");
        QTest::addColumn<bool>("tooMany");
        // Each changed line costs two edits.
        QTest::newRow("within") << 30 << 100 << false;
        // 50 changed lines need 100 edits, which the bound still admits; 51 need 102 and are
        // refused.
        QTest::newRow("at the bound") << 50 << 100 << false;
        QTest::newRow("one beyond") << 51 << 100 << true;
        QTest::newRow("far beyond") << 2000 << 100 << true;
    }

    void bound()
    {
        QFETCH(int, changed);
        QFETCH(int, maxEdits);
        QFETCH(bool, tooMany);
        const QByteArray oldText = numbered(0, 4000);
        QByteArray newText;
        for (int i = 0; i < 4000; ++i)
            newText += "line " + QByteArray::number(i) + (i % 2 == 0 && i / 2 < changed ? " x" : "") + "\n";
        const Result result = LineDiff::compare(oldText, newText, maxEdits);
        QCOMPARE(result.tooManyChanges, tooMany);
        if (tooMany) {
            QVERIFY(result.runs.empty());
            // Having no runs must not be read as having no differences.
            QVERIFY(!result.identical());
        } else {
            QCOMPARE(replay(oldText, newText, result), newText);
        }
    }

    // Every line of a long text changed: beyond the default bound, said at
    // once rather than searched for.
    void wholeRewriteOfALongTextIsTooMany()
    {
        // No line is common to the two texts, so a full script would take 120000 edits.
        const Result result = LineDiff::compare(numbered(0, 60000), numbered(0, 60000, " x"));
        QVERIFY(result.tooManyChanges);
    }

    void hunks_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<QStringList>("headers");
        // Changes at lines 10, 13 and 21 (1-based) of 30: two unchanged
        // lines between the first two, seven before the third.
        QTest::newRow("context 3") << 3 << QStringList{"@@ -7,10 +7,10 @@", "@@ -18,7 +18,7 @@"};
        QTest::newRow("context 1") << 1 << QStringList{"@@ -9,6 +9,6 @@", "@@ -20,3 +20,3 @@"};
        QTest::newRow("no context") << 0 << QStringList{"@@ -10,1 +10,1 @@", "@@ -13,1 +13,1 @@", "@@ -21,1 +21,1 @@"};
    }

    void hunks()
    {
        QFETCH(int, context);
        QFETCH(QStringList, headers);
        QByteArray newText;
        // Here i is the 1-based line number that the headers use, while the text carries i - 1 to
        // match numbered(0, 30).
        for (int i = 1; i <= 30; ++i)
            newText += "line " + QByteArray::number(i - 1) + (i == 10 || i == 13 || i == 21 ? " x" : "") + "\n";
        const std::vector<Hunk> list = LineDiff::hunks(LineDiff::compare(numbered(0, 30), newText), context);
        QStringList got;
        for (const Hunk &h : list)
            got << h.header();
        QCOMPARE(got, headers);
    }

    // A side without lines is written with start 0 and count 0.
    void hunkAtTheEdges()
    {
        // An insertion into an empty text, and a deletion of the first line.
        QCOMPARE(LineDiff::hunks(LineDiff::compare("", "a\n")).front().header(), QStringLiteral("@@ -0,0 +1,1 @@"));
        const std::vector<Hunk> list = LineDiff::hunks(LineDiff::compare("a\nb\nc\nd\ne\n", "b\nc\nd\ne\n"));
        QCOMPARE(list.size(), size_t(1));
        // The default context takes in the three lines after the deletion, b to d, and leaves out
        // e: four old lines against three new ones.
        QCOMPARE(list.front().header(), QStringLiteral("@@ -1,4 +1,3 @@"));
    }

    void rows()
    {
        // Two lines become three between unchanged ones.
        const Result result = LineDiff::compare("a\nb\nc\nd\n", "a\nx\ny\nz\nd\n");
        // Copied out, because the list of hunks is a temporary that is gone after this statement.
        const Hunk hunk = LineDiff::hunks(result).front();
        using K = Row::Kind;
        // A row is its kind, the old index and the new index, both from 0, with -1 for a side that
        // has no line. Removed and added lines are paired in order: b with x, c with y, and z is
        // left over as added. From there on the indexes differ, so d is 3 on the left and 4 on the
        // right.
        const std::vector<Row> side{
            {K::Same, 0, 0}, {K::Changed, 1, 1}, {K::Changed, 2, 2}, {K::Added, -1, 3}, {K::Same, 3, 4}};
        QCOMPARE(sideBySide(hunk), side);
        // The same hunk in one column: nothing is paired, and the whole removed block comes before
        // the added one.
        const std::vector<Row> below{{K::Same, 0, 0},   {K::Removed, 1, -1}, {K::Removed, 2, -1}, {K::Added, -1, 1},
                                     {K::Added, -1, 2}, {K::Added, -1, 3},   {K::Same, 3, 4}};
        QCOMPARE(unified(hunk), below);
    }

    void changedParts_data()
    {
        QTest::addColumn<QString>("oldLine");
        QTest::addColumn<QString>("newLine");
        QTest::addColumn<QString>("oldSpans");
        QTest::addColumn<QString>("newSpans");
        QTest::addColumn<bool>("whole");
        QTest::newRow("same") << "<p>a</p>"
                              << "<p>a</p>"
                              << ""
                              << "" << false;
        QTest::newRow("indented") << "<p>"
                                  << "  <p>"
                                  << ""
                                  << "0+2" << false;
        QTest::newRow("upper to lower") << "<P>text</P>"
                                        << "<p>text</p>"
                                        << "1+1 9+1"
                                        << "1+1 9+1" << false;
        // Only the two quotes are new, at 8 and 10. The x between them is matched, so they stay
        // two spans and the old line gets none.
        QTest::newRow("attribute quoted") << "<a href=x>"
                                          << "<a href=\"x\">"
                                          << ""
                                          << "8+1 10+1" << false;
        // A line marked whole gets one span over its full length, except that an empty line has no
        // span.
        QTest::newRow("emptied") << "abc"
                                 << ""
                                 << "0+3"
                                 << "" << true;
        // The lines share a few characters, such as the angle brackets, but too few for separate
        // marks to help a reader, so both are marked whole.
        QTest::newRow("little in common") << "<html><head>"
                                          << "<?xml version>"
                                          << "0+12"
                                          << "0+14" << true;
        // Spans count characters and not bytes: the accented letter is one character at 6, and the
        // eight characters of the entity replace it.
        QTest::newRow("non-ASCII") << "<p>caf\u00e9</p>"
                                   << "<p>caf&eacute;</p>"
                                   << "6+1"
                                   << "6+8" << false;
    }

    void changedParts()
    {
        QFETCH(QString, oldLine);
        QFETCH(QString, newLine);
        QFETCH(QString, oldSpans);
        QFETCH(QString, newSpans);
        QFETCH(bool, whole);
        const LineChanges changes = LineDiff::changedParts(oldLine, newLine);
        QCOMPARE(spans(changes.oldSpans), oldSpans);
        QCOMPARE(spans(changes.newSpans), newSpans);
        QCOMPARE(changes.whole, whole);
    }

    void changedPartsAreBounded()
    {
        // Lines that differ everywhere, or are too long to compare: marked
        // whole, not searched through.
        QString a, b;
        // Lower case against upper case leaves no character in common, so the 300 on each side go
        // far past the bound of 100 passed below.
        for (int i = 0; i < 300; ++i) {
            a += QLatin1Char('a' + i % 26);
            b += QLatin1Char('A' + i % 26);
        }
        LineChanges changes = LineDiff::changedParts(a, b, 100);
        QVERIFY(changes.whole);
        QCOMPARE(spans(changes.oldSpans), QStringLiteral("0+300"));
        // One character over the length limit. The two lines differ by a single added character,
        // so a real comparison would mark just that; being marked whole shows that the length
        // alone decided.
        const QString longLine(kLongestComparedLine + 1, QLatin1Char('x'));
        changes = LineDiff::changedParts(longLine, longLine + QLatin1Char('y'));
        QVERIFY(changes.whole);
    }
};

QTEST_APPLESS_MAIN(TestLineDiff)
#include "test_line_diff.moc"
