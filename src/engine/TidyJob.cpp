#include "engine/TidyJob.h"

#include "engine/BackupStore.h"
#include "engine/CommitReport.h"
#include "engine/PreviewStore.h"
#include "engine/SafeRewrite.h"
#include "platform/Descriptor.h"
#include "platform/DocumentLock.h"
#include "platform/DocumentReader.h"
#include "platform/ProcessRunner.h"
#include "platform/ScopedFd.h"
#include "platform/SystemError.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// tidy's output, compared with the document it read as it comes: a check
// needs no file for it, and nothing of it is kept.
// Its length is the one the document had when it was opened, which is the
// one tidy read: output that goes beyond it differs without a read that
// would only find the end.
struct TidyJob::Comparison
{
    int document = -1;
    qint64 documentSize = 0;
    qint64 offset = 0;
    bool differs = false;
    QByteArray piece;

    void take(const char *data, qint64 size)
    {
        if (differs || size <= 0)
            return;
        if (offset + size > documentSize) {
            differs = true;
            offset += size;
            return;
        }
        if (piece.size() < size)
            piece.resize(size);
        const ssize_t got = Descriptor::readFullyAt(document, piece.data(), size_t(size), off_t(offset));
        differs = got != size || std::memcmp(piece.constData(), data, size_t(size)) != 0;
        offset += size;
    }

    // After the whole output: whether the document goes on beyond it.
    bool documentLonger() const { return documentSize > offset; }
};

TidyJob::TidyJob(Request request, ProcessRunner &runner)
    : TidyJob(std::move(request), [&runner]() -> ProcessRunner & { return runner; })
{
}

TidyJob::TidyJob(Request request, std::function<ProcessRunner &()> runner)
    : m_request(std::move(request)), m_runnerFor(std::move(runner))
{
    m_result.processed = true;
    // Known before anything can fail, so that a check's every document,
    // failed ones too, says it was only checked.
    // A preview writes nothing either: a change is one a run would make.
    m_result.checkOnly = m_request.output == Output::CheckOnly || m_request.preview;
    m_lines.setTakesIds(m_request.messageIds);
    // Documents share a tidy where tidy writes nothing of theirs: a check,
    // or text that goes to standard output, among the lines.
    if (m_request.batches && (m_request.output == Output::CheckOnly || m_request.output == Output::AsGiven)
        && !m_request.preview) {
        m_request.batches->expect();
        m_expected = true;
    } else {
        m_request.batches = nullptr;
    }
}

TidyJob::~TidyJob()
{
    leaveBatches();
    endAlone();
    if (m_ownsRunner) {
        m_runner->setLineHandler({});
        m_runner->setFinishedHandler({});
        // Leaving a job behind (the run ended by an exception) must not
        // leave its child running; only then does the temporary file go,
        // so that the child cannot make it anew.
        if (m_runner->isWaiting())
            m_runner->kill();
    }
}

QString TidyJob::waitingFor() const
{
    return m_state == State::Lock ? m_waiting : QString();
}

void TidyJob::leaveBatches()
{
    if (m_expected)
        m_request.batches->unexpect();
    if (m_enlisted)
        m_request.batches->withdraw(this);
    m_expected = m_enlisted = false;
}

bool TidyJob::joinBatch()
{
    if (m_alone || !m_reader)
        return false;
    // Its size when it was opened, and read to its end since.
    const qint64 size = m_reader->size();
    if (!TidyBatches::takes(size))
        return false;
    // The batch shows a line of its own.
    CommandLine line = m_request.commandLine(m_encoding, QString(), CommandLineBuilder::Text::None);
    line.arguments.removeLast(); // the document: the batch names it itself
    m_expected = false;
    m_enlisted = true;
    TidyBatches::Text text = TidyBatches::Text::None;
    if (m_request.output == Output::AsGiven && m_request.writesMarkup)
        text = m_request.forcesOutput ? TidyBatches::Text::LinesEvenWithErrors : TidyBatches::Text::Lines;
    m_request.batches->enlist(this, line, m_reader->descriptor(), size, text);
    m_state = State::Batched;
    return true;
}

void TidyJob::batchDone(const BatchOutput::Share &share, bool wouldChange)
{
    m_enlisted = false;
    m_share = share;
    m_shareChanges = wouldChange;
    wake();
}

void TidyJob::runAlone()
{
    m_enlisted = false;
    m_alone = true;
    wake();
}

void TidyJob::endAlone()
{
    // The tidy the batches let it start is free for the next document.
    if (m_alone && m_request.batches) {
        m_request.batches->aloneDone(this);
        m_alone = false;
    }
}

