/*
 * Checks that the main window's options survive loading, saving, failed saves and a restart. An
 * expectation is a short text of changes over the form's defaults; it and the controls are brought
 * to the same one-line form, so a failed comparison shows the option that differs. Before a test
 * or data row a fresh folder is made to pass for the program's folder, and afterwards the
 * overrides and the user's config folder are cleared, so that nothing saved leaks into the next.
 * Errors reaching the exception route are collected and must be gone by clean-up.
 */
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "support/OddFiles.h"
#include "support/RawFiles.h"
#include "support/ReadOnlyPath.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/THauptfenster.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Snapshot = QMap<QString, QString>;

// The stored options as the window shows them, and the prefix field's
// visibility, which follows CheckBox1.
Snapshot snapshot(const THauptfenster &w, const TSelectDir &dialog)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    Snapshot s;
    // "none" makes a form with no button checked differ from the three valid choices.
    s[QStringLiteral("html")] = w.RadioButton1->isChecked()   ? QStringLiteral("1")
                                : w.RadioButton2->isChecked() ? QStringLiteral("2")
                                : w.RadioButton3->isChecked() ? QStringLiteral("3")
                                                              : QStringLiteral("none");
    s[QStringLiteral("src")] = flag(w.CheckBox1->isChecked());
    s[QStringLiteral("indent")] = flag(w.CheckBox2->isChecked());
    s[QStringLiteral("wrap")] = flag(w.CheckBox3->isChecked());
    s[QStringLiteral("clean")] = flag(w.CheckBox4->isChecked());
    // Mind the numbers: CheckBox7 goes with the ini key ReadOnly, CheckBox6 with
    // OmitOptionalEndTags.
    s[QStringLiteral("errorsOnly")] = flag(w.CheckBox7->isChecked());
    s[QStringLiteral("omit")] = flag(w.CheckBox6->isChecked());
    s[QStringLiteral("prefix")] = w.Prefixedit->text();
    s[QStringLiteral("width")] = QString::number(w.JvSpinEdit1->value());
    s[QStringLiteral("level")] = QString::number(w.AccessibilitySpinEdit->value());
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false for both
    // in load(), where the window is not shown at all.
    s[QStringLiteral("prefixShown")] = flag(!w.Prefixedit->isHidden() && !w.Prefixeditlabel->isHidden());
    s[QStringLiteral("path")] = dialog.ChosenPath;
    return s;
}

// Built once and shared by reference, so callers copy it before changing anything.
// firstStartCreatesAllKeys() holds it against a real window, which is where a changed default in
// the form shows up.
const Snapshot &formDefaults()
{
    static const Snapshot defaults = {
        {QStringLiteral("html"), QStringLiteral("3")},        {QStringLiteral("src"), QStringLiteral("1")},
        {QStringLiteral("indent"), QStringLiteral("1")},      {QStringLiteral("wrap"), QStringLiteral("1")},
        {QStringLiteral("clean"), QStringLiteral("0")},       {QStringLiteral("errorsOnly"), QStringLiteral("0")},
        {QStringLiteral("omit"), QStringLiteral("1")},        {QStringLiteral("prefix"), QStringLiteral("cleaned_")},
        {QStringLiteral("width"), QStringLiteral("100")},     {QStringLiteral("level"), QStringLiteral("0")},
        {QStringLiteral("prefixShown"), QStringLiteral("0")}, {QStringLiteral("path"), QString()},
    };
    return defaults;
}

// "key=value;key=value" over the form's defaults.
Snapshot withChanges(const QString &changes)
{
    Snapshot s = formDefaults();
    // An empty text gives no pairs and so the plain defaults. A value cannot contain a semicolon.
    for (const QString &pair : changes.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The first equals sign splits the pair and nothing is trimmed: "prefix= x" gives a prefix
        // with its leading blank, "prefix=" an empty one.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        s[pair.left(eq)] = pair.mid(eq + 1);
    }
    return s;
}

