/*
 * Runs tidy jobs whose text goes into a PreviewStore, by giving the run controller a sink, an
 * entry source and a job maker that all work by run position. Positions count from 1 in the order
 * of m_running, which maps each one to a store index, so m_running must not change while a run
 * goes. start() fills the store and begins the first run; refresh() parks a new run in m_next, and
 * runEnded() either begins that one or emits finished().
 */
#include "engine/DocumentPreview.h"

#include "core/BatchRun.h"
#include "engine/ApplyJob.h"
#include "engine/RunController.h"
#include "engine/TidyJob.h"

#include <stdexcept>

// Files the run's events under the store item each position stands for. It reads the preview's
// m_running and m_store at each call, so it must not outlive the preview that owns it.
class DocumentPreview::Sink : public RunSink
{
public:
    explicit Sink(DocumentPreview &preview) : m_preview(preview) {}

    void entryStarting(int) override {}
    void announce(int, const DocPath &) override {}
    void lineAdded(int position, const FiledLine &line) override { item(position).lines.push_back(line); }
    void lastLineUpdated(int position, const FiledLine &line) override
    {
        std::vector<FiledLine> &lines = item(position).lines;
        // A last line that went to no list keeps its place: the next line
        // filed takes it.
        if (lines.empty())
            lines.push_back(line);
        else
            lines.back() = line;
    }
    void entryFinished(int position, const DocumentResult &result) override
    {
        PreviewStore::Item &it = item(position);
        const int index = m_preview.m_running[size_t(position - 1)];
        // A last line filed in no list was holding its place for a next line that never came, so
        // it is dropped.
        if (!it.lines.empty() && !it.lines.back().to.filed())
            it.lines.pop_back();
        it.result = result;
        if (result.stopped) {
            // fail() sets the state to Failed and removes the text, so Stopped has to be set after
            // it.
            m_preview.m_store->fail(index, QStringLiteral("stopped"));
            it.state = PreviewStore::Item::State::Stopped;
        } else if (it.state == PreviewStore::Item::State::Pending) {
            // tidy wrote no text: its first error says why.
            QString why = result.failure;
            // The result's own failure wins; otherwise the first error line with text is taken.
            // Lines a (no error), b and c (both errors) give b.
            for (const FiledLine &line : it.lines) {
                if (why.isEmpty() && line.to.errors)
                    why = line.text;
            }
            m_preview.m_store->fail(index, why.isEmpty() ? QStringLiteral("tidy wrote nothing") : why);
        }
        Q_EMIT m_preview.itemChanged(index);
    }

private:
    PreviewStore::Item &item(int position)
    {
        return m_preview.m_store->item(m_preview.m_running[size_t(position - 1)]);
    }

    DocumentPreview &m_preview;
};

DocumentPreview::DocumentPreview(QObject *parent)
    : QObject(parent),
      m_store(std::make_unique<PreviewStore>()),
      m_sink(std::make_unique<Sink>(*this)),
      m_controller(std::make_unique<RunController>())
{
    connect(m_controller.get(), &RunController::finished, this, &DocumentPreview::runEnded);
    // Pending items are failed before runEnded(), so that finished() does not go out with one
    // still pending. A run parked in m_next is begun even after such a failure.
    connect(m_controller.get(), &RunController::failed, this, [this](std::exception_ptr) {
        failPending(QStringLiteral("tidy could not be started"));
        runEnded();
    });
}

DocumentPreview::~DocumentPreview()
{
    // The jobs and their children end before the files they write go.
    m_controller.reset();
}

int DocumentPreview::count() const
{
    return m_store->count();
}

const PreviewStore::Item &DocumentPreview::item(int index) const
{
    return m_store->item(index);
}

bool DocumentPreview::isRunning() const
{
    // A parked run counts as running, which also keeps start() from being called while one waits.
    return m_controller->isRunning() || m_next.has_value();
}