void TidyJob::finish()
{
    leaveBatches();
    endAlone();
    m_state = State::Done;
    m_comparison.reset();
    // Drops the output where it was not put in place.
    m_rewrite.reset();
    m_reader.reset();
    m_lockRetry.reset();
    m_waiting.clear();
    m_lock.reset();
    if (m_previewFd >= 0)
        ::close(m_previewFd);
    m_previewFd = -1;
}

void TidyJob::skip(const QString &why)
{
    m_lines.note(m_request.documentPath.display() + QStringLiteral(": skipped, ") + why);
    m_result.failed = true;
    m_result.failure = why;
    finish();
}

void TidyJob::noteStopped()
{
    m_lines.note(m_request.documentPath.display() + QStringLiteral(": stopped"));
    m_result.stopped = true;
    finish();
}

void TidyJob::stop()
{
    if (m_state == State::Done)
        return;
    m_stopRequested = true;
    if (m_state == State::Running) {
        m_runner->stop();
        return;
    }
    if (m_state == State::Batched && m_enlisted && m_lines.size() == 0 && !m_request.batches->isRunning(this)) {
        m_unbegun = true;
        m_result.stopped = true;
        finish();
        return;
    }
    noteStopped();
}

bool TidyJob::takeLock()
{
    // A check writes nothing beside the document, so it cannot mix with a
    // writer: it reads either the old document or the whole new one, which
    // is put in place by a rename. A preview only reads, the same way.
    if (m_request.output == Output::CheckOnly || m_request.preview) {
        m_state = State::Check;
        return true;
    }
    if (!m_lock)
        m_lock = std::make_unique<DocumentLock>(m_request.documentPath);
    if (m_lock->tryAcquire() == DocumentLock::State::Busy) {
        m_waiting = QStringLiteral("waiting for ") + m_request.documentPath.fileName().display();
        // Asked again soon; the timer's event wakes the run's loop.
        if (!m_lockRetry) {
            m_lockRetry = std::make_unique<QTimer>();
            m_lockRetry->setSingleShot(true);
            m_lockRetry->setInterval(kLockRetryMs);
            QObject::connect(m_lockRetry.get(), &QTimer::timeout, [this] { wake(); });
        }
        m_lockRetry->start();
        return false;
    }
    // Held; or the path names nothing that can be locked (missing, not a
    // regular file, unreadable), and the check says what is wrong with it.
    m_lockRetry.reset();
    m_waiting.clear();
    m_state = State::Check;
    return true;
}

bool TidyJob::step()
{
    // Quick states follow one another in one step: a small document is
    // locked, looked at and handed to tidy in a single turn of the run's
    // loop. A state that has more of the same to do (a long document still
    // being read) yields, so the window is served in between.
    for (int turns = 0; turns < 8; ++turns) {
        const State before = m_state;
        if (!advance())
            return false;
        if (m_state == before)
            return true;
    }
    return true;
}

