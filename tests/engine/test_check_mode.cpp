// The headless check over small trees with the real tidy: what it prints,
// its summary and its exit status, without a display.
#include "core/PathCodec.h"
#include "support/RawFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Tidy has no warning and no error for this document but would lay it out anew, so a check of it
// ends with 0 and counts it as "would change", not as "clean". The trees, shard and baseline tests
// use it as the document that fails nothing; wouldChangeUnlessWritten() needs the new layout as
// well.
const QByteArray kClean = "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>ok</p></body></html>\n";
// Good for exactly two warnings: the missing doctype at 1:1, and the missing title at 1:7, right
// after the six characters of <html>. Many tests build on that two, among them the --max-warnings
// rows, the JSON counts, the baseline entries and the SARIF total, so a change to this text moves
// all of those.
const QByteArray kWarnings = "<html><body><p>x</body></html>\n";
// One error and two warnings, three messages in all. Fifty-six characters stand before <foo>,
// which puts the error and the first warning at column 57; <foo> and its x take six more, so the
// warning about </foo> is at column 63.
const QByteArray kErrors = "<!DOCTYPE html><html><head><title>t</title></head><body><foo>x</foo></body></html>\n";
// No warning, no error, and tidy ends with 0; but an image without a text.
const QByteArray kInaccessible = "<!DOCTYPE html>\n<html lang=\"en\"><head><title>t</title></head><body>\n"
                                 "<p><img src=\"x.png\"></p>\n</body></html>\n";

// What one run of the program left behind. The line lists suit the text output; the tests that
// parse JSON, SARIF or XML, or that look at single bytes, need rawOut.
struct Result
{
    // Stays outside the 0 to 3 that the tests expect of the program, so a run that has no exit
    // code of its own cannot pass for a result.
    int status = -1;
    QStringList out;
    QStringList err;
    // Standard output before it is decoded and split. Decoding puts U+FFFD in place of bytes that
    // are not UTF-8 and splitting drops empty lines, so neither the bytes nor the line count can
    // be got back from out.
    QByteArray rawOut;
};

// Runs the program in the folder, feeds it the input, waits for it to end and gathers its status
// and both streams. Relative arguments such as "site" are therefore looked up in the test's own
// tree. The folder must end with a slash, because the name of the state folder is simply put after
// it.
Result check(const QString &folder, const QStringList &arguments,
             const QString &program = QStringLiteral("velquin-check"), const QByteArray &input = QByteArray())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // A copy of the test's own environment as it is at this moment. What a test sets with
    // qputenv() before the call, as optionsTidyRefuses() does with HTML_TIDY, therefore reaches
    // the child, while the changes made below touch the child alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Backups of a run that writes stay in the test's folder.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder + QStringLiteral("state"));
    // No display of any kind.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Taken out as well, since a platform plugin chosen for the surrounding test run, such as
    // offscreen, could stand in for the display and hide that the program needs one.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    // The two programs differ in how they are asked: velquin checks only when --check comes first,
    // velquin-check needs no such word. Callers leave --check out for both.
    const QStringList all =
        program == QLatin1String("velquin") ? QStringList{QStringLiteral("--check")} + arguments : arguments;
    process.start(QStringLiteral(VELQUIN_BINARY_DIR "/") + program, all);
    process.waitForStarted();
    process.write(input);
    // Tells the child that its input has ended. A check of "-" reads up to that end and would
    // otherwise wait for more; with the default empty input the child meets the end at once.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    Result r;
    // A program ended by a signal has no exit code worth comparing, so it becomes -1 and fails the
    // comparison with the expected status.
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.rawOut = process.readAllStandardOutput();
    // Output ends with a newline, which would leave an empty last entry. With empty parts skipped,
    // "a\nb\n" gives two lines, and out.last() is the summary in the text format.
    r.out = QString::fromUtf8(r.rawOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

// The summary without its duration.
QString summaryOf(const QString &line)
{
    // Cuts at the last ", in ", so "1 file: 0 failed, in 0.2 s" becomes "1 file: 0 failed". A line
    // without that text comes back whole, because left() takes a negative length as everything.
    return line.left(line.lastIndexOf(QLatin1String(", in ")));
}

// The elements of the JSON output that are files; the last is the summary.
QJsonArray filesOf(const QByteArray &json)
{
    // Files are told from the summary by their "path" key and not by position, so the result is
    // right for a check of no files too. Text that is not JSON gives an empty array, which the
    // tests then see as no files.
    QJsonArray files;
    for (const QJsonValue &element : QJsonDocument::fromJson(json).array()) {
        if (element.toObject().contains(QStringLiteral("path")))
            files.append(element);
    }
    return files;
}

// Relies on the summary being the last element. The array must not be empty, since last() has
// nothing to return then; selection() looks at rawOut first for that reason.
QJsonObject summaryObjectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array().last().toObject().value(QStringLiteral("summary")).toObject();
}