void DocumentPreview::start(const RunPlan &plan, const std::vector<Entry> &entries, int jobs)
{
    // The jobs of a run going write into the store: it cannot be replaced
    // under them.
    if (isRunning() || count() > 0)
        throw std::logic_error("a preview is started once");
    m_entries = entries;
    m_jobs = jobs;
    Run run{plan, {}, jobs};
    // Store item i is made from entry i, which lets the entry source in begin() look up m_entries
    // by store index.
    for (int i = 0; i < int(m_entries.size()); ++i) {
        m_store->add(plan.requestFor(m_entries[size_t(i)].folder, m_entries[size_t(i)].fileName));
        run.items.push_back(i);
    }
    begin(std::move(run));
}

void DocumentPreview::refresh(int index, const RunPlan &plan)
{
    if (index < 0 || index >= count())
        return;
    Run run{plan, {index}, m_jobs};
    // Refreshing index 2 of three items gives the order 2, 0, 1: run position 1 is then store item
    // 2.
    for (int i = 0; i < count(); ++i) {
        if (i != index)
            run.items.push_back(i);
    }
    // Overwrites a run parked earlier, so of several refreshes made while one run winds down, the
    // last is begun.
    m_next = std::move(run);
    if (m_controller->isRunning()) {
        m_controller->stop();
        return;
    }
    // With no run going there is no end to wait for, so the parked run is begun from here.
    runEnded();
}

void DocumentPreview::stop()
{
    // Cleared first, so that the end of the stopped run emits finished() instead of beginning the
    // parked run.
    m_next.reset();
    m_controller->stop();
}

void DocumentPreview::runEnded()
{
    if (!m_next) {
        Q_EMIT finished();
        return;
    }
    // Taken out of m_next before begin(), or the end of this run would find it again and start it
    // over.
    Run run = std::move(*m_next);
    m_next.reset();
    begin(std::move(run));
}

void DocumentPreview::failPending(const QString &why)
{
    for (const int index : m_running) {
        if (m_store->item(index).state == PreviewStore::Item::State::Pending) {
            m_store->fail(index, why);
            Q_EMIT itemChanged(index);
        }
    }
}

void DocumentPreview::begin(Run run)
{
    m_running = run.items;
    // All items are reset before the first job starts, so no text made with the earlier plan can
    // be viewed or applied while the new run works through them.
    for (const int index : m_running) {
        m_store->reset(index);
        Q_EMIT itemChanged(index);
    }
    if (m_running.empty()) {
        Q_EMIT finished();
        return;
    }
    m_controller->setJobs(run.jobs);
    const RunPlan plan = run.plan;
    try {
        m_controller->start(
            plan, int(m_running.size()),
            [this](int position) -> std::optional<RunController::Entry> {
                if (position < 1 || size_t(position) > m_running.size())
                    return std::nullopt;
                const Entry &entry = m_entries[size_t(m_running[size_t(position - 1)])];
                return RunController::Entry{entry.folder, entry.fileName};
            },
            *m_sink, {},
            [this](int position, TidyJob::Request request, ProcessRunner &runner) -> std::unique_ptr<DocumentJob> {
                const int index = m_running[size_t(position - 1)];
                // Where applying writes is what this plan said.
                m_store->item(index).request = request;
                // Changed after the item took its copy, so the preview settings stay out of the
                // stored request that applying uses.
                request.backups = nullptr;
                request.batches = nullptr;
                request.preview = m_store.get();
                request.previewItem = index;
                return std::make_unique<TidyJob>(std::move(request), runner);
            },
            false);
    } catch (...) {
        // The exception ends here. failPending() walks m_running, so the list is emptied after it.
        failPending(QStringLiteral("tidy could not be started"));
        m_running.clear();
        Q_EMIT finished();
    }
}

std::unique_ptr<DocumentJob> DocumentPreview::applyJob(int index, BackupStore *backups) const
{
    return std::make_unique<ApplyJob>(m_store->item(index), backups);
}
