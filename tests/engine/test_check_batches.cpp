// Checks that give tidy several documents at once must tell each document
// exactly what a tidy of its own would have: the same output, byte for byte,
// and the same status, whatever the options, and one document that makes
// tidy die must not take the others' results with it.
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

struct Result
{
    int status = -1;
    QByteArray out;
};

Result check(const QString &folder, const QStringList &arguments, const QString &pathFirst = QString())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder + QStringLiteral("state"));
    if (!pathFirst.isEmpty())
        environment.insert(QStringLiteral("PATH"), pathFirst + QLatin1Char(':') + environment.value("PATH"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELQUIN_BINARY_DIR "/velquin-check"), arguments);
    process.waitForFinished(120000);
    Result r;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    // The text's summary ends with how long the check took, and so does the
    // JSON's.
    if (const qsizetype took = r.out.lastIndexOf(", in "); took > r.out.lastIndexOf('\n', r.out.size() - 2))
        r.out.truncate(took);
    r.out = QString::fromUtf8(r.out)
                .replace(QRegularExpression(QStringLiteral("\"milliseconds\": *\\d+")),
                         QStringLiteral("\"milliseconds\":0"))
                .toUtf8();
    return r;
}

// Documents of every kind a batch has to tell apart, in the order the folder
// search meets them: a document that tidy would change right after one with
// errors (tidy carries errors from one document to the next), documents
// that need other encoding switches, one that is skipped, an empty one.
const QList<QPair<QString, QByteArray>> kSite = {
    {"a1_errors.html", "<!DOCTYPE html><html><head><title>t</title></head><body><foo>x</foo></body></html>\n"},
    {"a2_changes.html", "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>x</body></html>\n"},
    {"a3_clean.html",
     "<!DOCTYPE html>\n<html>\n<head>\n<title>t</title>\n</head>\n<body>\n<p>ok</p>\n</body>\n</html>\n"},
    {"a4_warnings.html", "<html><body><p>x</body></html>\n"},
    {"a5_latin1.html", "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>caf\xe9</p></body></html>\n"},
    {"a6_image.html", "<!DOCTYPE html>\n<html lang=\"en\"><head><title>t</title></head><body>\n"
                      "<p><img src=\"x.png\"></p>\n</body></html>\n"},
    {"a7_broken.html", "<p>caf\xc3\xa9 \xff</p>\n"},
    {"a8_empty.html", ""},
    {"a9_table.html", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><title>t</title></head>"
                      "<body><table><tr><td>x</td></tr></table></body></html>\n"},
    {"b1_errors.html", "<html><body><blink>x</blink><foo></body></html>\n"},
    {"b2_warnings.html", "<html><head><title>x</title></head><body><p>hi<b>x</body></html>\n"},
    {"sub/c1_utf8.html", "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title></head>"
                         "<body><p>caf\xc3\xa9</p></body></html>\n"},
    {"sub/c2_changes.html", "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>y</body></html>\n"},
};

void writeSite(const Scratch &files)
{
    for (const auto &[name, content] : kSite)
        files.write(QStringLiteral("site/") + name, content);
}

void expectSiteUntouched(const Scratch &files)
{
    for (const auto &[name, content] : kSite)
        QCOMPARE(files.read(QStringLiteral("site/") + name), content);
}

} // namespace