// Sets the controls as a user would (check boxes by click, so reactions run).
void apply(THauptfenster &w, TSelectDir &dialog, const Snapshot &s)
{
    // Anything but 1 or 2 picks RadioButton3.
    const int html = s.value(QStringLiteral("html")).toInt();
    (html == 1 ? w.RadioButton1 : html == 2 ? w.RadioButton2 : w.RadioButton3)->click();
    // prefixShown is not in this table: clicking CheckBox1 brings it about, so giving it in a text
    // for apply() has no effect of its own.
    const std::pair<const char *, QCheckBox *> boxes[] = {{"src", w.CheckBox1},        {"indent", w.CheckBox2},
                                                          {"wrap", w.CheckBox3},       {"clean", w.CheckBox4},
                                                          {"errorsOnly", w.CheckBox7}, {"omit", w.CheckBox6}};
    for (const auto &[key, box] : boxes) {
        // A click toggles, so a box that is already right must be left alone.
        if (box->isChecked() != (s.value(QLatin1String(key)) == QLatin1String("1")))
            box->click();
    }
    w.Prefixedit->setText(s.value(QStringLiteral("prefix")));
    w.JvSpinEdit1->setValue(s.value(QStringLiteral("width")).toInt());
    w.AccessibilitySpinEdit->setValue(s.value(QStringLiteral("level")).toInt());
    dialog.ChosenPath = s.value(QStringLiteral("path"));
}

// QMap runs in key order, so equal snapshots give equal texts, beginning "clean=0 errorsOnly=0
// html=3" for the defaults.
QString describe(const Snapshot &s)
{
    QStringList parts;
    for (auto it = s.cbegin(); it != s.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value();
    return parts.join(QLatin1Char(' '));
}

// A main window with its folder dialog, as start-up wires them.
struct Program
{
    // The order of these members matters: the dialog is built with the window's address and has to
    // be destroyed before it.
    THauptfenster window{QStringList{QStringLiteral("velquin")}};
    TSelectDir dialog{&window};
    Program() { window.setSelectDir(&dialog); }
};

} // namespace

// Qt Test feeds the rows of a slot ending in _data to the slot named without it, and runs init()
// and cleanup() around each row.
class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void load_data();
    void load();
    void firstStartCreatesAllKeys();
    void saveKeepsForeignLines();
    void saveFailure();
    void closeReportsFailedSaveAndCloses();
    void missingFolderSurvivesShowAndSave();
    void restartRoundTrip_data();
    void restartRoundTrip();
    void readOnlyProgramFolderUsesConfigFolder();
    void noSettingsFileBesideTheProgram_data();
    void noSettingsFileBesideTheProgram();
    void writableFileInReadOnlyProgramFolder();
    void failedSaveChangesNothing();
    void jobsKeptWithinTheProcessors_data();
    void jobsKeptWithinTheProcessors();

private:
    // Where the settings lie when the program's folder can be used; it follows the path set in
    // init().
    QString iniPath() const { return m_dir->filePath(QStringLiteral("Velquin.ini")); }
    // Where they go otherwise, below the XDG_CONFIG_HOME set in initTestCase().
    QString configIniPath() const { return m_home.filePath(QStringLiteral("config/velquin/Velquin.ini")); }
    void writeIni(const QByteArray &content);
    QByteArray readIni() const;

    // One home for the whole run; cleanup() removes just its config folder.
    QTemporaryDir m_home;
    // Held by pointer so that init() can replace it, which deletes the previous folder with its
    // content.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Messages caught by the handler from initTestCase(). A test that provokes one has to compare
    // it and clear the list, or cleanup() fails.
    QStringList m_reported;
};

void TestSettings::initTestCase()
{
    // The folder dialog starts on the desktop; keep it away from the real one.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // Set as well as HOME, since a value inherited from the user's session would take precedence
    // over the folder below HOME.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    AppExceptionRoute::setHandler([this](std::exception_ptr error) { m_reported << AppExceptionRoute::messageOf(error); });
}

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The path names the program file, not its folder. The file itself need not exist.
    AppPaths::setProgramFilePathOverride(m_dir->filePath(QStringLiteral("velquin")));
    m_reported.clear();
}

void TestSettings::cleanup()
{
    // Qt Test calls cleanup() after a failed test too, so the overrides are taken back in that
    // case as well. init() does not reset the writable check; this is the place for it.
    AppPaths::setProgramFilePathOverride(QString());
    AppPaths::setWritableCheckOverride({});
    // The home is shared: settings left here would be found by the next row of
    // noSettingsFileBesideTheProgram(), whose first start expects the defaults.
    QDir(m_home.filePath(QStringLiteral("config"))).removeRecursively();
    // Comes last because a failed check returns at once and would skip the steps above.
    QVERIFY2(m_reported.isEmpty(), qPrintable(m_reported.join(QLatin1Char('\n'))));
}

