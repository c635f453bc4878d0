// Folder import and the automatic mode.
#include "ui/main_window/THauptfenster.h"

#include "core/RunPlan.h"
#include "core/TidyCommand.h"
#include "engine/FileCollector.h"
#include "engine/TidyConfigProbe.h"
#include "engine/TidyOptionsModel.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/StopRequest.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/BusyCursor.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/WindowRunState.h"
#include "ui/prompts/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// The spinner turns while the search runs and stops on every way out.
class SpinnerRunning
{
public:
    explicit SpinnerRunning(QTimer *timer) : m_timer(timer) { m_timer->start(); }
    ~SpinnerRunning() { m_timer->stop(); }
    SpinnerRunning(const SpinnerRunning &) = delete;
    SpinnerRunning &operator=(const SpinnerRunning &) = delete;

private:
    QTimer *m_timer;
};

// Serves events when the last service lies at least `intervalMs` back:
// serving them once per entry would cost more than the search itself on
// large trees, and every few milliseconds keeps timers, painting and input
// served. 0 serves them every time.
std::function<void()> eventPump(int intervalMs)
{
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    return [since, intervalMs] {
        if (since->elapsed() >= intervalMs) {
            QCoreApplication::processEvents();
            since->restart();
        }
    };
}

} // namespace

void THauptfenster::findFiles(const QString &folder, FoundFileList &FoundFiles, const StopRequest *stop)
{
    FileCollector(eventPump(m_searchPumpIntervalMs), stop).searchFolder(folder, FoundFiles);
}

void THauptfenster::addPaths(const QStringList &paths, const RejectedPath &rejected)
{
    if (paths.isEmpty())
        return;
    rememberFolders(paths);
    // Everything goes into the list at once, in the order given, each
    // folder's files in the order the folder import finds them.
    FoundFileList found;
    {
        BusyCursor cursor;
        struct StopAtEnd
        {
            QTimer *timer;
            ~StopAtEnd() { timer->stop(); }
        } spinner{Timer1};
        FileCollector(eventPump(m_searchPumpIntervalMs)).addNamed(paths, found, rejected, [this] {
            Timer1->start();
            setStatusText(0, QStringLiteral("Adding files, pls wait..."));
            QCoreApplication::processEvents();
        });
        appendFoundFiles(found);
    }
    writeCountText();
    setStatusText(0, QStringLiteral("Idle"));
    if (m_fileList->count() > 0)
        RunAction->setEnabled(true);
}

void THauptfenster::appendFoundFiles(FoundFileList &FoundFiles)
{
    m_fileList->appendFound(std::move(FoundFiles), eventPump(m_searchPumpIntervalMs));
}

void THauptfenster::SpeedButton4Click()
{
    FoundFileList FoundFiles;
    if (m_selectDir && Prompts::exec(m_selectDir) == QDialog::Accepted) {
        // The dialog shows names that are not UTF-8 with U+FFFD in place of
        // their bytes; the folder it stands for is searched all the same.
        const QString chosen = recoverLossyPath(m_selectDir->ChosenPath);
        if (!isExistingFolder(chosen))
            return;
        rememberFolders({chosen});
        SpeichereEinstellungen();
        {
            BusyCursor cursor;
            SpinnerRunning spinner(Timer1);
            setStatusText(0, QStringLiteral("Adding files, pls wait..."));
            QCoreApplication::processEvents();
            findFiles(chosen, FoundFiles);
            appendFoundFiles(FoundFiles);
        }
    }
    writeCountText();
    setStatusText(0, QStringLiteral("Idle"));
    if (m_fileList->count() > 0)
        RunAction->setEnabled(true);
}

void THauptfenster::Timer1Timer()
{
    const QString text = statusText(0);
    const QChar first = text.isEmpty() ? QChar() : text.front();
    QString next;
    if (first == QLatin1Char('|'))
        next = QStringLiteral("/ adding files...");
    else if (first == QLatin1Char('/'))
        next = QStringLiteral("- adding files...");
    else if (first == QLatin1Char('-'))
        next = QStringLiteral("\\ adding files...");
    else
        next = QStringLiteral("| adding files...");
    setStatusText(0, next);
}

