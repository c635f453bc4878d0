// tidy's option list asked of the installed tidy at first use, and the
// user's choices for its options in the runs that the engine and the check
// make: separate arguments, seen by the question before the run, beaten by
// the check's own --options.
#include "support/TestSupport.h"

#include "core/RunPlan.h"
#include "core/TidyCommand.h"
#include "core/TidyConfigFile.h"
#include "core/TidyOptionSettings.h"
#include "engine/TidyConfigProbe.h"
#include "engine/TidyOptionsModel.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

// A shell script as a stand-in program.
QString script(const Scratch &scratch, const QString &name, const QByteArray &body)
{
    const QString path = scratch.write(name, "#!/bin/sh\n" + body);
    // QProcess can start the script only if the file carries an execute bit, so the permissions
    // are set before the path is handed back.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Returns standard output alone: the exit status and the error stream are dropped, and a program
// that could not be started gives an empty array. Each call uses the same catalogue environment,
// so two outputs can be compared with the arguments as their one difference.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(TidyOptionsModel::catalogueEnvironment());
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// What a copy of the check said, and how it ended.
struct CheckOutcome
{
    // These starting values stay as they are when the copy could not be made, so a caller that
    // tests `ended` first fails there and prints the reason held in `out`.
    bool ended = false;
    int status = -1;
    QString out;
};

// Runs a copy of the check of its own in `scratch`, so that the settings
// file beside it is the test's, with its state and configuration folders
// there too.
CheckOutcome runCheckCopy(const Scratch &scratch, const QStringList &arguments)
{
    CheckOutcome outcome;
    // Names are joined to scratch.path() without a separator, here and below, so the code relies
    // on that path ending in one.
    const QString check = scratch.path() + QStringLiteral("velquin-check");
    // QFile::copy does not overwrite: a second call with the same scratch folder would find the
    // first copy there and return early. Use one Scratch for each run.
    if (!QFile::copy(QStringLiteral(VELQUIN_BINARY_DIR "/velquin-check"), check)) {
        outcome.out = QStringLiteral("the check could not be copied to ") + check;
        return outcome;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both folders are redirected so that what the user running the tests has saved cannot alter
    // the outcome, and the run leaves nothing among the user's own files.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), scratch.path() + QStringLiteral("state"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path() + QStringLiteral("config"));
    process.setProcessEnvironment(environment);
    process.start(check, arguments);
    // False when the check did not start or was still running after a minute. The exit code read
    // next means something only when this is true, hence the callers' order: `ended` first, then
    // `status`.
    outcome.ended = process.waitForFinished(60000);
    outcome.status = process.exitCode();
    // The two streams are joined, errors last, so a test can look for a message without knowing
    // which stream it came on. The order of the text is not the order in which it was written.
    outcome.out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return outcome;
}

} // namespace

// QTest runs each private slot as a test, once for every row its `_data` partner adds. Tests that
// need the installed tidy skip when realTidy() is empty; those about a tidy that fails or is
// counted use small shell scripts instead and run everywhere.
class TestTidyOptionList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The options window lists exactly the options of the installed tidy,
    // each with tidy's default.
    void realTidyListsItsOptions()
    {
        const QString tidy = realTidy();
        if (tidy.isEmpty())
            QSKIP("tidy is not installed");
        QString error;
        // The optional is empty when no list was had, and `error` then holds the reason, which the
        // next line prints.
        const std::optional<TidyOptionCatalogue> catalogue = TidyOptionsModel::askTidy(tidy, 60000, &error);
        QVERIFY2(catalogue, qPrintable(error));

        // Read here from the text as tidy prints it, without the catalogue's reader.
        std::map<QString, QString> listed;
        // Captures the name and the default of an entry: `<name>a</name> <type>Integer</type>
        // <default>4</default>` gives a and 4. For an empty `<default />` the second group takes
        // no part and captured(2) is a null string, which compares equal to an empty one.
        static const QRegularExpression entry(QStringLiteral(
            "<name>([^<]*)</name>\\s*<type>[^<]*</type>\\s*(?:<default>([^<]*)</default>|<default\\s*/>)"));
        const QString xml = QString::fromUtf8(run(tidy, {QStringLiteral("-xml-config")}));
        for (auto it = entry.globalMatch(xml); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            listed[match.captured(1)] = match.captured(2);
        }
        // Guards the expression above: an entry it failed to match, or a name listed twice and so
        // merged in the map, would make the map smaller than the number of option elements.
        QCOMPARE(int(listed.size()), xml.count(QStringLiteral("<option ")));
        std::map<QString, QString> held;
        for (const TidyOptionInfo &option : catalogue->options())
            held[option.name] = option.defaultValue;
        // Map equality works in both directions: an option missing from the catalogue, one too
        // many, or a differing default each fail it.
        QCOMPARE(held, listed);
        // Two empty maps would be equal as well, so a lower bound keeps the comparison from
        // passing on nothing.
        QVERIFY(held.size() > 80);

        // And what tidy runs with when told nothing is that default, as its
        // own table of settings says.
        std::map<QString, QString> shown;
        // Takes table rows such as `tab-size  Integer  8` and passes over headings and rows of
        // other types. A row without a value is left out too: once trimmed it ends at its type,
        // and the blank required after the type is gone.
        static const QRegularExpression row(
            QStringLiteral("^([a-z0-9-]+)\\s+(Boolean|Integer|Enum|Encoding)\\s+(.*)$"));
        for (const QString &line : QString::fromUtf8(run(tidy, {QStringLiteral("-show-config")})).split('\n')) {
            const QRegularExpressionMatch match = row.match(line.trimmed());
            if (match.hasMatch())
                shown[match.captured(1)] = match.captured(3).trimmed();
        }
        QVERIFY(shown.size() > 80);
        // This goes one way only: every row that was read must be found in the catalogue with the
        // same default, but options whose type the expression leaves out are not looked at here.
        for (const auto &[name, value] : shown) {
            const TidyOptionInfo *option = catalogue->find(name);
            QVERIFY2(option, qPrintable(name));
            QCOMPARE(option->defaultValue, value);
        }
    }

    void badAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        // A fragment of the error text expected for the row, which tells the kinds of failure
        // apart; that no list came back is checked for all rows alike.
        QTest::addColumn<QString>("said");
        QTest::newRow("no list") << QByteArray("echo 'tidy: unknown option' >&2\nexit 1\n") << "could be read";
        QTest::newRow("half a list") << QByteArray("printf '<config version=\"5\"><option><name>a</name>'\n")
                                     << "could be read";
        // The shell kills itself, so the process ends by a signal and has no exit status of its
        // own.
        QTest::newRow("killed") << QByteArray("kill -9 $$\n") << "ended without";
        // With exec, sleep takes the place of the shell, so the process that was started is the
        // sleeping one. As a child of the shell it could live on after the shell was killed.
        QTest::newRow("never answers") << QByteArray("exec sleep 60\n") << "within";
        // An empty body stands for a program that does not exist: badAnswers() then passes a path
        // where no file was written.
        QTest::newRow("no program") << QByteArray() << "could not be started";
    }

    void badAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, said);
        Scratch scratch;
        const QString program =
            body.isEmpty() ? scratch.path() + QStringLiteral("missing") : script(scratch, QStringLiteral("t"), body);
        // Counts how often the event loop gets to run during askTidy(). The 500 ms bound leaves
        // room for about 25 ticks of 20 ms, and three are enough to show that the wait does not
        // block. The other rows can end before the first tick, so the count is checked for the row
        // that never answers alone.
        int ticks = 0;
        QTimer tick;
        tick.setInterval(20);
        connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start();
        QString error;
        QVERIFY(!TidyOptionsModel::askTidy(program, 500, &error));
        QVERIFY2(error.contains(said), qPrintable(error));
        // The window is served while it waits.
        if (said == QLatin1String("within"))
            QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    }

    // Asked at the first use, never before, and once.
    void askedAtFirstUse()
    {
        Scratch scratch;
        const QString counter = scratch.path() + QStringLiteral("asked");
        // Each run of the script adds one line to the counter file before it prints a list of a
        // single option, so the lines in the file are the number of times the program was asked.
        const QString program = script(scratch, QStringLiteral("t"),
                                       "echo x >> '" + counter.toUtf8()
                                           + "'\necho '<config><option class=\"C\"><name>a-b</name><type>Boolean</type>"
                                             "<default>no</default><example>no, yes</example></option></config>'\n");
        TidyOptionsModel model;
        model.setProgram(program);
        QVERIFY(!model.hasCatalogue());
        // The script creates this file on its first run, so its absence shows that neither
        // setProgram() nor hasCatalogue() started the program.
        QVERIFY(!QFile::exists(counter));
        QCOMPARE(model.catalogue().options().size(), size_t(1));
        QCOMPARE(model.catalogue().options().front().name, QStringLiteral("a-b"));
        // The result is of no interest here. The call is one more look at the list, and the single
        // line read below shows that it was answered from what the model already held.
        model.catalogue();
        QFile file(counter);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("x\n"));
    }

    // A tidy that gave no list is not asked again at every look, only
    // when asked to.
    void noListAskedOnce()
    {
        Scratch scratch;
        const QString counter = scratch.path() + QStringLiteral("asked");
        const QString program = script(scratch, QStringLiteral("t"), "echo x >> '" + counter.toUtf8() + "'\nexit 1\n");
        TidyOptionsModel model;
        model.setProgram(program);
        // The first look runs the script, which exits with 1 and prints no list: the catalogue
        // comes back empty and the reason is kept in catalogueError().
        QVERIFY(model.catalogue().isEmpty());
        QVERIFY(!model.catalogueError().isEmpty());
        model.catalogue();
        QCOMPARE(scratch.read(QStringLiteral("asked")), QByteArray("x\n"));
        // The failure is remembered until this call. Together with the look that follows, it
        // accounts for exactly one more run, the second line in the file.
        model.askAgain();
        model.catalogue();
        QCOMPARE(scratch.read(QStringLiteral("asked")), QByteArray("x\nx\n"));
    }

    void changes()
    {
        TidyOptionsModel model;
        // The spies have to be connected before the first change, since a spy counts only signals
        // sent after it was made.
        QSignalSpy changed(&model, &TidyOptionsModel::changed);
        QSignalSpy window(&model, &TidyOptionsModel::windowOptionsChanged);
        model.setValue(QStringLiteral("alt-text"), QStringLiteral("picture"));
        model.setValue(QStringLiteral("alt-text"), QStringLiteral("picture"));
        // The window's own options are no choice of this model's.
        model.setValue(QStringLiteral("indent"), QStringLiteral("yes"));
        // One signal from three calls: the first sets the value, the second repeats it and changes
        // nothing, and the third names an option this model does not take.
        QCOMPARE(changed.count(), 1);
        model.setMuted(QStringLiteral("MISSING_ENDTAG_FOR"), true);
        // Values come first and muted messages after them, and neither the refused option nor a
        // doubled value shows up.
        QCOMPARE(model.arguments(), (QStringList{"--alt-text", "picture", "--mute", "MISSING_ENDTAG_FOR"}));
        // std::nullopt takes the choice back. That makes the third signal, after the first value
        // and the muting.
        model.setValue(QStringLiteral("alt-text"), std::nullopt);
        QCOMPARE(changed.count(), 3);
        TidyOptions options;
        options.clean = true;
        model.setWindowOptions(options);
        model.setWindowOptions(options);
        QCOMPARE(window.count(), 1);
        // Still three: the window's options are reported by a signal of their own, sent once for
        // the two equal calls above, and do not count as a change of the choices.
        QCOMPARE(changed.count(), 3);
        // The window's options come first and the model's choices follow. `-clean` is there
        // because of the flag set above; `--alt-text` is not, as that choice was taken back.
        QCOMPARE(model.windowRunArguments(),
                 (QStringList{"--tidy-mark", "n", "--enclose-text", "yes", "-i", "-w", "100", "-asxhtml", "-clean",
                              "-omit", "-latin1", "--mute", "MISSING_ENDTAG_FOR"}));
    }

    // A value tidy does not take is refused before the run, as the
    // configuration question says for any option.
    void questionSeesChoices_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("refused");
        // Three kinds of run with two values each give six rows. The number of the kind goes into
        // the row's name to keep the names apart.
        for (const int kind : {int(RunPlan::Kind::Window), int(RunPlan::Kind::Automatic), int(RunPlan::Kind::Check)}) {
            QTest::addRow("%d taken", kind) << kind << "no" << false;
            QTest::addRow("%d refused", kind) << kind << "maybe" << true;
        }
    }

    void questionSeesChoices()
    {
        QFETCH(int, kind);
        QFETCH(QString, value);
        QFETCH(bool, refused);
        const QString tidy = realTidy();
        if (tidy.isEmpty())
            QSKIP("tidy is not installed");
        TidyOptionSettings settings;
        settings.set(QStringLiteral("wrap-php"), value);
        // The blanks are deliberate: the value must reach tidy as one argument. Split into words,
        // it would leave some that tidy takes for documents, and the rows expecting no complaint
        // would fail.
        settings.set(QStringLiteral("alt-text"), QStringLiteral("a picture of it"));
        RunPlan plan = kind == int(RunPlan::Kind::Window)
                           ? RunPlan::forWindow(tidy, TidyCommand::commonOptionString(TidyOptions{}))
                       : kind == int(RunPlan::Kind::Automatic)
                           ? RunPlan::forAutomatic(tidy, QStringLiteral("-q "), false)
                           : RunPlan::forCheck(tidy, QStringLiteral("--mute-id yes "), false);
        // The choices must be in the plan before optionArguments() is called below, because the
        // question to tidy is built from that list.
        plan.setExtraOptions(settings);
        const TidyCommand::ShownConfig config =
            TidyConfigProbe::ask(tidy, plan.optionArguments(), TidyCommand::environment(), 60000);
        // A refused value does not make the answer unknown. `known` holds in all rows, and the
        // refusal is seen in `complaint` alone.
        QVERIFY(config.known);
        QCOMPARE(!config.complaint.isEmpty(), refused);
        if (refused)
            QVERIFY2(config.complaint.contains(QStringLiteral("wrap-php")), qPrintable(config.complaint));
    }

    // The check takes the choices from the settings file beside it; its own
    // --options win.
    void checkTakesChoices_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("arguments");
        // The exit status expected of the check: in these rows 0 goes with no access findings, 1
        // with findings, and 3 with options that tidy refuses.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        const QByteArray access = "[Settings]\nJobs=1\n[TidyOptions]\naccessibility-check=3\n";
        QTest::newRow("no choices") << QByteArray() << QStringList{} << 0 << "";
        QTest::newRow("accessibility") << access << QStringList{} << 1 << "access:";
        // The file asks for level 3 and the command line for 0. Status 0 shows that the command
        // line won; had the file won, the row would end with 1 like the one before it.
        QTest::newRow("--options wins") << access << QStringList{"--options", "--accessibility-check 0"} << 0 << "";
        QTest::newRow("--no-saved-options leaves them out") << access << QStringList{"--no-saved-options"} << 0 << "";
        QTest::newRow("a value tidy refuses") << QByteArray("[TidyOptions]\nshow-warnings=perhaps\n") << QStringList{}
                                              << 3 << "tidy does not accept its options";
        // Where the output goes stays the check's to say.
        QTest::newRow("no write-back") << QByteArray("[TidyOptions]\nwrite-back=yes\naccessibility-check=3\n")
                                       << QStringList{} << 1 << "access:";
    }

    // Some tests are only declared in the class and defined below it. They still have to be
    // declared among the slots, since that is where QTest finds them.
    void configFileRoundTrip();

    // What the file format is said to keep, tidy keeps: a value read from a
    // written file comes out in tidy's own output as it was chosen.
    void valuesKeptExactlyAreWhatTidyReads_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("blanks at the end") << "a  ";
        QTest::newRow("a mark first") << "'x";
        QTest::newRow("the other mark first") << "\"x\" y";
        QTest::newRow("both marks inside") << "x'y\"z";
        QTest::newRow("blanks inside") << "a  b";
    }

    void valuesKeptExactlyAreWhatTidyReads()
    {
        QFETCH(QString, value);
        const QString tidy = realTidy();
        if (tidy.isEmpty())
            QSKIP("tidy is not installed");
        // A precondition on the rows: a value that keptExactly() turns down has no place in this
        // test. A blank at the start is such a case as far as the file goes, and
        // configFileRoundTrip() covers it.
        QVERIFY(TidyConfigFile::keptExactly(value));
        Scratch scratch;
        const QString file =
            scratch.write(QStringLiteral("alt.conf"), TidyConfigFile::write({{QStringLiteral("alt-text"), value}}));
        // The image has no alt attribute, so tidy fills in the text from the configuration file,
        // which makes the value visible in the page it prints.
        const QString page =
            scratch.write(QStringLiteral("p.html"), "<!DOCTYPE html><html><head><title>t</title>"
                                                    "</head><body><p><img src=\"x.png\"></p></body></html>\n");
        const QString out = QString::fromUtf8(run(tidy, {QStringLiteral("-q"), QStringLiteral("-config"), file, page}));
        const QRegularExpressionMatch alt = QRegularExpression(QStringLiteral("alt=\"([^\"]*)\"")).match(out);
        QVERIFY2(alt.hasMatch(), qPrintable(out));
        // Double quotes inside an attribute are printed as `&quot;`, so the capture up to the next
        // quote is not cut short. `&quot;x&quot; y` is turned back into `"x" y` before it is
        // compared.
        QCOMPARE(alt.captured(1).replace(QStringLiteral("&quot;"), QStringLiteral("\"")), value);
    }
    void checkFolderConfig_data();
    void checkFolderConfig();
    void configFilesRead_data();
    void configFilesRead();

    void checkTakesChoices()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, said);
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        Scratch scratch;
        // The ini file lies in the folder that runCheckCopy() copies the check into, which is how
        // the check comes to read it. The row without choices writes no file at all.
        if (!ini.isEmpty())
            scratch.write(QStringLiteral("Velquin.ini"), ini);
        const QByteArray page = "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>ok</p></body></html>\n";
        const QString document = scratch.write(QStringLiteral("site/a.html"), page);
        const CheckOutcome check = runCheckCopy(scratch, arguments + QStringList{document});
        QVERIFY2(check.ended, qPrintable(check.out));
        const QString &out = check.out;
        QVERIFY2(check.status == status, qPrintable(out));
        // A row without a message expects the summary to count no findings. The blank before the 0
        // matters: without it, a count of 10 would pass as well.
        if (!said.isEmpty())
            QVERIFY2(out.contains(said), qPrintable(out));
        else
            QVERIFY2(out.contains(QStringLiteral(" 0 with access findings")), qPrintable(out));
        // Compared in every row, including the one whose ini file asks for write-back: the check
        // must leave the document as it was.
        QCOMPARE(scratch.read(QStringLiteral("site/a.html")), page);
    }
};

