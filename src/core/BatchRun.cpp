#include "core/BatchRun.h"

#include <algorithm>

BatchRun::BatchRun(int jobs, int entries, JobFactory factory, RunSink &sink)
    : m_jobs(std::max(1, jobs)),
      m_entries(entries),
      m_factory(std::move(factory)),
      m_sink(sink),
      m_slotBusy(size_t(m_jobs), false)
{
    if (m_entries <= 0)
        m_noMoreEntries = true;
}

BatchRun::~BatchRun()
{
    // Leaving early (an exception) must not leave children behind: the
    // jobs' destructors end what still runs.
    for (Entry &entry : m_active) {
        if (entry.job && !entry.job->isFinished())
            entry.job->stop();
    }
}

bool BatchRun::isDone() const
{
    return m_noMoreEntries && m_active.empty() && !m_failure;
}

void BatchRun::stop()
{
    m_stopped = true;
    m_noMoreEntries = true;
    for (Entry &entry : m_active) {
        if (entry.job && !entry.job->isFinished())
            entry.job->stop();
    }
}

bool BatchRun::startNext()
{
    if (m_noMoreEntries || m_failure)
        return false;
    if (m_nextPosition > m_entries) {
        m_noMoreEntries = true;
        return false;
    }
    const auto free = std::find(m_slotBusy.begin(), m_slotBusy.end(), false);
    if (free == m_slotBusy.end())
        return false;
    if (m_limit && m_busySlots >= m_limit())
        return false;
    const int slot = int(free - m_slotBusy.begin());
    const int position = m_nextPosition;
    // With one job at a time the lists read exactly as the entry goes:
    // progress first, then the entry is taken and announced.
    m_sink.entryStarting(position);
    std::unique_ptr<DocumentJob> job = m_factory(position, slot);
    if (!job) {
        m_noMoreEntries = true;
        return false;
    }
    if (m_wake)
        job->setWakeHandler(m_wake);
    ++m_nextPosition;
    m_slotBusy[size_t(slot)] = true;
    ++m_busySlots;
    Entry entry;
    entry.position = position;
    entry.slot = slot;
    entry.slotHeld = true;
    entry.job = std::move(job);
    m_active.push_back(std::move(entry));
    showReady();
    return true;
}

void BatchRun::releaseSlot(Entry &entry)
{
    if (entry.slotHeld) {
        entry.slotHeld = false;
        m_slotBusy[size_t(entry.slot)] = false;
        --m_busySlots;
    }
}

void BatchRun::show(Entry &entry)
{
    if (!entry.announced) {
        m_sink.announce(entry.position, entry.job->path());
        entry.announced = true;
    }
    const FiledLines &lines = entry.job->lines();
    if (lines.revision() == entry.revisionShown)
        return;
    // Only the last line shown can have changed since: lines change only
    // at the end, and one that has a successor no longer changes.
    if (entry.linesShown > 0 && lines.at(entry.linesShown - 1).revision != entry.lastShownRevision)
        m_sink.lastLineUpdated(entry.position, lines.at(entry.linesShown - 1));
    for (; entry.linesShown < lines.size(); ++entry.linesShown)
        m_sink.lineAdded(entry.position, lines.at(entry.linesShown));
    if (entry.linesShown > 0)
        entry.lastShownRevision = lines.at(entry.linesShown - 1).revision;
    entry.revisionShown = lines.revision();
}

void BatchRun::showReady()
{
    // The first active entry is shown live; those behind it are held until
    // it is done, so the lists read as in a run of one job at a time.
    while (!m_active.empty()) {
        Entry &head = m_active.front();
        // An entry the lists already name keeps its outcome, whatever it is.
        if (!head.announced && head.job->isFinished() && !head.job->begun()) {
            releaseSlot(head);
            m_active.erase(m_active.begin());
            continue;
        }
        show(head);
        if (!head.job->isFinished())
            return;
        releaseSlot(head);
        if (!head.reported) {
            head.reported = true;
            ++m_finished;
            m_sink.entryFinished(head.position, head.job->result());
        }
        m_active.erase(m_active.begin());
    }
}

bool BatchRun::pump()
{
    bool more = false;
    // The jobs already going come first: one that finishes now gives its
    // slot to the next entry within this same turn, instead of leaving it
    // idle until something else wakes the run.
    for (Entry &entry : m_active) {
        if (entry.job->isFinished())
            continue;
        try {
            more = entry.job->step() || more;
        } catch (...) {
            if (!m_failure)
                m_failure = std::current_exception();
            m_noMoreEntries = true;
        }
    }
    showReady();
    // Start what the free slots allow, one entry after another, so that with
    // one job an entry is announced before its child starts.
    while (true) {
        // Jobs behind the head that finished give their slot back at once,
        // though their lines wait for their turn.
        for (Entry &entry : m_active) {
            if (entry.job->isFinished())
                releaseSlot(entry);
        }
        if (!startNext())
            break;
        Entry &started = m_active.back();
        try {
            more = started.job->step() || more;
        } catch (...) {
            m_failure = std::current_exception();
            m_noMoreEntries = true;
            releaseSlot(started);
        }
        showReady();
    }

    QString waiting;
    for (const Entry &entry : m_active) {
        if (!entry.job->isFinished() && !entry.job->waitingFor().isEmpty()) {
            waiting = entry.job->waitingFor();
            break;
        }
    }
    if (waiting != m_waitingShown) {
        m_waitingShown = waiting;
        m_sink.waiting(waiting);
    }

    if (m_failure) {
        // A start that failed ends the run once the jobs still going are done;
        // its entry stays announced, as the run left it there.
        const bool othersRunning =
            std::any_of(m_active.begin(), m_active.end(), [](const Entry &entry) { return !entry.job->isFinished(); });
        if (!othersRunning) {
            // The failed entry and the finished ones behind it are shown, but
            // the failed one is not reported as a finished document.
            std::exception_ptr failure = m_failure;
            m_failure = nullptr;
            m_active.clear();
            std::rethrow_exception(failure);
        }
    }
    return more;
}