void TestSettings::writeIni(const QByteArray &content)
{
    QFile file(iniPath());
    // WriteOnly empties an existing file, so the content given is the whole file afterwards.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray TestSettings::readIni() const
{
    QFile file(iniPath());
    // The marker makes a file that cannot be opened tell itself apart from an empty one in failure
    // messages.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestSettings::load_data()
{
    // load() tells null from empty, so a row for an empty file would need a non-null array.
    QTest::addColumn<QByteArray>("ini");   // null: no file
    QTest::addColumn<QString>("before");   // changes to the form before loading
    QTest::addColumn<QString>("expected"); // changes to the form after loading

    QTest::newRow("no file") << QByteArray() << ""
                             << "";
    QTest::newRow("no section") << QByteArray("[Other]\nWrap=0\n") << ""
                                << "";
    QTest::newRow("HTMLVersion 1") << QByteArray("[Settings]\nHTMLVersion=1\n") << ""
                                   << "html=1";
    QTest::newRow("HTMLVersion 2") << QByteArray("[Settings]\nHTMLVersion=2\n") << ""
                                   << "html=2";
    // Starts from 1, since the form's default is already 3 and would hide a key that was ignored.
    QTest::newRow("HTMLVersion 3") << QByteArray("[Settings]\nHTMLVersion=3\n") << "html=1"
                                   << "";
    // Numbers outside 1 to 3, here 0 and 7, leave the button that was checked before.
    QTest::newRow("HTMLVersion 0") << QByteArray("[Settings]\nHTMLVersion=0\n") << "html=2"
                                   << "html=2";
    QTest::newRow("HTMLVersion 7") << QByteArray("[Settings]\nHTMLVersion=7\n") << "html=1"
                                   << "html=1";
    QTest::newRow("HTMLVersion word") << QByteArray("[Settings]\nHTMLVersion=xhtml\n") << ""
                                      << "";
    // A word is no number, so the box keeps its state, which is off here.
    QTest::newRow("Wrap word") << QByteArray("[Settings]\nWrap=on\n") << "wrap=0"
                               << "wrap=0";
    // Every number but zero means yes: 2 and -1 both check the box that was cleared before.
    QTest::newRow("Wrap 2") << QByteArray("[Settings]\nWrap=2\n") << "wrap=0"
                            << "";
    QTest::newRow("Wrap -1") << QByteArray("[Settings]\nWrap=-1\n") << "wrap=0"
                             << "";
    // Hexadecimal notation is read, so this is a zero and clears the box.
    QTest::newRow("Wrap 0x0") << QByteArray("[Settings]\nWrap=0x0\n") << ""
                              << "wrap=0";
    QTest::newRow("write to source 0 shows prefix") << QByteArray("[Settings]\nWriteOutputToSourceFile=0\n") << ""
                                                    << "src=0;prefixShown=1";
    // The box is first cleared, which shows the prefix field; loading 1 has to hide it again.
    QTest::newRow("write to source 1 hides prefix")
        << QByteArray("[Settings]\nWriteOutputToSourceFile=1\n") << "src=0;prefixShown=1"
        << "";
    // Each value is the opposite of the form's default, so an ignored key would show.
    QTest::newRow("each yes/no key to its box")
        << QByteArray("[Settings]\nIdent=0\nClean=1\nReadOnly=1\nOmitOptionalEndTags=0\n") << ""
        << "indent=0;clean=1;errorsOnly=1;omit=0";
    // The level is kept within 0 to 3: 7 ends as 3, and -2 in the next row as 0.
    QTest::newRow("AccessibilityLevel 7") << QByteArray("[Settings]\nAccessibilityLevel=7\n") << ""
                                          << "level=3";
    QTest::newRow("AccessibilityLevel -2") << QByteArray("[Settings]\nAccessibilityLevel=-2\n") << "level=2"
                                           << "";
    // Unlike WrapValue in the next row, which keeps the control's 80 when it cannot be read, a
    // missing level does not keep the 2 set before.
    QTest::newRow("AccessibilityLevel missing: 0, not the control's") << QByteArray("[Settings]\n") << "level=2"
                                                                      << "";
    QTest::newRow("WrapValue word") << QByteArray("[Settings]\nWrapValue=wide\n") << "width=80"
                                    << "width=80";
    // A dollar sign marks hexadecimal: 4 * 16 + 8 = 72.
    QTest::newRow("WrapValue hex") << QByteArray("[Settings]\nWrapValue=$48\n") << ""
                                   << "width=72";
    // No lower bound at zero here, in contrast to the level.
    QTest::newRow("WrapValue negative") << QByteArray("[Settings]\nWrapValue=-5\n") << ""
                                        << "width=-5";
    QTest::newRow("prefix with trailing blank") << QByteArray("[Settings]\nTargetFilePrefix=pre_ \n") << ""
                                                << "prefix=pre_";
    // Quotation marks protect the blanks and are not part of the value; the unquoted row above
    // loses its trailing blank.
    QTest::newRow("prefix quoted") << QByteArray("[Settings]\nTargetFilePrefix=\" pre_ \"\n") << ""
                                   << "prefix= pre_ ";
    // A key with an empty value counts as set and does not fall back to the default prefix.
    QTest::newRow("empty prefix") << QByteArray("[Settings]\nTargetFilePrefix=\n") << ""
                                  << "prefix=";
    QTest::newRow("missing folder kept") << QByteArray("[SelectDir]\nInitialPath=/no/such/folder\n") << ""
                                         << "path=/no/such/folder";
    // A missing path is taken as no folder, so the one chosen before is dropped.
    QTest::newRow("no InitialPath empties the folder") << QByteArray("[Settings]\n") << "path=/tmp"
                                                       << "";
    // Sections and keys match whatever their letter case, and the carriage return belongs to the
    // line end: the path is /x without it.
    QTest::newRow("letter case and CR LF")
        << QByteArray("[SETTINGS]\r\nhtmlversion=2\r\nwrap=0\r\nwrapvalue=66\r\n[selectdir]\r\ninitialpath=/x\r\n") << ""
        << "html=2;wrap=0;width=66;path=/x";
    // These are 2^32 and 2^32 + 1. Cut to 32 bits they would pass as 0 and 1; the defaults 100 and
    // 3 have to stay instead.
    QTest::newRow("over-range number") << QByteArray("[Settings]\nWrapValue=4294967296\nHTMLVersion=4294967297\n") << ""
                                       << "";
}

void TestSettings::load()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, before);
    QFETCH(QString, expected);
    if (!ini.isNull())
        writeIni(ini);
    // The window is not shown, because showing it loads the settings too, and the values from the
    // row have to be set before the one load under test.
    Program p;
    apply(p.window, p.dialog, withChanges(before));
    p.window.LadeEinstellungen();
    // The expectation is counted from the defaults, not from the values set before, so a row must
    // repeat what it expects to stay.
    QCOMPARE(describe(snapshot(p.window, p.dialog)), describe(withChanges(expected)));
}