void TestTidyOptionList::configFileRoundTrip()
{
    const QString tidy = realTidy();
    if (tidy.isEmpty())
        QSKIP("tidy is not installed");
    // The settings go out through the model's file text and come back through loadConfigFile(),
    // with tidy itself as the judge in between. They mix free text, numbers, a tag list, an
    // encoding and two muted messages.
    TidyOptionsModel model;
    model.setProgram(tidy);
    TidyOptionSettings settings;
    settings.set(QStringLiteral("alt-text"), QStringLiteral("a picture of it"));
    settings.set(QStringLiteral("doctype"), QStringLiteral("-//ACME//DTD HTML 3.14159//EN"));
    settings.set(QStringLiteral("accessibility-check"), QStringLiteral("2"));
    settings.set(QStringLiteral("show-body-only"), QStringLiteral("auto"));
    settings.set(QStringLiteral("tab-size"), QStringLiteral("4"));
    settings.set(QStringLiteral("new-inline-tags"), QStringLiteral("x-a, x-b"));
    settings.set(QStringLiteral("char-encoding"), QStringLiteral("latin1"));
    settings.setMuted(QStringLiteral("MISSING_ENDTAG_BEFORE"), true);
    settings.setMuted(QStringLiteral("INSERTING_TAG"), true);
    model.setSettings(settings);
    Scratch scratch;
    const QString file = scratch.write(QStringLiteral("velquin.conf"), model.configFileText());

    // tidy reads the file as the same settings the arguments give.
    const QByteArray fromFile = run(tidy, {QStringLiteral("-config"), file, QStringLiteral("-show-config")});
    const QByteArray fromArguments = run(tidy, settings.arguments() + QStringList{QStringLiteral("-show-config")});
    // Compares the whole table of settings, byte for byte. The two checks after it rule out an
    // empty success: the chosen text must appear, and the table must differ from the one tidy
    // shows when given no choices.
    QCOMPARE(fromFile, fromArguments);
    QVERIFY(fromFile.contains("a picture of it"));
    QVERIFY(fromFile != run(tidy, {QStringLiteral("-show-config")}));

    QCOMPARE(model.valuesNotKeptInFile(), QStringList{});
    // A value the file cannot hold keeps the file from being written.
    TidyOptionSettings unkept = settings;
    // The copy leaves `settings` untouched, since the reloaded choices are compared with it
    // further down.
    unkept.set(QStringLiteral("alt-text"), QStringLiteral(" starts with a blank"));
    model.setSettings(unkept);
    QCOMPARE(model.valuesNotKeptInFile(), QStringList{QStringLiteral("alt-text")});

    // Loaded back, the same choices.
    model.setSettings({});
    // The file was written before the unkept value was set, and the model was emptied just now, so
    // the choices compared next can come only from the file. An empty list means that no line was
    // objected to.
    QCOMPARE(model.loadConfigFile(scratch.read(QStringLiteral("velquin.conf"))), QStringList{});
    QCOMPARE(model.settings(), settings);

    // A file written by hand: what is not kept here is said and left out.
    const QStringList notes = model.loadConfigFile("indent: yes\nwrite-back: yes\nindnet: 2\nwrap-php: yes\n"
                                                   "drop-empty-paras: no\n");
    // Three of the five lines are objected to, and lines are counted from 1. The arguments checked
    // next hold `drop-empty-paras` alone: `wrap-php: yes` is dropped without a note, and nothing
    // of the earlier settings remains, so loading replaces the choices instead of adding to them.
    QCOMPARE(notes, (QStringList{"indent is set in the main window", "write-back is decided by Velquin for each run",
                                 "line 3: tidy has no option indnet"}));
    // tidy's default is no choice.
    QCOMPARE(model.arguments(), (QStringList{"--drop-empty-paras", "no"}));
}

