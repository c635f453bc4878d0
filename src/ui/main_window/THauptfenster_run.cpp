// The batch run: tidy over every listed file, its lines sorted while it works.
#include "ui/main_window/THauptfenster.h"

#include "core/RunPlan.h"
#include "core/RunSummary.h"
#include "core/TidyCommand.h"
#include "engine/BackupStore.h"
#include "engine/TidyBatches.h"
#include "engine/TidyConfigProbe.h"
#include "engine/TidyOptionsModel.h"
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/StopRequest.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/BusyCursor.h"
#include "ui/main_window/DisplayTick.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/RunOutput.h"
#include "ui/main_window/RunProgressBar.h"
#include "ui/main_window/StatusPanel.h"
#include "ui/main_window/WindowRunState.h"
#include "ui/prompts/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr qint64 kFollowMs = 250;

// The report of a failed start says what failed; this line beside it says
// what to do when it was tidy that could not be found.
void noteMissingTidy(OutputListBox *errors)
{
    if (const QString missing = AppPaths::tidyMissingText(); !missing.isEmpty())
        errors->addItem(missing);
}

} // namespace

THauptfenster::~THauptfenster()
{
    // A run left going ends here, while the runner of its first slot and the
    // lists it shows in still exist.
    delete m_controller;
    m_controller = nullptr;
}

void THauptfenster::buildRunController()
{
    m_controller = new RunController(this);
    m_controller->setPrimaryRunner(runT);
    connect(m_controller, &RunController::finished, this, [this] { runGuarded([this] { endRun(true); }); });
    connect(m_controller, &RunController::failed, this, [this](std::exception_ptr error) {
        endRun(false);
        noteMissingTidy(ListBox2);
        AppExceptionRoute::raise(error);
    });
}

void THauptfenster::startRun(RunPlan plan, RunController::PlanUpdate update, quint32 only, std::vector<quint32> picked,
                             RunController::JobMaker make)
{
    // The automatic mode's run, due while one the user started goes, is
    // refused the same way; the run going keeps its lists and its result.
    if (isRunning())
        refuseSecondRun();
    auto run = std::make_unique<WindowRun>(this);
    WindowRun *shown = run.get();
    run->output.setEntryTagger([shown](int position) { return shown->tagAt(position); });
    startCountingKinds(run->output);
    run->output.setResultWriter([this, shown](int position, const DocumentResult &result) {
        shown->summary.add(result);
        const FileListModel::EntryTag tag = shown->tagAt(position);
        m_fileList->setResult(tag, result);
        if (result.changed && !result.checkOnly)
            showSizeNow(tag);
        if (shown->batched)
            followIntoView(*shown, tag);
        m_runProgress->setProgress(++shown->done, shown->entries, shown->clock.elapsed());
        shown->launcher.show(double(shown->done) / qMax(1, shown->entries));
    });
    const int entries = !picked.empty() ? int(picked.size()) : only != 0 ? 1 : m_fileList->count();
    run->entries = entries;
    run->batched = plan.batchSize > 1;
    if (run->batched)
        run->output.countFinished();
    // One entry run again: the others keep what their run said.
    if (only == 0 && picked.empty())
        m_fileList->clearResults(entries);
    m_run = std::move(run);
    m_statusPanel2->hide();
    m_runProgress->setProgress(0, entries, 0);
    m_runProgress->setVisible(true);
    m_run->launcher.show(0);
    updateStopButton();
    // Closed long enough ago: the run ends before its first document.
    if (m_stopAfterClose) {
        m_run->summary.markStopped(entries);
        BackupStore nothing;
        endRun(false);
        showRunEnd(nothing);
        return;
    }
    m_controller->setJobs(jobs());
    try {
        m_controller->start(
            std::move(plan), entries,
            [this, shown, only, picked](int position) -> std::optional<RunController::Entry> {
                // The entry run again goes wherever it stands now; removed
                // meanwhile, it ends the run.
                const int row = !picked.empty() ? m_fileList->rowOf(picked[size_t(position - 1)])
                                : only != 0     ? (position == 1 ? m_fileList->rowOf(only) : -1)
                                                : position - 1;
                // Entries removed meanwhile end the run at the end of the list.
                if (row < 0 || row >= m_fileList->count())
                    return std::nullopt;
                if (shown->tags.size() < size_t(position))
                    shown->tags.resize(size_t(position), 0);
                shown->tags[size_t(position - 1)] = m_fileList->beginResult(row);
                shown->lastTaken = shown->tags[size_t(position - 1)];
                if (!shown->batched)
                    followIntoView(*shown, shown->lastTaken);
                const FileEntry &entry = m_fileList->entry(row);
                return RunController::Entry{entry.folder, entry.fileName};
            },
            m_run->output, std::move(update), std::move(make));
    } catch (...) {
        endRun(false);
        noteMissingTidy(ListBox2);
        throw;
    }
}