// What a Python script of tests/tools prints about a file.
QStringList python(const QString &script, const QStringList &arguments)
{
    // The system's Python, where scripts/install-deps.sh puts jsonschema,
    // before whatever else PATH offers.
    const QString program = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                              : QStringLiteral("python3");
    QProcess process;
    process.start(program, QStringList{QStringLiteral(VELQUIN_TEST_SOURCE_DIR "/tools/") + script} + arguments);
    process.waitForFinished(60000);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // A script that crashes or ends with a status other than 0 gives a single line beginning with
    // FAILED and its error text. The SARIF test filters for that word, and the XML test's
    // comparison shows the line in place of the expected ones.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {QStringLiteral("FAILED ") + err};
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Paths are compared as hex of their bytes, so a name with blanks stays one word in a script's
// line and a byte that is not UTF-8 survives: "caf\xe9" becomes 636166e9.
QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// Each test writes a small tree into a Scratch folder of its own, runs the program on it through
// check() and compares status, streams and files. A slot whose name ends in _data fills a table,
// and Qt Test runs the slot of the same name once for each row. The expected messages are tidy's
// own words and places, so they depend on the exact bytes of the fixtures above.
class TestCheckMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Skipping here skips every test of the class, since Qt Test runs this slot before the others
    // and goes no further once it has skipped. The tests compare real messages of tidy, so without
    // it they could only fail.
    void initTestCase()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
    }

    // The rows climb through the exit statuses: 0 when tidy would at most lay a document out anew,
    // 1 for warnings, 2 for errors, 3 for a file that could not be checked. The highest one
    // present decides the status of the whole run.
    void trees_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("status");
        // Only checked: what tidy would rewrite "would change", and each file
        // is counted once, by the worst it came to.
        QTest::newRow("clean") << QStringList{"clean.html"} << QStringList{}
                               << "1 file: 0 clean, 1 would change, 0 with warnings, 0 with access findings, 0 with "
                                  "errors, 0 failed"
                               << 0;
        QTest::newRow("warnings only") << QStringList{"clean.html", "warn.html"}
                                       << QStringList{"site/warn.html:1:1: warning: missing <!DOCTYPE> declaration",
                                                      "site/warn.html:1:7: warning: inserting missing 'title' element"}
                                       << "2 files: 0 clean, 1 would change, 1 with warnings, 0 with access "
                                          "findings, 0 with errors, 0 failed"
                                       << 1;
        // The file with the error has two warnings as well, yet it counts under errors alone. The
        // "1 with warnings" is warn.html, which tidy would also change and which is not counted as
        // that either.
        QTest::newRow("errors") << QStringList{"warn.html", "sub/err.htm"}
                                << QStringList{"site/warn.html:1:1: warning: missing <!DOCTYPE> declaration",
                                               "site/warn.html:1:7: warning: inserting missing 'title' element",
                                               "site/sub/err.htm:1:57: error: <foo> is not recognized!",
                                               "site/sub/err.htm:1:57: warning: discarding unexpected <foo>",
                                               "site/sub/err.htm:1:63: warning: discarding unexpected </foo>"}
                                << "2 files: 0 clean, 0 would change, 1 with warnings, 0 with access findings, 1 "
                                   "with errors, 0 failed"
                                << 2;
        // The broken document is good UTF-8 up to its \xff, so it is neither readable UTF-8 nor
        // plainly something else, and is skipped. Its message has no line and column, and names
        // the file twice: once as the place and once in the text.
        QTest::newRow("a failed file")
            << QStringList{"sub/err.htm", "broken.html"}
            << QStringList{"site/sub/err.htm:1:57: error: <foo> is not recognized!",
                           "site/sub/err.htm:1:57: warning: discarding unexpected <foo>",
                           "site/sub/err.htm:1:63: warning: discarding unexpected </foo>",
                           "site/broken.html: error: site/broken.html: skipped, its encoding cannot be read without "
                           "loss (it is UTF-8 with bytes that are not UTF-8)"}
            << "2 files: 0 clean, 0 would change, 0 with warnings, 0 with access findings, 1 with errors, 1 failed" << 3;
    }

    void trees()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, lines);
        QFETCH(QString, summary);
        QFETCH(int, status);
        Scratch files;
        // A name that a row uses must have an entry here, because value() gives empty content for
        // an unknown one and the test would quietly write an empty document.
        const QMap<QString, QByteArray> content = {{"clean.html", kClean},
                                                   {"warn.html", kWarnings},
                                                   {"sub/err.htm", kErrors},
                                                   {"broken.html", "<p>caf\xc3\xa9 \xff</p>\n"}};
        for (const QString &name : names)
            files.write(QStringLiteral("site/") + name, content.value(name));
        // Only names from the table, in the order the folder lists them.
        const Result r = check(files.path(), {QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("site")});
        QCOMPARE(r.status, status);
        QVERIFY(!r.out.isEmpty());
        // Everything but the last line, which is the summary and is compared apart because it
        // carries a duration.
        QStringList messages = r.out.mid(0, r.out.size() - 1);
        QStringList expected = lines;
        // Files come in the order the folder search met them; compare as sets
        // of per-file blocks by sorting stably per path.
        const auto byPath = [](const QString &a, const QString &b) {
            // The text up to the first colon is the path: "site/warn.html:1:7: warning: ..." gives
            // "site/warn.html". This holds as long as no file name in the table has a colon. Lines
            // of one file compare as equal, so the stable sort leaves them in the order they were
            // printed in, and that order is tested too.
            return a.section(QLatin1Char(':'), 0, 0) < b.section(QLatin1Char(':'), 0, 0);
        };
        std::stable_sort(messages.begin(), messages.end(), byPath);
        std::stable_sort(expected.begin(), expected.end(), byPath);
        QCOMPARE(messages, expected);
        QCOMPARE(summaryOf(r.out.last()), summary);
        // The check writes nothing beside the documents.
        for (const QString &name : names)
            QCOMPARE(files.read(QStringLiteral("site/") + name), content.value(name));
    }

    // Tidy writes a finding differently under --gnu-emacs, but both rows must come to the very
    // same lines, counts and JSON, so the expected values stand in the test and not in the table.
    void accessibilityFindings_data()
    {
        QTest::addColumn<QString>("options");
        QTest::newRow("tidy's own form") << "-access 1";
        QTest::newRow("--gnu-emacs") << "--gnu-emacs yes -access 1";
    }

    void accessibilityFindings()
    {
        QFETCH(QString, options);
        Scratch files;
        files.write(QStringLiteral("site/a.html"), kInaccessible);
        const Result r = check(files.path(), {QStringLiteral("--options"), options, QStringLiteral("site/a.html")});
        // One image gives three findings at one place: it is on the third line of the document,
        // behind the three characters of <p>, hence 3:4.
        QCOMPARE(r.out.mid(0, r.out.size() - 1),
                 (QStringList{
                     "site/a.html:3:4: access: [2.1.1.1]: ensure information not conveyed through color alone (image).",
                     "site/a.html:3:4: access: [1.1.1.1]: <img> missing 'alt' text.",
                     "site/a.html:3:4: access: [1.1.2.1]: <img> missing 'longdesc' and d-link.",
                 }));
        QCOMPARE(summaryOf(r.out.last()), QStringLiteral("1 file: 0 clean, 0 would change, 0 with warnings, 1 with "
                                                         "access findings, 0 with errors, 0 failed"));
        // A finding fails a check as a warning does, though tidy ends with 0.
        QCOMPARE(r.status, 1);

        const Result json = check(files.path(), {QStringLiteral("--format"), QStringLiteral("json"),
                                                 QStringLiteral("--options"), options, QStringLiteral("site/a.html")});
        const QJsonObject object = QJsonDocument::fromJson(json.rawOut).array().at(0).toObject();
        QCOMPARE(object.value(QStringLiteral("access")).toInt(), 3);
        // Only the last part of the result is compared. In a result such as "would change, 3
        // access" the part before the comma is another matter and may come or go.
        QCOMPARE(object.value(QStringLiteral("result")).toString().section(QStringLiteral(", "), -1),
                 QStringLiteral("3 access"));
        const QJsonArray messages = object.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("severity")).toString(), QStringLiteral("access"));
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("[1.1.1.1]: <img> missing 'alt' text."));
    }

    // The rows differ only in -m, so that switch alone must decide the word used, the summary and
    // whether the file on disk is replaced.
    void wouldChangeUnlessWritten_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("written");
        QTest::newRow("checked") << "-q"
                                 << "would change"
                                 << "1 file: 0 clean, 1 would change, 0 with warnings, 0 with access findings, 0 with "
                                    "errors, 0 failed"
                                 << false;
        QTest::newRow("written back") << "-q -m"
                                      << "changed"
                                      << "1 file: 0 clean, 1 changed, 0 with warnings, 0 with access findings, 0 "
                                         "with errors, 0 failed"
                                      << true;
    }

    void wouldChangeUnlessWritten()
    {
        QFETCH(QString, options);
        QFETCH(QString, result);
        QFETCH(QString, summary);
        QFETCH(bool, written);
        Scratch files;
        // Clean, but tidy lays it out anew.
        files.write(QStringLiteral("site/a.html"), kClean);
        const Result r = check(files.path(), {QStringLiteral("--format"), QStringLiteral("json"),
                                              QStringLiteral("--options"), options, QStringLiteral("site")});
        QCOMPARE(r.status, 0);
        const QJsonObject object = QJsonDocument::fromJson(r.rawOut).array().at(0).toObject();
        QCOMPARE(object.value(QStringLiteral("result")).toString(), result);
        // The same in both rows: "changed" says that tidy's output differs from the document, and
        // "written" whether that output went back into the file.
        QCOMPARE(object.value(QStringLiteral("changed")).toBool(), true);
        QCOMPARE(object.value(QStringLiteral("written")).toBool(), written);
        // With --format json the summary line goes to standard error, so it is the last entry of
        // err and not of out.
        QCOMPARE(summaryOf(r.err.last()), summary);
        // The comparison gives true exactly when the file differs from what was put there, so this
        // one line tests both that -m wrote and that its absence did not.
        QCOMPARE(files.read(QStringLiteral("site/a.html")) != kClean, written);
    }

    // Follows one run through its whole JSON output: the array, the summary in it, and one file
    // with its messages. The newlines are counted as well: two files come to five lines, which are
    // the opening bracket, one line for each file, the summary and the closing bracket.
    void json()
    {
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
        files.write(QStringLiteral("site/clean.html"), kClean);
        const Result r =
            check(files.path(), {QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("site")});
        QCOMPARE(r.status, 1);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(r.rawOut, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QVERIFY(document.isArray());
        // Two files and, last, what the whole check came to.
        QCOMPARE(document.array().size(), 3);
        const QJsonObject summary = summaryObjectOf(r.rawOut);
        QCOMPARE(summary.value(QStringLiteral("files")).toInt(), 2);
        QCOMPARE(summary.value(QStringLiteral("with_warnings")).toInt(), 1);
        QCOMPARE(summary.value(QStringLiteral("warnings")).toInt(), 2);
        QCOMPARE(summary.value(QStringLiteral("errors")).toInt(), 0);
        QCOMPARE(summary.value(QStringLiteral("exit_status")).toInt(), r.status);
        // That key belongs to checks against a baseline, as baseline() shows; a check without one
        // must leave it out rather than give an empty list.
        QVERIFY(!summary.contains(QStringLiteral("fixed")));
        // Each existing line stays as it was: one element to a line.
        QCOMPARE(r.rawOut.count('\n'), 5);
        // Files stand in the order the folder search met them, so the one wanted is looked up by
        // its path. If it is not there, warn stays an empty object and the comparisons below fail.
        QJsonObject warn;
        for (const QJsonValue &value : filesOf(r.rawOut)) {
            if (value.toObject().value(QStringLiteral("path")).toString() == QLatin1String("site/warn.html"))
                warn = value.toObject();
        }
        QCOMPARE(warn.value(QStringLiteral("exit_status")).toInt(), 1);
        QCOMPARE(warn.value(QStringLiteral("result")).toString(), QStringLiteral("would change, 2 warnings"));
        QCOMPARE(warn.value(QStringLiteral("changed")).toBool(), true);
        QCOMPARE(warn.value(QStringLiteral("written")).toBool(), false);
        QCOMPARE(warn.value(QStringLiteral("warnings")).toInt(), 2);
        const QJsonArray messages = warn.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        const QJsonObject first = messages.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("line")).toInt(), 1);
        QCOMPARE(first.value(QStringLiteral("column")).toInt(), 1);
        QCOMPARE(first.value(QStringLiteral("severity")).toString(), QStringLiteral("warning"));
        QCOMPARE(first.value(QStringLiteral("text")).toString(), QStringLiteral("missing <!DOCTYPE> declaration"));
        // The summary stays out of the JSON document.
        QVERIFY(summaryOf(r.err.last()).startsWith(QStringLiteral("2 files: 0 clean, 1 would change, 1 with warnings")));
    }

    // Rows with status 3 are command lines the program must refuse, and says is a piece of the
    // complaint it prints on standard error.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("no path") << QStringList{} << 3 << "no file or folder to check";
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "x"} << 3 << "unknown option --frobnicate";
        QTest::newRow("bad jobs") << QStringList{"--jobs", "0", "x"} << 3 << "--jobs takes a number";
        QTest::newRow("bad format") << QStringList{"--format", "xml", "x"} << 3 << "--format is text, json";
        // A mistyped option is never taken for a file name.
        QTest::newRow("short option") << QStringList{"-j", "2", "x"} << 3 << "unknown option -j";
        QTest::newRow("bad fail-on") << QStringList{"--fail-on", "maybe", "x"} << 3 << "--fail-on is error, warning";
        QTest::newRow("bad max-warnings") << QStringList{"--max-warnings", "-1", "x"} << 3 << "--max-warnings takes";
        // Has nothing in says because help goes to standard output; the test looks there for the
        // usage line whenever the status is 0.
        QTest::newRow("help") << QStringList{"--help"} << 0 << "";
    }

    // No document is written, so the "x" of the rows does not exist. A missing file ends with 3
    // too, as missingFileFails() shows, and only the text in says proves that the option was the
    // reason.
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        Scratch files;
        // Goes through velquin rather than velquin-check, so the usage and the hint that are
        // looked for below name "velquin --check".
        const Result r = check(files.path(), arguments, QStringLiteral("velquin"));
        QCOMPARE(r.status, status);
        if (status == 0)
            QVERIFY(r.out.join('\n').contains(QStringLiteral("Usage: velquin --check")));
        else
            QVERIFY2(r.err.join('\n').contains(says), qPrintable(r.err.join('\n')));
        if (status == 3)
            QVERIFY(r.err.join('\n').contains(QStringLiteral("velquin --check --help")));
    }

    // What fails a check is the user's to say; a file that could not be
    // checked fails it whatever is said.
    void exitStatusByThreshold_data()
    {
        // Two settings work together: --fail-on picks the kind of message that fails a check, and
        // --max-warnings fails it on the number of warnings. Every number here rests on kWarnings
        // having two.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        const QStringList warned{"warn.html"};
        const QStringList both{"warn.html", "err.htm"};
        QTest::newRow("warnings, default") << warned << QStringList{} << 1;
        QTest::newRow("warnings, fail on errors") << warned << QStringList{"--fail-on", "error"} << 0;
        QTest::newRow("errors, fail on errors") << both << QStringList{"--fail-on=error"} << 2;
        QTest::newRow("errors, never") << both << QStringList{"--fail-on", "never"} << 0;
        QTest::newRow("failed file, never") << QStringList{"broken.html"} << QStringList{"--fail-on", "never"} << 3;
        // Ends with 1 although two warnings are allowed, because warnings fail a check by default.
        // The limit adds a reason to fail and never takes one away.
        QTest::newRow("two warnings allowed") << warned << QStringList{"--max-warnings", "2"} << 1;
        // Two warnings are more than the one allowed, so the limit fails the check by itself, with
        // the status of warnings, even though --fail-on asks for errors.
        QTest::newRow("more than allowed, fail on errors")
            << warned << QStringList{"--fail-on", "error", "--max-warnings", "1"} << 1;
        // The limit is inclusive: two warnings against two allowed pass, and --fail-on error gives
        // no other reason to fail.
        QTest::newRow("as many as allowed, fail on errors")
            << warned << QStringList{"--fail-on", "error", "--max-warnings", "2"} << 0;
        // A document that tidy would merely lay out anew has no warning, so it passes even where
        // none is allowed.
        QTest::newRow("clean, none allowed") << QStringList{"clean.html"} << QStringList{"--max-warnings", "0"} << 0;
    }

    void exitStatusByThreshold()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        Scratch files;
        const QMap<QString, QByteArray> content = {{"clean.html", kClean},
                                                   {"warn.html", kWarnings},
                                                   {"err.htm", kErrors},
                                                   {"broken.html", "<p>caf\xc3\xa9 \xff</p>\n"}};
        for (const QString &name : names)
            files.write(QStringLiteral("site/") + name, content.value(name));
        const Result r = check(files.path(), arguments + QStringList{QStringLiteral("site")});
        QCOMPARE(r.status, status);
    }

    // What is searched: leaving out by pattern, and nothing to check at all.
    void selection_data()
    {
        // The second column lists what must still be checked, below the site folder and already
        // sorted, since the test sorts what it saw before comparing.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<int>("status");
        QTest::newRow("everything") << QStringList{}
                                    << QStringList{"a.html", "vendor/b.html", "x/y.min.html", "x/z.html"} << 1;
        QTest::newRow("a folder by name")
            << QStringList{"--exclude", "vendor"} << QStringList{"a.html", "x/y.min.html", "x/z.html"} << 1;
        // A pattern without a slash is held against names at any depth, so *.min.html takes out
        // x/y.min.html. The row also shows that both spellings of the option are understood and
        // that patterns add up.
        QTest::newRow("names anywhere") << QStringList{"--exclude=*.min.html", "--exclude", "vendor"}
                                        << QStringList{"a.html", "x/z.html"} << 1;
        QTest::newRow("a path below the folder")
            << QStringList{"--exclude", "x/z.html"} << QStringList{"a.html", "vendor/b.html", "x/y.min.html"} << 1;
        QTest::newRow("everything left out") << QStringList{"--exclude", "*"} << QStringList{} << 3;
        QTest::newRow("everything left out, allowed")
            << QStringList{"--exclude", "*", "--allow-empty"} << QStringList{} << 0;
    }

    void selection()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, checked);
        QFETCH(int, status);
        Scratch files;
        // Every file has warnings, so status 1 means that at least one was checked; 0 and 3 are
        // left to the two rows in which nothing remains.
        for (const char *name : {"a.html", "vendor/b.html", "x/y.min.html", "x/z.html"})
            files.write(QStringLiteral("site/") + QLatin1String(name), kWarnings);
        const Result r =
            check(files.path(),
                  arguments + QStringList{QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("site")});
        QCOMPARE(r.status, status);
        QStringList seen;
        // The five characters of "site/" are cut off, so "site/x/z.html" is compared as
        // "x/z.html".
        for (const QJsonValue &file : filesOf(r.rawOut))
            seen << file.toObject().value(QStringLiteral("path")).toString().mid(5);
        // When nothing is selected there may be no JSON at all, and summaryObjectOf() must not be
        // asked about an empty array. Where there is output, its own exit_status must agree with
        // the real one.
        if (!r.rawOut.isEmpty())
            QCOMPARE(summaryObjectOf(r.rawOut).value(QStringLiteral("exit_status")).toInt(), status);
        seen.sort();
        QCOMPARE(seen, checked);
        if (checked.isEmpty() && status == 3)
            QVERIFY(r.err.join('\n').contains(QStringLiteral("no HTML files found")));
    }

    // The problem matcher installed for GitHub Actions reads every message
    // line of the text output, and only those.
    void problemMatcherReadsTheTextOutput()
    {
        QFile file(QStringLiteral(VELQUIN_TEST_SOURCE_DIR "/../data/velquin-problem-matcher.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QRegularExpression> patterns;
        for (const QJsonValue &matcher :
             QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("problemMatcher")).toArray()) {
            // Only the first pattern of each matcher is read, so the test suits matchers that each
            // read a message from a single line.
            const QJsonObject pattern = matcher.toObject().value(QStringLiteral("pattern")).toArray().at(0).toObject();
            patterns << QRegularExpression(pattern.value(QStringLiteral("regexp")).toString());
            QVERIFY(patterns.last().isValid());
        }
        // A fourth matcher has to be added here knowingly. Without the count, a data file whose
        // structure had changed would give an empty list, and the cause would be hard to see from
        // the lines that then fail to match.
        QCOMPARE(patterns.size(), 3);
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
        files.write(QStringLiteral("site/err.htm"), kErrors);
        files.write(QStringLiteral("site/img.html"),
                    "<!DOCTYPE html><html><head><title>t</title></head><body><img src=\"a.png\"></body></html>\n");
        // The fixtures together bring out each kind of line: warnings, errors, accessibility
        // findings, and with this one a file's error that has no line and column.
        files.write(QStringLiteral("site/broken.html"), "<p>caf\xc3\xa9 \xff</p>\n");
        const Result r =
            check(files.path(), {QStringLiteral("--options"), QStringLiteral("-access 1"), QStringLiteral("site")});
        // Makes sure there are messages of several files to look at, so the loop below cannot
        // succeed on a nearly empty output.
        QVERIFY(r.out.size() > 4);
        for (qsizetype i = 0; i < r.out.size(); ++i) {
            // Counts how many matchers read the line. A message must be read by exactly one, since
            // two would annotate it twice, and the last line by none.
            int matched = 0;
            for (const QRegularExpression &pattern : std::as_const(patterns))
                matched += pattern.match(r.out.at(i)).hasMatch();
            // The summary, last, is no message.
            QVERIFY2(matched == (i + 1 < r.out.size() ? 1 : 0), qPrintable(r.out.at(i)));
        }
    }

    // The forms other tools read: GitHub's workflow commands, and XML that
    // parses whatever the names hold.
    void formatsForTools()
    {
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
        files.write(QStringLiteral("site/a&b <x>.html"), kErrors);
        const QStringList site{QStringLiteral("site")};

        // The workflow commands give the name with its & and < as they are; only the XML formats
        // have to escape them. The status comes from the messages and is 2 in every format.
        const Result github =
            check(files.path(), QStringList{QStringLiteral("--format"), QStringLiteral("github")} + site);
        QCOMPARE(github.status, 2);
        QVERIFY2(github.out.contains(
                     QStringLiteral("::warning file=site/warn.html,line=1,col=1::missing <!DOCTYPE> declaration")),
                 qPrintable(github.out.join('\n')));
        QVERIFY(github.out.contains(
            QStringLiteral("::error file=site/a&b <x>.html,line=1,col=57::<foo> is not recognized!")));

        for (const QString &format : {QStringLiteral("checkstyle"), QStringLiteral("junit")}) {
            const Result r = check(files.path(), QStringList{QStringLiteral("--format"), format} + site);
            QCOMPARE(r.status, 2);
            // The reader checks well-formedness while the loop walks the elements. It also stops
            // at the first fault, with atEnd() true from then on, which is why hasError() has to
            // be asked after the loop.
            QXmlStreamReader xml(r.rawOut);
            int files = 0;
            int messages = 0;
            QStringList names;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("file") || xml.name() == QLatin1String("testcase")) {
                    ++files;
                    names << xml.attributes().value(QLatin1String("name")).toString();
                }
                if (xml.name() == QLatin1String("error") || xml.name() == QLatin1String("failure"))
                    ++messages;
            }
            QVERIFY2(!xml.hasError(), qPrintable(format + QLatin1String(": ") + xml.errorString()));
            QCOMPARE(files, 2);
            names.sort();
            // The reader undoes the escaping, so the names must come back exactly as they are on
            // disk. Sorting first makes the order of the search irrelevant.
            QCOMPARE(names, QStringList({QStringLiteral("site/a&b <x>.html"), QStringLiteral("site/warn.html")}));
            QVERIFY(messages >= 2);
        }
    }

    // tidy's identifiers: asked for and taken off the text, which reads as
    // without them, and given apart in JSON; the user's own word on them
    // wins.
    void messageIdentifiers_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("firstId");
        const QString plain = QStringLiteral("site/warn.html:1:1: warning: missing <!DOCTYPE> declaration");
        QTest::newRow("asked for by the check") << "" << plain << "MISSING_DOCTYPE";
        QTest::newRow("tidy's --gnu-emacs form") << "--gnu-emacs yes" << plain << "MISSING_DOCTYPE";
        // When the user asks for identifiers they stay at the end of the text, and JSON still
        // gives them apart.
        QTest::newRow("turned on by the user")
            << "--mute-id yes" << plain + QStringLiteral(" (MISSING_DOCTYPE)") << "MISSING_DOCTYPE";
        // With identifiers turned off there is nothing to read one from, so JSON must have null;
        // an empty firstId stands for that.
        QTest::newRow("turned off by the user") << "--mute-id no" << plain << "";
    }

    void messageIdentifiers()
    {
        QFETCH(QString, options);
        QFETCH(QString, firstLine);
        QFETCH(QString, firstId);
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
        // Without options in the row --options is left out altogether, so that row tests the
        // command as it is used by default and not one with an empty value.
        const QStringList given = (options.isEmpty() ? QStringList{} : QStringList{QStringLiteral("--options"), options})
                                  + QStringList{QStringLiteral("site/warn.html")};
        const Result text = check(files.path(), given);
        QCOMPARE(text.status, 1);
        QCOMPARE(text.out.first(), firstLine);
        const Result json = check(files.path(), QStringList{QStringLiteral("--format"), QStringLiteral("json")} + given);
        const QJsonObject message =
            filesOf(json.rawOut).at(0).toObject().value(QStringLiteral("messages")).toArray().at(0).toObject();
        QCOMPARE(message.value(QStringLiteral("id")).toString(), firstId);
        // toString() gives an empty string for null and for "" alike, so this line is what tells a
        // missing identifier from an empty one.
        QCOMPARE(message.value(QStringLiteral("id")).isNull(), firstId.isEmpty());
        // The expected text is the printed line without its place and severity, so JSON must say
        // what the text output says, including the identifier in brackets in the row where the
        // user asked for it.
        QCOMPARE(message.value(QStringLiteral("text")).toString(),
                 firstLine.mid(QStringLiteral("site/warn.html:1:1: warning: ").size()));
    }

    // Accessibility findings have identifiers too; a line of the program's
    // own has none, and its text is left whole.
    void identifiersOfOtherLines()
    {
        Scratch files;
        files.write(QStringLiteral("site/a.html"), kInaccessible);
        files.write(QStringLiteral("site/broken.html"), "<p>caf\xc3\xa9 \xff</p>\n");
        const Result r =
            check(files.path(), {QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--options"),
                                 QStringLiteral("-access 1"), QStringLiteral("site")});
        QCOMPARE(r.status, 3);
        // Collected by path, since the order of the two files in the output is the search's; the
        // messages within a file keep their order.
        QMap<QString, QStringList> ids;
        QMap<QString, QStringList> texts;
        for (const QJsonValue &file : filesOf(r.rawOut)) {
            const QString path = file.toObject().value(QStringLiteral("path")).toString();
            for (const QJsonValue &message : file.toObject().value(QStringLiteral("messages")).toArray()) {
                const QJsonValue id = message.toObject().value(QStringLiteral("id"));
                // Null is recorded as a word, because an empty string in the list could not be
                // told from an identifier that is there but empty.
                ids[path] << (id.isNull() ? QStringLiteral("null") : id.toString());
                texts[path] << message.toObject().value(QStringLiteral("text")).toString();
            }
        }
        QCOMPARE(ids.value(QStringLiteral("site/a.html")),
                 (QStringList{"INFORMATION_NOT_CONVEYED_IMAGE", "IMG_MISSING_ALT", "IMG_MISSING_LONGDESC_DLINK"}));
        QCOMPARE(texts.value(QStringLiteral("site/a.html")).at(1),
                 QStringLiteral("[1.1.1.1]: <img> missing 'alt' text."));
        QCOMPARE(ids.value(QStringLiteral("site/broken.html")), QStringList{"null"});
        QVERIFY(texts.value(QStringLiteral("site/broken.html"))
                    .at(0)
                    .endsWith(QStringLiteral("(it is UTF-8 with bytes that are not UTF-8)")));
    }

    // The SARIF log is valid against the published schema, whatever the
    // names hold, and says what the text output says.
    void sarifValidatesAgainstTheSchema()
    {
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
        files.write(QStringLiteral("site/a&b <\"q\">.html"), kErrors);
        files.write(QStringLiteral("site/img.html"), kInaccessible);
        files.write(QStringLiteral("site/broken.html"), "<p>caf\xc3\xa9 \xff</p>\n");
        // This name has the Latin-1 byte for é, which is not UTF-8, so it goes through PathCodec
        // and RawFiles instead of Scratch. It is written after the others, by which time the site
        // folder exists. The blank and the percent sign are there to be escaped in the log's URIs.
        QVERIFY(RawFiles::write(PathCodec::decode(QFile::encodeName(files.path()) + "site/caf\xe9 100%.html"), kWarnings));
        const QString schema = QStringLiteral(VELQUIN_TEST_SOURCE_DIR "/data/sarif-schema-2.1.0.json");
        // The same log from a relative folder and from an absolute one: its
        // places are relative to the current folder either way.
        for (const QString &site : {QStringLiteral("site"), files.path() + QStringLiteral("site")}) {
            const Result r = check(files.path(), {QStringLiteral("--format"), QStringLiteral("sarif"),
                                                  QStringLiteral("--options"), QStringLiteral("-access 1"), site});
            QCOMPARE(r.status, 3);
            // Kept beside the site and not in it, so the second round checks the same files as the
            // first. That round writes over the log.
            const QString log = files.write(QStringLiteral("log.sarif"), r.rawOut);
            const QStringList lines = python(QStringLiteral("check_sarif.py"), {schema, log});
            const QString all = lines.join(QLatin1Char('\n'));
            QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^(INVALID|BAD URI|FAILED)"))).isEmpty(),
                     qPrintable(all));
            // Builds the line that the script prints for a result: the path in hex, then rule,
            // level, line, column and text. The expected paths begin with "site/" in both rounds,
            // which is how the absolute folder is shown to give relative places.
            const auto result = [](const QByteArray &path, const QString &rest) {
                return QStringLiteral("RESULT ") + hexOf(path) + QLatin1Char(' ') + rest;
            };
            for (const QString &expected : {
                     result("site/warn.html",
                            QStringLiteral("MISSING_DOCTYPE warning 1 1 missing <!DOCTYPE> declaration")),
                     result("site/a&b <\"q\">.html",
                            QStringLiteral("UNKNOWN_ELEMENT error 1 57 <foo> is not recognized!")),
                     result("site/caf\xe9 100%.html",
                            QStringLiteral("MISSING_TITLE_ELEMENT warning 1 7 inserting missing 'title' element")),
                     result("site/img.html",
                            QStringLiteral("IMG_MISSING_ALT warning 3 4 [1.1.1.1]: <img> missing 'alt' text.")),
                 })
                QVERIFY2(lines.contains(expected), qPrintable(expected + QLatin1String("\nin\n") + all));
            // A file that could not be checked is a result too, with a rule of
            // the program's own.
            QVERIFY2(all.contains(QStringLiteral("RESULT ") + hexOf("site/broken.html")
                                  + QStringLiteral(" velquin-error error 0 0 ")),
                     qPrintable(all));
            // Eleven results: three messages about the unknown element, three findings on the
            // image, two warnings for each of the two documents without a doctype, and one for the
            // file that could not be read.
            QCOMPARE(lines.filter(QStringLiteral("RESULT ")).size(), 3 + 3 + 2 + 2 + 1);
            const QJsonObject driver = QJsonDocument::fromJson(r.rawOut)
                                           .object()
                                           .value(QStringLiteral("runs"))
                                           .toArray()
                                           .at(0)
                                           .toObject()
                                           .value(QStringLiteral("tool"))
                                           .toObject()
                                           .value(QStringLiteral("driver"))
                                           .toObject();
            // The document with <foo> has two results under DISCARDING_UNEXPECTED, one for the
            // opening tag and one for the closing, so a list with one rule per result would hold
            // that identifier twice.
            QStringList rules;
            for (const QJsonValue &rule : driver.value(QStringLiteral("rules")).toArray())
                rules << rule.toObject().value(QStringLiteral("id")).toString();
            // One rule per identifier seen, each once.
            QCOMPARE(rules.count(QStringLiteral("DISCARDING_UNEXPECTED")), 1);
            QVERIFY(rules.contains(QStringLiteral("MISSING_DOCTYPE")));
            QVERIFY(!driver.value(QStringLiteral("version")).toString().isEmpty());
        }
    }

    // Python's own XML parser reads both documents, whatever the names hold.
    void xmlFormatsParseInPython()
    {
        Scratch files;
        files.write(QStringLiteral("site/a&b <x>.html"), kErrors);
        files.write(QStringLiteral("site/say \"hi\" 'there'.html"), kWarnings);
        QVERIFY(RawFiles::write(PathCodec::decode(QFile::encodeName(files.path()) + "site/caf\xe9.html"), kWarnings));
        for (const QString &format : {QStringLiteral("checkstyle"), QStringLiteral("junit")}) {
            const Result r = check(files.path(), {QStringLiteral("--format"), format, QStringLiteral("site")});
            QCOMPARE(r.status, 2);
            const QString document = files.write(QStringLiteral("report.xml"), r.rawOut);
            // One line for each document, with its element, its name in hex and the number of
            // messages below it. They are sorted because the report follows the folder search, and
            // the expected lines are sorted the same way.
            QStringList lines = python(QStringLiteral("parse_xml.py"), {document});
            lines.sort();
            const QString tag =
                format == QLatin1String("checkstyle") ? QStringLiteral("file ") : QStringLiteral("testcase ");
            // Checkstyle has an element per message, JUnit one failure per file.
            const auto line = [&](const QString &name, int checkstyleCount) {
                // The count passed in is that of the messages; for JUnit it is replaced by 1,
                // however many messages the file has.
                return tag + hexOf(name.toUtf8()) + QLatin1Char(' ')
                       + QString::number(format == QLatin1String("checkstyle") ? checkstyleCount : 1);
            };
            // Three for the document with the unknown element, one error and two warnings; two for
            // each document with only warnings.
            QStringList expected{line(QStringLiteral("site/a&b <x>.html"), 3),
                                 line(QStringLiteral("site/say \"hi\" 'there'.html"), 2),
                                 // Shown as the name reads, its byte as U+FFFD.
                                 line(QStringLiteral("site/caf\uFFFD.html"), 2)};
            expected.sort();
            QCOMPARE(lines, expected);
        }
    }

    // A line of the program's own names a document as every other line
    // shows it: a byte that is not UTF-8 as U+FFFD, never as a raw byte or
    // a question mark.
    void ownLinesShowTheNameAsItReads()
    {
        Scratch files;
        QVERIFY(QDir().mkpath(files.path() + QStringLiteral("site")));
        // Put together from bytes, since the lone \xe9 is not UTF-8 and could not be written as an
        // ordinary QString name. The same bytes are needed again to remove the file.
        const QByteArray raw = QFile::encodeName(files.path()) + "site/caf\xe9.html";
        QVERIFY(RawFiles::write(PathCodec::decode(raw), "<p>caf\xc3\xa9 \xff</p>\n"));
        const Result r = check(files.path(), {QStringLiteral("site")});
        // The scratch folder cannot remove a name it cannot spell.
        std::remove(raw.constData());
        QCOMPARE(r.status, 3);
        // U+FFFD as UTF-8 is the three bytes ef bf bd. The search has to be made in rawOut:
        // decoding would turn a raw \xe9 into U+FFFD as well, and out would look right even if the
        // program had printed the bare byte.
        const QByteArray shown = "site/caf\xef\xbf\xbd.html";
        QVERIFY2(r.rawOut.contains(shown + ": error: " + shown + ": skipped, its encoding cannot be read without loss"),
                 r.rawOut.constData());
    }

    // A lone "-" checks standard input under a name of the user's; nothing
    // is ever written back for it.
    void standardInput_data()
    {
        // The rows cover names first, then bytes that cannot be read, then command lines that are
        // refused. The first kinds print their messages on standard output, a refusal speaks on
        // standard error alone.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("its default name")
            << QStringList{"-"} << kWarnings << 1 << "<stdin>:1:1: warning: missing <!DOCTYPE> declaration";
        QTest::newRow("a name given") << QStringList{"--stdin-name", "pages/x.html", "-"} << kWarnings << 1
                                      << "pages/x.html:1:7: warning: inserting missing 'title' element";
        QTest::newRow("clean") << QStringList{"-"} << kClean << 0 << "1 file: 0 clean, 1 would change";
        // The scratch file it was read into is never named.
        QTest::newRow("bytes that cannot be read")
            << QStringList{"--stdin-name=in.html", "-"} << QByteArray("<p>caf\xc3\xa9 \xff</p>\n") << 3
            << "in.html: error: in.html: skipped, its encoding";
        // Standard input has no file to write back to, so -m is refused as a whole instead of
        // being passed over.
        QTest::newRow("write-back refused") << QStringList{"--options", "-m", "-"} << kWarnings << 3 << "standard input";
        QTest::newRow("read twice") << QStringList{"-", "-"} << kWarnings << 3 << "only once";
        QTest::newRow("empty name") << QStringList{"--stdin-name", "", "-"} << kWarnings << 3 << "needs a name";
    }

    void standardInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, says);
        Scratch files;
        const Result r = check(files.path(), arguments, QStringLiteral("velquin-check"), input);
        QCOMPARE(r.status, status);
        // Both streams are joined, because the text looked for is a message on one in some rows
        // and a complaint on the other in the rest.
        const QString all = r.out.join(QLatin1Char('\n')) + QLatin1Char('\n') + r.err.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(says), qPrintable(all));
        // None of the names given in the rows contains this one, nor does the default <stdin>, so
        // it could come only from the file the input was kept in.
        QVERIFY2(!all.contains(QStringLiteral("stdin.html")), qPrintable(all));
        // Picks out the refused command lines. Unreadable bytes end with 3 too, but they leave a
        // message and a summary on standard output, and no hint about usage belongs there.
        if (status == 3 && r.out.isEmpty())
            QVERIFY(r.err.join('\n').contains(QStringLiteral("velquin --check")));
    }

    // A baseline keeps known messages from failing the check, by path,
    // identifier and text, never by line; what it knows and is gone is
    // reported as fixed.
    void baseline()
    {
        Scratch files;
        files.write(QStringLiteral("site/a.html"), kWarnings);
        files.write(QStringLiteral("site/b.html"), kErrors);
        const QStringList site{QStringLiteral("site")};

        const Result written =
            check(files.path(), QStringList{QStringLiteral("--write-baseline"), QStringLiteral("base.json")} + site);
        // Recording a baseline forgives nothing in the run that records it: the errors still give
        // 2. Only a later run with --baseline counts them as known.
        QCOMPARE(written.status, 2);
        const QByteArray recorded = files.read(QStringLiteral("base.json"));
        const QJsonArray entries = QJsonDocument::fromJson(recorded).object().value(QStringLiteral("messages")).toArray();
        // Two warnings of a.html and three messages of b.html. The two about discarded tags share
        // an identifier but differ in text, so they are separate entries, each with a count of 1.
        QCOMPARE(entries.size(), 5);
        QStringList keys;
        for (const QJsonValue &entry : entries) {
            const QJsonObject e = entry.toObject();
            // No line or column is stored, which is what lets a message move within its file and
            // still be known.
            QCOMPARE(e.keys(), (QStringList{"count", "id", "path", "text"}));
            keys << e.value(QStringLiteral("path")).toString() + QLatin1Char(' ')
                        + e.value(QStringLiteral("id")).toString() + QLatin1Char(' ')
                        + e.value(QStringLiteral("text")).toString() + QLatin1Char(' ')
                        + QString::number(e.value(QStringLiteral("count")).toInt());
        }
        // Sorted by path, then identifier, then text; </foo> comes before <foo> because a slash
        // sorts before a letter. A fixed order keeps the file the same whatever order the files
        // were checked in.
        QCOMPARE(keys, (QStringList{"site/a.html MISSING_DOCTYPE missing <!DOCTYPE> declaration 1",
                                    "site/a.html MISSING_TITLE_ELEMENT inserting missing 'title' element 1",
                                    "site/b.html DISCARDING_UNEXPECTED discarding unexpected </foo> 1",
                                    "site/b.html DISCARDING_UNEXPECTED discarding unexpected <foo> 1",
                                    "site/b.html UNKNOWN_ELEMENT <foo> is not recognized! 1"}));
        // One entry to a line, sorted, and the same file every time.
        QCOMPARE(recorded.count('\n'), 1 + 5 + 1);
        check(files.path(), QStringList{QStringLiteral("--write-baseline"), QStringLiteral("again.json")} + site);
        QCOMPARE(files.read(QStringLiteral("again.json")), recorded);

        const QStringList withBaseline = QStringList{QStringLiteral("--baseline"), QStringLiteral("base.json")} + site;
        const Result unchanged = check(files.path(), withBaseline);
        // The errors in b.html would give 2 without the baseline. Known messages neither count nor
        // show.
        QCOMPARE(unchanged.status, 0);
        QCOMPARE(unchanged.out.size(), 1); // the summary only

        // Moved down a line, the same messages are still known.
        files.write(QStringLiteral("site/a.html"), "\n" + kWarnings);
        QCOMPARE(check(files.path(), withBaseline).status, 0);

        // One new warning fails the check, and is all it shows.
        files.write(QStringLiteral("site/c.html"), "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>x</p>"
                                                   "<p align=\"left\">y</p></body></html>\n");
        // The only message left is the one about the align attribute. Its paragraph starts after
        // forty-nine characters of the second line, hence 2:50; a.html and b.html add nothing, as
        // theirs are all known.
        const Result added = check(files.path(), withBaseline);
        QCOMPARE(added.status, 1);
        QCOMPARE(added.out.mid(0, added.out.size() - 1),
                 QStringList{"site/c.html:2:50: warning: <p> attribute \"align\" not allowed for HTML5"});

        // Fixed: known messages that are gone are said so, and fail nothing.
        files.write(QStringLiteral("site/a.html"), kClean);
        // Its warning is not in the baseline and would keep the status at 1, hiding whether the
        // fixed messages fail anything.
        QFile::remove(files.path() + QStringLiteral("site/c.html"));
        const Result fixed =
            check(files.path(), QStringList{QStringLiteral("--format"), QStringLiteral("json")} + withBaseline);
        QCOMPARE(fixed.status, 0);
        QVERIFY2(fixed.err.join('\n').contains(QStringLiteral("2 of the baseline's messages are fixed")),
                 qPrintable(fixed.err.join('\n')));
        const QJsonObject summary = summaryObjectOf(fixed.rawOut);
        // Of the five recorded messages the three of b.html are still found and count as
        // baselined; the two of a.html are gone and are listed as fixed.
        QCOMPARE(summary.value(QStringLiteral("baselined")).toInt(), 3);
        const QJsonArray gone = summary.value(QStringLiteral("fixed")).toArray();
        QCOMPARE(gone.size(), 2);
        QCOMPARE(gone.at(0).toObject().value(QStringLiteral("path")).toString(), QStringLiteral("site/a.html"));
        QCOMPARE(gone.at(0).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("MISSING_DOCTYPE"));
        // A file left out of this check has fixed nothing.
        const Result partial = check(files.path(), {QStringLiteral("--baseline"), QStringLiteral("base.json"),
                                                    QStringLiteral("site/b.html")});
        // Only b.html was looked at. The recorded messages of a.html are not found in this run,
        // but nobody searched for them, so they must not be called fixed.
        QCOMPARE(partial.status, 0);
        QVERIFY(!partial.err.join('\n').contains(QStringLiteral("fixed")));
    }

    void damagedBaseline_data()
    {
        // A baseline that cannot be used must stop the check. Taken as empty it would report every
        // known message as new, and a half-read one would do so for some of them.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        QTest::newRow("not JSON") << QByteArray("{\"velquin_baseline\": 1, \"messages\": [") << "is damaged: not JSON";
        QTest::newRow("another file") << QByteArray("{\"messages\": []}\n") << "is damaged: not a baseline";
        QTest::newRow("no count") << QByteArray("{\"velquin_baseline\": 1, \"messages\": [\n"
                                                "{\"id\":\"X\",\"path\":\"site/a.html\",\"text\":\"t\"}]}\n")
                                  << "is damaged: message 1 needs";
        // A count of zero would record a message that was never seen, so it is refused just like a
        // missing count. Messages are numbered from 1 in the complaint.
        QTest::newRow("count of none") << QByteArray(
            "{\"velquin_baseline\": 1, \"messages\": [\n"
            "{\"count\":0,\"id\":\"X\",\"path\":\"site/a.html\",\"text\":\"t\"}]}\n")
                                       << "is damaged: message 1 needs";
        // Empty content means that the test writes no file at all, so this row is about a baseline
        // that is not there.
        QTest::newRow("missing") << QByteArray() << "cannot be read";
    }

    void damagedBaseline()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        Scratch files;
        files.write(QStringLiteral("site/a.html"), kWarnings);
        if (!content.isEmpty())
            files.write(QStringLiteral("base.json"), content);
        const Result r =
            check(files.path(), {QStringLiteral("--baseline"), QStringLiteral("base.json"), QStringLiteral("site")});
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.join('\n').contains(says), qPrintable(r.err.join('\n')));
        // Neither a message nor a summary is printed, so what reads the output cannot take a
        // refused run for a clean one.
        QCOMPARE(r.out, QStringList());
    }

    // The parts of a sharded check cover the files once, and a new file
    // moves no other from its part.
    void shardsCoverEveryFileOnce()
    {
        Scratch files;
        QStringList all;
        for (const char *name : {"a.html", "b.html", "c.htm", "d.html", "sub/e.html", "sub/f.html", "sub/deep/g.html",
                                 "h.html", "i.html", "vendor/j.html"}) {
            files.write(QStringLiteral("site/") + QLatin1String(name), kClean);
            all << QStringLiteral("site/") + QLatin1String(name);
        }
        // The shards are run with this folder excluded, so the file must turn up in no part;
        // leaving out and sharing out are tested together.
        all.removeAll(QStringLiteral("site/vendor/j.html"));
        all.sort();
        // Runs all three parts and gives back which part each path was found in, or -1 for a path
        // found in more than one. A run that fails gives a map with the single key "status", which
        // cannot equal the list of paths, so the failure and its code show up in the comparison
        // that follows.
        const auto shards = [&files]() {
            QMap<QString, int> partOf;
            for (int k = 1; k <= 3; ++k) {
                const Result r =
                    check(files.path(), {QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--exclude"),
                                         QStringLiteral("vendor"), QStringLiteral("--shard"),
                                         QStringLiteral("%1/3").arg(k), QStringLiteral("site")});
                if (r.status != 0)
                    return QMap<QString, int>{{QStringLiteral("status"), r.status}};
                for (const QJsonValue &file : filesOf(r.rawOut)) {
                    const QString path = file.toObject().value(QStringLiteral("path")).toString();
                    // Counts on the right side of an assignment being evaluated before the left,
                    // as C++17 guarantees. Evaluated first, partOf[path] would insert the path,
                    // contains() would then be true, and every file would get -1.
                    partOf[path] = partOf.contains(path) ? -1 : k;
                }
            }
            return partOf;
        };
        const QMap<QString, int> before = shards();
        // A map gives its keys sorted, as all is, so one comparison shows both that no file is
        // left out and that no excluded one is there.
        QCOMPARE(before.keys(), all);
        QVERIFY(!before.values().contains(-1));
        // More than one part holds files: the hash spreads them.
        const QList<int> parts = before.values();
        QVERIFY(QSet<int>(parts.begin(), parts.end()).size() > 1);

        files.write(QStringLiteral("site/sub/new.html"), kClean);
        const QMap<QString, int> after = shards();
        QCOMPARE(after.size(), before.size() + 1);
        // Parts are numbered from 1, while value() gives 0 for a path that is missing, so a file
        // that vanished from the second round fails here just like one that moved.
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
    }

    void shardValues_data()
    {
        QTest::addColumn<QString>("value");
        // K runs from 1 to N, so 0/3 and 4/3 lie just outside, and there cannot be zero parts. The
        // others are wrong in form: no slash, one too many, a sign, a blank inside, or nothing at
        // all. The value serves as the row's name too.
        for (const char *bad : {"0/3", "4/3", "1/0", "x", "3", "1/2/3", "-1/3", "", "1/ 2"})
            QTest::newRow(bad) << QString::fromLatin1(bad);
    }

    void shardValues()
    {
        QFETCH(QString, value);
        Scratch files;
        files.write(QStringLiteral("site/a.html"), kClean);
        const Result r = check(files.path(), {QStringLiteral("--shard"), value, QStringLiteral("site")});
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.join('\n').contains(QStringLiteral("--shard takes K/N")), qPrintable(r.err.join('\n')));
    }

    // With one file and two parts, one part is empty: no fault, but said.
    void emptyShardSucceeds()
    {
        Scratch files;
        files.write(QStringLiteral("site/only.html"), kWarnings);
        int withFile = 0;
        for (const QString &part : {QStringLiteral("1/2"), QStringLiteral("2/2")}) {
            const Result r = check(files.path(), {QStringLiteral("--shard"), part, QStringLiteral("site")});
            // The file has warnings, so the part that holds it ends with 1 and the empty one with
            // 0. Which of the two it is depends on the hash, and the test does not lay it down.
            if (r.status == 1) {
                ++withFile;
                continue;
            }
            QCOMPARE(r.status, 0);
            QVERIFY2(r.out.join('\n').contains(QStringLiteral("shard %1 holds none of the 1 files selected").arg(part)),
                     qPrintable(r.out.join('\n')));
        }
        // Exactly one part may hold the file: none would lose it, and two would check it twice.
        QCOMPARE(withFile, 1);
    }

    // The pre-commit hook, run as the framework runs it: its entry, its
    // arguments, then the staged names, one of them like an option.
    void preCommitHookChecksStagedFiles()
    {
        QFile hooks(QStringLiteral(VELQUIN_TEST_SOURCE_DIR "/../.pre-commit-hooks.yaml"));
        QVERIFY(hooks.open(QIODevice::ReadOnly));
        QStringList command;
        // Reads just the lines it needs and no YAML in general, which suits a file with one hook.
        // The entry goes in front of what is gathered, so it leads whichever line comes first. For
        // the arguments, the seven characters of "args: [" and the closing bracket are cut: of the
        // 16 characters in "args: [--a, --b]" the middle 8 remain.
        for (const QByteArray &raw : hooks.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1String("entry:")))
                command = line.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts) + command;
            else if (line.startsWith(QLatin1String("args: [")) && line.endsWith(QLatin1Char(']')))
                command += line.mid(7, line.size() - 8).split(QLatin1String(", "), Qt::SkipEmptyParts);
            else if (line.startsWith(QLatin1String("types:")))
                QCOMPARE(line, QStringLiteral("types: [html]"));
        }
        // These two words are dropped from the command below because check() supplies both, the
        // program by its name and --check by itself.
        QCOMPARE(command.mid(0, 2), (QStringList{"velquin", "--check"}));
        Scratch files;
        files.write(QStringLiteral("-staged.html"), kWarnings);
        files.write(QStringLiteral("clean.html"), kClean);
        const Result r =
            check(files.path(), command.mid(2) + QStringList{"-staged.html", "clean.html"}, QStringLiteral("velquin"));
        QCOMPARE(r.status, 1);
        // The ./ in front shows that the name was taken for a document in the current folder; as
        // an option it would have been refused, like -j in commandLine_data().
        QVERIFY2(r.out.contains(QStringLiteral("./-staged.html:1:1: warning: missing <!DOCTYPE> declaration")),
                 qPrintable(r.out.join('\n')));
    }

    // What tidy would say against its options for every document it is
    // given, it says once, and nothing is checked or written.
    void optionsTidyRefuses_data()
    {
        // Each row asks for -m, so a run that went ahead in spite of the complaint would leave its
        // mark: a changed document or a folder of backups.
        QTest::addColumn<QString>("options");
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("unknown option") << "-m --indnet yes" << QByteArray() << "Config: unknown option: indnet";
        QTest::newRow("value it does not take")
            << "-m --indent maybe" << QByteArray() << "Config: missing or malformed argument for option: indent";
        // After a single dash tidy reads one letter at a time. It knows i and n, so the complaint
        // is about d and not about the whole word.
        QTest::newRow("unknown letters") << "-m -indnet" << QByteArray() << "HTML Tidy: unknown option: d";
        QTest::newRow("value taken for a document")
            << "-m --wrap abc" << QByteArray() << "Document: \"abc\" is not a file!";
        QTest::newRow("in tidy's configuration file")
            << "-m" << QByteArray("indnet: yes\n") << "Config: unknown option: indnet";
    }

    void optionsTidyRefuses()
    {
        QFETCH(QString, options);
        QFETCH(QByteArray, configuration);
        QFETCH(QString, complaint);
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
        files.write(QStringLiteral("site/errors.html"), kErrors);
        // Has to be set before check(), which copies the environment for the child. Tidy reads its
        // configuration from the file that HTML_TIDY names.
        if (!configuration.isEmpty())
            qputenv("HTML_TIDY", QFile::encodeName(files.write(QStringLiteral("tidy.conf"), configuration)));
        const Result r = check(files.path(), {QStringLiteral("--options"), options, QStringLiteral("site")});
        // Unset right after the run and ahead of the comparisons: a failing QCOMPARE returns from
        // the function at once, and the variable would then stay set for the tests that follow.
        qunsetenv("HTML_TIDY");
        QCOMPARE(r.status, 3);
        // The whole of standard error is compared, so the complaint must stand there once although
        // two documents were to be checked.
        QCOMPARE(r.err,
                 QStringList{QStringLiteral("velquin --check: tidy does not accept its options, nothing was run: ")
                             + complaint});
        QCOMPARE(r.out, QStringList());
        QCOMPARE(files.read(QStringLiteral("site/warn.html")), kWarnings);
        QCOMPARE(files.read(QStringLiteral("site/errors.html")), kErrors);
        // The backups of a run that writes go below the state folder that check() sets, so its
        // absence shows that the run did not even begin to write.
        QVERIFY(!QDir(files.path() + QStringLiteral("state/velquin/backups")).exists());
    }

    void writingOptionsReplaceSafely()
    {
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
        const Result r =
            check(files.path(), {QStringLiteral("--options"), QStringLiteral("-m -q"), QStringLiteral("site")});
        // The status tells what was found in the document as it was, so the warnings still give 1
        // although tidy has put them right in the file.
        QCOMPARE(r.status, 1);
        QVERIFY(files.read(QStringLiteral("site/warn.html")).startsWith("<!DOCTYPE html>"));
        // The original is kept for Undo, and no temporary file is left.
        QVERIFY(
            QDir(files.path() + QStringLiteral("state/velquin/backups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()
            == 1);
        // Hidden files are listed too, since a leftover temporary file may well have a name that
        // begins with a dot.
        QCOMPARE(QDir(files.path() + QStringLiteral("site")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"warn.html"});
    }

    void configurationWriteBackLeavesDocumentsAlone()
    {
        // A check writes nothing, whatever tidy's own configuration asks.
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
        // The same wish as -m, but from tidy's configuration instead of the check's own options;
        // only the latter may make a check write. As above, the variable is unset before anything
        // is compared.
        qputenv("HTML_TIDY", QFile::encodeName(files.write(QStringLiteral("tidy.conf"), "write-back: yes\n")));
        const Result r = check(files.path(), {QStringLiteral("site")});
        qunsetenv("HTML_TIDY");
        QCOMPARE(r.status, 1);
        QCOMPARE(files.read(QStringLiteral("site/warn.html")), kWarnings);
    }

    void missingFileFails()
    {
        Scratch files;
        const Result r = check(files.path(), {QStringLiteral("gone.html")});
        QCOMPARE(r.status, 3);
        // The failure is reported on standard output like any message about a document, unlike a
        // faulty command line, which is explained on standard error.
        QVERIFY2(r.out.join('\n').contains(QStringLiteral("gone.html: error:")), qPrintable(r.out.join('\n')));
    }

    void sameOutputHoweverTidysLinesArrive()
    {
        // tidy writes its messages a byte at a time, so each run splits them
        // differently; the table-summary warning is left out only once it is
        // whole, and must never leak into the check's output.
        Scratch files;
        // The table has no summary attribute and the doctype is HTML 4.01, which is what makes
        // tidy give the warning that has to be left out.
        files.write(QStringLiteral("table.html"),
                    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><title>t</title></head>"
                    "<body><table><tr><td>x</td></tr></table></body></html>\n");
        QStringList first;
        for (int run = 0; run < 5; ++run) {
            const Result r = check(files.path(), {QStringLiteral("table.html")});
            QStringList messages = r.out;
            messages.removeLast(); // the summary, with its duration
            QVERIFY2(messages.filter(QStringLiteral("summary")).isEmpty(), qPrintable(messages.join('\n')));
            // An empty field between two colons would be the trace of a line put together before
            // all of it had arrived.
            QVERIFY2(messages.filter(QStringLiteral(": : ")).isEmpty(), qPrintable(messages.join('\n')));
            if (run == 0)
                first = messages;
            QCOMPARE(messages, first);
        }
    }
};

// Creates no application object: the tests need none, as the work is done in child processes and
// QProcess can be waited for without an event loop. The moc file is included below because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_APPLESS_MAIN(TestCheckMode)
#include "test_check_mode.moc"
