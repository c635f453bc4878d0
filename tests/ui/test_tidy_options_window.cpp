// The "Tidy options..." window: every option of the installed tidy, edited
// by its type, the main window's own shown as set there; the command line
// follows each edit, the choices reach the INI file and every run.
#include "support/ui/WindowTestSupport.h"

#include "engine/TidyOptionsModel.h"
#include "platform/AppPaths.h"
#include "ui/dialogs/TTidyOptions.h"
#include "ui/main_window/THauptfenster.h"
#include "ui/prompts/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A file that cannot be opened reads as empty, the same as an empty file. Callers therefore look
// for expected text in the result, which fails in either case.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts `ini` in place of the program's settings file before the window
// reads it.
bool writeSettings(const QByteArray &ini)
{
    QFile file(AppPaths::settingsFilePath());
    // A short write counts as failure too. The file closes and flushes when it goes out of scope,
    // so the settings are on disk before the caller builds its window.
    return file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size();
}

// The option rows that the tree shows.
QStringList shownOptions(const TTidyOptions &dialog)
{
    QStringList names;
    // The tree has two levels: groups at the top, the options as their children with the name in
    // column 0. Names come back in tree order, not sorted.
    const QTreeWidget *tree = dialog.optionTree();
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = tree->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            // Hiding a group does not set the hidden flag of its children, so both flags are
            // needed: without the group's, options under a hidden group would count as shown.
            if (!group->isHidden() && !group->child(i)->isHidden())
                names << group->child(i)->text(0);
        }
    }
    return names;
}

// Shows the window and its "Tidy options..." window, and returns the latter.
TTidyOptions *showOptions(THauptfenster &w)
{
    w.show();
    w.showTidyOptions();
    return w.tidyOptionsWindow();
}

