#include "engine/TidyBatches.h"

#include "core/DocPath.h"
#include "core/LineCutter.h"
#include "core/MessageSort.h"
#include "platform/Descriptor.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/ScopedFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct TidyBatches::Running
{
    std::unique_ptr<ProcessRunner> runner;
    Batch batch;
    // The files tidy writes the members' texts to, and the paths tidy knows
    // the members' documents by.
    std::vector<ScopedFd> outputFds;
    std::vector<QByteArray> inputs;
    std::vector<QByteArray> lines;

    ~Running()
    {
        if (runner) {
            runner->setLineHandler({});
            runner->setFinishedHandler({});
            if (runner->isWaiting())
                runner->kill();
        }
    }
};

namespace {

// More errors than any batch's documents have between them.
constexpr int kNoErrorLimit = 1000000000;

// The file tidy writes a member's cleaned text to: one without a name,
// which only the batch's tidy gets, among its descriptors. Making it costs
// no folder entry, and nothing is left behind however the run ends. One
// that an ended batch gave back (emptied) is used again, which costs less
// than a new one. Invalid when none can be made.
ScopedFd makeOutput(ScopedFd spare)
{
    if (spare.isValid())
        return spare;
    return ScopedFd(::memfd_create("velquin-output", MFD_CLOEXEC));
}

// The lines of the text tidy wrote to `output` that a list takes, cut as
// its own tidy's would be: its text starts on a line of its own, after the
// summary, and a line of tidy's ends it. False when the file cannot be
// read to its end.
bool addTextLines(int output, BatchOutput::Share &share)
{
    LineCutter cutter;
    const auto keep = [&share](const QByteArray &line, bool) {
        if (MessageSort::destinationOf(line).filed())
            share.lines.push_back(line);
    };
    static thread_local QByteArray buffer(64 * 1024, Qt::Uninitialized);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = Descriptor::readFullyAt(output, buffer.data(), size_t(buffer.size()), offset);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        cutter.cut(buffer.constData(), n, keep);
        offset += n;
    }
    cutter.finish(keep);
    return true;
}

} // namespace

TidyBatches::TidyBatches(int processes, int documents, int shownErrors, QProcessEnvironment environment,
                         std::function<void()> wake)
    : m_processes(std::max(1, processes)),
      m_documents(std::max(1, documents)),
      m_shownErrors(shownErrors),
      m_environment(ProcessRunner::prepareEnvironment(environment)),
      m_wake(std::move(wake))
{
}

// Defined here because m_running can only be destroyed where Running is complete.
TidyBatches::~TidyBatches() = default;

void TidyBatches::enlist(Member *member, const CommandLine &line, int document, qint64 size, Text text)
{
    --m_expected;
    Batch &batch = m_gathering[{line.program, line.arguments}];
    if (batch.members.empty())
        batch.line = line;
    batch.members.push_back(Waiting{member, document, size, text});
    batch.bytes += size;
    // A full batch goes to a free tidy at once: the run may make many more
    // documents ready in the same turn, and tidy need not wait for them.
    if (batch.members.size() >= size_t(m_documents) || batch.bytes >= kBytes) {
        cut(false);
        startReady();
    }
}

void TidyBatches::sendAlone(Member *member)
{
    m_aloneWaiting.push_back(member);
    startAlone();
}

void TidyBatches::startAlone()
{
    while (!m_aloneWaiting.empty() && int(m_running.size() + m_aloneRunning.size()) < m_processes) {
        Member *member = m_aloneWaiting.front();
        m_aloneWaiting.pop_front();
        m_aloneRunning.push_back(member);
        member->runAlone();
    }
}

void TidyBatches::aloneDone(Member *member)
{
    if (std::erase(m_aloneRunning, member) > 0)
        startAlone();
}

void TidyBatches::withdraw(Member *member)
{
    std::erase(m_aloneWaiting, member);
    if (std::erase(m_aloneRunning, member) > 0)
        startAlone();
    const auto drop = [member](Batch &batch) {
        std::erase_if(batch.members, [member](const Waiting &w) { return w.member == member; });
    };
    for (auto &[key, batch] : m_gathering)
        drop(batch);
    for (Batch &batch : m_ready)
        drop(batch);
    for (auto &running : m_running) {
        // Its place in the batch stays, so the output still shares out; its
        // share goes to nobody.
        for (Waiting &w : running->batch.members) {
            if (w.member == member)
                w.member = nullptr;
        }
        const bool anyone = std::any_of(running->batch.members.begin(), running->batch.members.end(),
                                        [](const Waiting &w) { return w.member; });
        if (!anyone && running->runner->isWaiting())
            running->runner->stop();
    }
}

