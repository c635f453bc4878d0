#include "engine/DocumentPreview.h"

#include "core/BatchRun.h"
#include "engine/ApplyJob.h"
#include "engine/RunController.h"
#include "engine/TidyJob.h"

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
        if (!it.lines.empty() && !it.lines.back().to.filed())
            it.lines.pop_back();
        it.result = result;
        if (result.stopped) {
            m_preview.m_store->fail(index, QStringLiteral("stopped"));
            it.state = PreviewStore::Item::State::Stopped;
        } else if (it.state == PreviewStore::Item::State::Pending) {
            // tidy wrote no text: its first error says why.
            QString why = result.failure;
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
    connect(m_controller.get(), &RunController::failed, this, [this](std::exception_ptr) {
        // tidy could not be started: every item not done says so.
        for (const int index : m_running) {
            PreviewStore::Item &it = m_store->item(index);
            if (it.state == PreviewStore::Item::State::Pending) {
                it.state = PreviewStore::Item::State::Failed;
                it.failure = QStringLiteral("tidy could not be started");
                Q_EMIT itemChanged(index);
            }
        }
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
    return m_controller->isRunning() || m_next.has_value();
}

void DocumentPreview::start(const RunPlan &plan, const std::vector<Entry> &entries, int jobs)
{
    Run run{plan, {}, jobs};
    for (int i = 0; i < int(entries.size()); ++i)
        run.items.push_back(i);
    m_freshStore = true;
    m_nextEntries = entries;
    m_next = std::move(run);
    if (m_controller->isRunning()) {
        m_controller->stop();
        return;
    }
    runEnded();
}

void DocumentPreview::refresh(int index, const RunPlan &plan)
{
    if (index < 0 || index >= count())
        return;
    // A fresh store still to come keeps its own list.
    if (m_freshStore && m_next) {
        m_next->plan = plan;
        return;
    }
    m_next = Run{plan, {index}, 1};
    if (m_controller->isRunning()) {
        m_controller->stop();
        return;
    }
    runEnded();
}

void DocumentPreview::stop()
{
    m_next.reset();
    m_freshStore = false;
    m_controller->stop();
}

void DocumentPreview::runEnded()
{
    if (!m_next) {
        Q_EMIT finished();
        return;
    }
    Run run = std::move(*m_next);
    m_next.reset();
    if (m_freshStore) {
        m_freshStore = false;
        m_store = std::make_unique<PreviewStore>();
        m_entries = std::move(m_nextEntries);
        m_nextEntries.clear();
        for (const Entry &entry : m_entries)
            m_store->add(run.plan.requestFor(entry.folder, entry.fileName));
    }
    begin(std::move(run));
}

void DocumentPreview::begin(Run run)
{
    m_running = run.items;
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
                request.backups = nullptr;
                request.batches = nullptr;
                request.preview = m_store.get();
                request.previewItem = index;
                return std::make_unique<TidyJob>(std::move(request), runner);
            },
            false);
    } catch (...) {
        for (const int index : m_running) {
            m_store->fail(index, QStringLiteral("tidy could not be started"));
            Q_EMIT itemChanged(index);
        }
        m_running.clear();
        Q_EMIT finished();
    }
}

std::unique_ptr<DocumentJob> DocumentPreview::applyJob(int index, BackupStore *backups) const
{
    return std::make_unique<ApplyJob>(m_store->item(index), backups);
}
