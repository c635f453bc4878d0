/*
 * Takes one document through tidy as a state machine: Check opens it, Probe feeds its bytes to the
 * encoding sniffer, Start launches the tool on the shared runner, and Running waits for its end.
 * The caller repeats step() while it returns true. After a false in Running it must call again
 * once the runner is ready, because only that step collects the exit status and counts. Lines from
 * the child and the job's own notes meet in m_lines.
 */
#include "platform/TidyJob.h"

#include "core/TidyCommand.h"
#include "platform/DocumentReader.h"
#include "platform/ProcessRunner.h"

CommandLine TidyJob::commandLineFor(const Spec &spec, const QStringList &encodingSwitches)
{
    CommandLine line;
    if (spec.automatic) {
        // Options that already name an encoding keep their own choice, and the sniffed switches
        // are dropped.
        const bool ownEncoding = EncodingChoice::namesEncoding(TidyCommand::splitArguments(spec.optionText));
        line = TidyCommand::forAutoEntry(spec.program, spec.optionText, spec.documentPath,
                                         ownEncoding ? QStringList() : encodingSwitches);
    } else {
        line = TidyCommand::forEntry(spec.program, TidyCommand::withEncoding(spec.commonOptions, encodingSwitches),
                                     spec.outputSwitch, spec.documentPath);
    }
    // Extra arguments go in just before the document, which must be the last argument and stand
    // quoted at the end of the text. For a path of 6 characters, 8 are chopped: the path and its
    // two quotes. List and text are changed together so that both show the same command.
    if (!spec.extraArguments.isEmpty()) {
        line.arguments.removeLast();
        line.arguments << spec.extraArguments << spec.documentPath;
        line.text.chop(spec.documentPath.size() + 2);
        if (!line.text.endsWith(QLatin1Char(' ')))
            line.text += QLatin1Char(' ');
        for (const QString &argument : spec.extraArguments)
            line.text += (argument.contains(QLatin1Char(' ')) ? QLatin1Char('"') + argument + QLatin1Char('"') : argument)
                       + QLatin1Char(' ');
        line.text += QLatin1Char('"') + spec.documentPath + QLatin1Char('"');
    }
    return line;
}

TidyJob::TidyJob(Spec spec, ProcessRunner &runner)
    : m_spec(std::move(spec)), m_runner(runner)
{
    m_result.processed = true;
}

TidyJob::~TidyJob()
{
    // The handler captures this job, so it must be gone before the job is. A runner the job did
    // not start is left untouched.
    if (m_ownsRunner) {
        m_runner.setLineHandler({});
        // Leaving a job behind (the run ended by an exception) must not
        // leave its child running.
        if (m_runner.isWaiting())
            m_runner.kill();
    }
}

void TidyJob::skip(const QString &why)
{
    m_lines.note(m_spec.documentPath + QStringLiteral(": skipped, ") + why);
    m_result.failed = true;
    m_result.failure = why;
    m_reader.reset();
    m_state = State::Done;
}

void TidyJob::noteStopped()
{
    m_lines.note(m_spec.documentPath + QStringLiteral(": stopped"));
    m_result.stopped = true;
    m_reader.reset();
    m_state = State::Done;
}

// A running child is only asked to end here; the job reaches Done when a later step() finds the
// runner ready. In the earlier states no child exists, so the job ends at once.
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