bool TidyBatches::isRunning(const Member *member) const
{
    return std::any_of(m_running.begin(), m_running.end(), [member](const std::unique_ptr<Running> &running) {
        return std::any_of(running->batch.members.begin(), running->batch.members.end(),
                           [member](const Waiting &w) { return w.member == member; });
    });
}

void TidyBatches::stop()
{
    m_aloneWaiting.clear();
    m_aloneRunning.clear();
    m_gathering.clear();
    m_ready.clear();
    m_running.clear();
}

void TidyBatches::cut(bool everything)
{
    for (auto it = m_gathering.begin(); it != m_gathering.end();) {
        Batch &batch = it->second;
        const auto cutOff = [&](size_t count) {
            Batch part;
            part.line = batch.line;
            part.members.assign(batch.members.begin(), batch.members.begin() + qsizetype(count));
            for (const Waiting &w : part.members)
                part.bytes += w.size;
            batch.members.erase(batch.members.begin(), batch.members.begin() + qsizetype(count));
            batch.bytes -= part.bytes;
            m_ready.push_back(std::move(part));
        };
        // Full batches go at once.
        while (true) {
            size_t count = 0;
            qint64 bytes = 0;
            // The first document is taken whatever its size, so the loop always gets on. Documents
            // of 3 MiB and 2 MiB are cut apart, since together they pass the 4 MiB of kBytes.
            while (count < batch.members.size() && count < size_t(m_documents)
                   && (count == 0 || bytes + batch.members[count].size <= kBytes)) {
                bytes += batch.members[count].size;
                ++count;
            }
            // What is left fills neither limit and may still grow. With a limit of 50, 120 small
            // pages give two batches of 50 and leave 20 here.
            if (count == 0 || (count == batch.members.size() && count < size_t(m_documents) && bytes < kBytes))
                break;
            cutOff(count);
        }
        // The rest once no more can come, shared among the free processes,
        // so that a short list keeps every process busy.
        if (everything && !batch.members.empty()) {
            const int free = std::max<int>(1, m_processes - int(m_running.size()) - int(m_ready.size()));
            // Rounded up, so there are no more parts than free processes: 20 documents for 3 free
            // processes give a share of 7, cut as 7, 7 and 6.
            const size_t share = (batch.members.size() + size_t(free) - 1) / size_t(free);
            while (!batch.members.empty())
                cutOff(std::min(share, batch.members.size()));
        }
        if (batch.members.empty())
            it = m_gathering.erase(it);
        else
            ++it;
    }
}

bool TidyBatches::start(Batch batch)
{
    auto running = std::make_unique<Running>();
    std::vector<Waiting> alone;
    for (const Waiting &w : batch.members) {
        ScopedFd spare;
        if (!m_spareOutputs.empty()) {
            spare = std::move(m_spareOutputs.back());
            m_spareOutputs.pop_back();
        }
        ScopedFd output = makeOutput(std::move(spare));
        if (output.isValid()) {
            running->outputFds.push_back(std::move(output));
            running->batch.members.push_back(w);
            continue;
        }
        // No room for its text: the document is checked the usual way.
        alone.push_back(w);
    }
    for (const Waiting &w : alone)
        sendAlone(w.member);
    const size_t count = running->batch.members.size();
    if (count == 0)
        return false;
    running->batch.line = batch.line;

    CommandLine line = batch.line;
    // tidy reads each document through the very descriptor it was looked
    // at through, and writes its text to a file of the batch's own, named
    // before it: options on tidy's command line apply to the documents
    // after them. Nothing may write the documents themselves, whatever the
    // options say. Every message names its document's descriptor. tidy
    // writes its messages a byte at a time, and its notes ("Info:", one per
    // unquoted attribute) go to no list: a page can have thousands. tidy
    // counts errors over all its documents and stops showing messages once
    // the count reaches its limit: the batch has none, and each share is cut
    // where the document's own tidy would have stopped.
    line.arguments << QStringLiteral("--gnu-emacs") << QStringLiteral("yes") << QStringLiteral("--write-back")
                   << QStringLiteral("no") << QStringLiteral("--force-output") << QStringLiteral("yes")
                   << QStringLiteral("--show-info") << QStringLiteral("no") << QStringLiteral("--show-errors")
                   << QString::number(kNoErrorLimit);
    std::vector<int> descriptors;
    descriptors.reserve(2 * count);
    for (const Waiting &w : running->batch.members)
        descriptors.push_back(w.document);
    for (const ScopedFd &output : running->outputFds)
        descriptors.push_back(output.get());
    for (size_t i = 0; i < count; ++i) {
        const QString input = ProcessRunner::inputPath(int(i));
        running->inputs.push_back(input.toUtf8());
        line.arguments << QStringLiteral("-o") << ProcessRunner::inputPath(int(count + i)) << input;
    }
    line.text = line.program + QLatin1Char(' ') + line.arguments.join(QLatin1Char(' '));

    running->runner = std::make_unique<ProcessRunner>();
    ProcessRunner &runner = *running->runner;
    runner.setEnvironment(m_environment);
    // The batch's runner goes once its output is shared out, after the next
    // batch has started.
    runner.keepEndedChild(true);
    runner.setCommandLine(line);
    runner.setInputFiles(std::move(descriptors));
    std::vector<QByteArray> &lines = running->lines;
    runner.setLineHandler([&lines](const QByteArray &text, bool startsOnNewLine) {
        if (startsOnNewLine || lines.empty())
            lines.push_back(text);
        else
            lines.back() = text;
    });
    runner.setFinishedHandler([this] { m_wake(); });
    try {
        runner.start();
    } catch (...) {
        // Each document then tries a tidy of its own, and the run learns
        // from the first why none starts.
        for (const Waiting &w : running->batch.members)
            sendAlone(w.member);
        return false;
    }
    m_running.push_back(std::move(running));
    return true;
}

