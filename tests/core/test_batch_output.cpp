// Sharing out what one tidy printed for several documents: each gets its
// own messages in the form a tidy of its own prints them and its own status,
// or nothing is shared when the output leaves any doubt.
#include "core/BatchOutput.h"

#include <QTest>

using Lines = std::vector<QByteArray>;
Q_DECLARE_METATYPE(Lines)

namespace {

// Turns readable test text into the raw UTF-8 lines that split takes, in the same order; used for
// both the printed lines and the names of the copies.
Lines lines(const QStringList &texts)
{
    Lines out;
    for (const QString &text : texts)
        out.push_back(text.toUtf8());
    return out;
}

} // namespace

class TestBatchOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each summary line closes one document, in the order of the copies. Error counts in summaries
    // run on through the batch, so a document's own errors are the difference from the summary
    // before. In "errors counted on" the totals 1, 1, 2 give 1, 0 and 1 errors of their own, hence
    // the statuses 2, 1, 2.
    void split_data()
    {
        const QStringList two{"/s/b-0.html", "/s/b-1.html"};
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<int>("exitCode");
        // One entry per document: its status, then its lines; empty when
        // nothing may be shared.
        QTest::addColumn<QStringList>("shares");

        QTest::newRow("warnings, then clean")
            << two
            << QStringList{"/s/b-0.html:1:1: Warning: missing <!DOCTYPE> declaration",
                           "Info: Document content looks like HTML5",
                           "Tidy found 1 warning and 0 errors!",
                           "",
                           "Info: Document content looks like HTML5",
                           "No warnings or errors were found.",
                           "",
                           "About HTML Tidy: https://example.org"}
            << 1 << QStringList{"1|line 1 column 1 - Warning: missing <!DOCTYPE> declaration", "0"};
        // tidy adds each document's errors to those before: the second
        // document has none of its own.
        QTest::newRow("errors counted on") << QStringList{"/s/b-0.html", "/s/b-1.html", "/s/b-2.html"}
                                           << QStringList{"/s/b-0.html:1:29: Error: <foo> is not recognized!",
                                                          "Tidy found 4 warnings and 1 error!",
                                                          "This document has errors that must be fixed before",
                                                          "/s/b-1.html:1:1: Warning: missing <!DOCTYPE> declaration",
                                                          "Tidy found 2 warnings and 1 error!",
                                                          "/s/b-2.html:1:13: Error: <bar> is not recognized!",
                                                          "Tidy found 1 warning and 2 errors!"}
                                           << 2
                                           << QStringList{"2|line 1 column 29 - Error: <foo> is not recognized!",
                                                          "1|line 1 column 1 - Warning: missing <!DOCTYPE> declaration",
                                                          "2|line 1 column 13 - Error: <bar> is not recognized!"};
        // An accessibility finding is kept as a message but does not raise the status. A summary
        // with zero counts closes a document just as the "No warnings" wording does.
        QTest::newRow("accessibility findings, status 0")
            << two
            << QStringList{"Accessibility Checks:", "/s/b-0.html:1:7: Access: [13.2.1.1]: Metadata missing.",
                           "No warnings or errors were found.",
                           "Accessibility Checks:", "Tidy found 0 warnings and 0 errors!"}
            << 0 << QStringList{"0|line 1 column 7 - Access: [13.2.1.1]: Metadata missing.", "0"};
        // The place has to be read after the complete name of the copy. Looking for the first
        // ":number:number" would take 1:2 out of the folder name instead of 3:4.
        QTest::newRow("a path with a colon and digits")
            << QStringList{"/s:1:2/b-0.html", "/s/b-1.html"}
            << QStringList{"/s:1:2/b-0.html:3:4: Warning: x", "Tidy found 1 warning and 0 errors!",
                           "No warnings or errors were found."}
            << 1 << QStringList{"1|line 3 column 4 - Warning: x", "0"};
        // The place reads as a number, as its own tidy's line would give it.
        QTest::newRow("a place with zeros")
            << two
            << QStringList{"/s/b-0.html:0:010: Warning: x", "/s/b-0.html:100:0: Warning: y",
                           "Tidy found 2 warnings and 0 errors!", "No warnings or errors were found."}
            << 1 << QStringList{"1|line 0 column 10 - Warning: x|line 100 column 0 - Warning: y", "0"};

        // Two documents need two summaries. With one, nothing tells whether b-1 was ever checked,
        // so b-0 gets no share either.
        QTest::newRow("a summary missing: tidy died")
            << two << QStringList{"/s/b-0.html:1:1: Warning: x", "Tidy found 1 warning and 0 errors!"} << 1
            << QStringList{};
        QTest::newRow("one summary too many")
            << two
            << QStringList{"No warnings or errors were found.", "No warnings or errors were found.",
                           "No warnings or errors were found."}
            << 0 << QStringList{};
        // b-1 speaks up before the summary of b-0, so the order that assigns summaries to
        // documents no longer holds.
        QTest::newRow("a message out of its turn")
            << two
            << QStringList{"/s/b-1.html:1:1: Warning: x", "Tidy found 1 warning and 0 errors!",
                           "No warnings or errors were found."}
            << 1 << QStringList{};
        // Unlike an Info line, a warning may not be dropped silently, and without a place it
        // cannot be given to either document.
        QTest::newRow("a message that names no place")
            << two
            << QStringList{"Warning: something about the run", "No warnings or errors were found.",
                           "No warnings or errors were found."}
            << 0 << QStringList{};
        QTest::newRow("a message that names another file")
            << two
            << QStringList{"/elsewhere.html:1:1: Error: x", "No warnings or errors were found.",
                           "No warnings or errors were found."}
            << 0 << QStringList{};
        // Two clean summaries account for status 0, not 2, so something happened that the lines do
        // not show.
        QTest::newRow("a status the summaries do not explain")
            << two << QStringList{"No warnings or errors were found.", "No warnings or errors were found."} << 2
            << QStringList{};
        // A running total cannot fall: going from 2 to 1 would give the second document minus one
        // error.
        QTest::newRow("error counts that go down")
            << two << QStringList{"Tidy found 0 warnings and 2 errors!", "Tidy found 0 warnings and 1 error!"} << 2
            << QStringList{};
        // The cut line does not count as a summary, which leaves one for two documents.
        QTest::newRow("a summary cut short")
            << two << QStringList{"No warnings or errors were found.", "Tidy found 1 warning and"} << 1 << QStringList{};
    }

    // Flattens each share to "status|line|line" so that a row can state it as one string. An empty
    // list of expected shares means that split must return no result at all, not a result without
    // shares.
    void split()
    {
        QFETCH(QStringList, copies);
        QFETCH(QStringList, printed);
        QFETCH(int, exitCode);
        QFETCH(QStringList, shares);
        const auto result = BatchOutput::split(lines(printed), lines(copies), exitCode);
        if (shares.isEmpty()) {
            QVERIFY(!result);
            return;
        }
        // Has to come before the loop: QVERIFY leaves the test on failure, so a missing result is
        // never dereferenced.
        QVERIFY(result);
        QStringList got;
        for (const BatchOutput::Share &share : *result) {
            QStringList parts{QString::number(share.exitCode)};
            for (const QByteArray &line : share.lines)
                parts << QString::fromUtf8(line);
            got << parts.join(QLatin1Char('|'));
        }
        QCOMPARE(got, shares);
    }

    // The batch shows every message; each share keeps what its own tidy,
    // which stops at the error that reaches its limit, would have shown,
    // however many errors the documents before it had.
    // tidy calls a stray tag an error in every document after one with a
    // misplaced form: such a document needs a tidy of its own, unless it is
    // the first, which nothing came before.
    void strayTagErrorsAfterTheFirstNeedATidyOfTheirOwn()
    {
        // One document for each case. /s/a has a stray tag error but comes first; /s/b has one
        // after another document, so it alone is marked; /s/c has the same message as a mere
        // warning; /s/d has an error of another kind. The totals 1, 2, 2, 3 match the errors
        // shown.
        const QStringList printed{
            "/s/a:1:1: Error: discarding unexpected </form>", "Tidy found 0 warnings and 1 error!",
            "/s/b:1:1: Error: discarding unexpected </i>",    "Tidy found 0 warnings and 2 errors!",
            "/s/c:1:1: Warning: discarding unexpected </i>",  "Tidy found 1 warning and 2 errors!",
            "/s/d:1:1: Error: <x> is not recognized!",        "Tidy found 0 warnings and 3 errors!"};
        const auto result = BatchOutput::split(lines(printed), lines({"/s/a", "/s/b", "/s/c", "/s/d"}), 2);
        QVERIFY(result);
        QList<bool> alone;
        for (const BatchOutput::Share &share : *result)
            alone << share.alone;
        QCOMPARE(alone, (QList<bool>{false, true, false, false}));
    }

    // Errors tidy counts but does not show (muted ones) count towards the
    // limit too, at places the batch's output does not tell: where they may
    // have reached it, the document needs a tidy of its own.
    void errorsItDoesNotShow_data()
    {
        // The document below counts 3 errors but shows 1, so 2 are hidden. With a limit of 6 they
        // cannot matter. With a limit of 3 the third error reaches it at an unknown place, and
        // with 2 a hidden error may do so before or after e1.
        QTest::addColumn<int>("shownErrors");
        QTest::addColumn<bool>("alone");
        QTest::newRow("below the limit") << 6 << false;
        QTest::newRow("at the limit") << 3 << true;
        QTest::newRow("beyond it") << 2 << true;
        // A negative limit means none, so hidden errors never force a separate tidy.
        QTest::newRow("no limit") << -1 << false;
    }

    void errorsItDoesNotShow()
    {
        QFETCH(int, shownErrors);
        QFETCH(bool, alone);
        // The gap lies between the single Error line and the summary's count of 3.
        const QStringList printed{"/s/a:1:1: Warning: w1", "/s/a:1:2: Error: e1", "/s/a:1:3: Warning: w2",
                                  "Tidy found 2 warnings and 3 errors!"};
        const auto result = BatchOutput::split(lines(printed), lines({"/s/a"}), 2, shownErrors);
        QVERIFY(result);
        QCOMPARE(result->at(0).alone, alone);
        // Below the limit nothing is cut, so both warnings and the error stay. A document marked
        // for its own tidy has its lines left unchecked.
        if (!alone)
            QCOMPARE(result->at(0).lines.size(), size_t(3));
    }

    // Warnings do not count towards the limit, but they are cut along with everything else from
    // the error that reaches it.
    void cutWhereItsOwnTidyStops_data()
    {
        QTest::addColumn<int>("shownErrors");
        QTest::addColumn<QStringList>("second");
        const QStringList all{"line 1 column 1 - Warning: w1", "line 1 column 2 - Error: e1",
                              "line 1 column 3 - Warning: w2", "line 1 column 4 - Error: e2",
                              "line 1 column 5 - Warning: w3"};
        QTest::newRow("tidy's default") << 6 << all;
        // The second error is itself not shown: e2 reaches the limit of 2, so the list ends with
        // w2 before it.
        QTest::newRow("up to the second error") << 2 << all.mid(0, 3);
        QTest::newRow("up to the first error") << 1 << all.mid(0, 1);
        // With a limit of 0 even the warning ahead of the first error is gone, whereas a limit of
        // 1 still keeps it.
        QTest::newRow("none") << 0 << QStringList{};
        QTest::newRow("no limit") << -1 << all;
    }

    void cutWhereItsOwnTidyStops()
    {
        QFETCH(int, shownErrors);
        QFETCH(QStringList, second);
        // The first document uses up three errors so that a count carried over would be noticed:
        // with a limit of 2, /s/b would then start beyond it and lose all its lines. Counted on
        // its own, 5 - 3 = 2 errors, it keeps three.
        const QStringList printed{"/s/a:9:9: Error: before", "/s/a:9:9: Error: before",
                                  "/s/a:9:9: Error: before", "Tidy found 0 warnings and 3 errors!",
                                  "/s/b:1:1: Warning: w1",   "/s/b:1:2: Error: e1",
                                  "/s/b:1:3: Warning: w2",   "/s/b:1:4: Error: e2",
                                  "/s/b:1:5: Warning: w3",   "Tidy found 3 warnings and 5 errors!"};
        const auto result = BatchOutput::split(lines(printed), lines({"/s/a", "/s/b"}), 2, shownErrors);
        QVERIFY(result);
        // The status follows from the errors counted, not from the lines left over: it stays 2 in
        // the rows where the cut removes both errors.
        QCOMPARE(result->at(1).exitCode, 2);
        QStringList got;
        for (const QByteArray &line : result->at(1).lines)
            got << QString::fromUtf8(line);
        QCOMPARE(got, second);
    }
};

// split works on plain lines of text and starts no tidy, so these tests run without an application
// object.
QTEST_APPLESS_MAIN(TestBatchOutput)
#include "test_batch_output.moc"
