#include "engine/RunController.h"

#include "core/BatchRun.h"
#include "core/TidyCommand.h"
#include "engine/BackupStore.h"
#include "engine/SafeRewrite.h"
#include "engine/TidyBatches.h"
#include "engine/TidyJob.h"
#include "platform/Exceptions.h"
#include "platform/LineBuffering.h"
#include "platform/OpenFileLimit.h"
#include "platform/ProcessRunner.h"

#include <QTimer>

#include <algorithm>

RunController::RunController(QObject *parent) : QObject(parent), m_backups(std::make_unique<BackupStore>())
{
    m_stopTimer = new QTimer(this);
    m_stopTimer->setSingleShot(true);
    m_stopTimer->setTimerType(Qt::PreciseTimer);
    connect(m_stopTimer, &QTimer::timeout, this, &RunController::stop);
}

RunController::~RunController()
{
    // The jobs end what still runs; their runners must outlive them, and
    // the batches they wait in too.
    m_run.reset();
    m_batches.reset();
}

void RunController::setJobs(int jobs)
{
    m_jobs = qMax(1, jobs);
}

ProcessRunner &RunController::runnerForSlot(int slot)
{
    if (slot == 0 && m_primary)
        return *m_primary;
    const size_t own = size_t(m_primary ? slot - 1 : slot);
    if (m_runners.size() <= own)
        m_runners.resize(own + 1);
    if (!m_runners[own]) {
        m_runners[own] = std::make_unique<ProcessRunner>();
        m_runners[own]->setEnvironment(m_environment);
    }
    return *m_runners[own];
}

void RunController::start(RunPlan plan, int entries, EntrySource source, RunSink &sink, PlanUpdate update,
                          JobMaker make, bool writes)
{
    // One run at a time: the runners and the documents belong to it.
    if (m_run)
        throw EInvalidOperation(QStringLiteral("Cannot perform this operation when process is running"));
    m_plan = std::move(plan);
    m_source = std::move(source);
    m_update = std::move(update);
    m_make = std::move(make);
    m_writes = writes;
    m_backups = std::make_unique<BackupStore>();
    m_sweptFolders.clear();
    // Each tidy under way holds a few descriptors (its pipes, its process
    // descriptor, its document): no more run at once than the limit on open
    // files lets start.
    m_jobs = int(std::clamp<long>((OpenFileLimit::current() - kDescriptorsKept) / kDescriptorsPerJob, 1L, long(m_jobs)));
    // tidy's messages come in whole lines rather than a system call for
    // every byte, which costs tidy more than its work on a small page.
    const QProcessEnvironment environment = withLineBufferedErrors(TidyCommand::environment(), m_plan.program);
    // Documents share tidys only where each is merely checked: a batch of
    // them goes to each of the `jobs` tidys, so that many are under way.
    m_batches.reset();
    int entriesAtOnce = m_jobs;
    if (m_plan.batchSize > 1) {
        // A document under way in a batch holds its own descriptor, and the
        // file of its text while its batch runs and as a spare after: with
        // two batches' worth for every tidy (see batchedEntriesAtOnce), four
        // descriptors a document. Batches are made smaller where the limit
        // on open files would not hold that, rather than documents failing
        // to open.
        const long room = std::max(0L, OpenFileLimit::current() - kDescriptorsKept - kDescriptorsPerJob * m_jobs);
        m_plan.batchSize = int(std::clamp<long>(room / (4L * m_jobs), 1L, long(m_plan.batchSize)));
        // As many batches for each tidy, none larger than asked: 300 pages
        // for two tidys go as four batches of 75, not three of 100 (one tidy
        // would wait for the other's second) or six of 50 (two more starts).
        if (entries > 0) {
            const long perRound = long(m_jobs) * m_plan.batchSize;
            const long rounds = (entries + perRound - 1) / perRound;
            m_plan.batchSize = int((entries + m_jobs * rounds - 1) / (m_jobs * rounds));
        }
    }
    if (m_plan.batchSize > 1) {
        m_batches = std::make_unique<TidyBatches>(m_jobs, m_plan.batchSize, m_plan.shownErrors, environment,
                                                  [this] { schedule(); });
        entriesAtOnce = batchedEntriesAtOnce();
    }
    // A runner is made when a document of its slot first starts a tidy of
    // its own: in a batched run most never do, and a runner costs its
    // notifiers, timers and environment.
    m_environment = environment;
    if (m_primary)
        m_primary->setEnvironment(environment);
    for (const std::unique_ptr<ProcessRunner> &runner : m_runners) {
        if (runner)
            runner->setEnvironment(environment);
    }

    m_run = std::make_unique<BatchRun>(
        entriesAtOnce, entries,
        [this](int position, int slot) -> std::unique_ptr<DocumentJob> {
            const std::optional<Entry> entry = m_source(position);
            if (!entry)
                return nullptr;
            if (m_update)
                m_update(m_plan);
            // Once per folder and run: what an earlier run killed halfway
            // left beside the documents goes before this one writes there.
            if (m_writes
                && (m_plan.output == DocumentRequest::Output::InPlace || m_plan.output == DocumentRequest::Output::Copy)
                && !m_sweptFolders.contains(entry->folder)) {
                m_sweptFolders.insert(entry->folder);
                SafeRewrite::removeLeftovers(entry->folder);
            }
            TidyJob::Request request(m_plan.requestFor(entry->folder, entry->fileName));
            request.backups = m_backups.get();
            request.batches = m_batches.get();
            request.foundRegular = entry->foundRegular;
            if (m_make)
                return m_make(position, std::move(request), runnerForSlot(slot));
            return std::make_unique<TidyJob>(std::move(request),
                                             [this, slot]() -> ProcessRunner & { return runnerForSlot(slot); });
        },
        sink);
    m_run->setWakeHandler([this] { schedule(); });
    if (m_batches) {
        // Only documents that tidy writes nothing for wait in batches; the
        // window may turn writing on between documents, and from then on
        // only `jobs` are under way.
        m_run->setLimit([this] {
            // Asked before every document: the plan is copied only where
            // something may change it.
            DocumentRequest::Output output = m_plan.output;
            if (m_update) {
                RunPlan next = m_plan;
                m_update(next);
                output = next.output;
            }
            return output == DocumentRequest::Output::CheckOnly || output == DocumentRequest::Output::AsGiven
                       ? batchedEntriesAtOnce()
                       : m_jobs;
        });
    }

    // The first turn belongs to the start: a child that cannot be started
    // at all is the caller's to report, as the start failed.
    m_inPump = true;
    try {
        turn();
    } catch (...) {
        m_inPump = false;
        m_run.reset();
        m_batches.reset();
        throw;
    }
    m_inPump = false;
    // Whatever comes next, even the end of a run that is already done, comes
    // from the event loop, never from inside the start.
    schedule();
}