void TestSettings::firstStartCreatesAllKeys()
{
    {
        Program p;
        p.window.show(); // loads: no file, the form's values stay
        QCOMPARE(describe(snapshot(p.window, p.dialog)), describe(formDefaults()));
        // Loading writes nothing; the file comes with the save on closing.
        QVERIFY(!QFile::exists(iniPath()));
        p.window.close();
    }
    QStringList lines = QString::fromLocal8Bit(readIni()).split(QLatin1Char('\n'));
    // Blank lines between sections do not matter here, the order of sections and keys does.
    lines.removeAll(QString());
    const QStringList expected = {
        QStringLiteral("[SelectDir]"),
        QStringLiteral("InitialPath="),
        QStringLiteral("[Settings]"),
        QStringLiteral("HTMLVersion=3"),
        QStringLiteral("WriteOutputToSourceFile=1"),
        QStringLiteral("Ident=1"),
        QStringLiteral("Wrap=1"),
        QStringLiteral("Clean=0"),
        QStringLiteral("ReadOnly=0"),
        QStringLiteral("OmitOptionalEndTags=1"),
        QStringLiteral("TargetFilePrefix=cleaned_"),
        QStringLiteral("WrapValue=100"),
        QStringLiteral("AccessibilityLevel=0"),
        // The number of jobs comes after the form's eleven keys.
        QStringLiteral("Jobs=1"),
    };
    QCOMPARE(lines, expected);
}