void TestTidyOptionList::configFilesRead_data()
{
    QTest::addColumn<bool>("system");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("htmlTidy"); // null: not set
    QTest::addColumn<QStringList>("read");
    QTest::newRow("none") << false << false << QString() << QStringList{};
    // The system's file is listed before the user's own. SYSTEM and HOME are placeholders, because
    // the scratch folder does not exist yet when the rows are made.
    QTest::newRow("both") << true << true << QString() << QStringList{"SYSTEM", "HOME/.tidyrc"};
    // HTML_TIDY takes the place of the user's own file.
    QTest::newRow("HTML_TIDY") << true << true << "/x/t.conf" << QStringList{"SYSTEM", "HTML_TIDY: /x/t.conf"};
}

void TestTidyOptionList::configFilesRead()
{
    QFETCH(bool, system);
    QFETCH(bool, own);
    QFETCH(QString, htmlTidy);
    QFETCH(QStringList, read);
    Scratch scratch;
    const QString systemFile = scratch.path() + QStringLiteral("tidy.conf");
    if (system)
        scratch.write(QStringLiteral("tidy.conf"), "indent: yes\n");
    if (own)
        scratch.write(QStringLiteral("home/.tidyrc"), "indent: yes\n");
    // Starts out empty rather than from the system's environment, so an HTML_TIDY or HOME set for
    // the test run cannot leak into the answer.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), scratch.path() + QStringLiteral("home"));
    if (!htmlTidy.isNull())
        environment.insert(QStringLiteral("HTML_TIDY"), htmlTidy);
    // Puts the real paths into the expected names: with a scratch folder `/tmp/s/`, `HOME/.tidyrc`
    // becomes `/tmp/s/home/.tidyrc`.
    for (QString &name : read)
        name.replace(QStringLiteral("SYSTEM"), systemFile).replace(QStringLiteral("HOME"), scratch.path() + "home");
    // Files that were not written are left out of the answer, as the first row shows. The file
    // named by HTML_TIDY is listed although the test never creates it.
    QCOMPARE(TidyOptionsModel::configFilesRead(environment, systemFile), read);
}

