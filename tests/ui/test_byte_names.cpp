// File names that are not UTF-8 (a Latin-1 "café.html", byte E9): listed,
// sized and handed to tidy as the very bytes the system has, by "Add
// files...", the folder import, the window's run and the automatic mode.
#include "support/ui/WindowTestSupport.h"

#include "core/PathCodec.h"
#include "platform/FileSystem.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"
#include "ui/prompts/Prompts.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kDoc = "<html><head><title>t</title></head><body><p>one<p>two</body></html>\n";
const QByteArray kCafe = "caf\xE9.html";

// A scratch folder that also goes away when it holds names that are not
// UTF-8, which the toolkit's own removal cannot name.
class ByteScratch : public Scratch
{
public:
    ~ByteScratch() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), path()}); }
};

// Writes a file under the scratch folder; `relative` is bytes, folders are
// made as needed. Returns the full path as the program keeps it.
QString writeRaw(const Scratch &s, const QByteArray &relative, const QByteArray &content = kDoc)
{
    const QByteArray full = encodePath(s.path()) + relative;
    for (qsizetype i = 1; i < full.size(); ++i)
        if (full.at(i) == '/')
            ::mkdir(full.left(i).constData(), 0755);
    const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        qFatal("cannot write %s", full.constData());
    [[maybe_unused]] const ssize_t n = ::write(fd, content.constData(), static_cast<size_t>(content.size()));
    ::close(fd);
    return decodePath(full);
}

QByteArray readRaw(const QString &path)
{
    return readWholeFile(path).valueOr(QByteArray());
}

// The names in a folder, as bytes, sorted.
QList<QByteArray> namesIn(const QString &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(encodePath(folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir))
        if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
            names << QByteArray(e->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray afterSwitch(const QList<QByteArray> &arguments, const QByteArray &option)
{
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QByteArray();
}

// Removes a folder with whatever names it holds when the scope ends: the
// program folder of a test environment keeps backups under the documents'
// own names, which the toolkit's removal cannot name.
struct WipeAtEnd
{
    QString path;
    ~WipeAtEnd() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), path}); }
};

struct Window
{
    explicit Window(const QStringList &args = {}) : w(QStringList{QStringLiteral("velquin")} + args), dialog(&w)
    {
        w.setSelectDir(&dialog);
    }
    THauptfenster w;
    TSelectDir dialog;

    QStringList shown(int column) const
    {
        QStringList out;
        const FileListModel *m = w.fileList();
        for (int r = 0; r < m->count(); ++r)
            out << m->data(m->index(r, column)).toString();
        return out;
    }
    QList<QByteArray> fullPathBytes() const
    {
        QList<QByteArray> out;
        for (int r = 0; r < w.fileList()->count(); ++r)
            out << w.fileList()->entry(r).fullPath().bytes();
        return out;
    }
};

} // namespace

class TestByteNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addFiles_data()
    {
        QTest::addColumn<bool>("pickedAsShown");
        QTest::newRow("picked as the system names it") << false;
        // A file dialog hands back U+FFFD where the name has a byte that is
        // not UTF-8.
        QTest::newRow("picked as a dialog shows it") << true;
    }

    void addFiles()
    {
        QFETCH(bool, pickedAsShown);
        WindowTestEnvironment env;
        const WipeAtEnd wipe{env.programFolder().path()};
        ByteScratch s;
        const QString cafe = writeRaw(s, "d\xE9j\xE0/" + kCafe, "12345");
        env.filesToPick = {pickedAsShown ? PathCodec::display(cafe) : cafe};
        Window win;
        win.w.SpeedButton1->click();
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));
        QCOMPARE(win.fullPathBytes(), QList<QByteArray>{encodePath(s.path()) + "d\xE9j\xE0/" + kCafe});
        QCOMPARE(win.w.fileList()->entry(0).size, std::optional<quint64>(5));
        QCOMPARE(win.shown(FileListModel::FileNameColumn), QStringList{QStringLiteral("caf\uFFFD.html")});
        QCOMPARE(win.shown(FileListModel::PathColumn), QStringList{s.path() + QStringLiteral("d\uFFFDj\uFFFD/")});
        QCOMPARE(win.w.statusText(1), QStringLiteral("1 Files in list"));
    }

    void namesShownAlikeAreNotGuessed()
    {
        WindowTestEnvironment env;
        const WipeAtEnd wipe{env.programFolder().path()};
        ByteScratch s;
        const QString e9 = writeRaw(s, kCafe);
        writeRaw(s, "caf\xE8.html");
        env.filesToPick = {PathCodec::display(e9)};
        Window win;
        win.w.SpeedButton1->click();
        // Either could be meant: neither is taken, as for a file that is gone.
        QCOMPARE(env.exceptions, QStringList{QStringLiteral("Systemfehler.  Code: 2.\nNo such file or directory")});
        QCOMPARE(win.w.fileList()->count(), 1);
        QVERIFY(!win.w.fileList()->entry(0).size);
    }

    void folderImport_data()
    {
        QTest::addColumn<bool>("chosenAsShown");
        QTest::newRow("folder as the system names it") << false;
        QTest::newRow("folder as the dialog shows it") << true;
    }

    void folderImport()
    {
        QFETCH(bool, chosenAsShown);
        WindowTestEnvironment env;
        const WipeAtEnd wipe{env.programFolder().path()};
        ByteScratch s;
        writeRaw(s, "r\xE9/" + kCafe, "12345");
        writeRaw(s, "r\xE9/d\xE9j\xE0/x.htm", "123");
        writeRaw(s, "r\xE9/ok.htm", "1");
        const QString root = decodePath(encodePath(s.path()) + "r\xE9");
        Window win;
        Prompts::setExecHook([&](QDialog *) {
            win.dialog.ChosenPath = chosenAsShown ? PathCodec::display(root) : root;
            return int(QDialog::Accepted);
        });
        win.w.SpeedButton4Click();
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));

        const QByteArray base = encodePath(root) + '/';
        QList<QByteArray> paths = win.fullPathBytes();
        std::sort(paths.begin(), paths.end());
        QCOMPARE(paths, (QList<QByteArray>{base + kCafe, base + "d\xE9j\xE0/x.htm", base + "ok.htm"}));
        for (int r = 0; r < win.w.fileList()->count(); ++r) {
            const FileEntry &e = win.w.fileList()->entry(r);
            const quint64 expected = e.fileName.bytes() == "x.htm" ? 3 : e.fileName.bytes() == "ok.htm" ? 1 : 5;
            QCOMPARE(e.size, std::optional<quint64>(expected));
        }
        QVERIFY(win.shown(FileListModel::FileNameColumn).contains(QStringLiteral("caf\uFFFD.html")));
        QVERIFY(win.shown(FileListModel::PathColumn).contains(s.path() + QStringLiteral("r\uFFFD/d\uFFFDj\uFFFD/")));
        QCOMPARE(win.w.statusText(1), QStringLiteral("3 Files in list"));
    }

    void windowRunArguments_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("checkOnly");
        QTest::newRow("in place") << true << false;
        QTest::newRow("prefixed copy") << false << false;
        QTest::newRow("check only") << true << true;
    }

    void windowRunArguments()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, checkOnly);
        WindowTestEnvironment env;
        const WipeAtEnd wipe{env.programFolder().path()};
        ByteScratch s;
        const QString record = s.path() + QStringLiteral("args");
        recordArgumentsIn(env, record);
        env.filesToPick = {writeRaw(s, "d\xE9j\xE0/" + kCafe)};
        Window win;
        win.w.SpeedButton1Click();
        win.w.CheckBox1->setChecked(inPlace);
        win.w.CheckBox7->setChecked(checkOnly);
        win.w.SpeedButton2Click();
        waitForRunEnd(win.w);
        qunsetenv("RECORD_ARGS_FILE");

        const QByteArray folder = encodePath(s.path()) + "d\xE9j\xE0/";
        const QList<QByteArray> args = recordedArguments(record);
        QVERIFY(!args.isEmpty());
        // tidy is handed the document open, and its output comes back through
        // a pipe: no name reaches it that could be re-pointed meanwhile.
        QCOMPARE(args.last(), "opened:" + folder + kCafe);
        QCOMPARE(args.at(args.size() - 2), QByteArray("/dev/fd/3"));
        QCOMPARE(afterSwitch(args, "-o"), QByteArray("/dev/stdout"));
    }

    void windowRunRealTidy_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("in place") << true;
        QTest::newRow("prefixed copy") << false;
    }

    void windowRunRealTidy()
    {
        QFETCH(bool, inPlace);
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        const WipeAtEnd wipe{env.programFolder().path()};
        ByteScratch s;
        const QString page = writeRaw(s, "d\xE9j\xE0/" + kCafe);
        const QString folder = folderPart(page);
        env.filesToPick = {page};
        Window win;
        win.w.SpeedButton1Click();
        win.w.CheckBox1->setChecked(inPlace);
        win.w.SpeedButton2Click();
        waitForRunEnd(win.w);

        // Nothing failed, and tidy wrote under the very bytes of the name.
        QStringList errors;
        for (const QString &line : win.w.ListBox2->lines())
            errors << PathCodec::display(line);
        QCOMPARE(errors,
                 QStringList{QStringLiteral("Processing file ") + PathCodec::display(page) + QStringLiteral("...")});
        const QByteArray cleaned = readRaw(inPlace ? page : folder + QStringLiteral("cleaned_") + namePart(page));
        QVERIFY2(cleaned.contains("<!DOCTYPE") && cleaned.contains("<p>one</p>"), cleaned.constData());
        if (inPlace) {
            QCOMPARE(namesIn(folder), QList<QByteArray>{kCafe});
        } else {
            QCOMPARE(namesIn(folder), (QList<QByteArray>{kCafe, "cleaned_" + kCafe}));
            QCOMPARE(readRaw(page), kDoc);
        }
    }

    void autoMode_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("stand-in") << false;
        QTest::newRow("real tidy") << true;
    }

    void autoMode()
    {
        QFETCH(bool, real);
        if (real && realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        const WipeAtEnd wipe{env.programFolder().path()};
        ByteScratch s;
        const QString record = s.path() + QStringLiteral("args");
        if (!real)
            recordArgumentsIn(env, record);
        const QString page = writeRaw(s, "site\xE9/" + kCafe);
        Window win({QStringLiteral("-auto"), folderPart(page), QStringLiteral("-m ")});
        win.w.AutoTimer->stop();
        win.w.AutoTimerTimer();
        waitForRunEnd(win.w);
        qunsetenv("RECORD_ARGS_FILE");

        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));
        QCOMPARE(win.fullPathBytes(), QList<QByteArray>{encodePath(page)});
        // The size listed is the one the file has: the new one once tidy
        // rewrote it, found under its raw name.
        QCOMPARE(win.w.fileList()->entry(0).size, std::optional<quint64>(readRaw(page).size()));
        if (real) {
            QVERIFY(readRaw(page).contains("<!DOCTYPE"));
            QCOMPARE(namesIn(folderPart(page)), QList<QByteArray>{kCafe});
        } else {
            // The document tidy was handed, under the bytes of its name.
            const QList<QByteArray> args = recordedArguments(record);
            QVERIFY(!args.isEmpty());
            QCOMPARE(args.last(), "opened:" + encodePath(page));
            QCOMPARE(afterSwitch(args, "-o"), QByteArray("/dev/stdout"));
        }
    }

    // The program's own start: the folder argument reaches the search as
    // the bytes it was given.
    void programArgumentsKeepTheirBytes()
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../velquin");
        if (!QFile::exists(program) || realTidy().isEmpty())
            QSKIP("needs the built program and tidy");
        ByteScratch s;
        const QString copy = s.path() + QStringLiteral("bin/velquin");
        QDir().mkpath(s.path() + QStringLiteral("bin"));
        QVERIFY(QFile::copy(program, copy));
        const QString page = writeRaw(s, "site\xE9/" + kCafe);

        QProcess velquin;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), s.path() + QStringLiteral("config"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), s.path() + QStringLiteral("state"));
        velquin.setProcessEnvironment(environment);
        // The shell makes the byte, so no text decoding stands between the
        // test and the program's argument vector.
        velquin.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec \"$0\" -auto \"$1$(printf 'site\\351')\" '-m '"),
                       copy, s.path()});
        QVERIFY(velquin.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // Only a bound against a program that never gets there: a machine
        // busy with another build may take long to start, search and run it.
        while (!readRaw(page).contains("<!DOCTYPE") && waited.elapsed() < 240000 && velquin.state() == QProcess::Running)
            QTest::qWait(100);
        // The window stays open after the automatic run.
        velquin.kill();
        velquin.waitForFinished();
        QVERIFY2(readRaw(page).contains("<!DOCTYPE"), velquin.readAll().constData());
        QCOMPARE(namesIn(folderPart(page)), QList<QByteArray>{kCafe});
    }
};

QTEST_MAIN(TestByteNames)
#include "test_byte_names.moc"
