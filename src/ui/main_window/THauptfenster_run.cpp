// The batch run: tidy over every listed file, its lines sorted while it works.
#include "ui/main_window/THauptfenster.h"

#include "core/BatchRun.h"
#include "core/MessageSort.h"
#include "core/RunPlan.h"
#include "core/RunSummary.h"
#include "core/TidyCommand.h"
#include "engine/BackupStore.h"
#include "engine/TidyJob.h"
#include "platform/AppPaths.h"
#include "platform/ProcessRunner.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/BusyCursor.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/RunOutput.h"
#include "ui/prompts/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

void THauptfenster::runTRead(ProcessRunner *, const QString &S, bool StartsOnNewLine)
{
    // Lines that reach the window one by one, as a runner's output event
    // delivers them: filed once, like the lines of a run.
    const FiledLines::Change change = m_directLines.deliver(S, StartsOnNewLine);
    if (change == FiledLines::Change::None)
        return;
    m_directOutput->showLine(m_directLines.at(m_directLines.size() - 1), change == FiledLines::Change::Updated);
}

ProcessRunner *THauptfenster::runnerForSlot(int slot)
{
    if (slot == 0)
        return runT;
    while (int(m_extraRunners.size()) < slot)
        m_extraRunners.push_back(std::make_unique<ProcessRunner>());
    return m_extraRunners[size_t(slot - 1)].get();
}

void THauptfenster::runEntries(const EntryJobFactory &makeJob)
{
    const QString tidy = AppPaths::tidyProgram();
    const QProcessEnvironment environment = TidyCommand::environment();
    const int jobs = this->jobs();
    for (int slot = 0; slot < jobs; ++slot)
        runnerForSlot(slot)->setEnvironment(environment);

    RunOutput output(
        ListBox1, ListBox2, [this](const QString &text) { setStatusText(0, text); },
        [this] { return m_fileList->count(); }, jobs);
    // Each entry the run takes is known by its tag from then on, so its
    // lines and its result find it wherever deletions move it.
    std::vector<FileListModel::EntryTag> tags;
    const auto tagAt = [&tags](int position) -> FileListModel::EntryTag {
        return position >= 1 && size_t(position) <= tags.size() ? tags[size_t(position - 1)] : 0;
    };
    RunSummary summary;
    QElapsedTimer clock;
    clock.start();
    // Said at the end of the run, however it ends.
    struct ShowSummary
    {
        THauptfenster *window;
        const RunSummary &summary;
        const QElapsedTimer &clock;
        ~ShowSummary() { window->setStatusText(2, summary.text(clock.elapsed())); }
    } showSummary{this, summary, clock};
    output.setEntryTagger(tagAt);
    output.setResultWriter([this, &tagAt, &summary](int position, const DocumentResult &result) {
        summary.add(result);
        m_fileList->setResult(tagAt(position), result);
    });
    const int entries = m_fileList->count();
    // A run begun inside another one leaves the results the outer run has
    // made so far; it empties only those of the entries it takes itself.
    if (m_runs.empty())
        m_fileList->clearResults(entries);
    BatchRun run(
        jobs, entries,
        [&](int position, int slot) -> std::unique_ptr<DocumentJob> {
            // Entries removed meanwhile end the run at the end of the list.
            if (position > m_fileList->count())
                return nullptr;
            if (tags.size() < size_t(position))
                tags.resize(size_t(position), 0);
            tags[size_t(position - 1)] = m_fileList->beginResult(position - 1);
            return makeJob(tidy, m_fileList->entry(position - 1), *runnerForSlot(slot), slot);
        },
        output);

    m_runs.push_back(&run);
    updateStopButton();
    struct Unregister
    {
        THauptfenster *window;
        BatchRun *run;
        ~Unregister()
        {
            window->m_runs.erase(std::remove(window->m_runs.begin(), window->m_runs.end(), run), window->m_runs.end());
            window->updateStopButton();
        }
    } unregister{this, &run};
    if (m_stopAfterClose)
        run.stop();

    while (!run.isDone()) {
        const bool more = run.pump();
        if (run.isDone())
            break;
        // Block in the dispatcher unless a job has work to do at once: the
        // runner's events and timers wake it.
        QCoreApplication::processEvents(more ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents);
    }
}

int THauptfenster::jobs() const
{
    return qMax(1, JobsSpinEdit->value());
}

void THauptfenster::stopRun()
{
    for (BatchRun *run : m_runs)
        run->stop();
}

void THauptfenster::updateStopButton()
{
    if (StopButton)
        StopButton->setEnabled(!m_runs.empty());
    updateUndoButton();
}

void THauptfenster::SpeedButton2Click()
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

    BusyCursor cursor;
    TidyOptions options;
    options.indent = CheckBox2->isChecked();
    options.wrap = CheckBox3->isChecked();
    options.wrapWidth = JvSpinEdit1->value();
    options.targetFormat = RadioButton2->isChecked() ? 2 : RadioButton3->isChecked() ? 3 : 1;
    options.clean = CheckBox4->isChecked();
    options.language = CheckBox5->isChecked();
    options.languageCode = Edit1->text();
    options.omitOptionalEndTags = CheckBox6->isChecked();
    RunPlan plan = RunPlan::forWindow(AppPaths::tidyProgram(), TidyCommand::commonOptionString(options));
    // Every original the run replaces is kept here, so the run can be undone.
    BackupStore backups;
    bool scratchLookedFor = false;
    runEntries(
        [&](const QString &, const FileEntry &entry, ProcessRunner &runner, int slot) -> std::unique_ptr<DocumentJob> {
            // The output mode and the prefix are read anew for every entry.
            plan.output = RunPlan::windowOutput(CheckBox7->isChecked(), CheckBox1->isChecked());
            plan.prefix = Prefixedit->text();
            // Looked for once per run, when the first check needs it.
            if (plan.output == TidyJob::Output::CheckOnly && !scratchLookedFor) {
                plan.scratchDir = AppPaths::privateScratchDir();
                scratchLookedFor = true;
            }
            TidyJob::Request request(plan.requestFor(entry.folder, entry.fileName, slot));
            request.backups = &backups;
            // A run begun while another one waits below it on this window.
            request.waitForLock = m_runs.size() <= 1;
            return std::make_unique<TidyJob>(request, runner);
        });
    showRunEnd(backups);
}