void THauptfenster::setAutoBusy(bool busy)
{
    if (busy)
        m_autoStop->clear();
    m_autoBusy = busy;
    updateStopButton();
}

void THauptfenster::endAutoMode()
{
    m_autoPause.reset();
    setAutoBusy(false);
    setStatusText(0, QStringLiteral("Idle"));
}

void THauptfenster::AutoTimerTimer()
{
    FoundFileList FoundFiles;
    // Handed over to the pause once the folder is listed; on every other
    // way out the hourglass and the spinner end here.
    auto waiting = std::make_unique<AutoPause>();
    AutoTimer->stop();

    QString folder = m_arguments.value(2);
    // A relative folder is taken from the current one: found paths then
    // start with "/" and never reach tidy looking like an option.
    folder = folder.isEmpty() ? QStringLiteral("/") : withTrailingSeparator(absolutePath(folder));
    const QString optionText = m_arguments.value(3);

    if (!isExistingFolder(folder)) {
        waiting.reset();
        Prompts::critical(this, Prompts::errorTitle(),
                          QStringLiteral("Der angegebene Ordner kann nicht gefunden werden."));
        close();
        return;
    }

    // From here until its run begins, Esc and Stop end the mode; so does
    // a size lookup that fails on the way out.
    setAutoBusy(true);
    auto leftEarly = qScopeGuard([this] { setAutoBusy(false); });
    waiting->spinner = Timer1;
    Timer1->start();
    setStatusText(0, QStringLiteral("Adding files, pls wait..."));
    QCoreApplication::processEvents();
    findFiles(folder, FoundFiles, m_autoStop);
    // What the search found before it was stopped is listed all the same.
    appendFoundFiles(FoundFiles);
    if (m_autoStop->isRequested()) {
        waiting.reset();
        endAutoMode();
        return;
    }
    leftEarly.dismiss();
    // The list stands a second before the run begins; the window is served
    // meanwhile, as the event loop goes on.
    m_autoPause = std::move(waiting);
    m_autoPause->wait.setSingleShot(true);
    m_autoPause->wait.setTimerType(Qt::PreciseTimer);
    connect(&m_autoPause->wait, &QTimer::timeout, this,
            [this, optionText] { runGuarded([this, &optionText] { autoRunAfterPause(optionText); }); });
    m_autoPause->wait.start(1000);
}

void THauptfenster::autoRunAfterPause(const QString &optionText)
{
    m_autoPause.reset();
    setStatusText(0, QString());

    if (m_fileList->count() == 0) {
        setAutoBusy(false);
        Prompts::critical(this, Prompts::errorTitle(), QStringLiteral("Der angegebene Ordner enthält keine Dateien!"));
        close();
        return;
    }

    BusyCursor askCursor;
    // An option text that asks tidy to rewrite each document gets the same
    // safe replacement, backups and Undo as the window's own runs; so does a
    // write-back that tidy's own configuration files ask for, which tidy
    // would otherwise carry out itself, straight over each document. What
    // tidy objects to in the options it would say again for every document,
    // and go on: said once, it keeps the run from beginning.
    // The choices of the options window apply too, unless the option text
    // names them itself.
    const QStringList userArguments = TidyCommand::splitArguments(optionText);
    RunPlan plan = RunPlan::forAutomatic(AppPaths::tidyProgram(), optionText, false);
    plan.setExtraOptions(m_tidyOptions->settings());
    applyFolderConfigs(plan, {withTrailingSeparator(absolutePath(m_arguments.value(2)))});
    const TidyCommand::ShownConfig config =
        TidyConfigProbe::askAll(AppPaths::tidyProgram(), plan.questions(), TidyCommand::environment(), 3000, m_autoStop);
    if (m_autoStop->isRequested()) {
        endAutoMode();
        return;
    }
    if (!config.complaint.isEmpty()) {
        ListBox2->addItem(TidyCommand::optionsRefusedText(config.complaint));
        endAutoMode();
        return;
    }
    setAutoBusy(false);
    const bool writesBack = TidyCommand::writesBack(userArguments) || config.writesBack();
    plan.output = writesBack ? DocumentRequest::Output::InPlace : DocumentRequest::Output::AsGiven;
    if (config.messageIds)
        plan.askForMessageIds();
    startRun(std::move(plan));
}