void TestSettings::saveKeepsForeignLines()
{
    writeIni("; mine\n[Window]\nLeft=10\n\n[Settings]\nWrap=0\nExtra=keep\n");
    Program p;
    // Takes Wrap=0 from the file first. Saving straight away would write the form's 1 over it.
    p.window.LadeEinstellungen();
    p.window.SpeichereEinstellungen();
    const QByteArray saved = readIni();
    // Known keys are changed in place, missing ones follow the last line of their section, and
    // lines the program does not know stay where they are.
    QVERIFY2(saved.startsWith("; mine\n[Window]\nLeft=10\n\n[Settings]\nWrap=0\nExtra=keep\nHTMLVersion=3\n"), saved);
    // A section the file lacks is added at its end after a blank line.
    QVERIFY2(saved.endsWith("\n[SelectDir]\nInitialPath=\n"), saved);
}

void TestSettings::saveFailure()
{
    // The file exists and the folder cannot take a new one: no user, root
    // included, can create a file below a regular file.
    const QString blocker = m_dir->filePath(QStringLiteral("program"));
    QFile(blocker).open(QIODevice::WriteOnly);
    AppPaths::setProgramFilePathOverride(blocker + QStringLiteral("/velquin"));
    // Taken for a writable program folder, so that the save is tried there.
    AppPaths::setWritableCheckOverride([](const QString &) { return true; });
    const QString target = blocker + QStringLiteral("/Velquin.ini");
    Program p;
    QString message;
    try {
        // A direct call throws to the caller. On closing, the same error goes to the exception
        // route, as closeReportsFailedSaveAndCloses() checks.
        p.window.SpeichereEinstellungen();
    } catch (const EIniFileException &e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("In %1 kann nicht geschrieben werden").arg(target));
}

void TestSettings::closeReportsFailedSaveAndCloses()
{
    // The folder "gone" is not created, and the override below claims it is writable, so the save
    // is tried there and fails instead of turning to the config folder.
    AppPaths::setProgramFilePathOverride(m_dir->filePath(QStringLiteral("gone/velquin")));
    AppPaths::setWritableCheckOverride([](const QString &) { return true; });
    Program p;
    p.window.show();
    // close() returns true when the window accepted it: a failed save must not keep the user from
    // leaving.
    QVERIFY(p.window.close());
    QVERIFY(!p.window.isVisible());
    QCOMPARE(m_reported, QStringList{QStringLiteral("In %1 kann nicht geschrieben werden")
                                         .arg(m_dir->filePath(QStringLiteral("gone/Velquin.ini")))});
    // Expected and compared, so it has to go before cleanup() looks at the list.
    m_reported.clear();
}

void TestSettings::missingFolderSurvivesShowAndSave()
{
    writeIni("[SelectDir]\nInitialPath=/no/such/folder\n");
    Program p;
    p.window.show();
    QCOMPARE(p.dialog.ChosenPath, QStringLiteral("/no/such/folder"));
    p.dialog.show(); // ignored by the dialog, not dropped
    p.dialog.Button1->click();
    p.window.close();
    // Both line ends are part of the search, so a path that was cut or extended does not match.
    QVERIFY2(readIni().contains("\nInitialPath=/no/such/folder\n"), readIni());
}

void TestSettings::restartRoundTrip_data()
{
    // The rows write a marker for the folder, since they are built before init() has made the one
    // their test runs in.
    QTest::addColumn<QString>("changes");
    QTest::newRow("every option changed")
        << "html=1;src=0;indent=0;wrap=0;clean=1;errorsOnly=1;omit=0;prefix=out-;width=72;level=2;path=<dir>";
    QTest::newRow("other values") << "html=2;clean=1;prefix=ä_;width=-5;level=3;path=<dir>/ordner ä";
    // Values that reading would change unless written in quotation marks.
    QTest::newRow("prefix with leading blank") << "src=0;prefix= x;path=<dir>";
    QTest::newRow("prefix with trailing blank") << "src=0;prefix=x ;path=<dir>";
    QTest::newRow("prefix in double quotes") << "src=0;prefix=\"q\";path=<dir>";
    QTest::newRow("prefix in single quotes") << "src=0;prefix='q';path=<dir>";
    QTest::newRow("folder ending in a blank") << "path=<dir>/ordner ä ";
}

