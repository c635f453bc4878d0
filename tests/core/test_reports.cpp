// What leaves the program about a run: the editor's command line, the CSV
// and text reports, the summary line, the headless check's annotations and
// JSON objects.
#include "core/CheckBaseline.h"
#include "core/CheckReport.h"
#include "core/EditorCommand.h"
#include "core/PathCodec.h"
#include "core/RunReport.h"
#include "core/RunSummary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A result described in words: "changed", "check" (only checked), "w2",
// "e1", "a10" (warnings, errors, accessibility findings), "exit1",
// "failed", "stopped"; "copy" (written to a copy), then "undone" or
// "removed" (what Undo did since); nothing for a clean one.
DocumentResult resultOf(const QString &description)
{
    // Words apply from left to right, and markUndone() works on what earlier words have set.
    // "undone" or "removed" therefore goes after "changed" and "copy"; the other way round,
    // "changed" would set the flag again after the undo.
    DocumentResult r;
    // Set for each description, the empty one too: "" stands for a file that was processed and
    // came out clean.
    r.processed = true;
    // Without SkipEmptyParts an empty description would split into one empty word, which matches
    // no branch and would end in qFatal().
    for (const QString &word : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("changed"))
            r.changed = true;
        else if (word == QLatin1String("check"))
            r.checkOnly = true;
        else if (word == QLatin1String("failed"))
            r.failed = true;
        else if (word == QLatin1String("stopped"))
            r.stopped = true;
        else if (word == QLatin1String("copy"))
            r.wroteCopy = true;
        else if (word == QLatin1String("undone"))
            r.markUndone(false);
        else if (word == QLatin1String("removed"))
            r.markUndone(true);
        else if (word.startsWith(QLatin1String("exit"))) {
            // This branch has to stand before the single letter 'e': "exit1" would otherwise be
            // read as an error count, "xit1" would convert to 0, and the exit status would stay
            // unset.
            r.exit.started = true;
            // mid(4) drops "exit", so "exit1" gives code 1. toInt() gives 0 for text that is no
            // number, here and for the counts below, so a mistyped number is not reported, unlike
            // an unknown word.
            r.exit.code = word.mid(4).toInt();
        } else if (word.startsWith(QLatin1Char('w')))
            r.warnings = word.mid(1).toInt();
        else if (word.startsWith(QLatin1Char('e')))
            r.errors = word.mid(1).toInt();
        else if (word.startsWith(QLatin1Char('a')))
            r.access = word.mid(1).toInt();
        else
            qFatal("unknown word %s", qPrintable(word));
    }
    return r;
}

// Builds a line as the reports take it, with destination and position both read from the text. The
// text itself stays whole, place and severity included, so the expected strings show what the
// reports cut off or rewrite.
FiledLine filed(const QString &text)
{
    FiledLine line;
    line.text = text;
    line.to = MessageSort::destinationOf(text);
    line.position = MessageSort::positionOf(text);
    return line;
}

} // namespace