bool TidyJob::advance()
{
    switch (m_state) {
    case State::Lock:
        if (!m_request.refusal.isEmpty()) {
            skip(m_request.refusal);
            return false;
        }
        if (m_lockRetry && m_lockRetry->isActive())
            return false;
        if (!takeLock())
            return false;
        // A lock taken at once costs the run no extra turn.
        [[fallthrough]];
    case State::Check: {
        m_reader = std::make_unique<DocumentReader>();
        const DocumentReader::Known known =
            m_request.foundRegular ? DocumentReader::Known::FoundRegular : DocumentReader::Known::Nothing;
        const Result<DocumentReader::Kind> opened = m_reader->open(m_request.documentPath, known);
        if (!opened) {
            // tidy says itself what is wrong with a file it cannot read; the
            // document counts as failed all the same.
            m_reader.reset();
            m_unreadable = true;
            m_state = State::Start;
            return true;
        }
        switch (opened.value()) {
        case DocumentReader::Kind::NotRegular:
            // A named pipe or a device would block whoever opens it.
            skip(QStringLiteral("it is not a regular file"));
            return false;
        case DocumentReader::Kind::Regular:
            // Read as the user chose for it: its bytes were judged already,
            // in the run that skipped it.
            if (!m_request.readAs.isEmpty()) {
                m_encoding = m_request.readAs;
                m_state = State::Start;
                return true;
            }
            m_state = State::Probe;
            return true;
        }
        return true;
    }
    case State::Probe: {
        // One buffer for every job: a step reads and judges its pieces at
        // once and keeps nothing in it, and a buffer per document would
        // cost a mapping of memory each time.
        static QByteArray buffer(kProbePiece, Qt::Uninitialized);
        for (int i = 0; i < kProbePiecesPerStep; ++i) {
            const qint64 n = m_reader->read(buffer.data(), kProbePiece);
            if (n < 0) {
                // Unreadable after all: tidy reports it in its own words.
                m_reader.reset();
                m_unreadable = true;
                m_state = State::Start;
                return true;
            }
            if (n == 0) {
                // The file stays open: tidy reads these very bytes.
                const EncodingSniffer::Choice choice = m_sniffer.finish();
                if (choice.kind == EncodingSniffer::Kind::Unreadable) {
                    m_result.bytesCharset = choice.bytesCharset;
                    m_result.bytesSwitches = choice.bytesSwitches;
                    skip(QStringLiteral("its encoding cannot be read without loss (%1)").arg(choice.reason));
                    return false;
                }
                m_encoding = choice.switches;
                m_state = State::Start;
                return true;
            }
            m_sniffer.feed(buffer.constData(), n);
        }
        return true;
    }
    case State::Start:
        if (m_request.batches && joinBatch())
            return false;
        leaveBatches();
        if (!prepareOutput())
            return false;
        startTool();
        return false;
    case State::Batched:
        if (m_alone) {
            m_state = State::Start;
            return true;
        }
        if (!m_share)
            return false;
        // The lines as a tidy of its own would have printed them, whole.
        for (const QByteArray &line : m_share->lines)
            m_lines.deliver(line, true);
        conclude(ExitStatus{true, false, m_share->exitCode, 0}, false, true, m_shareChanges);
        return false;
    case State::Running:
        if (!m_runner->isWaiting()) {
            finishTool();
            return m_state != State::Done;
        }
        return false;
    case State::Done:
        return false;
    }
    return false;
}

bool TidyJob::prepareOutput()
{
    if (m_request.preview) {
        // A document tidy cannot be given fails in tidy's words, with no
        // text to keep.
        if (!m_reader)
            return true;
        QString error;
        m_previewFd = m_request.preview->createOutput(m_request.previewItem, &error);
        if (m_previewFd >= 0)
            return true;
        skip(QStringLiteral("its preview cannot be kept (%1)").arg(error));
        return false;
    }
    switch (m_request.output) {
    case Output::AsGiven:
        return true;
    case Output::CheckOnly:
        if (m_reader) {
            m_comparison = std::make_unique<Comparison>();
            m_comparison->document = m_reader->descriptor();
            m_comparison->documentSize = m_reader->size();
        }
        return true;
    case Output::InPlace:
    case Output::Copy:
        break;
    }
    const bool inPlace = m_request.output == Output::InPlace;
    m_rewrite = std::make_unique<SafeRewrite>(
        inPlace ? SafeRewrite::prepare(m_request.documentPath, m_reader ? &m_reader->status() : nullptr)
                : SafeRewrite::prepare(m_request.outputPath));
    if (m_rewrite->plan() != SafeRewrite::Plan::Refused)
        return true;
    const QString reason = m_rewrite->reason();
    skip(inPlace ? QStringLiteral("it cannot be replaced (%1)").arg(reason)
                 : QStringLiteral("its copy %1 cannot be written (%2)").arg(m_request.outputPath.display(), reason));
    return false;
}

void TidyJob::startTool()
{
    // tidy's cleaned text comes back to the job wherever the job decides
    // where it goes; tidy writes no file by name.
    if (!m_runner)
        m_runner = &m_runnerFor();
    const bool takesOutput = m_request.output != Output::AsGiven || m_request.preview;
    CommandLine line =
        m_request.commandLine(m_encoding, takesOutput ? QLatin1String(ProcessRunner::kOutputPath) : QString());
    if (m_reader) {
        // tidy reads the file that was opened and looked at, not whatever
        // its name leads to by the time tidy opens it.
        line.arguments.last() = QLatin1String(ProcessRunner::kInputPath);
        m_runner->setInputFile(m_reader->descriptor());
    }
    m_runner->setCommandLine(line);
    if (takesOutput) {
        m_runner->setOutputHandler([this](const char *data, qint64 size) {
            if (m_previewFd >= 0) {
                if (m_previewError == 0 && !Descriptor::writeFully(m_previewFd, data, size_t(size)))
                    m_previewError = errno ? errno : EIO;
            } else if (m_rewrite)
                m_rewrite->append(data, size);
            else if (m_comparison)
                m_comparison->take(data, size);
        });
    }
    try {
        m_runner->start();
    } catch (...) {
        // A runner that is busy belongs to another run: its lines and its
        // child are left alone.
        m_runner->setInputFile(-1);
        m_runner->setOutputHandler({});
        m_result.failed = true;
        m_result.failure = QStringLiteral("tidy could not be started");
        finish();
        throw;
    }
    // The output comes through the event loop, so nothing is missed; each
    // line and the child's end bring the run's next turn.
    const QByteArray inputPrefix = m_reader ? QByteArray(ProcessRunner::kInputPath) + ':' : QByteArray();
    m_runner->setLineHandler([this, inputPrefix](const QByteArray &line, bool startsOnNewLine) {
        // Where tidy names the file it read (its --gnu-emacs format), it
        // names the document, as it would have with the path. Every
        // delivery of a line, partial ones too, starts at the line's start.
        if (!inputPrefix.isEmpty() && line.startsWith(inputPrefix))
            m_lines.deliver(m_request.documentPath.bytes() + line.mid(inputPrefix.size() - 1), startsOnNewLine);
        else
            m_lines.deliver(line, startsOnNewLine);
        wake();
    });
    m_runner->setFinishedHandler([this] { wake(); });
    m_ownsRunner = true;
    m_state = State::Running;
}