void TestSettings::restartRoundTrip()
{
    QFETCH(QString, changes);
    changes.replace(QStringLiteral("<dir>"), m_dir->path());
    QDir().mkpath(m_dir->filePath(QStringLiteral("ordner ä")));
    // Differs from the folder above by its last blank alone. Were the blank lost, the path would
    // still name an existing folder, and just the comparison of the texts would tell.
    QDir().mkpath(m_dir->filePath(QStringLiteral("ordner ä ")));

    Snapshot before;
    {
        Program first;
        first.window.show();
        // Only after show(), whose loading would overwrite these values.
        apply(first.window, first.dialog, withChanges(changes));
        // Taken from the window, not from the row, so that it includes what the controls made of
        // the values, such as the prefix field's visibility.
        before = snapshot(first.window, first.dialog);
        first.window.close();
    }
    // Guards against a row that changed nothing and would pass even if no setting were stored.
    QVERIFY(before != formDefaults());

    Program second;
    second.window.show();
    QCOMPARE(describe(snapshot(second.window, second.dialog)), describe(before));
    // The dialog opens on the folder that was chosen.
    second.dialog.show();
    QCOMPARE(second.dialog.Edit1->text(), before.value(QStringLiteral("path")));
    second.dialog.hide();
}

void TestSettings::readOnlyProgramFolderUsesConfigFolder()
{
    // An installed program: its folder takes no file of this user's.
    AppPaths::setWritableCheckOverride([](const QString &) { return false; });
    // The blanks around the prefix check that quoting works in this file too.
    const QString changes = QStringLiteral("html=1;wrap=0;prefix= out ;width=72;path=") + m_dir->path();
    Snapshot before;
    {
        Program first;
        first.window.show();
        apply(first.window, first.dialog, withChanges(changes));
        before = snapshot(first.window, first.dialog);
        first.window.close();
    }
    QVERIFY(!QFile::exists(iniPath()));
    QVERIFY(QFile::exists(configIniPath()));
    // Created for this user alone, as the base directory rules ask.
    struct stat st
    {
    };
    QCOMPARE(::stat(encodePath(m_home.filePath(QStringLiteral("config/velquin"))).constData(), &st), 0);
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    QCOMPARE(st.st_mode & 0777, mode_t(0700));

    // The override still holds, so this start has to find the file in the config folder by itself.
    Program second;
    second.window.show();
    QCOMPARE(describe(snapshot(second.window, second.dialog)), describe(before));
}

void TestSettings::noSettingsFileBesideTheProgram_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "named pipe";
    QTest::newRow("folder") << "folder";
    QTest::newRow("link to nowhere") << "link to nowhere";
}

void TestSettings::noSettingsFileBesideTheProgram()
{
    // Something that can hold no settings has the file's name in a program
    // folder that takes files: the settings go to the user's folder, as
    // for a folder that takes none, and what lies there is left alone.
    QFETCH(QString, kind);
    // Declared out here because the pipe has to last through both program runs and is asked at the
    // end.
    std::unique_ptr<WatchedPipe> pipe;
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    if (kind == QLatin1String("named pipe")) {
        pipe = std::make_unique<WatchedPipe>(iniPath());
        QVERIFY(pipe->isCreated());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Velquin.ini")));
    } else {
        // A relative link target counts from the link's own folder, so it points into "elsewhere",
        // which does not exist.
        QCOMPARE(::symlink("elsewhere/Velquin.ini", encodePath(iniPath()).constData()), 0);
    }

    Snapshot before;
    {
        Program first;
        first.window.show();
        // Whatever lies there counts as no settings on the first start, not as an error.
        QCOMPARE(describe(snapshot(first.window, first.dialog)), describe(formDefaults()));
        apply(first.window, first.dialog, withChanges(QStringLiteral("wrap=0;clean=1;prefix=p_")));
        before = snapshot(first.window, first.dialog);
        first.window.close();
    }
    QVERIFY2(RawFiles::read(configIniPath()).contains("\nClean=1\n"), RawFiles::read(configIniPath()));
    Program second;
    second.window.show();
    QCOMPARE(describe(snapshot(second.window, second.dialog)), describe(before));

    if (pipe) {
        QVERIFY2(!pipe->someoneWaited(), "the settings waited on the named pipe");
        QVERIFY(pipe->isStillAPipe());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(isFolder(iniPath()));
        // Still empty, so nothing was saved inside the folder either.
        QVERIFY(QDir(iniPath()).isEmpty());
    } else {
        QVERIFY(isSymbolicLink(iniPath()));
        QVERIFY(!QFile::exists(elsewhere));
    }
}

