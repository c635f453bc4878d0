#pragma once

#include "core/RunPlan.h"
#include "engine/PreviewStore.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BackupStore;
class DocumentJob;
class RunController;

// tidy over a set of documents, writing nothing: each document's text is
// kept in a PreviewStore with what the document was when tidy read it, to
// be looked at and, for the documents the user accepts, applied later by a
// run of ApplyJobs. A preview runs as any run does: from the event loop,
// through a RunController, each document's request made by the plan's
// requestFor, so the options the user set apply exactly as in a real run.
class DocumentPreview : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        DocPath folder; // ending in a separator
        DocPath fileName;
    };

    explicit DocumentPreview(QObject *parent = nullptr);
    ~DocumentPreview() override;

    // Previews the entries with the plan, up to `jobs` at once; its output
    // (in place or a prefixed copy) says where applying them writes. Once
    // per preview: a preview of other entries is a DocumentPreview of its
    // own.
    void start(const RunPlan &plan, const std::vector<Entry> &entries, int jobs = 1);
    // Previews every item again with another plan (the options changed),
    // item `index` first: a preview still going is stopped first, and the
    // newest request wins. No item keeps a text made with the old options,
    // so what is applied is all made with one plan.
    void refresh(int index, const RunPlan &plan);
    void stop();
    bool isRunning() const;

    int count() const;
    const PreviewStore::Item &item(int index) const;
    const PreviewStore &store() const { return *m_store; }

    // The job that puts item `index` in place, for a run (see
    // RunController::JobMaker); it holds a copy of what it needs.
    std::unique_ptr<DocumentJob> applyJob(int index, BackupStore *backups) const;

Q_SIGNALS:
    // The item's preview began or ended.
    void itemChanged(int index);
    // Every document asked for is done; none is pending.
    void finished();

private:
    class Sink;
    struct Run
    {
        RunPlan plan;
        std::vector<int> items;
        int jobs = 1;
    };
    void begin(Run run);
    void runEnded();
    // The items of the run not done yet fail with the reason.
    void failPending(const QString &why);

    std::vector<Entry> m_entries;
    std::unique_ptr<PreviewStore> m_store;
    std::unique_ptr<Sink> m_sink;
    // Destroyed before the store: its jobs write into it.
    std::unique_ptr<RunController> m_controller;
    std::vector<int> m_running;
    // Asked for while a run went: it follows once that one has stopped.
    std::optional<Run> m_next;
    int m_jobs = 1;
};