void TestTidyOptionList::checkFolderConfig_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QByteArray>("folderConfig");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    // This row and the next share the same folder file, so the switch in the ini file is all that
    // can account for their different results.
    QTest::newRow("on") << true << QByteArray("accessibility-check: 3\n") << 1 << "access:";
    QTest::newRow("off") << false << QByteArray("accessibility-check: 3\n") << 0 << "";
    QTest::newRow("a value tidy refuses")
        << true << QByteArray("show-warnings: perhaps\n") << 3 << "tidy does not accept its options";
}

void TestTidyOptionList::checkFolderConfig()
{
    QFETCH(bool, on);
    QFETCH(QByteArray, folderConfig);
    QFETCH(int, status);
    QFETCH(QString, said);
    if (realTidy().isEmpty())
        QSKIP("tidy is not installed");
    Scratch scratch;
    // For the row that is off, the ini file is empty rather than holding a 0, so it also shows
    // that the folder's file is left alone when nothing was chosen.
    scratch.write(QStringLiteral("Velquin.ini"), on ? "[TidyConfig]\nUseFolderFile=1\n" : "");
    scratch.write(QStringLiteral("site/tidy.conf"), folderConfig);
    scratch.write(QStringLiteral("site/a.html"),
                  "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>ok</p></body></html>\n");
    // The folder is passed, not the page, so the check has to find the document itself, with the
    // configuration file lying beside it.
    const CheckOutcome check = runCheckCopy(scratch, {scratch.path() + QStringLiteral("site")});
    QVERIFY2(check.ended, qPrintable(check.out));
    const QString &out = check.out;
    QVERIFY2(check.status == status, qPrintable(out));
    // Every text contains the empty string, so this proves nothing for the row without a message.
    // The test below covers that row by requiring that no access finding is printed.
    QVERIFY2(out.contains(said), qPrintable(out));
    if (said.isEmpty())
        QVERIFY2(!out.contains(QStringLiteral("access:")), qPrintable(out));
}

// No window is made here, so a QCoreApplication is enough, and the tests run without a display. It
// still provides the event loop that the timers need.
QTEST_GUILESS_MAIN(TestTidyOptionList)
#include "test_tidy_option_list.moc"
