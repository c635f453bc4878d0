// Where the program keeps its own files: beside itself when it may, else in
// the user's folders; and where it finds its licence.
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "support/ReadOnlyPath.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one test; the old value comes back after.
class EnvironmentValue
{
public:
    // The earlier state is taken down in the initialiser list, before the body changes the
    // variable. Whether it was set is kept apart from its value, since an unset variable and an
    // empty one must come back as different things.
    EnvironmentValue(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        // Null and empty are told apart here: QByteArray() removes the variable, QByteArray("")
        // sets it to nothing. The rows "unset" and "empty" of userFolders_data rest on this.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Just the pointer is kept, so the name has to outlive the object; the callers pass string
    // literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Permission bits of what the path leads to, links followed, with the set-id and sticky bits
// included. A path that cannot be looked up gives 0, which fails the comparison with 0700 instead
// of passing unnoticed.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(encodePath(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

class TestAppPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each row of each test, so a folder made by one row is not there
    // for the next. The home folder comes first because the three variables are built from its
    // path.
    void init()
    {
        m_home = std::make_unique<Scratch>();
        m_homeValue = std::make_unique<EnvironmentValue>("HOME", encodePath(m_home->path()));
        // Named but not made: whereFilesGo can then check that the program creates the folders
        // below and with which mode.
        m_configValue = std::make_unique<EnvironmentValue>("XDG_CONFIG_HOME", encodePath(m_home->path() + "xdg-config"));
        m_stateValue = std::make_unique<EnvironmentValue>("XDG_STATE_HOME", encodePath(m_home->path() + "xdg-state"));
    }

    // Runs after a failed or skipped test as well. That matters for the check set in whereFilesGo,
    // whose lambda refers to local variables that are gone once the test returns.
    void cleanup()
    {
        AppPaths::setWritableCheckOverride({});
        AppPaths::setProgramFilePathOverride(QString());
        // Undone in the reverse order of init(), so that no variable still points into the home
        // folder when it is deleted.
        m_stateValue.reset();
        m_configValue.reset();
        m_homeValue.reset();
        m_home.reset();
    }

    // An installed copy always expects the user's folders. Otherwise the log follows the program
    // folder alone, while the settings may also stay for a writable file in a read-only folder.
    void whereFilesGo_data()
    {
        QTest::addColumn<bool>("folderWritable");
        // "none", "writable", "read-only", or what else lies under the name
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("installedHere");
        QTest::addColumn<bool>("settingsBeside");
        QTest::addColumn<bool>("logBeside");

        QTest::newRow("portable copy") << true << "none" << false << true << true;
        QTest::newRow("portable copy with its file") << true << "writable" << false << true << true;
        QTest::newRow("read-only folder") << false << "none" << false << false << false;
        // The two places part here: the existing file can be written, but a log would need a new
        // file in a folder that takes none.
        QTest::newRow("read-only folder, writable file") << false << "writable" << false << true << false;
        QTest::newRow("read-only folder and file") << false << "read-only" << false << false << false;
        // Root may write the system's program folder; nothing goes there.
        QTest::newRow("installed copy, folder writable") << true << "none" << true << false << false;
        QTest::newRow("installed copy with a writable file") << true << "writable" << true << false << false;
        // Under the file's name lies what can hold no settings: they go to
        // the user's folder as for a folder that takes no file, while the
        // log stays beside the program.
        QTest::newRow("a folder in the file's place") << true << "folder" << false << false << true;
        QTest::newRow("a named pipe in the file's place") << true << "named pipe" << false << false << true;
        QTest::newRow("a link to nowhere in the file's place") << true << "link to nowhere" << false << false << true;
        QTest::newRow("a link to a file is the file") << true << "link to a file" << false << true << true;
    }

    void whereFilesGo()
    {
        QFETCH(bool, folderWritable);
        QFETCH(QString, ini);
        QFETCH(bool, installedHere);
        QFETCH(bool, settingsBeside);
        QFETCH(bool, logBeside);

        // A prefix as an install lays it out; the menu entry marks an installed copy.
        Scratch tree;
        const QString program = tree.mkdir(QStringLiteral("prefix/bin")) + QLatin1Char('/');
        if (installedHere)
            tree.write(QStringLiteral("prefix/share/applications/velquin.desktop"), "[Desktop Entry]\n");
        const QByteArray iniPath = encodePath(program + QStringLiteral("Velquin.ini"));
        if (ini == QLatin1String("writable") || ini == QLatin1String("read-only"))
            tree.write(QStringLiteral("prefix/bin/Velquin.ini"), "[Settings]\n");
        else if (ini == QLatin1String("folder"))
            tree.mkdir(QStringLiteral("prefix/bin/Velquin.ini"));
        else if (ini == QLatin1String("named pipe"))
            QCOMPARE(::mkfifo(iniPath.constData(), 0600), 0);
        else if (ini == QLatin1String("link to nowhere"))
            QCOMPARE(::symlink("settings/Velquin.ini", iniPath.constData()), 0);
        else if (ini == QLatin1String("link to a file"))
            QCOMPARE(::symlink(encodePath(tree.write(QStringLiteral("settings/Velquin.ini"), "[Settings]\n")).constData(),
                               iniPath.constData()),
                     0);
        AppPaths::setProgramFilePathOverride(program + QStringLiteral("velquin"));
        // Captured by reference, so it may be asked only while this function runs; cleanup() takes
        // it away again.
        AppPaths::setWritableCheckOverride([&](const QString &path) {
            if (path == program)
                return folderWritable;
            // A link to a file gets "no" here too, and its row still expects the settings beside
            // the program, whose folder is writable.
            if (path == program + QStringLiteral("Velquin.ini"))
                return ini == QLatin1String("writable");
            // Other paths, such as those in the user's folders, count as writable, so a row is
            // decided by the program folder and its file.
            return true;
        });

        // This call and the one to logDir() come before the mode checks, since asking for the path
        // is what creates the folder.
        QCOMPARE(AppPaths::settingsFilePath(), settingsBeside
                                                   ? program + QStringLiteral("Velquin.ini")
                                                   : m_home->path() + QStringLiteral("xdg-config/velquin/Velquin.ini"));
        QCOMPARE(AppPaths::logDir(), logBeside ? program : m_home->path() + QStringLiteral("xdg-state/velquin/"));
        // A folder of the user's own is made when it is needed, for the user alone.
        if (!settingsBeside)
            QCOMPARE(modeOf(m_home->path() + QStringLiteral("xdg-config/velquin")), mode_t(0700));
        if (!logBeside)
            QCOMPARE(modeOf(m_home->path() + QStringLiteral("xdg-state/velquin")), mode_t(0700));
    }

    void realFolderCheck()
    {
        // Without the test's stand-in: a plain temporary folder is writable,
        // and one made read-only (for root by the immutable flag) is not.
        TestEnvironment env;
        // No Velquin.ini is put there, so the folder's own state decides.
        const QString program = env.programFolder().path();
        QCOMPARE(AppPaths::settingsFilePath(), program + QStringLiteral("Velquin.ini"));
        ReadOnlyPath readOnly(program);
        if (!readOnly.isReadOnly())
            QSKIP("no way to make a folder read-only for this user here");
        // The same question as above, now answered differently: the result may not be remembered
        // from the first call.
        QCOMPARE(AppPaths::settingsFilePath(), m_home->path() + QStringLiteral("xdg-config/velquin/Velquin.ini"));
    }

    void userFolders_data()
    {
        QTest::addColumn<QByteArray>("configHome"); // null: unset
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("config"); // below the home folder
        QTest::addColumn<QString>("state");

        // Qt Test calls this function before init(), when there is no home folder yet, so "<home>"
        // stands in for it until the test runs. One value ends in a slash and the other does not;
        // both must give exactly one before "velquin".
        QTest::newRow("set") << QByteArray("<home>c") << QByteArray("<home>s/") << "c/velquin/"
                             << "s/velquin/";
        QTest::newRow("unset") << QByteArray() << QByteArray() << ".config/velquin/"
                               << ".local/state/velquin/";
        QTest::newRow("empty") << QByteArray("") << QByteArray("") << ".config/velquin/"
                               << ".local/state/velquin/";
        QTest::newRow("relative ones do not count") << QByteArray("c") << QByteArray("s") << ".config/velquin/"
                                                    << ".local/state/velquin/";
    }

    void userFolders()
    {
        QFETCH(QByteArray, configHome);
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, config);
        QFETCH(QString, state);
        const QByteArray home = encodePath(m_home->path());
        // Null is left as it is, since EnvironmentValue would set an empty variable rather than
        // remove it.
        if (!configHome.isNull())
            configHome.replace("<home>", home);
        if (!stateHome.isNull())
            stateHome.replace("<home>", home);
        // Laid over the values from init(), which come back when these two go at the end of the
        // test.
        EnvironmentValue configValue("XDG_CONFIG_HOME", configHome);
        EnvironmentValue stateValue("XDG_STATE_HOME", stateHome);
        QCOMPARE(AppPaths::userConfigDir(), m_home->path() + config);
        QCOMPARE(AppPaths::userStateDir(), m_home->path() + state);
    }

