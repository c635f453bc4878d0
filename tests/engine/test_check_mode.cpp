// The headless check over small trees with the real tidy: what it prints,
// its summary and its exit status, without a display.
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

#include <sys/stat.h>

namespace {

const QByteArray kClean = "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>ok</p></body></html>\n";
const QByteArray kWarnings = "<html><body><p>x</body></html>\n";
const QByteArray kErrors = "<!DOCTYPE html><html><head><title>t</title></head><body><foo>x</foo></body></html>\n";
// No warning, no error, and tidy ends with 0; but an image without a text.
const QByteArray kInaccessible = "<!DOCTYPE html>\n<html lang=\"en\"><head><title>t</title></head><body>\n"
                                 "<p><img src=\"x.png\"></p>\n</body></html>\n";

struct Result
{
    int status = -1;
    QStringList out;
    QStringList err;
    QByteArray rawOut;
};

Result check(const QString &folder, const QStringList &arguments,
             const QString &program = QStringLiteral("velquin-check"))
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Backups of a run that writes stay in the test's folder.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder + QStringLiteral("state"));
    // No display of any kind.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    const QStringList all =
        program == QLatin1String("velquin") ? QStringList{QStringLiteral("--check")} + arguments : arguments;
    process.start(QStringLiteral(VELQUIN_BINARY_DIR "/") + program, all);
    process.waitForFinished(60000);
    Result r;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.rawOut = process.readAllStandardOutput();
    r.out = QString::fromUtf8(r.rawOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

// The summary without its duration.
QString summaryOf(const QString &line)
{
    return line.left(line.lastIndexOf(QLatin1String(", in ")));
}

} // namespace

class TestCheckMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
    }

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
        QTest::newRow("errors") << QStringList{"warn.html", "sub/err.htm"}
                                << QStringList{"site/warn.html:1:1: warning: missing <!DOCTYPE> declaration",
                                               "site/warn.html:1:7: warning: inserting missing 'title' element",
                                               "site/sub/err.htm:1:57: error: <foo> is not recognized!",
                                               "site/sub/err.htm:1:57: warning: discarding unexpected <foo>",
                                               "site/sub/err.htm:1:63: warning: discarding unexpected </foo>"}
                                << "2 files: 0 clean, 0 would change, 1 with warnings, 0 with access findings, 1 "
                                   "with errors, 0 failed"
                                << 2;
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
        QStringList messages = r.out.mid(0, r.out.size() - 1);
        QStringList expected = lines;
        // Files come in the order the folder search met them; compare as sets
        // of per-file blocks by sorting stably per path.
        const auto byPath = [](const QString &a, const QString &b) {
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
        QCOMPARE(object.value(QStringLiteral("result")).toString().section(QStringLiteral(", "), -1),
                 QStringLiteral("3 access"));
        const QJsonArray messages = object.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("severity")).toString(), QStringLiteral("access"));
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("[1.1.1.1]: <img> missing 'alt' text."));
    }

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
        QCOMPARE(object.value(QStringLiteral("changed")).toBool(), true);
        QCOMPARE(object.value(QStringLiteral("written")).toBool(), written);
        QCOMPARE(summaryOf(r.err.last()), summary);
        QCOMPARE(files.read(QStringLiteral("site/a.html")) != kClean, written);
    }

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
        QCOMPARE(document.array().size(), 2);
        QJsonObject warn;
        for (const QJsonValue &value : document.array()) {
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
        QTest::newRow("help") << QStringList{"--help"} << 0 << "";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        Scratch files;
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
        QTest::newRow("two warnings allowed") << warned << QStringList{"--max-warnings", "2"} << 1;
        QTest::newRow("more than allowed, fail on errors")
            << warned << QStringList{"--fail-on", "error", "--max-warnings", "1"} << 1;
        QTest::newRow("as many as allowed, fail on errors")
            << warned << QStringList{"--fail-on", "error", "--max-warnings", "2"} << 0;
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
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<int>("status");
        QTest::newRow("everything") << QStringList{}
                                    << QStringList{"a.html", "vendor/b.html", "x/y.min.html", "x/z.html"} << 1;
        QTest::newRow("a folder by name")
            << QStringList{"--exclude", "vendor"} << QStringList{"a.html", "x/y.min.html", "x/z.html"} << 1;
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
        for (const char *name : {"a.html", "vendor/b.html", "x/y.min.html", "x/z.html"})
            files.write(QStringLiteral("site/") + QLatin1String(name), kWarnings);
        const Result r =
            check(files.path(),
                  arguments + QStringList{QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("site")});
        QCOMPARE(r.status, status);
        QStringList seen;
        for (const QJsonValue &file : QJsonDocument::fromJson(r.rawOut).array())
            seen << file.toObject().value(QStringLiteral("path")).toString().mid(5);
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
            const QJsonObject pattern = matcher.toObject().value(QStringLiteral("pattern")).toArray().at(0).toObject();
            patterns << QRegularExpression(pattern.value(QStringLiteral("regexp")).toString());
            QVERIFY(patterns.last().isValid());
        }
        QCOMPARE(patterns.size(), 3);
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
        files.write(QStringLiteral("site/err.htm"), kErrors);
        files.write(QStringLiteral("site/img.html"),
                    "<!DOCTYPE html><html><head><title>t</title></head><body><img src=\"a.png\"></body></html>\n");
        files.write(QStringLiteral("site/broken.html"), "<p>caf\xc3\xa9 \xff</p>\n");
        const Result r =
            check(files.path(), {QStringLiteral("--options"), QStringLiteral("-access 1"), QStringLiteral("site")});
        QVERIFY(r.out.size() > 4);
        for (qsizetype i = 0; i < r.out.size(); ++i) {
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
            QCOMPARE(names, QStringList({QStringLiteral("site/a&b <x>.html"), QStringLiteral("site/warn.html")}));
            QVERIFY(messages >= 2);
        }
    }

    // What tidy would say against its options for every document it is
    // given, it says once, and nothing is checked or written.
    void optionsTidyRefuses_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("unknown option") << "-m --indnet yes" << QByteArray() << "Config: unknown option: indnet";
        QTest::newRow("value it does not take")
            << "-m --indent maybe" << QByteArray() << "Config: missing or malformed argument for option: indent";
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
        if (!configuration.isEmpty())
            qputenv("HTML_TIDY", QFile::encodeName(files.write(QStringLiteral("tidy.conf"), configuration)));
        const Result r = check(files.path(), {QStringLiteral("--options"), options, QStringLiteral("site")});
        qunsetenv("HTML_TIDY");
        QCOMPARE(r.status, 3);
        QCOMPARE(r.err,
                 QStringList{QStringLiteral("velquin --check: tidy does not accept its options, nothing was run: ")
                             + complaint});
        QCOMPARE(r.out, QStringList());
        QCOMPARE(files.read(QStringLiteral("site/warn.html")), kWarnings);
        QCOMPARE(files.read(QStringLiteral("site/errors.html")), kErrors);
        QVERIFY(!QDir(files.path() + QStringLiteral("state/velquin/backups")).exists());
    }

    void writingOptionsReplaceSafely()
    {
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
        const Result r =
            check(files.path(), {QStringLiteral("--options"), QStringLiteral("-m -q"), QStringLiteral("site")});
        QCOMPARE(r.status, 1);
        QVERIFY(files.read(QStringLiteral("site/warn.html")).startsWith("<!DOCTYPE html>"));
        // The original is kept for Undo, and no temporary file is left.
        QVERIFY(
            QDir(files.path() + QStringLiteral("state/velquin/backups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()
            == 1);
        QCOMPARE(QDir(files.path() + QStringLiteral("site")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"warn.html"});
    }

    void configurationWriteBackLeavesDocumentsAlone()
    {
        // A check writes nothing, whatever tidy's own configuration asks.
        Scratch files;
        files.write(QStringLiteral("site/warn.html"), kWarnings);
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
        QVERIFY2(r.out.join('\n').contains(QStringLiteral("gone.html: error:")), qPrintable(r.out.join('\n')));
    }

    void sameOutputHoweverTidysLinesArrive()
    {
        // tidy writes its messages a byte at a time, so each run splits them
        // differently; the table-summary warning is left out only once it is
        // whole, and must never leak into the check's output.
        Scratch files;
        files.write(QStringLiteral("table.html"),
                    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><title>t</title></head>"
                    "<body><table><tr><td>x</td></tr></table></body></html>\n");
        QStringList first;
        for (int run = 0; run < 5; ++run) {
            const Result r = check(files.path(), {QStringLiteral("table.html")});
            QStringList messages = r.out;
            messages.removeLast(); // the summary, with its duration
            QVERIFY2(messages.filter(QStringLiteral("summary")).isEmpty(), qPrintable(messages.join('\n')));
            QVERIFY2(messages.filter(QStringLiteral(": : ")).isEmpty(), qPrintable(messages.join('\n')));
            if (run == 0)
                first = messages;
            QCOMPARE(messages, first);
        }
    }
};

QTEST_APPLESS_MAIN(TestCheckMode)
#include "test_check_mode.moc"