void THauptfenster::endRun(bool completed)
{
    if (!m_run)
        return;
    // The list ends at the last entry the run took, unless the user looks
    // elsewhere.
    if (m_run->lastTaken) {
        m_run->followClock.invalidate();
        followIntoView(*m_run, m_run->lastTaken);
    }
    // Said at the end of the run, however it ends.
    m_runProgress->hide();
    setStatusText(2, m_run->summary.text(m_run->clock.elapsed()));
    // The hourglass goes last, once the window says how the run ended.
    std::unique_ptr<WindowRun> run = std::move(m_run);
    if (completed) {
        updateStopButton();
        showRunEnd(m_controller->backups());
        return;
    }
    // What the run replaced before it failed can be undone from here on.
    m_controller->backups().finish();
    // No entry is being worked on any more.
    setStatusText(0, QStringLiteral("Idle"));
    updateStopButton();
}

void THauptfenster::showSizeNow(FileListModel::EntryTag tag)
{
    // A document rewritten in place has its new size; a copy leaves it as
    // it was, and a document gone meanwhile keeps the size it was listed with.
    const int row = m_fileList->rowOf(tag);
    if (row < 0)
        return;
    if (const Result<quint64> size = sizeOf(m_fileList->entry(row).fullPath()))
        m_fileList->setSize(row, size.value());
}

void THauptfenster::followIntoView(WindowRun &run, FileListModel::EntryTag tag)
{
    // Scrolling repaints the whole list: four times a second is as often as
    // anyone follows a list going by, and costs little against every entry.
    // The run's last entry is followed at its end (see endRun).
    if (run.followClock.isValid() && run.followClock.elapsed() < kFollowMs)
        return;
    run.followClock.start();
    const int row = m_fileList->rowOf(tag);
    if (row < 0)
        return;
    // A user who scrolled the list elsewhere stays there, until the entry
    // the run works on is in view again.
    QScrollBar *bar = ListView1->verticalScrollBar();
    const QModelIndex cell = m_fileList->index(row, 0);
    const bool userMoved = run.followed && bar->value() != run.leftAt;
    if (userMoved && !ListView1->viewport()->rect().intersects(ListView1->visualRect(cell)))
        return;
    ListView1->scrollTo(cell, QAbstractItemView::EnsureVisible);
    run.followed = true;
    run.leftAt = bar->value();
}

void THauptfenster::refuseSecondRun()
{
    // The second run takes and announces its first entry; the runner, busy
    // with the first run's child, refuses to start another, and the first
    // run goes on with the rest.
    RunOutput output(
        ListBox1, ListBox2, [this](const QString &text) { setStatusText(0, text); },
        [this] { return m_fileList->count(); }, jobs());
    output.entryStarting(1);
    output.announce(1, m_fileList->entry(0).fullPath());
    throw EInvalidOperation(QStringLiteral("Cannot perform this operation when process is running"));
}

int THauptfenster::jobs() const
{
    return qMax(1, JobsSpinEdit->value());
}