void TidyJob::finishTool()
{
    m_runner->setLineHandler({});
    m_runner->setFinishedHandler({});
    m_ownsRunner = false;
    const bool whole = m_runner->outputComplete();
    // tidy writes nothing where it would not write the document (errors, or
    // no markup asked for): it would not change it.
    const bool wouldChange =
        m_comparison && whole && m_comparison->offset > 0 && (m_comparison->differs || m_comparison->documentLonger());
    conclude(m_runner->exitStatus(), m_stopRequested || m_runner->wasStopped(), whole, wouldChange);
}

void TidyJob::conclude(const ExitStatus &exitStatus, bool stopped, bool whole, bool wouldChange)
{
    m_result.exit = exitStatus;
    m_result.errors = m_lines.errorLines();
    m_result.warnings = m_lines.warningLines();
    m_result.access = m_lines.accessLines();
    const ExitStatus &exit = m_result.exit;
    if (stopped) {
        noteStopped();
        return;
    }
    if (exit.signaled) {
        m_lines.note(m_request.documentPath.display() + QStringLiteral(": tidy ended by %1").arg(exit.text()));
        m_result.failed = true;
        m_result.failure = QStringLiteral("tidy ended by %1").arg(exit.text());
    } else if (m_unreadable) {
        m_result.failed = true;
        m_result.failure = QStringLiteral("the document cannot be read");
    } else if (exit.code >= 2 && m_result.errors == 0) {
        m_lines.note(m_request.documentPath.display()
                     + QStringLiteral(": tidy failed with %1 and no message").arg(exit.text()));
        m_result.failed = true;
        m_result.failure = QStringLiteral("tidy failed with %1").arg(exit.text());
    } else if (exit.code == 0 || exit.code == 1) {
        // Only a tidy that ended by itself and whose whole output came
        // through gets it put in place; on every other way the document
        // stays as it was.
        if (m_request.preview) {
            concludePreview(whole);
        } else if (m_rewrite && !whole) {
            const QString why = QStringLiteral("tidy's output did not reach its end");
            m_lines.note(m_rewrite->targetPath().display() + QStringLiteral(": not replaced: ") + why);
            m_result.failed = true;
            m_result.failure = why;
        } else if (m_rewrite) {
            putOutputInPlace();
        } else if (m_result.checkOnly) {
            m_result.changed = wouldChange;
        }
    }
    finish();
}

void TidyJob::concludePreview(bool whole)
{
    PreviewStore &store = *m_request.preview;
    const int item = m_request.previewItem;
    if (m_previewFd < 0)
        return;
    if (!whole) {
        store.fail(item, QStringLiteral("tidy's output did not reach its end"));
    } else if (m_previewError != 0) {
        store.fail(item, QStringLiteral("its preview cannot be kept (%1)").arg(systemErrorText(m_previewError)));
    } else {
        store.recordOutput(item, m_previewFd, m_reader->descriptor(), m_reader->status());
    }
    const PreviewStore::Item &kept = store.item(item);
    if (kept.state == PreviewStore::Item::State::Failed) {
        m_lines.note(m_request.documentPath.display() + QStringLiteral(": no preview: ") + kept.failure);
        m_result.failed = true;
        m_result.failure = kept.failure;
    } else {
        m_result.changed = kept.changed;
    }
}

void TidyJob::putOutputInPlace()
{
    commitAndReport(*m_rewrite, m_request.backups, m_request.output == Output::Copy, m_request.documentPath, m_lines,
                    m_result);
    m_rewrite.reset();
}
