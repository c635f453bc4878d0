// The batch run: tidy over every listed file, its lines sorted while it works.
#include "main_window/THauptfenster.h"

#include "core/MessageSort.h"
#include "core/TidyCommand.h"
#include "exception_report/AppExceptionRoute.h"
#include "main_window/BusyCursor.h"
#include "main_window/FileListModel.h"
#include "main_window/OutputListBox.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/widgets/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>


void THauptfenster::runTRead(ProcessRunner *, const QString &S, bool)
{
    // The two flags are tested separately, so one line can go to both lists.
    const LineDestination to = MessageSort::destinationOf(S);
    if (to.errors)
        ListBox2->addItem(S);
    if (to.progress)
        ListBox1->addItem(S);
}

void THauptfenster::announce(const QString &path)
{
    const QString announcement = QStringLiteral("Processing file ") + path + QStringLiteral("...");
    ListBox1->addItem(announcement);
    ListBox2->addItem(announcement);
}

void THauptfenster::waitForRunner()
{
    // Sleeps until an event arrives instead of spinning. Other handlers run in here too, so the
    // file list may have changed by the time this returns.
    while (runT->isWaiting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void THauptfenster::runEntries(const std::function<CommandLine(const QString &, const FileEntry &)> &commandFor)
{
    const QString tidy = AppPaths::tidyProgram();
    runT->setEnvironment(TidyCommand::environment());
    // Taken once, so entries appended during the run are not processed. If 10 files shrink to 7
    // while the fifth runs, the loop still takes 6 and 7 and ends at 8.
    const int total = m_fileList->count();
    for (int p = 1; p <= total; ++p) {
        // Entries removed meanwhile end the run at the end of the list.
        if (p > m_fileList->count())
            break;
        setStatusText(0, QStringLiteral("File %1 of %2").arg(p).arg(m_fileList->count()));
        // A copy, since a reference into the model could dangle once events are served and the
        // list changes.
        const FileEntry entry = m_fileList->entry(p - 1);
        runT->setCommandLine(commandFor(tidy, entry));
        // Announced before the start, so the heading stands above the file's own lines in both
        // lists.
        announce(entry.fullPath());
        runT->start();
        waitForRunner();
    }
}

void THauptfenster::SpeedButton2Click()
{
    ListBox1->clear();
    ListBox2->clear();
    // Both lists are already cleared here, so a refused run still loses the earlier output.
    if (Prefixedit->text().isEmpty()) {
        Prompts::critical(this, Prompts::errorTitle(), QStringLiteral("Prefix is too short! Pls enter at least 1 char!"));
        if (Prefixedit->isVisible())
            Prefixedit->setFocus();
        return;
    }
    if (m_fileList->count() == 0)
        return;

    BusyCursor cursor;
    TidyOptions options;
    options.indent = CheckBox2->isChecked();
    options.wrap = CheckBox3->isChecked();
    options.wrapWidth = JvSpinEdit1->value();
    // Neither of the two buttons checked gives format 1.
    options.targetFormat = RadioButton2->isChecked() ? 2 : RadioButton3->isChecked() ? 3 : 1;
    options.clean = CheckBox4->isChecked();
    options.language = CheckBox5->isChecked();
    options.languageCode = Edit1->text();
    options.omitOptionalEndTags = CheckBox6->isChecked();
    // These options are the same for all entries and are fixed before the first one starts; the
    // function below adds what depends on the single file.
    const QString common = TidyCommand::commonOptionString(options);
    runEntries([&](const QString &tidy, const FileEntry &entry) {
        // The two boxes and the prefix are read anew for each entry, unlike the options above.
        const QString output = TidyCommand::outputSwitch(CheckBox7->isChecked(), CheckBox1->isChecked(), entry.folder,
                                                         Prefixedit->text(), entry.fileName, AppPaths::tempDir());
        const QString path = entry.fullPath();
        bool readable = false;
        const QByteArray content = readWholeFile(path, &readable);
        // A file that cannot be read counts as not being non-ASCII UTF-8; its command is still
        // built, and tidy is started on it all the same.
        const QString options = TidyCommand::withEncoding(common, readable && TidyCommand::isNonAsciiUtf8(content));
        return TidyCommand::forEntry(tidy, options, output, path);
    });
    setStatusText(0, QStringLiteral("Idle"));
}