void RunController::stop()
{
    if (!m_run)
        return;
    m_run->stop();
    if (m_batches)
        m_batches->stop();
    schedule();
}

int RunController::batchedEntriesAtOnce() const
{
    // A second batch for each tidy waits ready while the first runs, so no
    // tidy stands idle while the run shares out one batch's output and
    // gathers the next.
    return 2 * m_jobs * m_plan.batchSize;
}

bool RunController::turn()
{
    // What ended batches printed reaches their documents before the run
    // looks at them; documents that joined a batch in this turn go to tidy
    // at its end.
    if (m_batches)
        m_batches->pump();
    const bool more = m_run->pump();
    if (m_batches)
        m_batches->pump();
    return more;
}

void RunController::stopAfter(int milliseconds)
{
    if (m_run)
        m_stopTimer->start(milliseconds);
}

void RunController::schedule()
{
    if (m_turnQueued || !m_run)
        return;
    m_turnQueued = true;
    QMetaObject::invokeMethod(this, &RunController::pump, Qt::QueuedConnection);
}

void RunController::pump()
{
    m_turnQueued = false;
    if (!m_run)
        return;
    // A sink that serves events itself must not start a turn inside a turn.
    if (m_inPump) {
        m_turnMissed = true;
        return;
    }
    m_turnMissed = false;
    m_inPump = true;
    bool more = false;
    std::exception_ptr failure;
    try {
        more = turn();
    } catch (...) {
        failure = std::current_exception();
    }
    m_inPump = false;
    if (failure) {
        m_stopTimer->stop();
        m_run.reset();
        m_batches.reset();
        Q_EMIT failed(failure);
        return;
    }
    if (m_run->isDone()) {
        end();
        return;
    }
    if (more || m_turnMissed)
        schedule();
}

void RunController::end()
{
    m_stopTimer->stop();
    // Not running from here on: a handler of finished() may start the next.
    m_run.reset();
    m_batches.reset();
    Q_EMIT finished();
}
