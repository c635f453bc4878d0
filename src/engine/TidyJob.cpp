#include "engine/TidyJob.h"

#include "core/PathCodec.h"
#include "engine/SafeRewrite.h"
#include "platform/Descriptor.h"
#include "platform/DocumentLock.h"
#include "platform/DocumentReader.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/ScopedFd.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// tidy's output and the document, read side by side a bounded piece per step.
struct TidyJob::Comparison
{
    ScopedFd output;
    ScopedFd document;
    QByteArray outputPiece;
    QByteArray documentPiece;
};

TidyJob::TidyJob(Request request, ProcessRunner &runner) : m_request(std::move(request)), m_runner(runner)
{
    m_result.processed = true;
}

TidyJob::~TidyJob()
{
    if (m_ownsRunner) {
        m_runner.setLineHandler({});
        m_runner.setFinishedHandler({});
        // Leaving a job behind (the run ended by an exception) must not
        // leave its child running; only then does the temporary file go,
        // so that the child cannot make it anew.
        if (m_runner.isWaiting())
            m_runner.kill();
    }
}

QString TidyJob::waitingFor() const
{
    return m_state == State::Lock ? m_waiting : QString();
}

void TidyJob::finish()
{
    m_state = State::Done;
    m_reader.reset();
    m_comparison.reset();
    // Removes the temporary file where it was not put in place.
    m_rewrite.reset();
    m_lockRetry.reset();
    m_waiting.clear();
    m_lock.reset();
}

void TidyJob::skip(const QString &why)
{
    m_lines.note(m_request.documentPath + QStringLiteral(": skipped, ") + why);
    m_result.failed = true;
    m_result.failure = why;
    finish();
}

void TidyJob::noteStopped()
{
    m_lines.note(m_request.documentPath + QStringLiteral(": stopped"));
    m_result.stopped = true;
    finish();
}

void TidyJob::stop()
{
    if (m_state == State::Done)
        return;
    m_stopRequested = true;
    if (m_state == State::Running) {
        m_runner.stop();
        return;
    }
    noteStopped();
}

