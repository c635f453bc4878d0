#pragma once

#include "core/RunPlan.h"
#include "engine/TidyJob.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackupStore;
class BatchRun;
class ProcessRunner;
class QTimer;
class RunSink;
class TidyBatches;

// One run of tidy over a list of documents, driven by the event loop: the
// window, the automatic mode and the headless check all start their runs
// here, and none builds a document's request of its own (the plan does).
//
// start() returns once the first entries are under way; from then on the run
// advances whenever one of its children prints, ends, or a retry is due, and
// no handler turns the event loop itself to wait. What it shows goes to the
// sink, in list order however many children run at once.
//
// Rules that hold while a run goes:
// - a second start() is refused with "Cannot perform this operation when
//   process is running" and the run goes on;
// - entries added to the list meanwhile are counted but not run, and one
//   removed makes the run take the entry now at that position (the source is
//   asked for each entry when the run reaches it);
// - stop() ends it soon: no further entry is started, running children are
//   terminated.
class RunController : public QObject
{
    Q_OBJECT

public:
    // A document the run takes: its folder (ending in a separator) and name.
    struct Entry
    {
        DocPath folder;
        DocPath fileName;
        // A folder search of this run matched the name and found a regular
        // file there, just before the run: the document is not looked at
        // again before it is opened (see DocumentReader::Known).
        bool foundRegular = false;
    };
    // The entry at `position` (1-based) when the run reaches it, or nothing
    // when the list no longer has one there: the run then ends.
    using EntrySource = std::function<std::optional<Entry>(int position)>;
    // Called before each document's request is made, for controls read anew
    // for every document (the window's output mode and prefix).
    using PlanUpdate = std::function<void(RunPlan &plan)>;
    // Makes the job for the entry at `position` from the request the plan
    // made for it (the run's backups in it), to run with `runner`: a run
    // whose documents are previewed or whose previews are applied. Without
    // one, each document gets a TidyJob.
    using JobMaker =
        std::function<std::unique_ptr<DocumentJob>(int position, TidyJob::Request request, ProcessRunner &runner)>;

    explicit RunController(QObject *parent = nullptr);
    ~RunController() override;

    // The runner of the first slot; the controller makes the others. Without
    // one it makes all of them.
    void setPrimaryRunner(ProcessRunner *runner) { m_primary = runner; }
    // Runs up to `jobs` children at once (1 by default).
    void setJobs(int jobs);

    // Starts a run over `entries` entries. Throws EInvalidOperation while a
    // run goes, and whatever starting the first child throws (the run is
    // then over, and finished() is not emitted).
    // `writes` false: the run writes nothing beside its documents (a
    // preview), so it leaves what killed runs left there alone too.
    void start(RunPlan plan, int entries, EntrySource source, RunSink &sink, PlanUpdate update = {}, JobMaker make = {},
               bool writes = true);
    void stop();
    // Stops the run once `milliseconds` have passed, unless it ended before.
    void stopAfter(int milliseconds);
    bool isRunning() const { return m_run != nullptr; }

    // The backups of the run going or of the last one; finish them once it
    // is over (the Undo button counts a run only then).
    BackupStore &backups() { return *m_backups; }

Q_SIGNALS:
    // The run is over, every entry shown and reported.
    void finished();
    // Starting a child failed after start() had returned (tidy gone
    // meanwhile): the run is over, and the error is handed on here.
    void failed(std::exception_ptr error);

private:
    void schedule();
    void pump();
    void end();
    bool turn();
    int batchedEntriesAtOnce() const;
    // Descriptors left to everything but the documents of batches: the
    // program's own, the runners' pipes and process descriptors, backups.
    static constexpr long kDescriptorsKept = 128;
    static constexpr long kDescriptorsPerJob = 8;
    ProcessRunner &runnerForSlot(int slot);

    ProcessRunner *m_primary = nullptr;
    // By slot, made when first needed.
    std::vector<std::unique_ptr<ProcessRunner>> m_runners;
    QProcessEnvironment m_environment;
    int m_jobs = 1;
    RunPlan m_plan;
    PlanUpdate m_update;
    JobMaker m_make;
    bool m_writes = true;
    EntrySource m_source;
    std::unique_ptr<BackupStore> m_backups;
    // Folders of the run already freed of what killed runs left there.
    QSet<DocPath> m_sweptFolders;
    std::unique_ptr<BatchRun> m_run;
    std::unique_ptr<TidyBatches> m_batches;
    QTimer *m_stopTimer = nullptr;
    bool m_turnQueued = false;
    bool m_inPump = false;
    // A turn asked for while one was going: it follows that one.
    bool m_turnMissed = false;
};
