// What start-up adds to the window: the paths named on the command line, the
// program's icon, and the about box as an installed program shows it.
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "support/ui/WindowTestSupport.h"
#include "ui/dialogs/ProgramIcon.h"
#include "ui/dialogs/TAboutBox.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/THauptfenster.h"
#include "ui/prompts/Prompts.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

namespace {

QStringList listed(const THauptfenster &w)
{
    QStringList paths;
    for (int row = 0; row < w.fileList()->count(); ++row) {
        const FileEntry &entry = w.fileList()->entry(row);
        paths << entry.fullPath() + QLatin1Char('|') + (entry.size ? QString::number(*entry.size) : QStringLiteral("?"));
    }
    return paths;
}

} // namespace

class TestProgramStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathsFromTheCommandLine()
    {
        WindowTestEnvironment env;
        Scratch files;
        const QString page = files.write(QStringLiteral("page.txt"), "12345");
        files.write(QStringLiteral("site/index.html"), "<p>1</p>");
        files.write(QStringLiteral("site/sub/deep.htm"), "<p>22</p>");
        files.write(QStringLiteral("site/notes.txt"), "x");

        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        QVERIFY(!w.SpeedButton2->isEnabled());
        // A named pipe is never listed: a run would only skip it.
        const QString pipe = files.path() + QStringLiteral("pipe.html");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QStringList missing, reasons;
        w.addPaths({page, files.path() + QStringLiteral("site"), files.path() + QStringLiteral("gone.html"), pipe},
                   [&](const QString &path, const QString &why) {
                       missing << path;
                       reasons << why;
                   });
        QCOMPARE(missing, (QStringList{files.path() + QStringLiteral("gone.html"), pipe}));
        QCOMPARE(reasons.at(1), QStringLiteral("not a regular file"));

        // A file by the entry rule, whatever its name; a folder as its search finds it.
        const QStringList got = listed(w);
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(0), page + QStringLiteral("|5"));
        QStringList found = got.mid(1);
        found.sort();
        QCOMPARE(found, (QStringList{files.path() + QStringLiteral("site/index.html|8"),
                                     files.path() + QStringLiteral("site/sub/deep.htm|9")}));
        QCOMPARE(w.statusText(1), QStringLiteral("3 Files in list"));
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(w.SpeedButton2->isEnabled());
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
        AppPaths::setWritableCheckOverride([](const QString &) { return false; });
        Scratch s;
        s.write(QStringLiteral("root/a.htm"), "12");
        THauptfenster w({QStringLiteral("velquin")});
        TSelectDir dialog(&w);
        w.setSelectDir(&dialog);
        Prompts::setExecHook([&](QDialog *) {
            dialog.ChosenPath = s.path() + QStringLiteral("root");
            return int(QDialog::Accepted);
        });
        w.SpeedButton4Click();
        AppPaths::setWritableCheckOverride({});
        qputenv("XDG_CONFIG_HOME", oldConfig);

        QVERIFY(env.exceptions.isEmpty());
        QCOMPARE(listed(w), QStringList{s.path() + QStringLiteral("root/a.htm|2")});
        QVERIFY(!QFile::exists(env.programFolder().path() + QStringLiteral("Velquin.ini")));
        QVERIFY(home.read(QStringLiteral("config/velquin/Velquin.ini"))
                    .contains("InitialPath=" + encodePath(s.path()) + "root\n"));
    }

    void programIconIsOurs()
    {
        const QIcon icon = programIcon();
        QVERIFY(!icon.isNull());
        // The built-in copy carries both sizes the install lays down.
        QIcon builtIn;
        builtIn.addFile(QStringLiteral(":/velquin/velquin-128.png"));
        QCOMPARE(builtIn.pixmap(128, 128).size(), QSize(128, 128));

        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        QCOMPARE(w.windowIcon().pixmap(32, 32).toImage(), icon.pixmap(32, 32).toImage());
        TAboutBox box(&w);
        const QImage shown = box.ProgramIcon->pixmap().toImage();
        QCOMPARE(shown, icon.pixmap(32, 32).toImage());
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
        AppPaths::setProgramFilePathOverride(QString());
        QStringList opened;
        HyperlinkLabel::setOpenHook([&](const QString &link) { opened << link; });
        box.show();
        QTest::mouseClick(box.JvLabel2, Qt::LeftButton);
        HyperlinkLabel::setOpenHook({});
        QCOMPARE(opened, QStringList{licence});
    }
};

QTEST_MAIN(TestProgramStart)
#include "test_program_start.moc"