    void licence_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        const QString beside = QStringLiteral("prefix/bin/gpl.txt");
        const QString installed = QStringLiteral("prefix/share/doc/velquin/gpl.txt");
        QTest::newRow("beside the program") << QStringList{beside} << beside;
        QTest::newRow("beside wins") << QStringList{beside, installed} << beside;
        QTest::newRow("installed documentation") << QStringList{installed} << installed;
        // With no file anywhere a path is still returned, the one beside the program, and opening
        // it is left to fail.
        QTest::newRow("neither: beside, to fail quietly") << QStringList{} << beside;
    }

    void licence()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        Scratch tree;
        // Made by itself, because in some rows no file is written into it and the program's folder
        // would be missing.
        tree.mkdir(QStringLiteral("prefix/bin"));
        for (const QString &file : files)
            tree.write(file, "GNU GENERAL PUBLIC LICENSE\n");
        AppPaths::setProgramFilePathOverride(tree.path() + QStringLiteral("prefix/bin/velquin"));
        const QString found = AppPaths::licenceFilePath();
        AppPaths::setProgramFilePathOverride(QString());
        QCOMPARE(found, tree.path() + expected);
    }

    void absolutePath_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected"); // <cwd> for the current folder, ending in "/"
        QTest::newRow("absolute") << "/w/a.html"
                                  << "/w/a.html";
        QTest::newRow("relative") << "a.html"
                                  << "<cwd>a.html";
        QTest::newRow("in a folder") << "site/a.html"
                                     << "<cwd>site/a.html";
        QTest::newRow("dot slash") << "./a.html"
                                   << "<cwd>a.html";
        // The result keeps its final slash, as "<cwd>" stands for the folder with one.
        QTest::newRow("dot") << "."
                             << "<cwd>";
        // ".." is left to the system: after a link it leads elsewhere than the text says.
        QTest::newRow("dot dot stays") << "../a.html"
                                       << "<cwd>../a.html";
    }

    void absolutePath()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        Scratch cwd;
        // The current folder belongs to the whole process, so it is put back before anything is
        // compared and before the scratch folder is deleted.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd.path()));
        const QString made = AppPaths::absolutePath(given);
        QDir::setCurrent(before);
        // The system reports the current folder with links resolved. If the temporary folder is
        // reached through a link, the plain path of the scratch folder would not match.
        expected.replace(QStringLiteral("<cwd>"), withTrailingSeparator(QDir(cwd.path()).canonicalPath()));
        QCOMPARE(made, expected);
    }

private:
    std::unique_ptr<Scratch> m_home;
    std::unique_ptr<EnvironmentValue> m_homeValue;
    std::unique_ptr<EnvironmentValue> m_configValue;
    std::unique_ptr<EnvironmentValue> m_stateValue;
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