bool TidyJob::takeLock()
{
    // A check writes nothing beside the document, so it cannot mix with a
    // writer: it reads either the old document or the whole new one, which
    // is put in place by a rename.
    if (m_request.output == Output::CheckOnly) {
        m_state = State::Check;
        return true;
    }
    if (!m_lock)
        m_lock = std::make_unique<DocumentLock>(m_request.documentPath);
    if (m_lock->tryAcquire() == DocumentLock::State::Busy) {
        m_waiting = QStringLiteral("waiting for ") + PathCodec::display(namePart(m_request.documentPath));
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
        int error = 0;
        switch (m_reader->open(m_request.documentPath, &error)) {
        case DocumentReader::Kind::NotRegular:
            // A named pipe or a device would block whoever opens it.
            skip(QStringLiteral("it is not a regular file"));
            return false;
        case DocumentReader::Kind::Missing:
        case DocumentReader::Kind::Unreadable:
            // tidy says itself what is wrong with a file it cannot read; the
            // document counts as failed all the same.
            m_reader.reset();
            m_unreadable = true;
            m_state = State::Start;
            return true;
        case DocumentReader::Kind::Regular:
            m_documentSize = m_reader->size();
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
                m_reader.reset();
                const EncodingSniffer::Choice choice = m_sniffer.finish();
                if (choice.kind == EncodingSniffer::Kind::Unreadable) {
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
    case State::Start: {
        QString outputFile;
        if (!prepareOutput(&outputFile))
            return false;
        startTool(outputFile);
        return false;
    }
    case State::Running:
        if (!m_runner.isWaiting()) {
            finishTool();
            return m_state != State::Done;
        }
        return false;
    case State::Compare:
        return compareStep();
    case State::Done:
        return false;
    }
    return false;
}

bool TidyJob::prepareOutput(QString *outputFile)
{
    switch (m_request.output) {
    case Output::AsGiven:
        return true;
    case Output::CheckOnly:
        // What an earlier document left there must not pass for this one's
        // output when tidy writes none. Emptied rather than removed: the
        // name stays, which costs the file system less for every document.
        if (!m_request.outputPath.isEmpty() && ::truncate(encodePath(m_request.outputPath).constData(), 0) != 0
            && errno != ENOENT)
            ::unlink(encodePath(m_request.outputPath).constData());
        return true;
    case Output::InPlace:
    case Output::Copy:
        break;
    }
    const bool inPlace = m_request.output == Output::InPlace;
    m_rewrite =
        std::make_unique<SafeRewrite>(SafeRewrite::prepare(inPlace ? m_request.documentPath : m_request.outputPath));
    switch (m_rewrite->plan()) {
    case SafeRewrite::Plan::Atomic:
        *outputFile = m_rewrite->tempPath();
        return true;
    case SafeRewrite::Plan::Direct:
        // Two tidies writing one file themselves would mix their output.
        if (m_lock && m_lock->state() == DocumentLock::State::Busy) {
            skip(QStringLiteral("another run is working on it"));
            return false;
        }
        // tidy writes the file itself, exactly as it always did.
        m_directReason = m_rewrite->reason();
        m_rewrite.reset();
        return true;
    case SafeRewrite::Plan::Refused:
        break;
    }
    const QString reason = m_rewrite->reason();
    skip(inPlace
             ? QStringLiteral("it cannot be replaced (%1)").arg(reason)
             : QStringLiteral("its copy %1 cannot be written (%2)").arg(PathCodec::display(m_request.outputPath), reason));
    return false;
}

void TidyJob::startTool(const QString &outputFile)
{
    m_runner.setCommandLine(m_request.commandLine(m_encoding, outputFile));
    try {
        m_runner.start();
    } catch (...) {
        // A runner that is busy belongs to another run: its lines and its
        // child are left alone.
        m_result.failed = true;
        m_result.failure = QStringLiteral("tidy could not be started");
        finish();
        throw;
    }
    // The output comes through the event loop, so nothing is missed; each
    // line and the child's end bring the run's next turn.
    m_runner.setLineHandler([this](const QByteArray &line, bool startsOnNewLine) {
        m_lines.deliver(line, startsOnNewLine);
        wake();
    });
    m_runner.setFinishedHandler([this] { wake(); });
    m_ownsRunner = true;
    m_state = State::Running;
}

void TidyJob::finishTool()
{
    m_runner.setLineHandler({});
    m_runner.setFinishedHandler({});
    m_ownsRunner = false;
    m_result.exit = m_runner.exitStatus();
    m_result.errors = m_lines.errorLines();
    m_result.warnings = m_lines.warningLines();
    const ExitStatus &exit = m_result.exit;
    if (!m_directReason.isEmpty()) {
        // The user learns which files the run could not keep, and which may
        // have been left half written. tidy writes nothing when it ends with
        // errors.
        const bool endedByItself = !m_stopRequested && !m_runner.wasStopped() && !exit.signaled;
        const QString file = m_request.output == Output::Copy
                                 ? QStringLiteral("its copy %1").arg(PathCodec::display(m_request.outputPath))
                                 : QStringLiteral("it");
        if (!endedByItself)
            m_lines.note(m_request.documentPath
                         + QStringLiteral(": tidy was writing %1 itself and may have left it incomplete (%2)")
                               .arg(file, m_directReason));
        else if (exit.code <= 1)
            m_lines.note(
                m_request.documentPath
                + QStringLiteral(": tidy wrote %1 itself, Undo cannot take it back (%2)").arg(file, m_directReason));
    }
    if (m_stopRequested || m_runner.wasStopped()) {
        noteStopped();
        return;
    }
    if (exit.signaled) {
        m_lines.note(m_request.documentPath + QStringLiteral(": tidy ended by %1").arg(exit.text()));
        m_result.failed = true;
        m_result.failure = QStringLiteral("tidy ended by %1").arg(exit.text());
    } else if (m_unreadable) {
        m_result.failed = true;
        m_result.failure = QStringLiteral("the document cannot be read");
    } else if (exit.code >= 2 && m_result.errors == 0) {
        m_lines.note(m_request.documentPath + QStringLiteral(": tidy failed with %1 and no message").arg(exit.text()));
        m_result.failed = true;
        m_result.failure = QStringLiteral("tidy failed with %1").arg(exit.text());
    } else if (exit.code == 0 || exit.code == 1) {
        // Only a tidy that ended by itself and wrote its whole output gets it
        // put in place; on every other way the document stays as it was.
        if (m_rewrite) {
            putOutputInPlace();
        } else if (m_request.output == Output::CheckOnly) {
            startComparison();
            return;
        }
    }
    finish();
}

void TidyJob::putOutputInPlace()
{
    const SafeRewrite::CommitResult result = m_rewrite->commit(m_request.backups);
    const QString kept = m_rewrite->keptPath();
    m_rewrite.reset();
    switch (result.outcome) {
    case SafeRewrite::Outcome::Replaced:
        m_result.changed = true;
        m_result.original = kept;
        if (!result.ownerKept)
            m_lines.note(m_request.documentPath + QStringLiteral(": replaced, but its owner or group could not be kept"));
        break;
    case SafeRewrite::Outcome::Created:
        m_result.changed = true;
        break;
    case SafeRewrite::Outcome::Unchanged:
        break;
    case SafeRewrite::Outcome::EmptyOutput:
    case SafeRewrite::Outcome::Failed:
        m_lines.note(result.message);
        m_result.failed = true;
        m_result.failure = result.message;
        break;
    }
}

void TidyJob::startComparison()
{
    // Most often the sizes alone tell: the output is looked at by name and
    // nothing is opened.
    struct stat written;
    if (m_documentSize >= 0 && ::lstat(encodePath(m_request.outputPath).constData(), &written) == 0
        && S_ISREG(written.st_mode)) {
        if (written.st_size == 0) {
            // tidy wrote nothing (the scratch file is emptied before it
            // starts): it would not change the document.
            finish();
            return;
        }
        if (written.st_size != m_documentSize) {
            m_result.changed = true;
            finish();
            return;
        }
    }
    auto comparison = std::make_unique<Comparison>();
    comparison->output.reset(::open(encodePath(m_request.outputPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    comparison->document.reset(
        ::open(encodePath(m_request.documentPath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat output, document;
    if (!comparison->output.isValid() || !comparison->document.isValid()
        || ::fstat(comparison->output.get(), &output) != 0 || ::fstat(comparison->document.get(), &document) != 0
        || !S_ISREG(output.st_mode) || !S_ISREG(document.st_mode) || output.st_size == 0) {
        // tidy wrote nothing to compare (the scratch file is emptied before
        // it starts): it would not change the document.
        finish();
        return;
    }
    if (output.st_size != document.st_size) {
        m_result.changed = true;
        finish();
        return;
    }
    comparison->outputPiece.resize(kProbePiece);
    comparison->documentPiece.resize(kProbePiece);
    m_comparison = std::move(comparison);
    m_state = State::Compare;
}

bool TidyJob::compareStep()
{
    Comparison &c = *m_comparison;
    const auto readPiece = [](int fd, QByteArray &buffer) -> qint64 {
        return Descriptor::readFully(fd, buffer.data(), static_cast<size_t>(buffer.size()));
    };
    bool done = false;
    for (int i = 0; i < kProbePiecesPerStep && !done; ++i) {
        const qint64 a = readPiece(c.output.get(), c.outputPiece);
        const qint64 b = readPiece(c.document.get(), c.documentPiece);
        if (a < 0 || b < 0) {
            done = true; // unreadable now: nothing is claimed
        } else if (a != b || std::memcmp(c.outputPiece.constData(), c.documentPiece.constData(), size_t(a)) != 0) {
            m_result.changed = true;
            done = true;
        } else if (a == 0) {
            done = true;
        }
    }
    if (!done)
        return true;
    finish();
    return false;
}