void THauptfenster::stopRun()
{
    // The summary says how far the run came, and that it did not end by
    // itself.
    if (m_run && m_controller->isRunning())
        m_run->summary.markStopped(m_run->entries);
    if (m_autoBusy) {
        // Searching or asking tidy, the mode sees the request when the
        // search or the question returns; the pause has nothing on the stack
        // and ends here.
        m_autoStop->request();
        if (m_autoPause) {
            m_autoPause.reset();
            endAutoMode();
        }
    }
    m_controller->stop();
}

void THauptfenster::updateStopButton()
{
    if (StopAction)
        StopAction->setEnabled(isRunning() || m_autoBusy);
    updateUndoButton();
}

TidyOptions THauptfenster::windowTidyOptions() const
{
    TidyOptions options;
    options.indent = CheckBox2->isChecked();
    options.wrap = CheckBox3->isChecked();
    options.wrapWidth = JvSpinEdit1->value();
    options.targetFormat = RadioButton2->isChecked() ? 2 : RadioButton3->isChecked() ? 3 : 1;
    options.clean = CheckBox4->isChecked();
    options.language = CheckBox5->isChecked();
    options.languageCode = Edit1->text();
    options.omitOptionalEndTags = CheckBox6->isChecked();
    return options;
}

void THauptfenster::SpeedButton2Click()
{
    runFromControls();
}

RunPlan THauptfenster::windowPlan() const
{
    RunPlan plan = RunPlan::forWindow(AppPaths::tidyProgram(), TidyCommand::commonOptionString(windowTidyOptions()));
    plan.setExtraOptions(m_tidyOptions->settings());
    applyFolderConfigs(plan, m_importedFolders);
    return plan;
}

void THauptfenster::runFromControls(quint32 only, const QStringList &readAs)
{
    ListBox1->clear();
    ListBox2->clear();
    if (Prefixedit->text().isEmpty()) {
        Prompts::critical(this, Prompts::errorTitle(), QStringLiteral("Prefix is too short! Pls enter at least 1 char!"));
        if (Prefixedit->isVisible())
            Prefixedit->setFocus();
        return;
    }
    // A separator in the prefix would put the copy into another folder and
    // overwrite whatever stands there under that name.
    if (!CheckBox7->isChecked() && !CheckBox1->isChecked() && TidyCommand::prefixLeavesFolder(Prefixedit->text())) {
        Prompts::critical(this, Prompts::errorTitle(),
                          QStringLiteral("The prefix must not contain a path separator (\"/\")!"));
        if (Prefixedit->isVisible())
            Prefixedit->setFocus();
        return;
    }
    if (m_fileList->count() == 0)
        return;

    if (isRunning())
        refuseSecondRun();

    RunPlan plan = windowPlan();
    TidyCommand::ShownConfig shown;
    {
        // tidy would object to options it does not take (from its own
        // configuration files, say) once for every document, and go on:
        // asked once before, it keeps the run from beginning instead.
        BusyCursor cursor;
        shown = m_tidyAnswers.askAll(AppPaths::tidyProgram(), plan.questions(), TidyCommand::environment());
        if (!shown.complaint.isEmpty()) {
            Prompts::critical(this, Prompts::errorTitle(), TidyCommand::optionsRefusedText(shown.complaint));
            return;
        }
    }
    // Served while tidy was asked, the window may have changed meanwhile.
    if (m_fileList->count() == 0)
        return;
    if (isRunning())
        refuseSecondRun();
    plan.readAs = readAs;
    // Its messages by kind for the Messages tab.
    if (shown.messageIds)
        plan.askForMessageIds();
    // A run that only checks hands its documents to tidy in batches, far
    // faster for small pages; each still shows what a tidy of its own said.
    if (CheckBox7->isChecked())
        plan.batchWhereAllowed(shown, TidyBatches::kDocuments);
    startRun(
        std::move(plan),
        [this](RunPlan &plan) {
            // The output mode and the prefix are read anew for every entry.
            plan.output = RunPlan::windowOutput(CheckBox7->isChecked(), CheckBox1->isChecked());
            plan.prefix = Prefixedit->text();
        },
        only);
}
