#pragma once

#include "core/BatchRun.h"
#include "engine/PreviewStore.h"

#include <memory>

class BackupStore;
class DocumentLock;
class QTimer;

// Puts one previewed document's text in place, as the run that would have
// made it: through the safe rewrite, the original kept in the run's backups
// for Undo, the document itself or its prefixed copy as the preview's
// request says; tidy is not run again. Its lines are what tidy said when
// the document was previewed, and its result reads as that run's would.
//
// Only a document that is still exactly what tidy read (the same file, size,
// time and bytes) gets the text: one that changed since is left untouched,
// with a line in Errors naming it.
class ApplyJob : public DocumentJob
{
public:
    ApplyJob(PreviewStore::Item item, BackupStore *backups);
    ~ApplyJob() override;

    bool step() override;
    bool isFinished() const override { return m_done; }
    void stop() override;
    DocPath path() const override { return m_item.request.documentPath; }
    QString waitingFor() const override { return m_waiting; }

private:
    void apply();
    void refuse(const QString &why);
    void finish();

    PreviewStore::Item m_item;
    BackupStore *m_backups;
    std::unique_ptr<DocumentLock> m_lock;
    std::unique_ptr<QTimer> m_lockRetry;
    QString m_waiting;
    bool m_done = false;
};