class TestCheckBatches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
    }

    void sameAsATidyEach_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("format");
        QTest::newRow("no options, json") << QString() << "json";
        QTest::newRow("no options, text") << QString() << "text";
        QTest::newRow("accessibility") << "-access 2"
                                       << "json";
        QTest::newRow("indented") << "-i -w 60"
                                  << "json";
        // Options that keep documents to a tidy each must not change a thing.
        QTest::newRow("quiet") << "-q"
                               << "json";
        QTest::newRow("tidy's own message form") << "--gnu-emacs yes"
                                                 << "json";
        QTest::newRow("only errors shown") << "--show-warnings no"
                                           << "json";
    }

    void sameAsATidyEach()
    {
        QFETCH(QString, options);
        QFETCH(QString, format);
        Scratch files;
        writeSite(files);
        const QStringList common{"--jobs", "2", "--format", format, "--options", options, "site"};
        // Small batches, so that the site needs several, of both switches.
        const Result batched = check(files.path(), QStringList{"--batch-size", "3"} + common);
        const Result each = check(files.path(), QStringList{"--batch-size", "1"} + common);
        QCOMPARE(batched.status, each.status);
        QCOMPARE(batched.status, 3); // the broken document
        QCOMPARE(batched.out, each.out);
        if (options.isEmpty() && format == QLatin1String("json")) {
            // What the comparison stands on: documents tidy would change,
            // also right after one with errors.
            QJsonObject byPath;
            for (const QJsonValue &file : QJsonDocument::fromJson(batched.out).array()) {
                if (file.toObject().contains(QStringLiteral("path")))
                    byPath.insert(file[QStringLiteral("path")].toString(), file);
            }
            QCOMPARE(byPath.size(), kSite.size());
            QVERIFY(byPath["site/a2_changes.html"][QStringLiteral("changed")].toBool());
            QCOMPARE(byPath["site/a1_errors.html"][QStringLiteral("exit_status")].toInt(), 2);
            QCOMPARE(byPath["site/b2_warnings.html"][QStringLiteral("exit_status")].toInt(), 1);
            QCOMPARE(byPath["site/b2_warnings.html"][QStringLiteral("errors")].toInt(), 0);
        }
        expectSiteUntouched(files);
    }

    // tidy carries more from one document to the next than its count of
    // errors: once that count reaches its limit it shows no more messages
    // at all, and a misplaced form makes it call every later stray tag an
    // error. Documents after such ones must still read as alone.
    void whatTidyCarriesOverDoesNotLeak_data()
    {
        QTest::addColumn<QString>("options");
        QTest::newRow("tidy's defaults") << QString();
        QTest::newRow("two errors shown") << "--show-errors 2";
        QTest::newRow("none shown") << "--show-errors 0";
        QTest::newRow("muted errors, two shown") << "--show-errors 2 --mute UNKNOWN_ELEMENT";
    }

    void whatTidyCarriesOverDoesNotLeak()
    {
        QFETCH(QString, options);
        QByteArray manyErrors = "<!DOCTYPE html><html><head><title>t</title></head><body>";
        for (int i = 0; i < 8; ++i)
            manyErrors += "<p>x<foo" + QByteArray::number(i) + ">y</foo" + QByteArray::number(i) + "></p>";
        manyErrors += "</body></html>\n";
        const QList<QPair<QString, QByteArray>> site = {
            {"e1_errors.html", manyErrors},
            {"e2_form.html", "<!DOCTYPE html><html><head><title>t</title></head><body>"
                             "<table><form><tr><td>x</td></tr></form></table></body></html>\n"},
            {"e3_stray.html", "<!DOCTYPE html><html><head><title>t</title></head><body><p>x</p></i></body></html>\n"},
            {"e4_errors.html", manyErrors},
            {"e5_warning.html", "<html><head><title>t</title></head><body><p>x</p></body></html>\n"},
        };
        Scratch files;
        for (const auto &[name, content] : site)
            files.write(QStringLiteral("site/") + name, content);
        const QStringList common{"--jobs", "1", "--format", "text", "--options", options, "site"};
        const Result batched = check(files.path(), QStringList{"--batch-size", "50"} + common);
        const Result each = check(files.path(), QStringList{"--batch-size", "1"} + common);
        QCOMPARE(batched.status, each.status);
        QCOMPARE(batched.out, each.out);
        if (options.isEmpty()) {
            // What the fixture stands on.
            QVERIFY2(each.out.contains("e3_stray.html:1:65: warning: discarding unexpected </i>"), each.out);
            QCOMPARE(each.out.count("e4_errors.html:1:"), each.out.count("e1_errors.html:1:"));
            QVERIFY(each.out.contains("e5_warning.html:1:1: warning: missing <!DOCTYPE> declaration"));
        }
        for (const auto &[name, content] : site)
            QCOMPARE(files.read(QStringLiteral("site/") + name), content);
    }

    // A session's limit on open files (often 1024) must not make documents
    // fail to open however many jobs run: the check raises its own limit to
    // the hard one, and where that is low too, makes batches and jobs fit.
    void aLowLimitOnOpenFilesFailsNoDocument_data()
    {
        QTest::addColumn<int>("soft");
        QTest::addColumn<int>("hard");
        QTest::addColumn<int>("jobs");
        QTest::newRow("the usual soft limit, many jobs") << 1024 << 0 << 16;
        QTest::newRow("a low hard limit") << 300 << 300 << 16;
        QTest::newRow("hardly any room") << 48 << 48 << 4;
    }

    void aLowLimitOnOpenFilesFailsNoDocument()
    {
        QFETCH(int, soft);
        QFETCH(int, hard);
        QFETCH(int, jobs);
        Scratch files;
        for (int i = 0; i < 1200; ++i)
            files.write(QStringLiteral("site/p%1.html").arg(i, 4, 10, QLatin1Char('0')), kSite.at(i % 4).second);
        const Result each = check(files.path(), {"--batch-size", "1", "--format", "text", "site"});
        QProcess process;
        process.setWorkingDirectory(files.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), files.path() + QStringLiteral("state"));
        process.setProcessEnvironment(environment);
        const QString limits = QStringLiteral("ulimit -Sn %1 && ").arg(soft)
                               + (hard > 0 ? QStringLiteral("ulimit -Hn %1 && ").arg(hard) : QString());
        process.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"), limits + QStringLiteral("exec \"$0\" \"$@\""),
                       QStringLiteral(VELQUIN_BINARY_DIR "/velquin-check"), QStringLiteral("--jobs"),
                       QString::number(jobs), QStringLiteral("--format"), QStringLiteral("text"), QStringLiteral("site")});
        QVERIFY(process.waitForFinished(120000));
        QByteArray out = process.readAllStandardOutput();
        out.truncate(out.lastIndexOf(", in "));
        const QByteArray said = process.readAllStandardError();
        QVERIFY2(!said.contains("open files"), said.constData());
        QCOMPARE(process.exitCode(), each.status);
        QCOMPARE(out, each.out);
        QVERIFY2(out.endsWith("0 failed"), out.right(200).constData());
    }

    // Documents that a batch cannot speak for get tidys of their own, still
    // no more at once than the jobs asked for.
    void documentsSentAloneKeepToTheJobs_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one job") << 1;
        QTest::newRow("two jobs") << 2;
    }

    void documentsSentAloneKeepToTheJobs()
    {
        QFETCH(int, jobs);
        Scratch files;
        // After a misplaced form every stray tag is an error to tidy, so each
        // of these needs a tidy of its own.
        files.write(QStringLiteral("site/a000.html"),
                    "<!DOCTYPE html><html><head><title>t</title></head><body>"
                    "<table><form><tr><td>x</td></tr></form></table></body></html>\n");
        for (int i = 1; i <= 30; ++i)
            files.write(QStringLiteral("site/b%1.html").arg(i, 3, 10, QLatin1Char('0')),
                        "<!DOCTYPE html><html><head><title>t</title></head><body><p>x</p></i></body></html>\n");
        const QString bin = files.mkdir(QStringLiteral("bin"));
        const QString script =
            files.write(QStringLiteral("bin/tidy"), "#!/bin/sh\necho + >> \"$0.log\"\n\"" + realTidy().toUtf8()
                                                        + "\" \"$@\"\nstatus=$?\necho - >> \"$0.log\"\n"
                                                          "exit $status\n");
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QStringList common{"--jobs", QString::number(jobs), "--format", "text", "site"};
        const Result batched = check(files.path(), QStringList{"--batch-size", "50"} + common, bin);
        int running = 0, most = 0, starts = 0;
        for (const char mark : files.read(QStringLiteral("bin/tidy.log"))) {
            if (mark == '+') {
                most = std::max(most, ++running);
                ++starts;
            } else if (mark == '-') {
                --running;
            }
        }
        // The question, the batches, and a tidy for each document after the
        // form in its batch.
        QVERIFY2(starts >= 15, qPrintable(QString::number(starts)));
        QVERIFY2(most <= jobs, qPrintable(QStringLiteral("%1 tidys at once").arg(most)));
        const Result each = check(files.path(), QStringList{"--batch-size", "1"} + common, bin);
        QCOMPARE(batched.status, each.status);
        QCOMPARE(batched.out, each.out);
    }

    // Documents are shared out so that every tidy gets as many batches as
    // the others, none larger than asked for.
    void batchesOfEvenSize_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QString>("batchSize");
        QTest::addColumn<int>("batches");
        QTest::newRow("two jobs: four of 75, not three of 100") << 2 << "100" << 4;
        QTest::newRow("one job: three of 100") << 1 << "100" << 3;
        QTest::newRow("two jobs, at most 50: six") << 2 << "50" << 6;
        QTest::newRow("three jobs: three of 100") << 3 << "100" << 3;
    }

    void batchesOfEvenSize()
    {
        QFETCH(int, jobs);
        QFETCH(QString, batchSize);
        QFETCH(int, batches);
        Scratch files;
        for (int i = 0; i < 300; ++i)
            files.write(QStringLiteral("site/p%1.html").arg(i, 3, 10, QLatin1Char('0')), kSite.at(2).second);
        const QString bin = files.mkdir(QStringLiteral("bin"));
        const QString script = files.write(QStringLiteral("bin/tidy"), "#!/bin/sh\necho $# >> \"$0.calls\"\nexec \""
                                                                           + realTidy().toUtf8() + "\" \"$@\"\n");
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const Result batched =
            check(files.path(), {"--jobs", QString::number(jobs), "--batch-size", batchSize, "site"}, bin);
        QCOMPARE(batched.status, 0);
        // Every tidy but the one asked about the options checked a batch.
        const QList<QByteArray> calls = files.read(QStringLiteral("bin/tidy.calls")).trimmed().split('\n');
        QCOMPARE(calls.size() - 1, qsizetype(batches));
    }

    void aBatchThatDiesIsRunAgainInParts()
    {
        // A tidy that dies by a signal whenever it is given one certain
        // document, alone or among others.
        Scratch files;
        writeSite(files);
        files.write(QStringLiteral("site/a45_dies.html"), "<!-- dies here -->\n<p>x</p>\n");
        const QString bin = files.mkdir(QStringLiteral("bin"));
        const QString script = files.write(QStringLiteral("bin/tidy"),
                                           "#!/bin/sh\nulimit -c 0\necho $# >> \"$0.calls\"\nfor a in \"$@\"; do\n"
                                           "  if [ -f \"$a\" ] && grep -q 'dies here' \"$a\" 2>/dev/null; then\n"
                                           "    \""
                                               + realTidy().toUtf8()
                                               + "\" \"$@\"; kill -SEGV $$\n  fi\ndone\n"
                                                 "exec \""
                                               + realTidy().toUtf8() + "\" \"$@\"\n");
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QStringList common{"--jobs", "2", "--format", "json", "site"};
        const Result batched = check(files.path(), QStringList{"--batch-size", "50"} + common, bin);
        // Without batches, no tidy gets more than a handful of arguments.
        QList<int> counts;
        for (const QByteArray &count : files.read(QStringLiteral("bin/tidy.calls")).split('\n'))
            counts << count.toInt();
        QVERIFY2(*std::max_element(counts.begin(), counts.end()) > 10, files.read("bin/tidy.calls"));
        const Result each = check(files.path(), QStringList{"--batch-size", "1"} + common, bin);
        QCOMPARE(batched.status, 3);
        QCOMPARE(batched.out, each.out);
        int failed = 0;
        for (const QJsonValue &file : QJsonDocument::fromJson(batched.out).array()) {
            if (!file.toObject().contains(QStringLiteral("path")))
                continue;
            const bool dies = file[QStringLiteral("path")].toString() == QLatin1String("site/a45_dies.html");
            if (file[QStringLiteral("result")].toString().contains(QLatin1String("failed")))
                ++failed;
            if (dies)
                QVERIFY2(QJsonDocument(file.toObject()).toJson().contains("signal"),
                         QJsonDocument(file.toObject()).toJson());
        }
        // The dying one and the broken one, no other.
        QCOMPARE(failed, 2);
        expectSiteUntouched(files);
    }
};

QTEST_APPLESS_MAIN(TestCheckBatches)
#include "test_check_batches.moc"
