// What the command line asks for: the window with paths, the automatic
// mode, or an answer on the terminal.
#include "core/ProgramArguments.h"

#include <QTest>

using Mode = ProgramArguments::Mode;

// Runs argument lists through parseProgramArguments and compares the fields of the result. The
// first argument weighs more than the others: -auto and --check there take over the line, and an
// unknown option there opens the bare window. Otherwise paths and options are sorted one by one
// until --help or --version gives the mode, or "--" turns the rest into paths. Two small tests
// cover an empty list and the fixed texts.
class TestProgramArguments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments"); // without argument 0
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("autoFolder");
        QTest::addColumn<QString>("autoOptions");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("ignored");

        // The empty list needs a variable of its own type because a row's values must match the
        // types of the columns; a bare "" is stored as a QString and fits already.
        const QStringList none;
        QTest::newRow("nothing") << none << Mode::Window << ""
                                 << "" << none << none;
        QTest::newRow("files and folders in order") << QStringList{"a.html", "/w/site", "b c.htm"} << Mode::Window << ""
                                                    << "" << QStringList{"a.html", "/w/site", "b c.htm"} << none;
        QTest::newRow("empty argument left out") << QStringList{"", "a.html"} << Mode::Window << ""
                                                 << "" << QStringList{"a.html"} << none;
        QTest::newRow("lone dash is a path") << QStringList{"-"} << Mode::Window << ""
                                             << "" << QStringList{"-"} << none;

        // The automatic mode reads by position, exactly as before.
        QTest::newRow("auto") << QStringList{"-auto", "/w/site", "-m -i "} << Mode::Auto << "/w/site"
                              << "-m -i " << none << none;
        QTest::newRow("auto without options") << QStringList{"-auto", "/w"} << Mode::Auto << "/w"
                                              << "" << none << none;
        // Without a folder the mode is still Auto and autoFolder is empty, so the code that acts
        // on the result has to reckon with an empty folder.
        QTest::newRow("auto alone") << QStringList{"-auto"} << Mode::Auto << ""
                                    << "" << none << none;
        // The folder is read from the place after -auto and the options from the next one; nothing
        // later is used, and it is not listed in ignored either.
        QTest::newRow("auto ignores the rest")
            << QStringList{"-auto", "/w", "-q", "x.html", "--help"} << Mode::Auto << "/w"
            << "-q" << none << none;
        QTest::newRow("auto with a folder called --help") << QStringList{"-auto", "--help"} << Mode::Auto << "--help"
                                                          << "" << none << none;
        // Any other first argument gives the window as a start without
        // arguments does: what follows was meant for a mode there is not.
        QTest::newRow("auto in capitals opens the window") << QStringList{"-AUTO", "/w", "-m "} << Mode::Window << ""
                                                           << "" << none << QStringList{"-AUTO"};
        QTest::newRow("auto in mixed case opens the window") << QStringList{"-Auto", "/w"} << Mode::Window << ""
                                                             << "" << none << QStringList{"-Auto"};
        QTest::newRow("unknown short option opens the window") << QStringList{"-x"} << Mode::Window << ""
                                                               << "" << none << QStringList{"-x"};
        // Only "-auto" itself is dropped here: "/w" after it stays a path, whereas after a leading
        // "-AUTO" it is lost.
        QTest::newRow("auto not first is passed over") << QStringList{"a.html", "-auto", "/w"} << Mode::Window << ""
                                                       << "" << QStringList{"a.html", "/w"} << QStringList{"-auto"};

        // The check takes everything after it, --help included.
        QTest::newRow("check") << QStringList{"--check", "--jobs", "2", "site"} << Mode::Check << ""
                               << "" << none << none;
        QTest::newRow("check help") << QStringList{"--check", "--help"} << Mode::Check << ""
                                    << "" << none << none;
        QTest::newRow("check not first is passed over") << QStringList{"a.html", "--check"} << Mode::Window << ""
                                                        << "" << QStringList{"a.html"} << QStringList{"--check"};

        QTest::newRow("help") << QStringList{"--help"} << Mode::Help << ""
                              << "" << none << none;
        QTest::newRow("short help") << QStringList{"-h"} << Mode::Help << ""
                                    << "" << none << none;
        // paths stays empty although a.html stands before --help: the answer takes the place of
        // the window and its files.
        QTest::newRow("help after a file") << QStringList{"a.html", "--help"} << Mode::Help << ""
                                           << "" << none << none;
        QTest::newRow("version") << QStringList{"--version"} << Mode::Version << ""
                                 << "" << none << none;
        QTest::newRow("first answer wins") << QStringList{"--version", "--help"} << Mode::Version << ""
                                           << "" << none << none;
        // Only the option is named in ignored; a.html after it is dropped without being listed,
        // which restIgnored tells instead.
        QTest::newRow("unknown option first opens the bare window")
            << QStringList{"--verbose", "a.html"} << Mode::Window << ""
            << "" << none << QStringList{"--verbose"};
        QTest::newRow("unknown option later is passed over")
            << QStringList{"a.html", "--verbose", "b.html"} << Mode::Window << ""
            << "" << QStringList{"a.html", "b.html"} << QStringList{"--verbose"};
        QTest::newRow("help after an unknown first option opens the window")
            << QStringList{"-x", "--help"} << Mode::Window << ""
            << "" << none << QStringList{"-x"};
        QTest::newRow("an unknown option after -- is a path") << QStringList{"--", "-x"} << Mode::Window << ""
                                                              << "" << QStringList{"-x"} << none;
        // "--" itself lands in neither list, and even -auto and --help behind it are paths.
        QTest::newRow("after -- everything is a path")
            << QStringList{"a.html", "--", "--help", "-auto", "-x.html"} << Mode::Window << ""
            << "" << QStringList{"a.html", "--help", "-auto", "-x.html"} << none;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Mode, mode);
        QFETCH(QString, autoFolder);
        QFETCH(QString, autoOptions);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, ignored);
        // Argument 0 goes in front, so arguments.at(1) below is the first one from the row. That
        // index is reached only when ignored is not empty. For "--verbose a.html" the size is 3
        // and restIgnored must be true; for "-x" alone the size is 2 and it must be false; for
        // "a.html --verbose b.html" the first ignored entry is not argument 1, so it must be false
        // again.
        arguments.prepend(QStringLiteral("/usr/bin/velquin"));
        const ProgramArguments parsed = parseProgramArguments(arguments);
        QCOMPARE(parsed.mode, mode);
        QCOMPARE(parsed.autoFolder, autoFolder);
        QCOMPARE(parsed.autoOptions, autoOptions);
        QCOMPARE(parsed.paths, paths);
        QCOMPARE(parsed.ignored, ignored);
        // Only an unknown first argument takes the rest of the line with it.
        QCOMPARE(parsed.restIgnored, !ignored.isEmpty() && ignored.first() == arguments.at(1) && arguments.size() > 2);
    }

    // Here even argument 0 is lacking, unlike in the row "nothing", so the parser must not count
    // on a first element.
    void noArgumentsAtAll() { QCOMPARE(parseProgramArguments({}).mode, Mode::Window); }

    void texts()
    {
        const QString usage = programUsage(QStringLiteral("velquin"));
        QVERIFY(usage.startsWith(QLatin1String("Usage: velquin [FILE|FOLDER]...\n")));
        QVERIFY(usage.contains(QLatin1String("velquin -auto FOLDER")));
        QVERIFY(usage.endsWith(QLatin1Char('\n')));
        // The version is spelled out with its line end, so this line has to change along with the
        // program's version.
        QCOMPARE(programVersionText(), QStringLiteral("Velquin 1.2.1.36\n"));
    }
};

QTEST_APPLESS_MAIN(TestProgramArguments)
#include "test_program_arguments.moc"
