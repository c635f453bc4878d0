// What start-up adds to the window: the paths named on the command line, the
// program's icon, and the about box as an installed program shows it.
#include "core/CrashRecord.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "support/OddFiles.h"
#include "support/ui/WindowTestSupport.h"
#include "ui/dialogs/ProgramIcon.h"
#include "ui/dialogs/TAboutBox.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/exception_report/TExceptionDialog.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/THauptfenster.h"
#include "ui/prompts/Prompts.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each row as "path|size", so one string comparison covers both: a five-byte page.txt reads
// ".../page.txt|5". A row whose size is not known ends in "|?".
QStringList listed(const THauptfenster &w)
{
    QStringList paths;
    for (int row = 0; row < w.fileList()->count(); ++row) {
        const FileEntry &entry = w.fileList()->entry(row);
        paths << entry.fullPath().text() + QLatin1Char('|')
                     + (entry.size ? QString::number(*entry.size) : QStringLiteral("?"));
    }
    return paths;
}

// Sets an environment variable while it lives.
class EnvironmentValue
{
public:
    // The old value is read in the initialiser list, before the body overwrites the variable.
    EnvironmentValue(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // Restoring in the destructor also covers a test that returns early from a failed QVERIFY. A
    // variable that was not set comes back set but empty, which the XDG rules treat alike.
    ~EnvironmentValue() { qputenv(m_name, m_old); }

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char *m_name;
    QByteArray m_old;
};

} // namespace