// The editor of option `name`, as the kind of control it should be.
template <typename Editor>
Editor *editorOf(const TTidyOptions *dialog, const char *name)
{
    // The cast gives null when there is no such editor or when it is another kind of control.
    // Checking the pointer thus also checks that the option is edited by the right type.
    return qobject_cast<Editor *>(dialog->editorFor(QString::fromLatin1(name)));
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name with _data
// supplies rows. Each test creates its WindowTestEnvironment before its window, so the environment
// is destroyed after it.
class TestTidyOptionsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Runs before each test and each data row. The options shown come from the installed tidy,
        // so without one the tests are skipped, not failed.
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
    }

    void opensByButtonAndKey()
    {
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        // In the strip's free space, after the report button.
        QCOMPARE(w.TidyOptionsButton->geometry(), QRect(390, 18, 23, 22));
        QCOMPARE(w.TidyOptionsButton->parentWidget(), w.Panel1);
        // The catalogue is not loaded with the main window. It has to be there once the options
        // window is open, as the count further down needs it.
        QVERIFY(!w.tidyOptions()->hasCatalogue());
        w.activateWindow();
        // Qt delivers a shortcut only to the active window, so the key must wait for the
        // activation to come through.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(w.tidyOptionsWindow());
        QTRY_VERIFY(w.tidyOptionsWindow()->isVisible());
        // Not being modal leaves the main window's controls usable while the options are open.
        QVERIFY(!w.tidyOptionsWindow()->isModal());
        // Every option tidy lists, each once.
        const QStringList shown = shownOptions(*w.tidyOptionsWindow());
        QCOMPARE(shown.size(), qsizetype(w.tidyOptions()->catalogue().options().size()));
        // The equal counts above would also hold for an empty catalogue and an empty tree, so a
        // lower bound is needed as well.
        QVERIFY(shown.size() > 80);
        // Closed first, so that the button is seen to open the window by itself.
        w.tidyOptionsWindow()->close();
        w.TidyOptionsButton->click();
        QVERIFY(w.tidyOptionsWindow()->isVisible());
        QVERIFY(env.exceptions.isEmpty());
    }

    void editsReachCommandLineAndIni()
    {
        WindowTestEnvironment env;
        {
            // The inner scope destroys this window before the second one is built, so the second
            // can know the choices only from the INI file.
            THauptfenster w({QStringLiteral("velquin")});
            TTidyOptions *dialog = showOptions(w);
            auto *alt = editorOf<QLineEdit>(dialog, "alt-text");
            auto *body = editorOf<QComboBox>(dialog, "show-body-only");
            auto *tabs = editorOf<QSpinBox>(dialog, "tab-size");
            auto *access = editorOf<QComboBox>(dialog, "accessibility-check");
            QVERIFY(alt && body && tabs && access);
            QTest::keyClicks(alt, QStringLiteral("a b"));
            body->setCurrentText(QStringLiteral("auto"));
            tabs->setValue(4);
            // Edited last although its name sorts first, which lets the next check tell name order
            // from the order of editing.
            access->setCurrentIndex(2);
            const QString line = dialog->commandLineEdit()->text();
            // The main window's options come first, then the choices by name, then FILE. The value
            // with a space is quoted here because the line is meant for a shell.
            QVERIFY2(line.contains(QStringLiteral(" -asxhtml -omit -latin1 --accessibility-check 2 --alt-text 'a b' "
                                                  "--show-body-only auto --tab-size 4 FILE")),
                     qPrintable(line));
            // Back to tidy's default, the choice is forgotten.
            tabs->setValue(8);
            QVERIFY(!dialog->commandLineEdit()->text().contains(QStringLiteral("--tab-size")));
            dialog->copyButton()->click();
            QCOMPARE(QApplication::clipboard()->text(), dialog->commandLineEdit()->text());
            // Only the changed ones, on request.
            dialog->changedOnlyBox()->setChecked(true);
            // The main window's changed from tidy's defaults too.
            QStringList changed = shownOptions(*dialog);
            // Sorted because the tree lists options by group, while the expected list is in name
            // order.
            changed.sort();
            // Three of the seven were chosen above: accessibility-check, alt-text and
            // show-body-only. The other four come from the main window, such as wrap, which is 100
            // there against tidy's 68. tab-size is missing because it went back to 8.
            QCOMPARE(changed, (QStringList{"accessibility-check", "alt-text", "indent", "omit-optional-tags",
                                           "output-xhtml", "show-body-only", "wrap"}));
            dialog->changedOnlyBox()->setChecked(false);
            // Closing the window keeps the choices.
            dialog->close();
            // Read while the main window is still open, so the choices must be written by the time
            // the options window closes and not only at the program's end.
            const QByteArray ini = readFile(AppPaths::settingsFilePath());
            QVERIFY2(ini.contains("[TidyOptions]\naccessibility-check=2\nalt-text=a b\nshow-body-only=auto\n"), ini);
            QVERIFY(!ini.contains("tab-size"));
            w.close();
        }
        // Read back at the next start.
        THauptfenster again({QStringLiteral("velquin")});
        again.show();
        // These are separate arguments, so "a b" is one element without the quotes of the command
        // line. The main window's options are not among them.
        QCOMPARE(again.tidyOptions()->arguments(),
                 (QStringList{"--accessibility-check", "2", "--alt-text", "a b", "--show-body-only", "auto"}));
        again.showTidyOptions();
        QCOMPARE(editorOf<QLineEdit>(again.tidyOptionsWindow(), "alt-text")->text(), QStringLiteral("a b"));
        // A bold name marks an option that differs from tidy's default.
        QVERIFY(again.tidyOptionsWindow()->itemFor(QStringLiteral("alt-text"))->font(0).bold());
        QVERIFY(env.exceptions.isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        // Part of a name is enough, and upper and lower case are the same to the search.
        QTest::newRow("name") << "Accessibility-Ch" << QStringList{"accessibility-check"};
        QTest::newRow("nothing") << "no such word" << QStringList{};
        // The word is not in the option's name, so this row passes only if descriptions are
        // searched too.
        QTest::newRow("word of a description") << "emdash" << QStringList{"ascii-chars"};
    }

    void search()
    {
        QFETCH(QString, filter);
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        w.showTidyOptions();
        // Typed key by key, so the filter is applied again as the text grows, and the rows must
        // fit the final text.
        QTest::keyClicks(w.tidyOptionsWindow()->searchEdit(), filter);
        QTEST(shownOptions(*w.tidyOptionsWindow()), "shown");
        w.tidyOptionsWindow()->searchEdit()->clear();
        QCOMPARE(shownOptions(*w.tidyOptionsWindow()).size(), qsizetype(w.tidyOptions()->catalogue().options().size()));
    }

    // One truth: the main window's controls, shown here as they are set.
    void mainWindowOptionsShownAsSetThere()
    {
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        TTidyOptions *dialog = showOptions(w);
        auto *clean = editorOf<QComboBox>(dialog, "clean");
        auto *html = editorOf<QComboBox>(dialog, "output-html");
        auto *wrap = editorOf<QSpinBox>(dialog, "wrap");
        QVERIFY(clean && html && wrap);
        // The editors are disabled so that these options can be changed in one place only.
        for (QWidget *editor :
             {static_cast<QWidget *>(clean), static_cast<QWidget *>(html), static_cast<QWidget *>(wrap)})
            QVERIFY(!editor->isEnabled());
        QCOMPARE(dialog->itemFor(QStringLiteral("clean"))->text(2), QStringLiteral("set in the main window"));
        QCOMPARE(clean->currentText(), QStringLiteral("no"));
        QCOMPARE(wrap->value(), 100);
        // Changed while the options window is open: CheckBox4 drives clean, RadioButton2
        // output-html and JvSpinEdit1 wrap, and the editors must follow without being reopened.
        w.CheckBox4->setChecked(true);
        w.RadioButton2->setChecked(true);
        w.JvSpinEdit1->setValue(72);
        QCOMPARE(clean->currentText(), QStringLiteral("yes"));
        QCOMPARE(html->currentText(), QStringLiteral("yes"));
        QCOMPARE(wrap->value(), 72);
        const QString line = dialog->commandLineEdit()->text();
        QVERIFY2(line.contains(QStringLiteral(" -i -w 72 -ashtml -clean -omit -latin1 FILE")), qPrintable(line));
        // Unticked, tidy's own width applies.
        w.CheckBox3->setChecked(false);
        // JvSpinEdit1 still holds 72, but with CheckBox3 unticked it no longer counts, so the
        // editor shows 68.
        QCOMPARE(wrap->value(), 68);
        // Where the output goes is no choice here either.
        QVERIFY(!dialog->editorFor(QStringLiteral("write-back"))->isEnabled());
    }

    // tidy's own configuration files: written as tidy reads them, loaded
    // with what is not kept here said.
    void configFiles()
    {
        WindowTestEnvironment env;
        Scratch s;
        THauptfenster w({QStringLiteral("velquin")});
        TTidyOptions *dialog = showOptions(w);
        QVERIFY(!dialog->configFilesEdit()->text().isEmpty());
        // Set through the model and not through an editor; saving takes its values from there.
        w.tidyOptions()->setValue(QStringLiteral("alt-text"), QStringLiteral("x y"));
        const QString written = s.path() + QStringLiteral("out.conf");
        // Answers the save prompt with a fixed path. The hook holds a reference to a local
        // variable, so it is removed right after the click.
        Prompts::setSaveFileHook([&written](QWidget *, const Prompts::SaveFileRequest &) {
            return Prompts::SaveFileAnswer{written, QString()};
        });
        dialog->saveButton()->click();
        Prompts::setSaveFileHook({});
        // In tidy's own format a value runs to the end of the line, so the space needs no quotes.
        QVERIFY2(readFile(written).endsWith("\nalt-text: x y\n"), readFile(written));

        // One line for each case: indent belongs to the main window and is left out, wrap-php is
        // taken, and show-warnings has a value tidy refuses.
        env.filesToPick = {s.write(QStringLiteral("in.conf"), "indent: yes\nwrap-php: no\nshow-warnings: perhaps\n")};
        dialog->loadButton()->click();
        // Loading replaces the earlier choices: alt-text is gone. The refused value is kept among
        // the arguments and only reported in the note.
        QCOMPARE(w.tidyOptions()->arguments(), (QStringList{"--show-warnings", "perhaps", "--wrap-php", "no"}));
        QCOMPARE(editorOf<QComboBox>(dialog, "wrap-php")->currentText(), QStringLiteral("no"));
        QVERIFY(dialog->noteLabel()->isVisible());
        const QString note = dialog->noteLabel()->text();
        QVERIFY2(note.contains(QStringLiteral("tidy does not accept")) && note.contains(QStringLiteral("show-warnings"))
                     && note.contains(QStringLiteral("indent is set in the main window")),
                 qPrintable(note));
        // The problems are told in the note alone, without a message box.
        QVERIFY(env.criticalBoxes.isEmpty());
    }

    // With the folder's tidy.conf turned on, the documents below a folder
    // given to the folder import or the automatic mode are run with it.
    void folderConfigInRuns_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("on");
        QTest::newRow("window") << false << true;
        QTest::newRow("window, off") << false << false;
        QTest::newRow("automatic") << true << true;
    }

    void folderConfigInRuns()
    {
        QFETCH(bool, automatic);
        QFETCH(bool, on);
        WindowTestEnvironment env;
        Scratch s;
        const QString record = s.path() + QStringLiteral("args");
        recordArgumentsIn(env, record);
        QVERIFY(writeSettings(on ? "[TidyConfig]\nUseFolderFile=1\n" : "[TidyConfig]\nUseFolderFile=0\n"));
        // The document lies one level below tidy.conf, so the file must be found from the folder
        // given and not from the document's own.
        s.write(QStringLiteral("site/sub/a.html"));
        const QString config = s.write(QStringLiteral("site/tidy.conf"), "indent: yes\n");
        const QString folder = s.path() + QStringLiteral("site");
        THauptfenster w(
            automatic ? QStringList{QStringLiteral("velquin"), QStringLiteral("-auto"), folder, QStringLiteral("-q ")}
                      : QStringList{QStringLiteral("velquin")});
        w.show();
        QCOMPARE(w.tidyOptions()->usesFolderConfig(), on);
        if (automatic) {
            // The timer is stopped and its handler called by hand, so the run starts exactly once
            // and at a known moment.
            w.AutoTimer->stop();
            w.AutoTimerTimer();
        } else {
            w.addPaths({folder}, [](const QString &, const QString &) {});
            w.SpeedButton2Click();
        }
        waitForRunEnd(w);
        // Environment variables belong to the whole process, so this one is removed before a later
        // test can start tidy with it.
        qunsetenv("RECORD_ARGS_FILE");
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));
        const QList<QByteArray> args = recordedArguments(record);
        // Asked about before the run, and given to it.
        QCOMPARE(args.count(QFile::encodeName(config)), on ? 2 : 0);
        // The question comes before the run, so the last -config is the run's own. When the
        // setting is off there is none, although tidy.conf still lies in the folder.
        const qsizetype at = args.lastIndexOf("-config");
        if (on)
            QCOMPARE(args.at(at + 1), QFile::encodeName(config));
        else
            QCOMPARE(at, -1);
        // The options window says whether it is on, and turns it off.
        w.showTidyOptions();
        QCOMPARE(w.tidyOptionsWindow()->folderConfigBox()->isChecked(), on);
        // Unticking takes effect in the model at once, without closing the window.
        w.tidyOptionsWindow()->folderConfigBox()->setChecked(false);
        QVERIFY(!w.tidyOptions()->usesFolderConfig());
    }

    // The choices reach tidy as arguments of their own, in the window's runs
    // and in the automatic mode, whose option text wins.
    void runsGiveChoices_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("window") << false;
        QTest::newRow("automatic") << true;
    }

    void runsGiveChoices()
    {
        QFETCH(bool, automatic);
        WindowTestEnvironment env;
        Scratch s;
        const QString record = s.path() + QStringLiteral("args");
        recordArgumentsIn(env, record);
        // doctype is set here and again in the automatic mode's option text, so that the two
        // compete. alt-text has a space, to show that it arrives as one argument.
        QVERIFY(writeSettings("[TidyOptions]\nalt-text=a picture\ndoctype=omit\n"));
        const QString page = s.write(QStringLiteral("site/a.html"));
        const QStringList arguments = automatic ? QStringList{QStringLiteral("-auto"), s.path() + QStringLiteral("site"),
                                                              QStringLiteral("-q --doctype html5 ")}
                                                : QStringList{};
        THauptfenster w(QStringList{QStringLiteral("velquin")} + arguments);
        w.show();
        if (automatic) {
            w.AutoTimer->stop();
            w.AutoTimerTimer();
        } else {
            // Put in place before the click, as the answer to the file prompt.
            env.filesToPick = {page};
            w.SpeedButton1Click();
            w.SpeedButton2Click();
        }
        waitForRunEnd(w);
        qunsetenv("RECORD_ARGS_FILE");
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));
        const QList<QByteArray> args = recordedArguments(record);
        // The question before the run, then the run itself.
        const qsizetype run = args.indexOf("/dev/fd/3");
        QVERIFY(run > 0);
        // The record holds both calls one after the other, and -show-config ends the options of
        // the first.
        const QList<QByteArray> asked = args.mid(0, args.indexOf("-show-config"));
        // Starts after -show-config and ends with /dev/fd/3. With 4 arguments asked and run at 12,
        // it takes 8 elements from index 5, that is 5 to 12.
        const QList<QByteArray> ran = args.mid(asked.size() + 1, run - asked.size());
        for (const QList<QByteArray> &call : {asked, ran}) {
            const qsizetype alt = call.indexOf("--alt-text");
            QVERIFY(alt >= 0);
            QCOMPARE(call.at(alt + 1), QByteArray("a picture"));
            // The saved doctype is dropped when the option text names its own, not passed
            // alongside it. Both the question and the run must agree on this.
            QCOMPARE(call.count("--doctype"), 1);
            QCOMPARE(call.at(call.indexOf("--doctype") + 1), automatic ? QByteArray("html5") : QByteArray("omit"));
        }
        if (automatic) {
            // Before the option text, whose word wins.
            QVERIFY(ran.indexOf("--alt-text") < ran.indexOf("-q"));
        } else {
            // After the window's options, before where the output goes.
            QVERIFY(ran.indexOf("--alt-text") > ran.indexOf("-omit"));
            // Comparing positions is enough here, since the loop above has already found
            // --alt-text in the run.
            QVERIFY(ran.indexOf("--alt-text") < ran.indexOf("-o"));
        }
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTidyOptionsWindow)
#include "test_tidy_options_window.moc"
