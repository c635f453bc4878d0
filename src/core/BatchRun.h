#pragma once

#include "core/DocPath.h"
#include "core/DocumentResult.h"
#include "core/FiledLines.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// One document's share of a run: it looks at the document, runs tidy over it
// and files what tidy prints. The run drives it by calling step() from its
// loop; what happens between steps (the child's output, its end) arrives
// through the event loop.
class DocumentJob
{
public:
    virtual ~DocumentJob() = default;

    // Does the next bounded piece of work. May throw when tidy cannot be
    // started; the job is then finished. Returns true when there is more to
    // do at once, false when the job waits for an event.
    virtual bool step() = 0;
    virtual bool isFinished() const = 0;
    // Ends the job soon: a running child is terminated, and the job notes
    // that it was stopped. Later steps finish it.
    virtual void stop() = 0;
    // The document's full path as the lists announce it.
    virtual DocPath path() const = 0;
    // What the job waits for ("waiting for index.html"), or empty.
    virtual QString waitingFor() const { return QString(); }
    // False for a job that was stopped while its document only waited for
    // its turn, taken ahead of the entries being worked on: tidy never had
    // it, so the run leaves its entry as one it never reached.
    virtual bool begun() const { return true; }

    const FiledLines &lines() const { return m_lines; }
    const DocumentResult &result() const { return m_result; }

    // Called when something the job waits for has happened (tidy printed a
    // line or ended, a retry is due): the run's next turn should come soon.
    // A run driven by the event loop has no other way to learn of it.
    void setWakeHandler(std::function<void()> handler) { m_wake = std::move(handler); }

protected:
    void wake() const
    {
        if (m_wake)
            m_wake();
    }

    FiledLines m_lines;
    DocumentResult m_result;

private:
    std::function<void()> m_wake;
};

// What a run shows while it goes. Entries are shown in list order, each with
// its announcement and its lines together, however many children run at once.
class RunSink
{
public:
    virtual ~RunSink() = default;
    // Entry `position` (1-based) is about to be taken from the list.
    virtual void entryStarting(int position) = 0;
    virtual void announce(int position, const DocPath &path) = 0;
    virtual void lineAdded(int position, const FiledLine &line) = 0;
    // The last line added for this entry changed: `line.to` names every list
    // it belongs to now (possibly none, so it leaves the lists that showed
    // it), or another line took its place.
    virtual void lastLineUpdated(int position, const FiledLine &line) = 0;
    virtual void entryFinished(int position, const DocumentResult &result) = 0;
    // A job waits for something (a lock held by another program); empty when
    // nothing waits any more.
    virtual void waiting(const QString &text) { (void)text; }
};

// Runs tidy over the entries of a list, up to `jobs` at once. Each entry is
// taken by its position when it is reached, so entries added meanwhile are
// counted but not run, and a list that shrinks ends the run early.
class BatchRun
{
public:
    // Makes the job for the entry at `position` (1-based), to run in `slot`
    // (0 to jobs - 1); nullptr when the list has no such entry any more.
    using JobFactory = std::function<std::unique_ptr<DocumentJob>(int position, int slot)>;

    BatchRun(int jobs, int entries, JobFactory factory, RunSink &sink);
    ~BatchRun();
    BatchRun(const BatchRun &) = delete;
    BatchRun &operator=(const BatchRun &) = delete;

    // One turn of the run's loop: starts entries where a slot is free,
    // advances the jobs and shows what is ready. Returns true when there is
    // more to do at once. Rethrows a start failure once no other job runs.
    bool pump();
    bool isDone() const;

    // No further entry is started; running jobs are stopped.
    void stop();

    // Handed to every job the run makes (see DocumentJob::setWakeHandler).
    void setWakeHandler(std::function<void()> handler) { m_wake = std::move(handler); }
    // How many entries may be under way at once right now, at most `jobs`:
    // asked before each entry is taken, for runs whose entries differ in
    // what they may share. Without it, `jobs`.
    void setLimit(std::function<int()> limit) { m_limit = std::move(limit); }
    bool isStopped() const { return m_stopped; }

    int finishedCount() const { return m_finished; }
    int jobs() const { return m_jobs; }

private:
    struct Entry
    {
        int position = 0;
        int slot = -1;
        bool slotHeld = false;
        std::unique_ptr<DocumentJob> job;
        bool announced = false;
        qsizetype linesShown = 0;
        quint64 revisionShown = 0;
        quint64 lastShownRevision = 0;
        bool reported = false;
    };

    bool startNext();
    void releaseSlot(Entry &entry);
    void show(Entry &entry);
    void showReady();

    int m_jobs;
    int m_entries;
    JobFactory m_factory;
    RunSink &m_sink;
    std::function<void()> m_wake;
    std::function<int()> m_limit;
    std::vector<Entry> m_active; // in list order; the first is the one shown live
    std::vector<bool> m_slotBusy;
    // How many of m_slotBusy are set: a batched run has hundreds of slots.
    int m_busySlots = 0;
    int m_nextPosition = 1;
    int m_finished = 0;
    bool m_noMoreEntries = false;
    bool m_stopped = false;
    std::exception_ptr m_failure;
    QString m_waitingShown;
};
