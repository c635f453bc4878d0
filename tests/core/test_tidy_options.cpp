// tidy's option list read from its own description, and the user's choices
// for those options: kept in the INI file, given to tidy as arguments of
// their own in every kind of run.
#include "core/IniDocument.h"
#include "core/RunPlan.h"
#include "core/TidyCommand.h"
#include "core/TidyOptionCatalogue.h"
#include "core/TidyOptionSettings.h"

#include <QFile>
#include <QTest>

namespace {

using Kind = TidyOptionInfo::Kind;

// Reads the list from the test data folder set at build time. qFatal ends the program, so a
// missing file shows as itself and not as a row of failures further on.
QByteArray sample()
{
    QFile file(QStringLiteral(VELQUIN_TEST_DATA_DIR "/tidy-xml-config-sample.xml"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the sample of tidy's option list is missing");
    return file.readAll();
}

// Parsed on the first call and shared by the slots after that. It is const, so no slot can change
// what another one sees, and entries found in it may be held by pointer.
const TidyOptionCatalogue &catalogue()
{
    static const TidyOptionCatalogue parsed = *TidyOptionCatalogue::fromXml(sample());
    return parsed;
}

// What the text says, split as a program start splits it.
QStringList readBack(const CommandLine &line)
{
    // Counts on the text starting with the program name just as it was given, which holds for the
    // plain "tidy" used here. The blank left in front falls away in the split.
    return TidyCommand::splitArguments(line.text.mid(line.program.size()));
}

} // namespace

// Follows an option from tidy's description through the user's choice to the command line: first
// the catalogue, then the settings and their INI section, last the run plans that put choices,
// option text and folder files in order.
class TestTidyOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data()
    {
        // One column for each field checked. The kind travels as an int, so the enum needs no
        // registration as a metatype.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("defaultArgument");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("consoleSwitch");
        // The default as shown carries its label, while the argument for tidy is the bare "0".
        QTest::newRow("labelled numbers")
            << "accessibility-check"
            << "TidyDiagnostics"
            << "Enum" << int(Kind::PickList) << "0 (Tidy Classic)"
            << "0"
            << QStringList{"0 (Tidy Classic)", "1 (Priority 1 Checks)", "2 (Priority 2 Checks)", "3 (Priority 3 Checks)"}
            << "-access <level>";
        QTest::newRow("empty text") << "alt-text"
                                    << "TidyMarkupRepair"
                                    << "String" << int(Kind::Text) << ""
                                    << "" << QStringList{} << "";
        // A Boolean has no list of values: the kind alone says yes or no.
        QTest::newRow("boolean") << "anchor-as-name"
                                 << "TidyMarkupRepair"
                                 << "Boolean" << int(Kind::YesNo) << "yes"
                                 << "yes" << QStringList{} << "";
        // "Tag Names" here and "Attributes Names" in the next row are two types of tidy's that
        // share one kind.
        QTest::newRow("tag names") << "new-blocklevel-tags"
                                   << "TidyMarkupTeach"
                                   << "Tag Names" << int(Kind::NameList) << ""
                                   << "" << QStringList{} << "";
        QTest::newRow("attribute names") << "priority-attributes"
                                         << "TidyPrettyPrint"
                                         << "Attributes Names" << int(Kind::NameList) << ""
                                         << "" << QStringList{} << "";
        // The type is the same "Enum" as for sort-attributes below; it is the values no, yes and
        // auto that give this option a kind of its own.
        QTest::newRow("yes no auto") << "indent"
                                     << "TidyPrettyPrint"
                                     << "Enum" << int(Kind::YesNoAuto) << "no"
                                     << "no" << QStringList{"no", "yes", "auto"} << "-i";
        QTest::newRow("other enum") << "sort-attributes"
                                    << "TidyPrettyPrint"
                                    << "Enum" << int(Kind::PickList) << "none"
                                    << "none" << QStringList{"none", "alpha"} << "";
        QTest::newRow("encoding") << "char-encoding"
                                  << "TidyEncoding"
                                  << "Encoding" << int(Kind::PickList) << "utf8"
                                  << "utf8" << QStringList{"raw",     "ascii", "latin0",  "latin1",  "utf8",
                                                           "iso2022", "mac",   "win1252", "ibm858",  "utf16le",
                                                           "utf16be", "utf16", "big5",    "shiftjis"}
                                  << "";
        // "0 (no wrapping), 1, 2, ..." is an example, no list to pick from.
        QTest::newRow("number") << "wrap"
                                << "TidyPrettyPrint"
                                << "Integer" << int(Kind::Number) << "68"
                                << "68" << QStringList{} << "-w <column>";
    }

    void options()
    {
        QFETCH(QString, name);
        const TidyOptionInfo *option = catalogue().find(name);
        // Leaves the slot when the name is not found, before the pointer is used.
        QVERIFY(option);
        QCOMPARE(option->name, name);
        QTEST(option->category, "category");
        QTEST(option->type, "type");
        QTEST(int(option->kind), "kind");
        QTEST(option->defaultValue, "defaultValue");
        // Worked out from the default by a call, unlike its neighbours, which are plain fields.
        QTEST(option->defaultArgument(), "defaultArgument");
        QTEST(option->values, "values");
        QTEST(option->consoleSwitch, "consoleSwitch");
    }

    void wholeList()
    {
        QCOMPARE(catalogue().version(), QStringLiteral("5.6.0"));
        // The same twelve that the empty search further down lists by name; an option added to the
        // sample changes both places.
        QCOMPARE(catalogue().options().size(), size_t(12));
        // By name, whatever order tidy lists them in.
        for (size_t i = 1; i < catalogue().options().size(); ++i)
            QVERIFY(catalogue().options()[i - 1].name < catalogue().options()[i].name);
        // An unknown name gives null, not a nearest match.
        QVERIFY(!catalogue().find(QStringLiteral("indnet")));
        QCOMPARE(catalogue().find(QStringLiteral("new-blocklevel-tags"))->seeAlso,
                 (QStringList{"new-empty-tags", "new-inline-tags", "new-pre-tags", "custom-tags"}));
        // Ordered by title: "Diagnostics" first, "New tags" last.
        const QStringList categories = catalogue().categories();
        QCOMPARE(categories.first(), QStringLiteral("TidyDiagnostics"));
        // By identifier, TidyPrettyPrint would come after this one, so the last place tells an
        // order by title from an order by identifier.
        QCOMPARE(categories.last(), QStringLiteral("TidyMarkupTeach"));
        // Each category counts once, however many options it has.
        QCOMPARE(categories.size(), 7);
    }

    void descriptions()
    {
        // One description is kept in two forms: plain text, which the search uses, and a rich form
        // for display.
        const TidyOptionInfo *doctype = catalogue().find(QStringLiteral("doctype"));
        // The markup goes, its text and its entities stay; each <br/> starts a line.
        QVERIFY(doctype->description.startsWith(QStringLiteral(
            "This option specifies the DOCTYPE declaration generated by Tidy.\nIf set to omit the output")));
        // The entities are turned into the characters they stand for, after the markup has gone.
        QVERIFY(doctype->description.contains(QStringLiteral("is set to <!DOCTYPE html>.")));
        QVERIFY(!doctype->description.contains(QStringLiteral("<code>")));
        // Removing tags and line breaks from the source must not leave double blanks behind.
        QVERIFY(!doctype->description.contains(QStringLiteral("  ")));
        // The rich form keeps the few marks, with the text escaped.
        QVERIFY(doctype->richDescription.contains(QStringLiteral("<code>&lt;!DOCTYPE html&gt;</code>")));
        QVERIFY(doctype->richDescription.contains(QStringLiteral("<i>omit</i>")));
        QVERIFY(doctype->richDescription.contains(QStringLiteral("<br>")));
        // A link's text is kept, the link is not.
        const TidyOptionInfo *access = catalogue().find(QStringLiteral("accessibility-check"));
        QVERIFY(access->description.contains(QStringLiteral("visit Tidy's Accessibility Page.")));
        // The link is checked in the rich form, because that is where marks are kept at all.
        QVERIFY(!access->richDescription.contains(QStringLiteral("href")));
    }

    void search_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("found");
        // A filter of blanks counts as none, so each option matches, in name order.
        QTest::newRow("nothing typed") << "  "
                                       << QStringList{"accessibility-check",
                                                      "alt-text",
                                                      "anchor-as-name",
                                                      "char-encoding",
                                                      "doctype",
                                                      "indent",
                                                      "mute",
                                                      "new-blocklevel-tags",
                                                      "priority-attributes",
                                                      "show-body-only",
                                                      "sort-attributes",
                                                      "wrap"};
        // Case does not matter, and a part of the name is enough.
        QTest::newRow("part of a name") << "SORT-ATTR" << QStringList{"sort-attributes"};
        // "mute-id" stands in the description of mute only; markup is no text.
        QTest::newRow("description") << "mute-id" << QStringList{"mute"};
        // The plain description holds the decoded "<img>", so it is found as a reader sees it.
        QTest::newRow("entity in the text") << "<img>" << QStringList{"alt-text"};
        QTest::newRow("markup is not searched") << "<code>" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, filter);
        QStringList found;
        for (const TidyOptionInfo &option : catalogue().options()) {
            if (option.matches(filter))
                found << option.name;
        }
        QTEST(found, "found");
    }

    void badLists_data()
    {
        // Each of these must give no catalogue at all, never a partial one.
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("an error message") << QByteArray("tidy: unknown option -xml-config\n");
        // Well-formed XML, refused because its root is not the one expected.
        QTest::newRow("another document") << QByteArray("<?xml version=\"1.0\"?><options/>");
        QTest::newRow("no options") << QByteArray("<config version=\"9\"></config>");
        // The options before the cut are complete, and the list is refused even so.
        QTest::newRow("cut off") << sample().left(sample().size() / 2);
        QTest::newRow("no name") << QByteArray("<config><option class=\"X\"><type>Boolean</type></option></config>");
        // Names must be unique, since options are looked up by name.
        QTest::newRow("twice") << QByteArray("<config><option><name>a</name></option><option><name>a</name></option>"
                                             "</config>");
    }

    void badLists()
    {
        QFETCH(QByteArray, xml);
        QString error;
        // The message is required with each refusal. The second argument may be left out, as
        // catalogue() does.
        QVERIFY(!TidyOptionCatalogue::fromXml(xml, &error));
        QVERIFY(!error.isEmpty());
    }

    void newerTidy()
    {
        // What a newer tidy may bring: a category, an element and a type
        // this list does not know are taken as they come.
        const auto list = TidyOptionCatalogue::fromXml("<config version=\"9.0\"><option class=\"TidyNewThing\">"
                                                       "<name>b-opt</name><type>Colour</type><default>red</default>"
                                                       "<future>x</future></option></config>");
        // Has to hold before the lines below look into the list.
        QVERIFY(list);
        // An unknown type falls back to free text, so the option can still be set.
        QCOMPARE(list->options().front().kind, Kind::Text);
        QCOMPARE(list->options().front().defaultValue, QStringLiteral("red"));
        // A title made from the identifier: "Tidy" goes, the rest is split at its capitals, and
        // words after the first are lowered.
        QCOMPARE(TidyOptionCatalogue::categoryTitle(QStringLiteral("TidyNewThing")), QStringLiteral("New thing"));
        QCOMPARE(TidyOptionCatalogue::categoryTitle(QStringLiteral("TidyMarkupRepair")),
                 QStringLiteral("Markup repair"));
    }

    void argumentValue_data()
    {
        // Turns a value as it is shown into what tidy is given.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("argument");
        // The label in parentheses is cut off together with the blank before it.
        QTest::newRow("labelled") << "2 (Priority 2 Checks)"
                                  << "2";
        QTest::newRow("plain") << "keep-last"
                               << "keep-last";
        // A blank alone does not cut anything, or the DOCTYPE would lose all but its first word.
        QTest::newRow("blank inside") << "-//ACME//DTD HTML 3.14159//EN"
                                      << "-//ACME//DTD HTML 3.14159//EN";
        QTest::newRow("empty") << ""
                               << "";
    }

    void argumentValue()
    {
        QFETCH(QString, shown);
        QTEST(TidyOptionInfo::argumentValue(shown), "argument");
    }

    void settable_data()
    {
        // Names are refused for two reasons: the option belongs to the window or to the program's
        // own handling of output and messages, or the text does not have the form of an option
        // name.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("settable");
        QTest::newRow("tidy's option") << "alt-text" << true;
        // No catalogue is asked, so a well-formed name that the sample does not list is accepted.
        QTest::newRow("a newer tidy's") << "x2-new-thing" << true;
        // Kept out here because the window passes its own switch for it, "-i".
        QTest::newRow("the window's indent") << "indent" << false;
        QTest::newRow("the window's target format") << "output-xhtml" << false;
        QTest::newRow("where the output goes") << "write-back" << false;
        QTest::newRow("where messages go") << "error-file" << false;
        QTest::newRow("no markup at all") << "markup" << false;
        QTest::newRow("identifiers") << "mute-id" << false;
        // From here on the form is at fault. A name in capitals is refused, not lowered.
        QTest::newRow("upper case") << "Alt-Text" << false;
        QTest::newRow("blank") << "alt text" << false;
        QTest::newRow("a switch") << "-m" << false;
        QTest::newRow("empty") << "" << false;
    }

    void settable()
    {
        QFETCH(QString, name);
        QFETCH(bool, settable);
        QCOMPARE(TidyOptionSettings::isSettable(name), settable);
        TidyOptionSettings settings;
        // Setting a refused name does nothing and reports nothing; isSet is the way to find out.
        settings.set(name, QStringLiteral("yes"));
        QCOMPARE(settings.isSet(name), settable);
    }

    void arguments()
    {
        // The first list below shows the full set, the second what is left beside an option text.
        // There "--wrap-php yes" and "--doctype=omit" each remove the choice of that name, while
        // "--alt" removes nothing, as it is not the whole name "alt-text".
        TidyOptionSettings settings;
        settings.set(QStringLiteral("doctype"), QStringLiteral("-//ACME//DTD HTML 3.14159//EN"));
        // An empty value is a choice like another and is passed as an empty argument.
        settings.set(QStringLiteral("alt-text"), QString());
        settings.set(QStringLiteral("wrap-php"), QStringLiteral("no"));
        // The line break reaches tidy as a blank.
        settings.set(QStringLiteral("css-prefix"), QStringLiteral("line\nbreak"));
        // In name order, each value one argument, blanks and all.
        QCOMPARE(settings.arguments(), (QStringList{"--alt-text", "", "--css-prefix", "line break", "--doctype",
                                                    "-//ACME//DTD HTML 3.14159//EN", "--wrap-php", "no"}));
        // The option text's own word wins: the choice it names goes.
        QCOMPARE(settings.argumentsNotNamedIn({"-i", "--wrap-php", "yes", "--doctype=omit", "--alt", "x"}),
                 (QStringList{"--alt-text", "", "--css-prefix", "line break"}));
        settings.reset(QStringLiteral("doctype"));
        // After a reset there is no value, which is different from the empty one on the next line.
        QVERIFY(!settings.value(QStringLiteral("doctype")));
        QCOMPARE(settings.value(QStringLiteral("alt-text")), QString(""));
    }

    void muting()
    {
        // Muted identifiers are kept as the value of the option "mute", so the general calls and
        // the muting calls see the same data.
        TidyOptionSettings settings;
        settings.setMuted(QStringLiteral("MISSING_ENDTAG_FOR"), true);
        settings.setMuted(QStringLiteral("TRIM_EMPTY_ELEMENT"), true);
        // Muting twice must not list the identifier twice.
        settings.setMuted(QStringLiteral("MISSING_ENDTAG_FOR"), true);
        // One option with a list: tidy keeps only the last of two "--mute".
        QCOMPARE(settings.arguments(), (QStringList{"--mute", "MISSING_ENDTAG_FOR,TRIM_EMPTY_ELEMENT"}));
        QVERIFY(settings.isMuted(QStringLiteral("TRIM_EMPTY_ELEMENT")));
        settings.setMuted(QStringLiteral("MISSING_ENDTAG_FOR"), false);
        QCOMPARE(settings.muted(), QStringList{"TRIM_EMPTY_ELEMENT"});
        settings.setMuted(QStringLiteral("TRIM_EMPTY_ELEMENT"), false);
        // Taking out the last identifier removes the option itself; otherwise an empty "--mute"
        // would be passed.
        QVERIFY(settings.isEmpty());
        // As a user types it in the options window.
        settings.set(QStringLiteral("mute"), QStringLiteral("A, B  C"));
        // Commas and blanks both part identifiers, in any mixture.
        QCOMPARE(settings.muted(), (QStringList{"A", "B", "C"}));
    }

    void iniSection()
    {
        // Four keys stand in the section: two choices, one of them in mixed case, and two lines
        // that must not be read. The sections around it show whether anything else is touched.
        const QByteArray before = "[Settings]\r\nIdent=1\r\n\r\n[TidyOptions]\r\nalt-text=old\r\nWrap-PHP=no\r\n"
                                  "indent=yes\r\nbad key=1\r\n\r\n[SelectDir]\r\nInitialPath=/w\r\n";
        IniDocument ini(before);
        TidyOptionSettings settings = TidyOptionSettings::fromIni(ini);
        // The window's own option and a key that is no option's name are not taken.
        QCOMPARE(settings.values().size(), size_t(2));
        // Keys are matched without regard to case: "Wrap-PHP" in the file is "wrap-php" here.
        QCOMPARE(settings.value(QStringLiteral("wrap-php")), QString("no"));
        settings.reset(QStringLiteral("alt-text"));
        // Blanks at both ends, to make sure that they survive the file.
        settings.set(QStringLiteral("doctype"), QStringLiteral(" strict "));
        // Writes into the document that was read. The line kept retains its own spelling
        // "Wrap-PHP", the new one takes the CR LF of the file, and quotes protect its blanks.
        settings.writeTo(ini);
        // Only the section changes; what is not a choice goes.
        QCOMPARE(ini.toBytes(), QByteArray("[Settings]\r\nIdent=1\r\n\r\n[TidyOptions]\r\nWrap-PHP=no\r\n"
                                           "doctype=\" strict \"\r\n\r\n[SelectDir]\r\nInitialPath=/w\r\n"));
        // Reading back gives equal settings, so the quotes are not part of the value.
        QCOMPARE(TidyOptionSettings::fromIni(ini), settings);
        // Written anew into a file without the section.
        IniDocument fresh(QByteArray("[Settings]\nJobs=2\n"));
        // The section is created when it is missing, and the other section keeps its key.
        settings.writeTo(fresh);
        QCOMPARE(TidyOptionSettings::fromIni(fresh), settings);
        QCOMPARE(fresh.readString(QStringLiteral("Settings"), QStringLiteral("Jobs"), QString()), QString("2"));
    }

    void shownForShell_data()
    {
        // Shows arguments as they could be typed in a shell; those made of harmless characters
        // stay bare.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringList{"--wrap", "80", "-o", "/a/b.html"} << "--wrap 80 -o /a/b.html";
        QTest::newRow("blank") << QStringList{"--doctype", "a b"} << "--doctype 'a b'";
        // Without the quotes an empty argument would vanish from the line.
        QTest::newRow("empty") << QStringList{"--alt-text", ""} << "--alt-text ''";
        // Inside single quotes nothing can be escaped, so the quote is closed, an escaped one is
        // added, and it is opened again: 'it' \' 's'.
        QTest::newRow("quote") << QStringList{"it's"} << "'it'\\''s'";
        // Quoted, the variable, the semicolon and the star are plain text to the shell.
        QTest::newRow("shell marks") << QStringList{"$HOME;rm", "*"} << "'$HOME;rm' '*'";
    }

    void shownForShell()
    {
        QFETCH(QStringList, arguments);
        QTEST(TidyOptionText::shown(arguments), "shown");
    }

    void windowOptionValues()
    {
        // Starts from the defaults and then turns each one over, translating the window's controls
        // into tidy's long option names.
        TidyOptions options;
        std::map<QString, QString> values = TidyOptionText::windowOptionValues(options);
        // Indent switched on means "auto", not "yes".
        QCOMPARE(values[QStringLiteral("indent")], QStringLiteral("auto"));
        QCOMPARE(values[QStringLiteral("wrap")], QStringLiteral("100"));
        QCOMPARE(values[QStringLiteral("output-xhtml")], QStringLiteral("yes"));
        // The format not chosen is named too, with "no".
        QCOMPARE(values[QStringLiteral("output-html")], QStringLiteral("no"));
        QCOMPARE(values[QStringLiteral("omit-optional-tags")], QStringLiteral("yes"));
        options.indent = false;
        options.wrap = false;
        options.targetFormat = 2;
        options.clean = true;
        values = TidyOptionText::windowOptionValues(options);
        QCOMPARE(values[QStringLiteral("indent")], QStringLiteral("no"));
        // Wrapping off reads as an empty text, not as a width of 0.
        QCOMPARE(values[QStringLiteral("wrap")], QString());
        QCOMPARE(values[QStringLiteral("output-html")], QStringLiteral("yes"));
        QCOMPARE(values[QStringLiteral("clean")], QStringLiteral("yes"));
        // Each names an option the window sets and the settings never keep.
        for (const auto &[name, value] : values)
            QVERIFY2(TidyOptionSettings::isWindowOption(name), qPrintable(name));
    }

    // The arguments column is the whole command line after the program; the asked column is what
    // tidy is asked about beforehand, without the document and where its output goes.
    void inRunPlans_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("optionText");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("asked");
        // What the default window options give, less the encoding switch, which differs between
        // the two columns.
        const QStringList common{"--tidy-mark", "n", "--enclose-text", "yes", "-i", "-w", "100", "-asxhtml", "-omit"};
        const QStringList extra{"--alt-text", "a b", "--wrap-php", "no"};
        const QStringList keep = TidyCommand::keepDocumentSwitches();
        // The encoding passed for this document, "-utf8", takes the place of "-latin1", which the
        // question still carries.
        QTest::newRow("window, in place") << int(RunPlan::Kind::Window) << int(DocumentRequest::Output::InPlace) << ""
                                          << common + QStringList{"-utf8"} + extra + QStringList{"-m", "/w/a.html"}
                                          << common + QStringList{"-latin1"} + extra;
        // The copy lies beside the document, with the prefix before its file name: /w/a.html gives
        // /w/c_a.html.
        QTest::newRow("window, copy") << int(RunPlan::Kind::Window) << int(DocumentRequest::Output::Copy) << ""
                                      << common + QStringList{"-utf8"} + extra + QStringList{"-o", "/w/c_a.html"} + keep
                                             + QStringList{"/w/a.html"}
                                      << common + QStringList{"-latin1"} + extra;
        // Here the encoding comes first, then the choices, then the option text. The text names
        // "--alt-text" itself, in quotes, so that choice is dropped and "--wrap-php" stays.
        QTest::newRow("automatic") << int(RunPlan::Kind::Automatic) << int(DocumentRequest::Output::AsGiven)
                                   << "-q \"--alt-text\" x "
                                   << QStringList{"-utf8", "--wrap-php", "no", "-q", "--alt-text", "x", "/w/a.html"}
                                   << QStringList{"--wrap-php", "no", "-q", "--alt-text", "x"};
        // The text brings its own "-latin1", and no "-utf8" is added beside it. "--mute-id" is not
        // among the choices, so both of them stay.
        QTest::newRow("check") << int(RunPlan::Kind::Check) << int(DocumentRequest::Output::CheckOnly)
                               << "--mute-id yes -latin1"
                               << extra + QStringList{"--mute-id", "yes", "-latin1"} + keep + QStringList{"/w/a.html"}
                               << extra + QStringList{"--mute-id", "yes", "-latin1"};
    }

    void inRunPlans()
    {
        QFETCH(int, kind);
        QFETCH(int, output);
        QFETCH(QString, optionText);
        QFETCH(QStringList, arguments);
        TidyOptionSettings settings;
        settings.set(QStringLiteral("alt-text"), QStringLiteral("a b"));
        settings.set(QStringLiteral("wrap-php"), QStringLiteral("no"));
        RunPlan plan;
        // Each kind has its own way to be made. The window takes its options from the controls, so
        // the option text of its rows is empty.
        if (kind == int(RunPlan::Kind::Window))
            plan = RunPlan::forWindow(QStringLiteral("tidy"), TidyCommand::commonOptionString(TidyOptions{}));
        else if (kind == int(RunPlan::Kind::Automatic))
            plan = RunPlan::forAutomatic(QStringLiteral("tidy"), optionText, false);
        else
            plan = RunPlan::forCheck(QStringLiteral("tidy"), optionText, false);
        // Choices, output and prefix must be set before the request is made, because requestFor
        // works from the plan as it then is.
        plan.setExtraOptions(settings);
        plan.output = DocumentRequest::Output(output);
        plan.prefix = QStringLiteral("c_");
        // The encoding is handed over per document at this point and is not part of the plan.
        const CommandLine line = plan.requestFor(DocPath::fromBytes("/w/a.html")).commandLine({QStringLiteral("-utf8")});
        QCOMPARE(line.arguments, arguments);
        // The text shows what is passed.
        QCOMPARE(readBack(line), arguments);
        // What the configuration question asks about is what the run says.
        QTEST(plan.optionArguments(), "asked");
    }

    // A folder's own configuration file for the documents below it: the
    // innermost folder's, after the choices, before the option text.
    void folderConfigs_data()
    {
        // Two folder files are in force, /w/tidy.conf and /w/sub/tidy.conf; the place of the
        // document decides which one is named.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("arguments");
        const QStringList common{"--tidy-mark", "n",   "--enclose-text", "yes",   "-i",
                                 "-w",          "100", "-asxhtml",       "-omit", "-latin1"};
        const QStringList extra{"--wrap-php", "no"};
        const int window = int(RunPlan::Kind::Window);
        const int automatic = int(RunPlan::Kind::Automatic);
        QTest::newRow("window, outer") << window << "/w/a.html"
                                       << common + extra + QStringList{"-config", "/w/tidy.conf", "-m", "/w/a.html"};
        // Lies below both folders, and a single "-config" appears, for the nearer one. The folder
        // deep has no file of its own, so the search goes upwards.
        QTest::newRow("window, inner") << window << "/w/sub/deep/a.html"
                                       << common + extra
                                              + QStringList{"-config", "/w/sub/tidy.conf", "-m", "/w/sub/deep/a.html"};
        // "/wx" begins with the letters "/w" but is not below that folder; comparing plain text
        // would give it the wrong file.
        QTest::newRow("window, elsewhere") << window << "/wx/a.html" << common + extra + QStringList{"-m", "/wx/a.html"};
        // The file comes before "-q", so that the option text, read later, can overrule it.
        QTest::newRow("automatic") << automatic << "/w/a.html"
                                   << extra + QStringList{"-config", "/w/tidy.conf", "-q", "/w/a.html"};
    }

    void folderConfigs()
    {
        QFETCH(int, kind);
        QFETCH(QString, document);
        TidyOptionSettings settings;
        settings.set(QStringLiteral("wrap-php"), QStringLiteral("no"));
        RunPlan plan = kind == int(RunPlan::Kind::Window)
                           ? RunPlan::forWindow(QStringLiteral("tidy"), TidyCommand::commonOptionString({}))
                           : RunPlan::forAutomatic(QStringLiteral("tidy"), QStringLiteral("-q "), false);
        plan.output =
            kind == int(RunPlan::Kind::Window) ? DocumentRequest::Output::InPlace : DocumentRequest::Output::AsGiven;
        plan.setExtraOptions(settings);
        // Added inner first and with a slash at the end of the outer one: the choice of the
        // nearest folder must not depend on either.
        plan.addFolderConfig(QStringLiteral("/w/sub"), QStringLiteral("/w/sub/tidy.conf"));
        plan.addFolderConfig(QStringLiteral("/w/"), QStringLiteral("/w/tidy.conf"));
        // No encoding is handed over, which is why the window rows keep "-latin1" and the
        // automatic one has none.
        const CommandLine line = plan.requestFor(DocPath::fromText(document)).commandLine({});
        QTEST(line.arguments, "arguments");
        QCOMPARE(readBack(line), line.arguments);
        // The question asks about each file before the run.
        const std::vector<QStringList> questions = plan.questions();
        // One question without a folder file and one for each of the two files.
        QCOMPARE(questions.size(), size_t(3));
        QCOMPARE(questions[0], plan.optionArguments());
        // The questions follow the order in which the files were added, and each carries the
        // choices before its file, as the run does.
        QVERIFY(questions[1].join(' ').contains(QStringLiteral("--wrap-php no -config /w/sub/tidy.conf")));
        QVERIFY(questions[2].contains(QStringLiteral("/w/tidy.conf")));
    }
};

// Runs the slots with a core application and no window system.
QTEST_GUILESS_MAIN(TestTidyOptions)
#include "test_tidy_options.moc"
