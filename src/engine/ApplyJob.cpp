/*
 * Carries out one previewed document as a job: it waits for the document's lock, replays the
 * preview's lines, checks that the document is unchanged, and feeds the stored preview text into a
 * rewrite that is then committed. step() drives it and runs apply() whole once the lock is no
 * longer busy; until then a timer wakes the job for another try. Each check in apply() that fails
 * records its reason through refuse() and returns before the commit. step() and stop() both end in
 * finish().
 */
#include "engine/ApplyJob.h"

#include "engine/CommitReport.h"
#include "engine/SafeRewrite.h"
#include "engine/TidyJob.h"
#include "platform/Descriptor.h"
#include "platform/DocumentLock.h"
#include "platform/DocumentReader.h"
#include "platform/FileSystem.h"
#include "platform/ScopedFd.h"
#include "platform/SystemError.h"

#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

ApplyJob::ApplyJob(PreviewStore::Item item, BackupStore *backups) : m_item(std::move(item)), m_backups(backups)
{
    m_result.processed = true;
    m_result.exit = m_item.result.exit;
}

// Defined here because the header only forward declares DocumentLock and QTimer, and unique_ptr
// needs the complete types to delete them.
ApplyJob::~ApplyJob() = default;

void ApplyJob::finish()
{
    m_done = true;
    m_lockRetry.reset();
    m_waiting.clear();
    m_lock.reset();
}

void ApplyJob::stop()
{
    if (m_done)
        return;
    m_lines.note(m_item.request.documentPath.display() + QStringLiteral(": stopped"));
    m_result.stopped = true;
    finish();
}

// Only records the failure: the caller must return at once, and step() then calls finish().
void ApplyJob::refuse(const QString &why)
{
    m_lines.note(m_item.request.documentPath.display() + QStringLiteral(": not applied: ") + why);
    m_result.failed = true;
    m_result.failure = why;
}

bool ApplyJob::step()
{
    // Every path returns false, so the end of the job shows in isFinished(), not in this value.
    if (m_done)
        return false;
    // Another run, or another Velquin, may be writing the document: its
    // lock is waited for as a run waits for it.
    if (!m_lock)
        m_lock = std::make_unique<DocumentLock>(m_item.request.documentPath);
    if (m_lock->tryAcquire() == DocumentLock::State::Busy) {
        m_waiting = QStringLiteral("waiting for ") + m_item.request.documentPath.fileName().display();
        if (!m_lockRetry) {
            m_lockRetry = std::make_unique<QTimer>();
            m_lockRetry->setSingleShot(true);
            m_lockRetry->setInterval(TidyJob::kLockRetryMs);
            QObject::connect(m_lockRetry.get(), &QTimer::timeout, [this] { wake(); });
        }
        // A step() that comes while the timer runs must not restart it, or frequent steps would
        // keep pushing the retry back.
        if (!m_lockRetry->isActive())
            m_lockRetry->start();
        return false;
    }
    m_waiting.clear();
    apply();
    // Comes after apply(), so the lock is held through both the identity check and the commit.
    finish();
    return false;
}

void ApplyJob::apply()
{
    // What tidy said of the document, as the run that previewed it showed.
    const bool ready = m_item.state == PreviewStore::Item::State::Ready;
    for (const FiledLine &line : m_item.lines) {
        if (!line.ownNote)
            m_lines.deliver(line.text, true);
        else if (!ready)
            m_lines.note(line.text);
    }
    // Taken before the checks below, so a refused document still reports these counts.
    m_result.errors = m_lines.errorLines();
    m_result.warnings = m_lines.warningLines();
    m_result.access = m_lines.accessLines();
    // Nothing to put in place: the document ends as that run ended it.
    if (!ready) {
        // A stopped preview counts as failed here even if its own result does not say so.
        m_result.failed = m_item.result.failed || m_item.state == PreviewStore::Item::State::Stopped;
        m_result.failure = m_item.result.failure.isEmpty() ? m_item.failure : m_item.result.failure;
        return;
    }

    DocumentReader reader;
    const Result<DocumentReader::Kind> opened = reader.open(m_item.request.documentPath);
    if (!opened || opened.value() != DocumentReader::Kind::Regular) {
        refuse(QStringLiteral("it changed since it was previewed (it is gone or cannot be read)"));
        return;
    }
    // The very file, with the very bytes tidy read: anything else was
    // edited meanwhile and keeps the edit.
    if (DocumentIdentity::of(reader.descriptor(), reader.status()) != m_item.seen) {
        refuse(QStringLiteral("it changed since it was previewed"));
        return;
    }
    const bool copy = m_item.request.output == DocumentRequest::Output::Copy;
    // Asked after the identity check, so a document that also changed is reported as changed.
    if (!m_item.request.refusal.isEmpty()) {
        refuse(m_item.request.refusal);
        return;
    }
    // Only a replacement passes on the status of the file just checked; a copy has another target.
    SafeRewrite rewrite = copy ? SafeRewrite::prepare(m_item.request.outputPath)
                               : SafeRewrite::prepare(m_item.request.documentPath, &reader.status());
    if (rewrite.plan() == SafeRewrite::Plan::Refused) {
        refuse(copy ? QStringLiteral("its copy %1 cannot be written (%2)")
                          .arg(m_item.request.outputPath.display(), rewrite.reason())
                    : QStringLiteral("it cannot be replaced (%1)").arg(rewrite.reason()));
        return;
    }
    const ScopedFd output(::open(encodePath(m_item.outputFile).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!output.isValid()) {
        refuse(QStringLiteral("its preview is gone (%1)").arg(systemErrorText(errno)));
        return;
    }
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = Descriptor::readFullyAt(output.get(), piece.data(), size_t(piece.size()), offset);
        if (n < 0) {
            refuse(QStringLiteral("its preview cannot be read (%1)").arg(systemErrorText(errno)));
            return;
        }
        if (n == 0)
            break;
        rewrite.append(piece.constData(), qint64(n));
        // The offset is also the total read: if outputSize is 1000 and the file now holds 400
        // bytes, the loop ends at 400 and the text appended so far is never committed.
        offset += n;
    }
    // The preview's text whole, or nothing: a file cut short meanwhile
    // would pass for tidy's text.
    if (qint64(offset) != m_item.outputSize) {
        refuse(QStringLiteral("its preview was changed meanwhile"));
        return;
    }
    commitAndReport(rewrite, m_backups, copy, m_item.request.documentPath, m_lines, m_result);
}