void TidyBatches::conclude(Running &running)
{
    const ExitStatus &exit = running.runner->exitStatus();
    std::optional<std::vector<BatchOutput::Share>> shares;
    if (!running.runner->wasStopped() && !exit.signaled)
        shares = BatchOutput::split(running.lines, running.inputs, exit.code, m_shownErrors);
    std::vector<Waiting> &members = running.batch.members;
    if (!shares) {
        if (running.runner->wasStopped())
            return;
        if (members.size() == 1) {
            if (members.front().member)
                sendAlone(members.front().member);
            return;
        }
        // Halves, ahead of everything else: the documents that could not
        // be told apart are the oldest waiting.
        std::erase_if(members, [](const Waiting &w) { return !w.member; });
        const size_t half = (members.size() + 1) / 2;
        Batch second;
        second.line = running.batch.line;
        second.members.assign(members.begin() + qsizetype(half), members.end());
        members.resize(half);
        Batch first;
        first.line = running.batch.line;
        first.members = std::move(members);
        for (Batch *part : {&first, &second}) {
            for (const Waiting &w : part->members)
                part->bytes += w.size;
        }
        if (!second.members.empty())
            m_ready.push_front(std::move(second));
        if (!first.members.empty())
            m_ready.push_front(std::move(first));
        return;
    }
    for (size_t i = 0; i < members.size(); ++i) {
        Member *member = members[i].member;
        if (!member)
            continue;
        BatchOutput::Share &share = (*shares)[i];
        if (share.alone) {
            sendAlone(member);
            continue;
        }
        const Text text = members[i].text;
        if ((text == Text::LinesEvenWithErrors || (text == Text::Lines && share.exitCode <= 1))
            && !addTextLines(running.outputFds[i].get(), share)) {
            // Its own tidy tells it what its text holds.
            sendAlone(member);
            continue;
        }
        // tidy writes its text only where it would write the document; an
        // empty text changes nothing, as with a tidy of its own.
        bool wouldChange = false;
        if (text == Text::None && share.exitCode <= 1) {
            const int output = running.outputFds[i].get();
            struct stat status;
            if (::fstat(output, &status) == 0 && status.st_size > 0)
                wouldChange = !sameFileContents(output, qint64(status.st_size), members[i].document);
        }
        member->batchDone(share, wouldChange);
    }
}

void TidyBatches::pump()
{
    std::vector<std::unique_ptr<Running>> ended;
    for (size_t i = 0; i < m_running.size();) {
        if (m_running[i]->runner->isWaiting()) {
            ++i;
            continue;
        }
        ended.push_back(std::move(m_running[i]));
        m_running.erase(m_running.begin() + qsizetype(i));
    }
    // The tidy that ended gets the next batch before its output is shared
    // out, which takes a while for many documents.
    startReady();
    for (const std::unique_ptr<Running> &done : ended) {
        conclude(*done);
        // Its tidy is gone: the files serve the next batches, emptied now,
        // while tidy works on the next batch, and so that a document tidy
        // never writes for cannot be compared with another's text.
        for (ScopedFd &output : done->outputFds) {
            if (m_spareOutputs.size() < size_t(m_processes) * size_t(m_documents) && ::ftruncate(output.get(), 0) == 0)
                m_spareOutputs.push_back(std::move(output));
        }
    }
    cut(m_expected <= 0);
    startReady();
}

void TidyBatches::startReady()
{
    // Documents that wait for a tidy of their own go first: they have
    // waited longest.
    startAlone();
    while (int(m_running.size() + m_aloneRunning.size()) < m_processes && !m_ready.empty()) {
        Batch next = std::move(m_ready.front());
        m_ready.pop_front();
        start(std::move(next));
    }
}
