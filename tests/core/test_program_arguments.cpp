// What the command line asks for: the window with paths, the automatic
// mode, or an answer on the terminal.
#include "core/ProgramArguments.h"

#include <QTest>

using Mode = ProgramArguments::Mode;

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
        QTest::addColumn<QString>("error");

        const QStringList none;
        QTest::newRow("nothing") << none << Mode::Window << ""
                                 << "" << none << "";
        QTest::newRow("files and folders in order") << QStringList{"a.html", "/w/site", "b c.htm"} << Mode::Window << ""
                                                    << "" << QStringList{"a.html", "/w/site", "b c.htm"} << "";
        QTest::newRow("empty argument left out") << QStringList{"", "a.html"} << Mode::Window << ""
                                                 << "" << QStringList{"a.html"} << "";
        QTest::newRow("lone dash is a path") << QStringList{"-"} << Mode::Window << ""
                                             << "" << QStringList{"-"} << "";

        // The automatic mode reads by position, exactly as before.
        QTest::newRow("auto") << QStringList{"-auto", "/w/site", "-m -i "} << Mode::Auto << "/w/site"
                              << "-m -i " << none << "";
        QTest::newRow("auto without options") << QStringList{"-auto", "/w"} << Mode::Auto << "/w"
                                              << "" << none << "";
        QTest::newRow("auto alone") << QStringList{"-auto"} << Mode::Auto << ""
                                    << "" << none << "";
        QTest::newRow("auto ignores the rest")
            << QStringList{"-auto", "/w", "-q", "x.html", "--help"} << Mode::Auto << "/w"
            << "-q" << none << "";
        QTest::newRow("auto with a folder called --help") << QStringList{"-auto", "--help"} << Mode::Auto << "--help"
                                                          << "" << none << "";
        QTest::newRow("auto in capitals is an unknown option") << QStringList{"-AUTO", "/w"} << Mode::Invalid << ""
                                                               << "" << none << "unknown option '-AUTO'";
        QTest::newRow("auto not first is an unknown option")
            << QStringList{"a.html", "-auto", "/w"} << Mode::Invalid << ""
            << "" << none << "unknown option '-auto'";

        // The check takes everything after it, --help included.
        QTest::newRow("check") << QStringList{"--check", "--jobs", "2", "site"} << Mode::Check << ""
                               << "" << none << "";
        QTest::newRow("check help") << QStringList{"--check", "--help"} << Mode::Check << ""
                                    << "" << none << "";
        QTest::newRow("check not first is an unknown option") << QStringList{"a.html", "--check"} << Mode::Invalid << ""
                                                              << "" << none << "unknown option '--check'";

        QTest::newRow("help") << QStringList{"--help"} << Mode::Help << ""
                              << "" << none << "";
        QTest::newRow("short help") << QStringList{"-h"} << Mode::Help << ""
                                    << "" << none << "";
        QTest::newRow("help after a file") << QStringList{"a.html", "--help"} << Mode::Help << ""
                                           << "" << none << "";
        QTest::newRow("version") << QStringList{"--version"} << Mode::Version << ""
                                 << "" << none << "";
        QTest::newRow("first answer wins") << QStringList{"--version", "--help"} << Mode::Version << ""
                                           << "" << none << "";
        QTest::newRow("unknown option") << QStringList{"--verbose", "a.html"} << Mode::Invalid << ""
                                        << "" << none << "unknown option '--verbose'";
        QTest::newRow("first of unknown and help wins") << QStringList{"-x", "--help"} << Mode::Invalid << ""
                                                        << "" << none << "unknown option '-x'";
        QTest::newRow("after -- everything is a path")
            << QStringList{"a.html", "--", "--help", "-auto", "-x.html"} << Mode::Window << ""
            << "" << QStringList{"a.html", "--help", "-auto", "-x.html"} << "";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Mode, mode);
        QFETCH(QString, autoFolder);
        QFETCH(QString, autoOptions);
        QFETCH(QStringList, paths);
        QFETCH(QString, error);
        arguments.prepend(QStringLiteral("/usr/bin/velquin"));
        const ProgramArguments parsed = parseProgramArguments(arguments);
        QCOMPARE(parsed.mode, mode);
        QCOMPARE(parsed.autoFolder, autoFolder);
        QCOMPARE(parsed.autoOptions, autoOptions);
        QCOMPARE(parsed.paths, paths);
        QCOMPARE(parsed.error, error);
    }

    void noArgumentsAtAll() { QCOMPARE(parseProgramArguments({}).mode, Mode::Window); }

    void texts()
    {
        const QString usage = programUsage(QStringLiteral("velquin"));
        QVERIFY(usage.startsWith(QLatin1String("Usage: velquin [FILE|FOLDER]...\n")));
        QVERIFY(usage.contains(QLatin1String("velquin -auto FOLDER")));
        QVERIFY(usage.endsWith(QLatin1Char('\n')));
        QCOMPARE(programVersionText(), QStringLiteral("Velquin 1.2.1.36\n"));
    }
};

QTEST_APPLESS_MAIN(TestProgramArguments)
#include "test_program_arguments.moc"