// Each slot builds its own environment and window. Overrides and hooks that a slot sets hold for
// the whole process, so where a slot clears one itself, it does so before its comparisons: a
// failed comparison returns at once and would leave it set for the next slot.
class TestProgramStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathsFromTheCommandLine()
    {
        WindowTestEnvironment env;
        Scratch files;
        const QString page = files.write(QStringLiteral("page.txt"), "12345");
        // The byte counts come back in the expected list: 8 for index.html and 9 for deep.htm.
        // notes.txt must not be found by the folder search, although page.txt, named directly, is
        // listed.
        files.write(QStringLiteral("site/index.html"), "<p>1</p>");
        files.write(QStringLiteral("site/sub/deep.htm"), "<p>22</p>");
        files.write(QStringLiteral("site/notes.txt"), "x");

        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        QVERIFY(!w.SpeedButton2->isEnabled());
        // A named pipe is never listed: a run would only skip it.
        const QString pipe = files.path() + QStringLiteral("pipe.html");
        // The name ends in .html, so only the file's type can be the reason for refusing it.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QStringList missing, reasons;
        w.addPaths({page, files.path() + QStringLiteral("site"), files.path() + QStringLiteral("gone.html"), pipe},
                   [&](const QString &path, const QString &why) {
                       missing << path;
                       reasons << why;
                   });
        // Refusals arrive in the order the paths were given, so index 1 of the reasons belongs to
        // the pipe.
        QCOMPARE(missing, (QStringList{files.path() + QStringLiteral("gone.html"), pipe}));
        QCOMPARE(reasons.at(1), QStringLiteral("not a regular file"));

        // A file by the entry rule, whatever its name; a folder as its search finds it.
        const QStringList got = listed(w);
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(0), page + QStringLiteral("|5"));
        // The directly named file comes first; the order within the folder search is not relied
        // on, hence the sort.
        QStringList found = got.mid(1);
        found.sort();
        QCOMPARE(found, (QStringList{files.path() + QStringLiteral("site/index.html|8"),
                                     files.path() + QStringLiteral("site/sub/deep.htm|9")}));
        QCOMPARE(w.statusText(1), QStringLiteral("3 Files in list"));
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(w.SpeedButton2->isEnabled());
        // Neither the timer nor the wait cursor may be left over once addPaths has returned.
        QVERIFY(!w.Timer1->isActive());
        QVERIFY(!QApplication::overrideCursor());
    }

    void nothingThatExists()
    {
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        QStringList missing;
        w.addPaths({QStringLiteral("/no/such/file.html")},
                   [&missing](const QString &path, const QString &) { missing << path; });
        QCOMPARE(missing, QStringList{QStringLiteral("/no/such/file.html")});
        QCOMPARE(w.fileList()->count(), 0);
        QVERIFY(!w.SpeedButton2->isEnabled());
    }

    void folderImportFromReadOnlyProgramFolder()
    {
        // The import saves first; with the program's folder closed to this
        // user the save goes to the user's settings folder, and the import
        // goes on.
        WindowTestEnvironment env;
        Scratch home;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", encodePath(home.path() + QStringLiteral("config")));
        // Reports every folder as closed, whatever the real permissions are, so the result does
        // not depend on the user running the test.
        AppPaths::setWritableCheckOverride([](const QString &) { return false; });
        Scratch s;
        s.write(QStringLiteral("root/a.htm"), "12");
        THauptfenster w({QStringLiteral("velquin")});
        TSelectDir dialog(&w);
        w.setSelectDir(&dialog);
        // Stands in for the user: it fills in the chosen folder and accepts without a dialog being
        // shown.
        Prompts::setExecHook([&](QDialog *) {
            dialog.ChosenPath = s.path() + QStringLiteral("root");
            return int(QDialog::Accepted);
        });
        w.SpeedButton4Click();
        // Both settings go back before the checks below, any of which may end the test.
        AppPaths::setWritableCheckOverride({});
        qputenv("XDG_CONFIG_HOME", oldConfig);

        QVERIFY(env.exceptions.isEmpty());
        QCOMPARE(listed(w), QStringList{s.path() + QStringLiteral("root/a.htm|2")});
        QVERIFY(!QFile::exists(env.programFolder().path() + QStringLiteral("Velquin.ini")));
        // The saved path is the folder picked in the hook, so this save took place after the
        // choice, and in the user's folder.
        QVERIFY(home.read(QStringLiteral("config/velquin/Velquin.ini"))
                    .contains("InitialPath=" + encodePath(s.path()) + "root\n"));
    }

    // Each row pairs one obstacle at the settings' name with one at the crash record's name; the
    // strings are matched literally in the test below.
    void ownFilesThatHoldUpNothing_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("record");
        QTest::newRow("both named pipes") << "named pipe"
                                          << "named pipe";
        QTest::newRow("settings a folder, a record of 3 GB") << "folder"
                                                             << "3 GB";
        QTest::newRow("settings a link to nowhere, a record of 100 MB") << "link to nowhere"
                                                                        << "100 MB";
    }

    void ownFilesThatHoldUpNothing()
    {
        // The settings and the last run's crash record are whatever lies
        // under their names: the start as the program makes it comes up,
        // shows what there is to show and answers; the close saves.
        QFETCH(QString, settings);
        QFETCH(QString, record);
        WindowTestEnvironment env;
        Scratch home;
        // Declared after the scratch folder, so the variable is restored before the folder it
        // points into goes away.
        EnvironmentValue config("XDG_CONFIG_HOME", encodePath(home.path() + QStringLiteral("config")));
        const QString program = env.programFolder().path();
        const QString ini = program + QStringLiteral("Velquin.ini");
        const QString recordFile = TExceptionDialog::CrashRecordFileName();
        // Makes sure the obstacles are planted at the name the program really reads.
        QCOMPARE(recordFile, program + QStringLiteral("Velquin_Crash.txt"));

        std::vector<std::unique_ptr<WatchedPipe>> pipes;
        // A failed QVERIFY in here leaves only the lambda, not the test; the currentTestFailed()
        // check further down ends the test in that case.
        const auto pipeAt = [&pipes](const QString &path) {
            pipes.push_back(std::make_unique<WatchedPipe>(path));
            QVERIFY(pipes.back()->isCreated());
        };
        if (settings == QLatin1String("named pipe"))
            pipeAt(ini);
        else if (settings == QLatin1String("folder"))
            env.programFolder().mkdir(QStringLiteral("Velquin.ini"));
        else
            QCOMPARE(::symlink("nowhere/Velquin.ini", encodePath(ini).constData()), 0);
        if (record == QLatin1String("named pipe")) {
            pipeAt(recordFile);
        } else {
            // A record whose frame and module are a named pipe by now, and
            // a hole after it.
            const QString module = program + QStringLiteral("module.so");
            pipeAt(module);
            // The numbers agree with each other: frame address 0x7f0000001234 less module base
            // 0x7f0000000000 is the offset 0x1234. Both lines name the pipe, so looking up the
            // frame by opening its module would wait on it.
            const QByteArray text = QByteArray(CrashRecordFormat::kHeader) + "\nsignal: 11 SIGSEGV\naddress: 0x10\n"
                                    + "frame: 0x7f0000001234 0x1234 " + encodePath(module) + "\n"
                                    + "module: 0x7f0000000000 " + encodePath(module) + "\n";
            // 3 * 1024 * 1024 * 1024 is 3221225472, more than a 32-bit int holds, hence the LL.
            // The file is sparse, so its length takes up next to no disk space.
            const qint64 size = (record == QLatin1String("100 MB") ? 100LL : 3LL * 1024) * 1024 * 1024;
            QVERIFY(makeSparseFile(recordFile, size, text));
        }
        if (QTest::currentTestFailed())
            return;

        QStringList reports;
        // Any dialog other than the crash report is turned down at once. The report is shown until
        // its details button is enabled, and its first three lines are kept for the checks at the
        // end.
        Prompts::setExecHook([&reports](QDialog *dialog) {
            auto *report = qobject_cast<TExceptionDialog *>(dialog);
            if (!report)
                return int(QDialog::Rejected);
            report->show();
            if (!QTest::qWaitFor([report] { return report->DetailsBtn->isEnabled(); }, 60000))
                qWarning("the report's details were never built");
            reports << report->detailLines().mid(0, 3).join(QLatin1Char('|'));
            report->hide();
            return int(QDialog::Accepted);
        });

        {
            // The inner scope destroys the window and its dialogs before the pipes are examined,
            // so the start, the close and the destruction all count.
            THauptfenster w({QStringLiteral("velquin")});
            TAboutBox about(&w);
            w.setAboutBox(&about);
            TSelectDir dialog(&w);
            w.setSelectDir(&dialog);
            w.show();
            // Zero timers fire only when the event loop turns, which first happens in the wait
            // below; the report therefore comes up over a window already shown.
            QTimer::singleShot(0, &w, [] { TExceptionDialog::ShowCrashOfLastRun(); });
            bool answered = false;
            QTimer::singleShot(0, &w, [&answered] { answered = true; });
            QTRY_VERIFY_WITH_TIMEOUT(answered, 60000);
            QVERIFY(w.isVisible());
            QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
            QVERIFY(w.close());
        }

        for (const auto &pipe : pipes) {
            QVERIFY2(!pipe->someoneWaited(), "the start or the close waited on a named pipe");
            // A save that put a regular file in the pipe's place would be caught here.
            QVERIFY(pipe->isStillAPipe());
        }
        if (record == QLatin1String("named pipe")) {
            QCOMPARE(reports, QStringList());
        } else {
            // Both large records are far beyond the 1 MiB read: the report says so within its
            // first lines, and the record is gone after being shown once.
            QCOMPARE(reports.size(), 1);
            QVERIFY2(reports.front().contains(QStringLiteral("cut at 1 MiB")), qPrintable(reports.front()));
            QVERIFY(!QFile::exists(recordFile));
        }
        // The settings were saved where they can be, and nothing failed.
        QVERIFY(home.read(QStringLiteral("config/velquin/Velquin.ini")).contains("[Settings]"));
        QCOMPARE(env.exceptions, QStringList());
        QCOMPARE(env.criticalBoxes, QStringList());
    }

    void programIconIsOurs()
    {
        const QIcon icon = programIcon();
        QVERIFY(!icon.isNull());
        // The built-in copy carries both sizes the install lays down.
        QIcon builtIn;
        builtIn.addFile(QStringLiteral(":/velquin/velquin-128.png"));
        // QIcon does not scale a pixmap up, so getting the full 128 pixels proves that the
        // resource exists at that size.
        QCOMPARE(builtIn.pixmap(128, 128).size(), QSize(128, 128));

        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        QCOMPARE(w.windowIcon().pixmap(32, 32).toImage(), icon.pixmap(32, 32).toImage());
        TAboutBox box(&w);
        const QImage shown = box.ProgramIcon->pixmap().toImage();
        QCOMPARE(shown, icon.pixmap(32, 32).toImage());
        // Guards against a fallback: the comparisons above would also hold if every place showed
        // the same stock icon.
        const QIcon generic = box.style()->standardIcon(QStyle::SP_ComputerIcon);
        QVERIFY(shown != generic.pixmap(32, 32).toImage());
    }

    void aboutBoxWithoutHomePage()
    {
        // This build sets no home page: the line with its link is not shown.
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        TAboutBox box(&w);
        w.setAboutBox(&box);
        w.SpeedButton6->click();
        QCOMPARE(TAboutBox::projectHomePage(), QString());
        QVERIFY(!box.JvLabel1->isVisible());
        // A child counts as visible only while its window is shown, so these two checks prove the
        // box is open and the hidden link above is hidden by itself.
        QVERIFY(box.JvLabel2->isVisible());
        QVERIFY(box.JvLabel3->isVisible());
        box.hide();
    }

    void aboutBoxFindsInstalledLicence()
    {
        // Installed: no gpl.txt beside the program, one in the documentation folder.
        Scratch prefix;
        prefix.mkdir(QStringLiteral("bin"));
        const QString licence = prefix.write(QStringLiteral("share/doc/velquin/gpl.txt"), "GPL\n");
        AppPaths::setProgramFilePathOverride(prefix.path() + QStringLiteral("bin/velquin"));
        TAboutBox box;
        // Cleared before the box is shown, so the licence must have been located during
        // construction; a later search would not look under the prefix.
        AppPaths::setProgramFilePathOverride(QString());
        QStringList opened;
        // Records the link instead of opening it.
        HyperlinkLabel::setOpenHook([&](const QString &link) { opened << link; });
        box.show();
        QTest::mouseClick(box.JvLabel2, Qt::LeftButton);
        HyperlinkLabel::setOpenHook({});
        QCOMPARE(opened, QStringList{licence});
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestProgramStart)
#include "test_program_start.moc"