// Qt Test runs each private slot, and for a slot with a partner named "..._data" once per row of
// the table that partner fills. The names and types in QFETCH must match those given to addColumn,
// or the test fails when it runs.
class TestReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The 12 and 5 in the expected arguments are the line and column that editorCommand() passes
    // for every row.
    void editorCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // Three placeholders in one word stay one argument: "%f:%l:%c" becomes "/w/a.html:12:5".
        QTest::newRow("code") << "code -g %f:%l:%c"
                              << "/w/a.html"
                              << "code" << QStringList{"-g", "/w/a.html:12:5"};
        QTest::newRow("kate") << "kate -l %l -c %c %f"
                              << "/w/a.html"
                              << "kate" << QStringList{"-l", "12", "-c", "5", "/w/a.html"};
        // The command has to be split into words before the path is put in, or the blank and the
        // quote in the path would cut it up. The "%l" inside the path must also survive, so text
        // that was put in is not searched for placeholders again, while the command's own "+%l"
        // becomes "+12".
        QTest::newRow("a path that looks like a command line")
            << "gedit +%l %f"
            << "/w/a b\"; rm -rf ~ %l.html"
            << "gedit" << QStringList{"+12", "/w/a b\"; rm -rf ~ %l.html"};
        // The quotes keep the blank inside the program's name and are themselves dropped.
        QTest::newRow("quoted program") << "\"/opt/my editor/ed\" %f"
                                        << "/x"
                                        << "/opt/my editor/ed" << QStringList{"/x"};
        // A doubled percent sign stands for one that is meant literally, so "100%%" arrives as
        // "100%".
        QTest::newRow("percent sign") << "ed --at=100%% %f"
                                      << "/x"
                                      << "ed" << QStringList{"--at=100%", "/x"};
        // An empty command gives an empty program and no arguments at all; the path is not passed
        // on by itself.
        QTest::newRow("empty") << ""
                               << "/x"
                               << "" << QStringList{};
    }

    void editorCommand()
    {
        QFETCH(QString, command);
        QFETCH(QString, path);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const CommandLine line = EditorCommand::expand(command, path, 12, 5);
        QCOMPARE(line.program, program);
        QCOMPARE(line.arguments, arguments);
    }

    // Three documents cover the columns between them: one that was written, one whose program was
    // ended by a signal and whose name needs quoting, and one that was only checked.
    void csvRows()
    {
        RunReport::Document plain;
        plain.path = DocPath::fromText(QStringLiteral("/w/a.html"));
        plain.result.processed = true;
        plain.result.warnings = 3;
        plain.result.changed = true;
        plain.result.exit.started = true;
        plain.result.exit.code = 1;
        RunReport::Document odd;
        // The quotes and the comma force the field into quotes, with each inner quote doubled. The
        // "=" is not at the start of the field, so it gets no apostrophe, unlike "=cmd" below.
        odd.path = DocPath::fromText(QStringLiteral("/w/say \"hi\", =1.html"));
        odd.result.processed = true;
        odd.result.failed = true;
        odd.result.exit.started = true;
        // With signaled set, the exit status column reads "signal 9" in place of an exit code.
        odd.result.exit.signaled = true;
        odd.result.exit.signal = 9;
        RunReport::Document checked;
        checked.path = DocPath::fromText(QStringLiteral("/w/b.html"));
        // "changed" and "written" part ways here: the check found a change, so changed is "yes",
        // but nothing was saved, so written is "no".
        checked.result = resultOf(QStringLiteral("changed check w1 a12 exit1"));
        // Rows end in CR and LF, the header's too. A result text with several parts, such as
        // "changed, 3 warnings", holds a comma and is therefore quoted, while the single word
        // "failed" is not.
        QCOMPARE(QString::fromUtf8(RunReport::csv({plain, odd, checked})),
                 QStringLiteral("path,result,errors,warnings,exit status,changed,access,written\r\n"
                                "/w/a.html,\"changed, 3 warnings\",0,3,1,yes,0,yes\r\n"
                                "\"/w/say \"\"hi\"\", =1.html\",failed,0,0,signal 9,no,0,no\r\n"
                                "/w/b.html,\"would change, 1 warning, 12 access\",0,1,1,yes,12,no\r\n"));
        // A spreadsheet would take a field that starts with "=" for a formula. The apostrophe in
        // front keeps it text, and the field is quoted although it holds neither comma nor quote.
        QCOMPARE(RunReport::csvField(QStringLiteral("=cmd")), QStringLiteral("\"'=cmd\""));
    }

    // The expected layout is a heading with path and result, each message indented by four blanks,
    // an empty line after the document, and last the summary, which is passed in ready made.
    void textGroupsMessagesPerFile()
    {
        RunReport::Document d;
        d.path = DocPath::fromText(QStringLiteral("/w/a.html"));
        d.result.processed = true;
        d.result.errors = 1;
        FiledLine line;
        line.text = QStringLiteral("line 1 column 2 - Error: x");
        line.to.errors = true;
        d.lines.push_back(line);
        QCOMPARE(QString::fromUtf8(RunReport::text({d}, QStringLiteral("1 file"))),
                 QStringLiteral("/w/a.html: 1 error\n    line 1 column 2 - Error: x\n\n1 file\n"));
    }

    // Which entries each entry of the filter box lists.
    void filterBox_data()
    {
        // A row checks both ways: a letter that is present means the entry must be listed under
        // that filter, and a letter that is missing means it must not be.
        QTest::addColumn<QString>("result");      // "-" for an entry no run reached
        QTest::addColumn<QString>("listedUnder"); // E(rrors) W(arnings) F(ailed) C(hanged)
        QTest::newRow("no run yet") << "-"
                                    << "";
        QTest::newRow("clean") << ""
                               << "";
        QTest::newRow("changed") << "changed"
                                 << "C";
        // A check writes nothing, but what it found is a change all the same.
        QTest::newRow("would change") << "changed check"
                                      << "C";
        QTest::newRow("checked, clean") << "check"
                                        << "";
        QTest::newRow("warnings") << "w2"
                                  << "W";
        // tidy's accessibility findings stand in Progress like warnings.
        QTest::newRow("accessibility findings only") << "a3 exit1"
                                                     << "W";
        QTest::newRow("findings, would change") << "a1 changed check exit1"
                                                << "WC";
        // The filters overlap, unlike the summary line's counts: a file with both errors and
        // warnings is listed under each of the two.
        QTest::newRow("errors and warnings") << "e1 w1 exit2"
                                             << "EW";
        QTest::newRow("errors and findings") << "e2 a1 exit2"
                                             << "EW";
        // A failed run without counted errors is listed under Failed but not under WithErrors.
        QTest::newRow("failed") << "failed"
                                << "F";
        // There is no filter for stopped files, so they have to show up under Failed.
        QTest::newRow("stopped") << "stopped"
                                 << "F";
        // Undo took the change back: nothing is changed any more.
        QTest::newRow("restored") << "changed undone"
                                  << "";
        // Undo clears only the change. The warnings were counted in the run and still list the
        // file.
        QTest::newRow("restored, warnings stay") << "w1 changed undone"
                                                 << "W";
        QTest::newRow("copy removed") << "changed copy removed"
                                      << "";
    }

    void filterBox()
    {
        QFETCH(QString, result);
        QFETCH(QString, listedUnder);
        // "-" is no word that resultOf() knows and would end in qFatal(), so it is swapped for an
        // empty description. The result is kept in a named variable because the pointer below
        // refers to it for the rest of the test.
        const DocumentResult r = resultOf(result == QLatin1String("-") ? QString() : result);
        // A null pointer is how an entry without a result is passed to the filter.
        const DocumentResult *shown = result == QLatin1String("-") ? nullptr : &r;
        // All must accept the null pointer too, or entries would vanish from the list before their
        // first run.
        QVERIFY(passesFilter(shown, ResultFilter::All));
        QCOMPARE(passesFilter(shown, ResultFilter::WithErrors), listedUnder.contains(QLatin1Char('E')));
        QCOMPARE(passesFilter(shown, ResultFilter::WithWarnings), listedUnder.contains(QLatin1Char('W')));
        QCOMPARE(passesFilter(shown, ResultFilter::Failed), listedUnder.contains(QLatin1Char('F')));
        QCOMPARE(passesFilter(shown, ResultFilter::Changed), listedUnder.contains(QLatin1Char('C')));
    }

    // "undone" and "removed" differ in the flag given to markUndone(): false for contents that
    // were put back, true for a copy that was deleted. Together with "copy" this gives three
    // wordings: "restored", "copy restored" and "copy removed".
    void undoneResultTexts_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("replaced, then restored") << "changed undone"
                                                 << "restored";
        // What Undo did takes the place of "changed" at the front, and the counts of the run
        // follow as before.
        QTest::newRow("restored with findings") << "w2 a1 changed undone exit1"
                                                << "restored, 2 warnings, 1 access";
        QTest::newRow("new copy removed") << "changed copy removed"
                                          << "copy removed";
        QTest::newRow("old copy put back") << "changed copy undone"
                                           << "copy restored";
    }

    void undoneResultTexts()
    {
        QFETCH(QString, result);
        QFETCH(QString, text);
        const DocumentResult r = resultOf(result);
        QCOMPARE(r.text(), text);
        // The description did set changed, so this shows that markUndone() cleared it. The outcome
        // below has to follow, or an undone file would still be reported as changed.
        QVERIFY(!r.changed);
        QVERIFY(r.original.isEmpty());
        QCOMPARE(r.outcome() == DocumentResult::Outcome::Changed, false);
    }

    void summary_data()
    {
        // A file can rank as one with warnings without a counted warning: in the run that only
        // checks below, "exit1 check" is the second of the "2 with warnings", by its exit code
        // alone.
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<int>("stoppedOf"); // entries of a stopped run, -1 when not stopped
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("worst");
        // One result for each of five counts. The worst finding decides where a file goes: "w2
        // changed" counts under warnings and not under changed, and "w1 e1" counts under errors.
        const QStringList kinds = {"", "changed", "w2 changed", "w1 e1", "failed"};
        QTest::newRow("a run that wrote")
            << kinds << -1
            << "5 files: 1 clean, 1 changed, 1 with warnings, 0 with access findings, 1 with errors, 1 failed"
            << int(DocumentResult::Worst::Failed);
        // A run that only checks writes nothing: none of its files "changed".
        QTest::newRow("a run that only checked")
            << QStringList{"check", "changed check", "changed check", "w2 changed check", "exit1 check"} << -1
            << "5 files: 1 clean, 2 would change, 2 with warnings, 0 with access findings, 0 with errors, 0 failed"
            << int(DocumentResult::Worst::Warning);
        // Only a run that mixes both kinds names both counts. Otherwise the line has "changed" or
        // "would change" alone. A change is no fault either, so worst stays Clean.
        QTest::newRow("a run that did both")
            << QStringList{"changed", "changed check", "check"}
            << -1 << "3 files: 1 clean, 1 changed, 1 would change, 0 with warnings, 0 with access findings, 0 with errors, 0 failed"
            << int(DocumentResult::Worst::Clean);
        // No file would change here, yet the line says "0 would change" and not "0 changed": the
        // wording follows from the results being checks, not from a change having been found.
        QTest::newRow("a checked run of clean files")
            << QStringList{"check", "check"} << -1
            << "2 files: 2 clean, 0 would change, 0 with warnings, 0 with access findings, 0 with errors, 0 failed"
            << int(DocumentResult::Worst::Clean);
        // Findings rank above warnings and below errors; a file is counted once.
        QTest::newRow("accessibility findings")
            << QStringList{"w1 a10 changed check exit1", "a3 check exit1", "e1 a2 check exit2", "w4 check exit1"} << -1
            << "4 files: 0 clean, 0 would change, 1 with warnings, 2 with access findings, 1 with errors, 0 failed"
            << int(DocumentResult::Worst::Error);
        // A single file reads "1 file", without the plural ending. The other counts stay in the
        // line even when they are 0.
        QTest::newRow("one file") << QStringList{""} << -1
                                  << "1 file: 1 clean, 0 changed, 0 with warnings, 0 with access findings, 0 with "
                                     "errors, 0 failed"
                                  << int(DocumentResult::Worst::Clean);
        // The first number is how many results came in, 3, and the second is the size of the
        // planned run, 2501. The stopped file adds a count of its own at the end and raises worst
        // to Failed, above the warning.
        QTest::newRow("stopped") << QStringList{"", "w1", "stopped"} << 2501
                                 << "Stopped after 3 of 2501 files: 1 clean, 0 changed, 1 with warnings, 0 with access "
                                    "findings, 0 with errors, 0 failed, 1 stopped"
                                 << int(DocumentResult::Worst::Failed);
        // The run was stopped before any result came in, so worst stays Clean: it rises with a
        // result, not with markStopped(). The part about stopped files is left out when there are
        // none, and "file" agrees with the total of 1.
        QTest::newRow("stopped at once") << QStringList{} << 1
                                         << "Stopped after 0 of 1 file: 0 clean, 0 changed, 0 with warnings, 0 with "
                                            "access findings, 0 with errors, 0 failed"
                                         << int(DocumentResult::Worst::Clean);
    }

    void summary()
    {
        QFETCH(QStringList, results);
        QFETCH(int, stoppedOf);
        QFETCH(QString, text);
        QFETCH(int, worst);
        RunSummary s;
        for (const QString &description : results)
            s.add(resultOf(description));
        // The test is for 0 or more because -1 is the table's mark for a run that went to its end.
        if (stoppedOf >= 0)
            s.markStopped(stoppedOf);
        QCOMPARE(s.text(), text);
        // The argument is a time in milliseconds: 2500 is added as ", in 2.5 s" behind the
        // otherwise unchanged text.
        QCOMPARE(s.text(2500), text + QStringLiteral(", in 2.5 s"));
        // The table carries the rank as a plain int, so the enum value is converted for the
        // comparison.
        QCOMPARE(int(s.worst), worst);
        QCOMPARE(s.wasStopped(), stoppedOf >= 0);
        // Each file counted once.
        QCOMPARE(s.clean + s.changed + s.wouldChange + s.withWarnings + s.withAccess + s.withErrors + s.failed + s.stopped,
                 s.files);
        // The count is of results added, not of files planned: 3 in the "stopped" row, not 2501.
        QCOMPARE(s.files, int(results.size()));
    }

    // The expected form is path:line:column: severity: text, with the severity in small letters,
    // as compilers print their messages, so that tools which read those can jump to the place.
    void annotations_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("annotation");
        const QString path = QStringLiteral("site/a.html");
        QTest::newRow("warning") << path << "line 1 column 7 - Warning: inserting missing 'title' element"
                                 << "site/a.html:1:7: warning: inserting missing 'title' element";
        QTest::newRow("error") << path << "line 1 column 57 - Error: <foo> is not recognized!"
                               << "site/a.html:1:57: error: <foo> is not recognized!";
        QTest::newRow("accessibility finding")
            << path << "line 2 column 18 - Access: [1.1.1.1]: <img> missing 'alt' text."
            << "site/a.html:2:18: access: [1.1.1.1]: <img> missing 'alt' text.";
        // With --gnu-emacs tidy puts path and place in front itself. They must be recognized as a
        // position and not printed twice, so this row expects the same annotation as the one
        // above.
        QTest::newRow("accessibility finding, --gnu-emacs")
            << path << "site/a.html:2:18: Access: [1.1.1.1]: <img> missing 'alt' text."
            << "site/a.html:2:18: access: [1.1.1.1]: <img> missing 'alt' text.";
        QTest::newRow("warning, --gnu-emacs") << path << "site/a.html:1:1: Warning: missing <!DOCTYPE> declaration"
                                              << "site/a.html:1:1: warning: missing <!DOCTYPE> declaration";
        // Without a position both numbers are left out, rather than shown as 0. There is no
        // severity marker to cut off either, so the whole message follows "error: ".
        QTest::newRow("no place") << path << "Document: \"site/a.html\" is not a file!"
                                  << "site/a.html: error: Document: \"site/a.html\" is not a file!";
        // The first marker decides the severity. Only that one is removed, and "Warning: y" stays
        // in the message.
        QTest::newRow("a later marker is part of the text") << path << "line 3 column 1 - Error: x Warning: y"
                                                            << "site/a.html:3:1: error: x Warning: y";
        // A name can never forge a line of its own or pass for another name.
        const QString warning = QStringLiteral("line 1 column 7 - Warning: x");
        // The line break is written as a backslash and an "n", so the annotation stays on one line
        // and the false place remains visibly part of the name.
        QTest::newRow("newline in the name") << QStringLiteral("a\nb.html:9:9: error: forged.html") << warning
                                             << "a\\nb.html:9:9: error: forged.html:1:7: warning: x";
        // Tab and CR get their usual letters and the escape character its octal form, \033, so a
        // name cannot send control sequences to the terminal.
        QTest::newRow("tab, CR and escape")
            << QStringLiteral("a\tb\r\x1b[2J.html") << warning << "a\\tb\\r\\033[2J.html:1:7: warning: x";
        // This name holds a real backslash and an "n". Were the backslash not doubled, it would
        // look the same as a name with an escaped line break.
        QTest::newRow("backslash") << QStringLiteral("a\\n.html") << warning << "a\\\\n.html:1:7: warning: x";
        QTest::newRow("blank and bytes that are not UTF-8")
            << QStringLiteral("my page.html") + PathCodec::decode("\xe9") << warning
            << QStringLiteral("my page.html\uFFFD:1:7: warning: x");
        // A name is no pattern: "%2" in it stays as it is.
        QTest::newRow("percent signs in the name")
            << QStringLiteral("50%2 off %1.html") << warning << "50%2 off %1.html:1:7: warning: x";
    }

    void annotations()
    {
        QFETCH(QString, path);
        QFETCH(QString, line);
        QFETCH(QString, annotation);
        // The path always comes from the first argument, even where the line's own text names one.
        QCOMPARE(CheckReport::annotation(DocPath::fromText(path), filed(line)), annotation);
    }

    // Two names that differ in one byte that is not UTF-8 show alike, and
    // stay apart in the bytes given beside them.
    void jsonKeepsTheBytesOfAName()
    {
        // The bytes E9 and E8 are letters in Latin-1 but form no valid UTF-8 before a full stop. A
        // JSON string holds Unicode text and cannot carry such a byte as it is.
        CheckReport::FileReport a;
        a.path = DocPath::fromBytes("site/caf\xe9.html");
        CheckReport::FileReport b;
        b.path = DocPath::fromBytes("site/caf\xe8.html");
        const QJsonObject first = QJsonDocument::fromJson(CheckReport::jsonObject(a)).object();
        const QJsonObject second = QJsonDocument::fromJson(CheckReport::jsonObject(b)).object();
        QCOMPARE(first.value(QStringLiteral("path")), second.value(QStringLiteral("path")));
        // Base64 consists of ASCII characters only, so toLatin1() loses nothing on the way back to
        // bytes.
        QCOMPARE(QByteArray::fromBase64(first.value(QStringLiteral("path_bytes")).toString().toLatin1()),
                 QByteArray("site/caf\xe9.html"));
        QCOMPARE(QByteArray::fromBase64(second.value(QStringLiteral("path_bytes")).toString().toLatin1()),
                 QByteArray("site/caf\xe8.html"));
        CheckReport::FileReport plain;
        plain.path = DocPath::fromText(QStringLiteral("site/café.html"));
        // The "é" here is proper UTF-8, so "path" already gives the name in full and the extra
        // field is left out. A reader of the JSON has to expect "path_bytes" to be absent.
        QVERIFY(!QJsonDocument::fromJson(CheckReport::jsonObject(plain)).object().contains(QStringLiteral("path_bytes")));
    }

    void jsonCountsAndWhatWasWritten()
    {
        CheckReport::FileReport report;
        report.path = DocPath::fromBytes("site/a.html");
        report.result = resultOf(QStringLiteral("changed check w1 a2 exit1"));
        // One warning and two findings, to agree with the "w1 a2" of the result: the counts are
        // set by hand there and are not worked out from these lines.
        report.lines = {filed(QStringLiteral("line 1 column 1 - Warning: missing <!DOCTYPE> declaration")),
                        filed(QStringLiteral("line 1 column 1 - Access: [3.2.1.1]: <doctype> missing.")),
                        filed(QStringLiteral("line 2 column 18 - Access: [1.1.1.1]: <img> missing 'alt' text."))};
        QJsonObject object = QJsonDocument::fromJson(CheckReport::jsonObject(report)).object();
        QCOMPARE(object.value(QStringLiteral("result")).toString(),
                 QStringLiteral("would change, 1 warning, 2 access"));
        QCOMPARE(object.value(QStringLiteral("changed")).toBool(), true);
        // The change was only found, not saved: "changed" is true and "written" false as long as
        // checkOnly is set.
        QCOMPARE(object.value(QStringLiteral("written")).toBool(), false);
        QCOMPARE(object.value(QStringLiteral("warnings")).toInt(), 1);
        QCOMPARE(object.value(QStringLiteral("access")).toInt(), 2);
        QCOMPARE(object.value(QStringLiteral("errors")).toInt(), 0);
        const QJsonArray messages = object.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages.at(0).toObject().value(QStringLiteral("severity")).toString(), QStringLiteral("warning"));
        // Messages keep the order of the report's lines, so the third line is found at index 2.
        const QJsonObject finding = messages.at(2).toObject();
        QCOMPARE(finding.value(QStringLiteral("severity")).toString(), QStringLiteral("access"));
        QCOMPARE(finding.value(QStringLiteral("line")).toInt(), 2);
        QCOMPARE(finding.value(QStringLiteral("column")).toInt(), 18);
        // Place and severity have fields of their own, so the text starts after "Access: ". The
        // bracketed number belongs to the message and stays.
        QCOMPARE(finding.value(QStringLiteral("text")).toString(),
                 QStringLiteral("[1.1.1.1]: <img> missing 'alt' text."));

        // The same result with just this flag turned: the wording changes from "would change" to
        // "changed" and "written" becomes true, while the counts stay.
        report.result.checkOnly = false;
        object = QJsonDocument::fromJson(CheckReport::jsonObject(report)).object();
        QCOMPARE(object.value(QStringLiteral("result")).toString(), QStringLiteral("changed, 1 warning, 2 access"));
        QCOMPARE(object.value(QStringLiteral("written")).toBool(), true);
    }

    // What "--mute-id yes" appends, and nothing that only looks like it.
    void messageIdentifiers_data()
    {
        // An identifier is a word in parentheses at the very end, after some text, made of
        // capitals, digits and underscores and not starting with a digit. Each row without an id
        // breaks one of these rules or has no parentheses, and expects its text back unchanged.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("without");
        QTest::newRow("tidy's form") << "line 1 column 1 - Warning: missing <!DOCTYPE> declaration (MISSING_DOCTYPE)"
                                     << "MISSING_DOCTYPE"
                                     << "line 1 column 1 - Warning: missing <!DOCTYPE> declaration";
        QTest::newRow("digits") << "Access: [1.1.1.1]: x. (IMG_MISSING_ALT2)"
                                << "IMG_MISSING_ALT2"
                                << "Access: [1.1.1.1]: x.";
        QTest::newRow("none") << "line 1 column 7 - Warning: inserting missing 'title' element"
                              << ""
                              << "line 1 column 7 - Warning: inserting missing 'title' element";
        QTest::newRow("lower case") << "Warning: x (image)"
                                    << ""
                                    << "Warning: x (image)";
        QTest::newRow("a blank inside") << "Warning: x (NOT AN_ID)"
                                        << ""
                                        << "Warning: x (NOT AN_ID)";
        QTest::newRow("starts with a digit") << "Warning: x (1ABC)"
                                             << ""
                                             << "Warning: x (1ABC)";
        // Were this taken for an identifier, nothing would be left of the message.
        QTest::newRow("no text before") << " (MISSING_DOCTYPE)"
                                        << ""
                                        << " (MISSING_DOCTYPE)";
        QTest::newRow("not at the end") << "Warning: x (MISSING_DOCTYPE) y"
                                        << ""
                                        << "Warning: x (MISSING_DOCTYPE) y";
    }

    void messageIdentifiers()
    {
        QFETCH(QString, text);
        QFETCH(QString, id);
        QFETCH(QString, without);
        // Both functions have to agree on what an identifier is. If only one of them recognized
        // it, the identifier would be lost or shown twice.
        QCOMPARE(CheckReport::messageId(text), id);
        QCOMPARE(CheckReport::withoutMessageId(text), without);
    }

    // SARIF's places: relative to the current folder, every byte a URI
    // cannot hold escaped, and the bytes of a name that is not UTF-8 kept.
    void relativeUris_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("uri");
        QTest::newRow("as given") << "site/a.html"
                                  << "site/a.html";
        QTest::newRow("dot and doubled slashes") << "./site//a.html"
                                                 << "site/a.html";
        // The base folder is the "/work/project" that relativeUris() passes for each row. Below
        // it, the common part is simply dropped.
        QTest::newRow("absolute below") << "/work/project/site/a.html"
                                        << "site/a.html";
        // Outside the base the path climbs first: one "..", from project up to work, then down
        // into other.
        QTest::newRow("absolute beside") << "/work/other/a.html"
                                         << "../other/a.html";
        // The percent sign itself has to be escaped, as "%25". Otherwise a name that holds "%20"
        // would be read back as one with a blank.
        QTest::newRow("blank, percent, quote, ampersand") << "a b%\"&.html"
                                                          << "a%20b%25%22%26.html";
        // In a URI "c:" at the start would read as a scheme. Escaping the colon keeps it a file
        // name.
        QTest::newRow("a colon that could read as a scheme") << "c:x.html"
                                                             << "c%3Ax.html";
        QTest::newRow("UTF-8") << QStringLiteral("caf\u00e9.html") << "caf%C3%A9.html";
        // The single byte E9 becomes "%E9", where the same letter in UTF-8 becomes "%C3%A9" in the
        // row above. The two names therefore keep different URIs.
        QTest::newRow("not UTF-8") << PathCodec::decode("caf\xe9.html") << "caf%E9.html";
    }

    void relativeUris()
    {
        QFETCH(QString, path);
        QFETCH(QString, uri);
        // The folder is passed in rather than asked of the system, so the result does not depend
        // on where the test is started.
        QCOMPARE(CheckReport::relativeUri(path, QStringLiteral("/work/project")), uri);
    }

    void cleanPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("clean");
        QTest::newRow("as it is") << "site/a.html"
                                  << "site/a.html";
        // Doubled slashes and "." parts fall away, and "sub" is cancelled by the ".." after it,
        // which leaves "site/a.html".
        QTest::newRow("dots and slashes") << ".//site/./sub/../a.html"
                                          << "site/a.html";
        // A ".." with nothing before it to cancel must stay, or the path would point into another
        // folder.
        QTest::newRow("up first") << "../a.html"
                                  << "../a.html";
        QTest::newRow("absolute") << "/x//y/./a.html"
                                  << "/x/y/a.html";
        // The current folder is given as "." because an empty path would name nothing.
        QTest::newRow("nothing left") << "./"
                                      << ".";
        QTest::newRow("not UTF-8") << PathCodec::decode("./caf\xe9.html") << PathCodec::decode("caf\xe9.html");
    }

    void cleanPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, clean);
        QCOMPARE(CheckReport::cleanPath(path), clean);
    }

    // A baseline read back is the baseline written, names that are not
    // UTF-8 included, and a message is taken only as often as recorded.
    void baselineRoundTrip()
    {
        // The same message is added twice with another between, so the baseline has to keep a
        // count of 2 for it and not merely note that it occurred.
        CheckBaseline written;
        const QString raw = PathCodec::decode("site/caf\xe9.html");
        written.add(QStringLiteral("site/b.html"), QStringLiteral("X"), QStringLiteral("t"));
        // A message without an identifier is recorded with an empty one, and this has to survive
        // being written and read.
        written.add(raw, QString(), QStringLiteral("u"));
        written.add(QStringLiteral("site/b.html"), QStringLiteral("X"), QStringLiteral("t"));
        const QByteArray text = written.toText();
        QString error;
        std::optional<CheckBaseline> read = CheckBaseline::parse(text, error);
        // QVERIFY2 leaves the test when parsing failed, so the value is not used below unless it
        // is there. The parser's own words then say why.
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->toText(), text);
        QVERIFY(read->take(raw, QString(), QStringLiteral("u")));
        // The two names look alike when shown, as both hold a byte that is not UTF-8. They must
        // not match, or one file's recorded messages would excuse another's.
        QVERIFY(!read->take(PathCodec::decode("site/caf\xe8.html"), QString(), QStringLiteral("u")));
        QVERIFY(read->take(QStringLiteral("site/b.html"), QStringLiteral("X"), QStringLiteral("t")));
        // The identifier is part of the match. A refused take also uses nothing up, as the count
        // left over below shows.
        QVERIFY(!read->take(QStringLiteral("site/b.html"), QStringLiteral("Y"), QStringLiteral("t")));
        // What is left for the given paths: the message of raw was taken once and is gone, and of
        // the two recorded for site/b.html one was taken, so one entry with count 1 remains.
        const std::vector<CheckBaseline::Entry> left = read->remaining({QStringLiteral("site/b.html"), raw});
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left.front().count, 1);
        QVERIFY(read->take(QStringLiteral("site/b.html"), QStringLiteral("X"), QStringLiteral("t")));
        // Two were recorded and two have been taken, so a third of the same kind counts as new.
        QVERIFY(!read->take(QStringLiteral("site/b.html"), QStringLiteral("X"), QStringLiteral("t")));
        // An entry that is used up is left out, rather than listed with a count of 0.
        QVERIFY(read->remaining({QStringLiteral("site/b.html"), raw}).empty());
        // Sorted by the path's bytes: the same messages, the same file.
        CheckBaseline other;
        // The same three messages, but with the two equal ones next to each other. The written
        // text must not show in which order they were added.
        other.add(QStringLiteral("site/b.html"), QStringLiteral("X"), QStringLiteral("t"));
        other.add(QStringLiteral("site/b.html"), QStringLiteral("X"), QStringLiteral("t"));
        other.add(raw, QString(), QStringLiteral("u"));
        QCOMPARE(other.toText(), text);
    }
};

// This main creates no application object. The tests only call functions and compare what they
// return, without an event loop.
QTEST_APPLESS_MAIN(TestReports)
#include "test_reports.moc"
