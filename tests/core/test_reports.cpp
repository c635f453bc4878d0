// What leaves the program about a run: the editor's command line, the CSV
// and text reports, the summary line.
#include "core/EditorCommand.h"
#include "core/RunReport.h"
#include "core/RunSummary.h"

#include <QTest>

class TestReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editorCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("code") << "code -g %f:%l:%c"
                              << "/w/a.html"
                              << "code" << QStringList{"-g", "/w/a.html:12:5"};
        QTest::newRow("kate") << "kate -l %l -c %c %f"
                              << "/w/a.html"
                              << "kate" << QStringList{"-l", "12", "-c", "5", "/w/a.html"};
        QTest::newRow("a path that looks like a command line")
            << "gedit +%l %f"
            << "/w/a b\"; rm -rf ~ %l.html"
            << "gedit" << QStringList{"+12", "/w/a b\"; rm -rf ~ %l.html"};
        QTest::newRow("quoted program") << "\"/opt/my editor/ed\" %f"
                                        << "/x"
                                        << "/opt/my editor/ed" << QStringList{"/x"};
        QTest::newRow("percent sign") << "ed --at=100%% %f"
                                      << "/x"
                                      << "ed" << QStringList{"--at=100%", "/x"};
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

    void csvRows()
    {
        RunReport::Document plain;
        plain.path = QStringLiteral("/w/a.html");
        plain.result.processed = true;
        plain.result.warnings = 3;
        plain.result.changed = true;
        plain.result.exit.started = true;
        plain.result.exit.code = 1;
        RunReport::Document odd;
        odd.path = QStringLiteral("/w/say \"hi\", =1.html");
        odd.result.processed = true;
        odd.result.failed = true;
        odd.result.exit.started = true;
        odd.result.exit.signaled = true;
        odd.result.exit.signal = 9;
        QCOMPARE(QString::fromUtf8(RunReport::csv({plain, odd})),
                 QStringLiteral("path,result,errors,warnings,exit status,changed\r\n"
                                "/w/a.html,\"changed, 3 warnings\",0,3,1,yes\r\n"
                                "\"/w/say \"\"hi\"\", =1.html\",failed,0,0,signal 9,no\r\n"));
        QCOMPARE(RunReport::csvField(QStringLiteral("=cmd")), QStringLiteral("\"'=cmd\""));
    }

    void textGroupsMessagesPerFile()
    {
        RunReport::Document d;
        d.path = QStringLiteral("/w/a.html");
        d.result.processed = true;
        d.result.errors = 1;
        FiledLine line;
        line.text = QStringLiteral("line 1 column 2 - Error: x");
        line.to.errors = true;
        d.lines.push_back(line);
        QCOMPARE(QString::fromUtf8(RunReport::text({d}, QStringLiteral("1 file"))),
                 QStringLiteral("/w/a.html: 1 error\n    line 1 column 2 - Error: x\n\n1 file\n"));
    }

    void summary()
    {
        RunSummary s;
        const auto result = [](int warnings, int errors, bool changed, bool failed) {
            DocumentResult r;
            r.processed = true;
            r.warnings = warnings;
            r.errors = errors;
            r.changed = changed;
            r.failed = failed;
            return r;
        };
        s.add(result(0, 0, false, false));
        s.add(result(0, 0, true, false));
        s.add(result(2, 0, true, false));
        s.add(result(1, 1, false, false));
        s.add(result(0, 0, false, true));
        QCOMPARE(s.text(2500),
                 QStringLiteral("5 files: 2 clean, 2 changed, 1 with warnings, 1 with errors, 1 failed, in 2.5 s"));
        QCOMPARE(int(s.worst), int(DocumentResult::Worst::Failed));
    }
};

QTEST_APPLESS_MAIN(TestReports)
#include "test_reports.moc"