// True means more work can be done right away; false means the job is done or waits for the child.
bool TidyJob::step()
{
    switch (m_state) {
    case State::Check: {
        if (!m_spec.refusal.isEmpty()) {
            skip(m_spec.refusal);
            return false;
        }
        m_reader = std::make_unique<DocumentReader>();
        int error = 0;
        switch (m_reader->open(m_spec.documentPath, &error)) {
        case DocumentReader::Kind::NotRegular:
            // A named pipe or a device would block whoever opens it.
            skip(QStringLiteral("it is not a regular file"));
            return false;
        case DocumentReader::Kind::Missing:
        case DocumentReader::Kind::Unreadable:
            // tidy says itself what is wrong with a file it cannot read; the
            // document counts as failed all the same.
            m_reader.reset();
            // The tool still runs, without sniffed switches, and finishTool() turns this flag into
            // a failure.
            m_unreadable = true;
            m_state = State::Start;
            return true;
        case DocumentReader::Kind::Regular:
            m_state = State::Probe;
            return true;
        }
        return true;
    }
    case State::Probe: {
        if (m_buffer.size() != kProbePiece)
            m_buffer.resize(kProbePiece);
        // A limited number of pieces per step gives control back to the caller during a large
        // document; the reader and the sniffer keep their place between steps.
        for (int i = 0; i < kProbePiecesPerStep; ++i) {
            const qint64 n = m_reader->read(m_buffer.data(), kProbePiece);
            if (n < 0) {
                // Unreadable after all: tidy reports it in its own words.
                m_reader.reset();
                m_unreadable = true;
                m_state = State::Start;
                return true;
            }
            if (n == 0) {
                m_reader.reset();
                // Only the end of the file settles the encoding, since later bytes can still
                // change the sniffer's choice.
                const EncodingSniffer::Choice choice = m_sniffer.finish();
                if (choice.kind == EncodingSniffer::Kind::Unreadable) {
                    skip(QStringLiteral("its encoding cannot be read without loss (%1)").arg(choice.reason));
                    return false;
                }
                m_encoding = choice.switches;
                m_state = State::Start;
                return true;
            }
            m_sniffer.feed(m_buffer.constData(), n);
        }
        return true;
    }
    case State::Start:
        // Frees the probe buffer before the tool runs.
        m_buffer = QByteArray();
        startTool();
        return false;
    case State::Running:
        if (!m_runner.isWaiting()) {
            finishTool();
            return false;
        }
        return false;
    case State::Done:
        return false;
    }
    return false;
}

void TidyJob::startTool()
{
    m_runner.setCommandLine(commandLineFor(m_spec, m_encoding));
    try {
        m_runner.start();
    } catch (...) {
        // A runner that is busy belongs to another run: its lines and its
        // child are left alone.
        m_result.failed = true;
        m_result.failure = QStringLiteral("tidy could not be started");
        m_state = State::Done;
        throw;
    }
    // The output comes through the event loop, so nothing is missed.
    m_runner.setLineHandler([this](const QByteArray &line, bool startsOnNewLine) { m_lines.deliver(line, startsOnNewLine); });
    // Set only after a successful start, so that a job whose start threw does not kill another
    // run's child in its destructor.
    m_ownsRunner = true;
    m_state = State::Running;
}

void TidyJob::finishTool()
{
    m_runner.setLineHandler({});
    m_ownsRunner = false;
    m_result.exit = m_runner.exitStatus();
    // The counts are taken before the job adds any closing note of its own.
    m_result.errors = m_lines.errorLines();
    m_result.warnings = m_lines.warningLines();
    const ExitStatus &exit = m_result.exit;
    // A stop is checked first, because the signal that ended a stopped child would otherwise be
    // reported as a failure.
    if (m_stopRequested || m_runner.wasStopped()) {
        noteStopped();
        return;
    }
    if (exit.signaled) {
        m_lines.note(m_spec.documentPath + QStringLiteral(": tidy ended by %1").arg(exit.text()));
        m_result.failed = true;
        m_result.failure = QStringLiteral("tidy ended by %1").arg(exit.text());
    } else if (m_unreadable) {
        m_result.failed = true;
        m_result.failure = QStringLiteral("the document cannot be read");
    } else if (exit.code >= 2 && m_result.errors == 0) {
        // Reached by code 2 without error lines. Code 2 with three error lines, or code 1, does
        // not mark the job as failed.
        m_lines.note(m_spec.documentPath + QStringLiteral(": tidy failed with %1 and no message").arg(exit.text()));
        m_result.failed = true;
        m_result.failure = QStringLiteral("tidy failed with %1").arg(exit.text());
    }
    m_state = State::Done;
}
