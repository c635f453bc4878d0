#pragma once

#include "core/BatchRun.h"
#include "core/EncodingChoice.h"
#include "core/RunPlan.h"
#include "engine/TidyBatches.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BackupStore;
class DocumentLock;
class PreviewStore;
class DocumentReader;
class ProcessRunner;
class QTimer;
class SafeRewrite;

// One document of a run: takes the document's lock (waiting while another
// run or another Velquin has it), opens the document once (a regular file,
// never a device), chooses the encoding tidy reads it in from its bytes,
// starts tidy through a runner and files its lines. Every failure that tidy
// would not report itself (a file that is not a regular file, an encoding
// that cannot be read without loss, a child that died by a signal or failed
// in silence, output that could not be put in place) gets a line in Errors,
// so a failure never looks like success.
//
// tidy reads the very file that was opened and looked at (through the
// inherited descriptor), and its cleaned text comes back through a pipe:
// for a rewrite it is written beside the target and put in place only once
// tidy has ended by itself with status 0 or 1 and every byte is on disk (see
// SafeRewrite), the original kept in the run's backups first; for a check it
// is compared with the document as it comes and dropped.
class TidyJob : public DocumentJob, private TidyBatches::Member
{
public:
    using Output = DocumentRequest::Output;

    // The document's request as the run's plan made it, and what the engine
    // holds for it.
    struct Request : DocumentRequest
    {
        Request() = default;
        explicit Request(DocumentRequest document) : DocumentRequest(std::move(document)) {}
        // The run's backups: each file replaced is kept there first, so the
        // run can be undone. Without one nothing is kept.
        BackupStore *backups = nullptr;
        // Where a check may share a tidy with other documents (see
        // TidyBatches); without it the document gets a tidy of its own.
        TidyBatches *batches = nullptr;
        // Found a regular file by a folder search of this run (see
        // DocumentReader::Known).
        bool foundRegular = false;
        // A preview: tidy's text goes into this store's item `previewItem`,
        // with what the document was when tidy read it, and nothing is
        // locked or written near the document.
        PreviewStore *preview = nullptr;
        int previewItem = -1;
    };

    TidyJob(Request request, ProcessRunner &runner);
    // The runner is asked for only when the document gets a tidy of its own:
    // one that shares a batch needs none.
    TidyJob(Request request, std::function<ProcessRunner &()> runner);
    ~TidyJob() override;

    bool step() override;
    bool isFinished() const override { return m_state == State::Done; }
    void stop() override;
    bool begun() const override { return !m_unbegun; }
    DocPath path() const override { return m_request.documentPath; }
    QString waitingFor() const override;

    // Bytes of the document looked at per step: a document of any size is
    // judged in bounded memory, and the window is served between steps.
    static constexpr qint64 kProbePiece = 256 * 1024;
    static constexpr int kProbePiecesPerStep = 4;
    // How often a document that another run holds is asked for again.
    static constexpr int kLockRetryMs = 50;

private:
    enum class State { Lock, Check, Probe, Start, Batched, Running, Done };
    struct Comparison;

    // One change of state; the return value as for step().
    bool advance();
    bool takeLock();
    void skip(const QString &why);
    bool prepareOutput();
    void startTool();
    void finishTool();
    // What follows tidy's end, however many documents it had.
    void conclude(const ExitStatus &exit, bool stopped, bool outputWhole, bool wouldChange);
    bool joinBatch();
    void leaveBatches();
    void batchDone(const BatchOutput::Share &share, bool wouldChange) override;
    void runAlone() override;
    void putOutputInPlace();
    void concludePreview(bool whole);
    void noteStopped();
    // Gives up what the job holds: the lock, the temporary file, open files.
    void finish();

    Request m_request;
    std::function<ProcessRunner &()> m_runnerFor;
    ProcessRunner *m_runner = nullptr;
    State m_state = State::Lock;
    std::unique_ptr<DocumentLock> m_lock;
    std::unique_ptr<QTimer> m_lockRetry;
    QString m_waiting;
    std::unique_ptr<SafeRewrite> m_rewrite;
    std::unique_ptr<Comparison> m_comparison;
    std::unique_ptr<DocumentReader> m_reader;
    EncodingSniffer m_sniffer;
    QStringList m_encoding;
    bool m_ownsRunner = false;
    bool m_stopRequested = false;
    bool m_unreadable = false; // missing or not readable when looked at
    // Batches: counted among those to come, waiting in one, or sent to a
    // tidy of its own; and the share a batch gave it.
    bool m_expected = false;
    bool m_enlisted = false;
    // Stopped while it waited for its batch's turn.
    bool m_unbegun = false;
    bool m_alone = false;
    void endAlone();
    std::optional<BatchOutput::Share> m_share;
    bool m_shareChanges = false;
    // A preview's file for tidy's text, and the first failed write to it.
    int m_previewFd = -1;
    int m_previewError = 0;
};
