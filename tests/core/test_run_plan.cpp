// What a run's plan makes of each document: where tidy's output goes, what
// is refused, and the command line, whose shown text and argument list come
// from one builder and must always agree.
#include "core/RunPlan.h"
#include "core/TidyCommand.h"

#include <QTest>

namespace {

using Output = DocumentRequest::Output;

// The common options as text, built from default settings. The list below is written out by hand,
// so a changed default shows up as a mismatch. Its nine entries are what mid(9) skips in the
// tests.
const QString kCommon = TidyCommand::commonOptionString(TidyOptions{});
const QStringList kCommonArguments{"--tidy-mark", "n", "--enclose-text", "yes", "-i", "-w", "100", "-asxhtml", "-omit"};
const QStringList kKeep = TidyCommand::keepDocumentSwitches();

// The keep-document switches as the text shows them, each with its blank.
QString keepText()
{
    QString text;
    for (const QString &argument : kKeep)
        text += argument + QLatin1Char(' ');
    return text;
}

// What the text says, split as a program start splits a command line: it
// must name the very arguments that are passed.
QStringList readBack(const CommandLine &line)
{
    // The program stands unquoted in the text, so it is cut off by its length: splitting "/opt/my
    // tools/tidy" would break it at the blank. If the text starts differently, the message comes
    // back as the only argument and the failed comparison shows the reason.
    if (!line.text.startsWith(line.program))
        return {QStringLiteral("the text does not start with the program")};
    return TidyCommand::splitArguments(line.text.mid(line.program.size()));
}

} // namespace

class TestRunPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // onlyErrors outranks toSource, as the first row shows. Each expected text that is not empty
    // brings its own closing blank, so a check leaves no double blank in the line put together
    // below.
    void windowOutput_data()
    {
        QTest::addColumn<bool>("onlyErrors");
        QTest::addColumn<bool>("toSource");
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("outputText");
        QTest::addColumn<QStringList>("outputArguments");
        // A check's output goes where the engine takes it (see outputFile).
        QTest::newRow("check only wins") << true << true << int(Output::CheckOnly) << "" << QStringList{};
        QTest::newRow("check only") << true << false << int(Output::CheckOnly) << "" << QStringList{};
        QTest::newRow("source") << false << true << int(Output::InPlace) << "-m " << QStringList{"-m"};
        QTest::newRow("prefixed copy") << false << false << int(Output::Copy) << "-o \"/web/cleaned_index.htm\" "
                                       << QStringList{"-o", "/web/cleaned_index.htm"};
    }

    // The window's command line: program, two blanks, the common options,
    // the output switch, the quoted document.
    void windowOutput()
    {
        QFETCH(bool, onlyErrors);
        QFETCH(bool, toSource);
        QFETCH(int, output);
        QFETCH(QString, outputText);
        QFETCH(QStringList, outputArguments);
        RunPlan plan = RunPlan::forWindow(QStringLiteral("/p/tidy"), kCommon);
        plan.output = RunPlan::windowOutput(onlyErrors, toSource);
        QCOMPARE(int(plan.output), output);
        // Set for all rows, though only the copy uses it. It goes before the file name, not before
        // the folder: "/web/" and "index.htm" become "/web/cleaned_index.htm".
        plan.prefix = QStringLiteral("cleaned_");
        const DocumentRequest request = plan.requestFor(DocPath::fromBytes("/web/"), DocPath::fromBytes("index.htm"));
        QVERIFY(request.refusal.isEmpty());
        // No encoding is passed, so the window's plan falls back to -latin1.
        const CommandLine line = request.commandLine({});
        // Wherever we choose the output, tidy's configuration may not send
        // it over the document instead.
        const bool keep = plan.output != Output::InPlace;
        QCOMPARE(line.text, "/p/tidy  --tidy-mark n --enclose-text yes -i -w 100 -asxhtml -omit -latin1 " + outputText
                                + (keep ? keepText() : QString()) + "\"/web/index.htm\"");
        QCOMPARE(line.arguments, (kCommonArguments + QStringList{"-latin1"} + outputArguments
                                  + (keep ? kKeep : QStringList()) + QStringList{"/web/index.htm"}));
    }

    // Program and document both have a blank in their path. The text quotes the document and the
    // output file but not the program, while the program and the argument list hold each path in
    // one piece without quotes.
    void windowCommandLine()
    {
        RunPlan plan = RunPlan::forWindow(QStringLiteral("/opt/my tools/tidy"), kCommon);
        plan.output = Output::Copy;
        plan.prefix = QStringLiteral("cleaned_");
        const CommandLine line =
            plan.requestFor(DocPath::fromBytes("/web/"), DocPath::fromBytes("a b.htm")).commandLine({});
        QCOMPARE(line.text, "/opt/my tools/tidy  --tidy-mark n --enclose-text yes -i -w 100 -asxhtml -omit "
                            "-latin1 -o \"/web/cleaned_a b.htm\" "
                                + keepText() + "\"/web/a b.htm\"");
        QCOMPARE(line.program, QStringLiteral("/opt/my tools/tidy"));
        QCOMPARE(line.arguments, (kCommonArguments + QStringList{"-latin1", "-o", "/web/cleaned_a b.htm"} + kKeep
                                  + QStringList{"/web/a b.htm"}));

        // The document's encoding takes the place of "-latin1".
        plan.output = Output::InPlace;
        const CommandLine modify = plan.requestFor(DocPath::fromBytes("/w/x.htm")).commandLine({QStringLiteral("-utf8")});
        QCOMPARE(modify.text, QStringLiteral("/opt/my tools/tidy  --tidy-mark n --enclose-text yes -i -w 100 -asxhtml "
                                             "-omit -utf8 -m \"/w/x.htm\""));
        // Skips the nine common options. The keep-document switches are missing because -m tells
        // tidy to write over the document.
        QCOMPARE(modify.arguments.mid(9), (QStringList{"-utf8", "-m", "/w/x.htm"}));

        // The safe rewrite's temporary file replaces the output switch.
        const CommandLine safe = plan.requestFor(DocPath::fromBytes("/w/x.htm"))
                                     .commandLine({QStringLiteral("-utf8")}, QStringLiteral("/w/.x.htm.velquin-1"));
        // The plan is still InPlace, but a given output file turns "-m" into "-o" with that file.
        // The keep-document switches come back with it, since tidy must now leave the document
        // alone.
        QCOMPARE(safe.arguments.mid(9),
                 (QStringList{"-utf8", "-o", "/w/.x.htm.velquin-1"} + kKeep + QStringList{"/w/x.htm"}));
        QCOMPARE(readBack(safe), safe.arguments);
    }

    void automaticCommandLine_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("final blank") << "-m -i "
                                     << "/p/tidy -m -i \"/w/a.htm\"" << QStringList{"-m", "-i", "/w/a.htm"};
        // Nothing is put between the option text and the quoted path, so the text shows them run
        // together, yet the list must hold two arguments. Text and list are therefore compared
        // separately here, not through readBack.
        QTest::newRow("no final blank keeps the path apart")
            << "-m"
            << "/p/tidy -m\"/w/a.htm\"" << QStringList{"-m", "/w/a.htm"};
        // With no options at all, one blank still parts the program from the path.
        QTest::newRow("empty") << ""
                               << "/p/tidy \"/w/a.htm\"" << QStringList{"/w/a.htm"};
        QTest::newRow("quoted value") << "-o \"/out dir/x.htm\" "
                                      << "/p/tidy -o \"/out dir/x.htm\" \"/w/a.htm\""
                                      << QStringList{"-o", "/out dir/x.htm", "/w/a.htm"};
    }

    // The option text as the user wrote it, the path always its own argument.
    void automaticCommandLine()
    {
        QFETCH(QString, options);
        QFETCH(QString, text);
        QFETCH(QStringList, arguments);
        const RunPlan plan = RunPlan::forAutomatic(QStringLiteral("/p/tidy"), options, false);
        const CommandLine line = plan.requestFor(DocPath::fromBytes("/w/a.htm")).commandLine({});
        QCOMPARE(line.text, text);
        QCOMPARE(line.arguments, arguments);
    }

    void automaticWithOutputFile_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<QStringList>("arguments");
        // The write-back gives way to our own output file.
        QTest::newRow("write-back") << "-m -i" << QStringList{"-utf8"} << QStringList{"-utf8", "-i"};
        // The switch and its value must go together: a "yes" left behind would reach tidy as the
        // name of a file.
        QTest::newRow("long write-back") << "--write-back yes -q" << QStringList{} << QStringList{"-q"};
        // An option text that names an encoding keeps it, and gets no other.
        QTest::newRow("own encoding") << "-m -raw" << QStringList{"-utf8"} << QStringList{"-raw"};
        QTest::newRow("a value with a blank")
            << "-m --alt-text \"a b\"" << QStringList{} << QStringList{"--alt-text", "a b"};
    }

    void automaticWithOutputFile()
    {
        QFETCH(QString, options);
        QFETCH(QStringList, encoding);
        QFETCH(QStringList, arguments);
        // Here the last argument makes the plan replace the documents, which the InPlace check
        // below confirms. The write-back itself is left to the caller's output file.
        const RunPlan plan = RunPlan::forAutomatic(QStringLiteral("/p/tidy"), options, true);
        const DocumentRequest request = plan.requestFor(DocPath::fromBytes("/w/a b.htm"));
        QCOMPARE(int(request.output), int(Output::InPlace));
        const CommandLine line = request.commandLine(encoding, QStringLiteral("/w/.a b.htm.velquin-1"));
        QCOMPARE(line.arguments,
                 (arguments + QStringList{"-o", "/w/.a b.htm.velquin-1"} + kKeep + QStringList{"/w/a b.htm"}));
        // Both paths hold a blank in every row, and one row has a blank in an option value too, so
        // the quotes in the text must bring each back as a single argument.
        QCOMPARE(readBack(line), line.arguments);
    }

    void checkPlan()
    {
        RunPlan plan = RunPlan::forCheck(QStringLiteral("/p/tidy"), QStringLiteral("-q"), false);
        const DocumentRequest request = plan.requestFor(DocPath::fromBytes("./x.htm"));
        QCOMPARE(int(request.output), int(Output::CheckOnly));
        // Nothing of tidy's text is kept: no file is named for it.
        QVERIFY(request.outputPath.isEmpty());
        // Without an output file the check names none, and the document's relative path is passed
        // on as given. Once a file such as /dev/stdout is supplied, "-o" appears before the
        // keep-document switches.
        QCOMPARE(request.commandLine({}).arguments, (QStringList{"-q"} + kKeep + QStringList{"./x.htm"}));
        const CommandLine line = request.commandLine({}, QStringLiteral("/dev/stdout"));
        QCOMPARE(line.arguments, (QStringList{"-q", "-o", "/dev/stdout"} + kKeep + QStringList{"./x.htm"}));
        QCOMPARE(readBack(line), line.arguments);
        // Asked to write back, the check replaces the documents.
        QCOMPARE(int(RunPlan::forCheck(QStringLiteral("/p/tidy"), QStringLiteral("-m"), true).output),
                 int(Output::InPlace));
    }

    // An empty refusal means the request may run. The prefix is judged for a copy only: the check
    // passes with one, and writing in place passes without.
    void refusals_data()
    {
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a check needs no folder of its own") << int(Output::CheckOnly) << "x_"
                                                            << "";
        // Put before "a.htm" in "/d/", this prefix would give "/d/../x_a.htm", a file one folder
        // up.
        QTest::newRow("prefix with a separator") << int(Output::Copy) << "../x_"
                                                 << "the prefix \"../x_\" would not write beside the document";
        // With nothing before the name, the copy's target would be "/d/a.htm", the document
        // itself.
        QTest::newRow("empty prefix") << int(Output::Copy) << ""
                                      << "the prefix \"\" would not write beside the document";
        QTest::newRow("in place needs no prefix") << int(Output::InPlace) << ""
                                                  << "";
        QTest::newRow("a good copy") << int(Output::Copy) << "x_"
                                     << "";
    }

    void refusals()
    {
        QFETCH(int, output);
        QFETCH(QString, prefix);
        QFETCH(QString, refusal);
        RunPlan plan = RunPlan::forWindow(QStringLiteral("t"), kCommon);
        // The table carries the enum as an int, which test data takes as it is; the cast turns it
        // back.
        plan.output = Output(output);
        plan.prefix = prefix;
        QCOMPARE(plan.requestFor(DocPath::fromBytes("/d/"), DocPath::fromBytes("a.htm")).refusal, refusal);
    }
};

// Creates an application object before the tests run. The moc file below is needed because the
// class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TestRunPlan)
#include "test_run_plan.moc"