void TestSettings::writableFileInReadOnlyProgramFolder()
{
    // A copy run from a read-only folder that holds a Velquin.ini its user
    // may write: the settings stay there, saved whole through the file itself.
    writeIni("; mine\n[Settings]\nWrap=0\n");
    ReadOnlyPath readOnly(m_dir->path());
    // Without the protection the test would prove nothing, so it is skipped.
    if (!readOnly.isReadOnly())
        QSKIP("no way to make a folder read-only for this user here");
    Snapshot before;
    {
        Program first;
        first.window.show();
        // Off though the form's default is on: the file beside the program was read.
        QCOMPARE(first.window.CheckBox3->isChecked(), false);
        apply(first.window, first.dialog, withChanges(QStringLiteral("wrap=0;clean=1;prefix=p ")));
        before = snapshot(first.window, first.dialog);
        first.window.close();
    }
    QVERIFY2(readIni().startsWith("; mine\n[Settings]\nWrap=0\nHTMLVersion=3\n"), readIni());
    QVERIFY2(readIni().contains("\nClean=1\n"), readIni());
    // A second copy here would leave two sets of settings.
    QVERIFY(!QFile::exists(configIniPath()));
    Program second;
    second.window.show();
    QCOMPARE(describe(snapshot(second.window, second.dialog)), describe(before));
}

void TestSettings::failedSaveChangesNothing()
{
    {
        // A complete file first, so that the save under test changes values and adds no keys.
        Program first;
        first.window.show();
        first.window.close();
    }
    const QByteArray oldContent = readIni();
    // The path must be empty for "abc" to add exactly three bytes below.
    QVERIFY(oldContent.contains("InitialPath=\n"));

    // Room for the first changed key (3 more bytes) but not for all of them:
    // a save key by key would leave the file half new.
    Program p;
    p.window.show();
    p.dialog.ChosenPath = QStringLiteral("abc");
    p.window.Prefixedit->setText(QStringLiteral("cleaned_0123456789"));
    // By default this signal ends the process when a file outgrows the limit. Ignored, it lets the
    // write fail with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved
    {
    };
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Five spare bytes: the path's 3 fit, the prefix's 10 more do not. Lowering just the soft
    // limit lets it be raised again afterwards.
    small.rlim_cur = rlim_t(oldContent.size() + 5);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        p.window.SpeichereEinstellungen();
    } catch (const EIniFileException &e) {
        message = e.message();
    }
    // Restored before the checks, since a failing one returns at once and would leave the limit on
    // the rest of the run.
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(message, QStringLiteral("In %1 kann nicht geschrieben werden").arg(iniPath()));
    QCOMPARE(readIni(), oldContent);
}

QTEST_MAIN(TestSettings)
#include "test_settings.moc"

void TestSettings::jobsKeptWithinTheProcessors_data()
{
    // The upper bound depends on the machine and is at least 1.
    const int most = qMax(1, QThread::idealThreadCount());
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("loaded");
    // With a single processor the stored 2 comes back as 1.
    QTest::newRow("two") << QByteArray("2") << qMin(2, most);
    QTest::newRow("more than the processors") << QByteArray("999") << most;
    QTest::newRow("none") << QByteArray("0") << 1;
    QTest::newRow("not a number") << QByteArray("many") << 1;
}

void TestSettings::jobsKeptWithinTheProcessors()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, loaded);
    writeIni("[Settings]\nJobs=" + stored + "\n");
    Program p;
    p.window.show();
    QCOMPARE(p.window.JobsSpinEdit->value(), loaded);
    p.window.close();
    // Closing writes the corrected number, so a stored 999 is replaced in the file as well.
    QVERIFY(readIni().contains("Jobs=" + QByteArray::number(loaded)));
}
