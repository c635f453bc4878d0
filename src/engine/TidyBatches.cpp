#include "engine/TidyBatches.h"

#include "core/DocPath.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/ScopedFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct TidyBatches::Running
{
    std::unique_ptr<ProcessRunner> runner;
    Batch batch;
    std::vector<QByteArray> copies;
    std::vector<QByteArray> lines;

    ~Running()
    {
        if (runner) {
            runner->setLineHandler({});
            runner->setFinishedHandler({});
            if (runner->isWaiting())
                runner->kill();
        }
        for (const QByteArray &copy : copies)
            ::unlink(copy.constData());
    }
};

TidyBatches::TidyBatches(int processes, int documents, QProcessEnvironment environment, std::function<void()> wake)
    : m_processes(std::max(1, processes)),
      m_documents(std::max(1, documents)),
      m_environment(std::move(environment)),
      m_wake(std::move(wake))
{
}

TidyBatches::~TidyBatches() = default;

void TidyBatches::enlist(Member *member, const CommandLine &line, int document)
{
    --m_expected;
    struct stat status;
    const qint64 size = ::fstat(document, &status) == 0 ? qint64(status.st_size) : 0;
    Batch &batch = m_gathering[QStringList{line.program} + line.arguments];
    if (batch.members.empty())
        batch.line = line;
    batch.members.push_back(Waiting{member, document, size});
    batch.bytes += size;
}

void TidyBatches::withdraw(Member *member)
{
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
            while (count < batch.members.size() && count < size_t(m_documents)
                   && (count == 0 || bytes + batch.members[count].size <= kBytes)) {
                bytes += batch.members[count].size;
                ++count;
            }
            if (count == 0 || (count == batch.members.size() && count < size_t(m_documents) && bytes < kBytes))
                break;
            cutOff(count);
        }
        // The rest once no more can come, shared among the free processes,
        // so that a short list keeps every process busy.
        if (everything && !batch.members.empty()) {
            const int free = std::max<int>(1, m_processes - int(m_running.size()) - int(m_ready.size()));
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
    // The copies' names are bytes from here on: tidy's messages name them so.
    const DocPath scratch = DocPath::fromText(AppPaths::privateScratchDir());
    const int serial = ++m_serial;
    std::vector<Waiting> alone;
    for (const Waiting &w : batch.members) {
        QByteArray copy;
        if (!scratch.isEmpty()) {
            copy = scratch
                       .join(DocPath::fromBytes("batch-" + QByteArray::number(serial) + '-'
                                                + QByteArray::number(running->copies.size() + alone.size()) + ".html"))
                       .bytes();
            const ScopedFd out(::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (out.get() >= 0 && copyFileContents(w.document, out.get())) {
                running->copies.push_back(copy);
                running->batch.members.push_back(w);
                continue;
            }
            if (out.get() >= 0)
                ::unlink(copy.constData());
        }
        // No room for a copy: the document is checked the usual way.
        alone.push_back(w);
    }
    for (const Waiting &w : alone)
        w.member->runAlone();
    if (running->copies.empty())
        return false;
    running->batch.line = batch.line;

    CommandLine line = batch.line;
    // Every message names its copy, and tidy writes its text over it. tidy
    // writes its messages a byte at a time, and its notes ("Info:", one per
    // unquoted attribute) go to no list: a page can have thousands.
    line.arguments << QStringLiteral("--gnu-emacs") << QStringLiteral("yes") << QStringLiteral("--write-back")
                   << QStringLiteral("yes") << QStringLiteral("--force-output") << QStringLiteral("yes")
                   << QStringLiteral("--show-info") << QStringLiteral("no");
    for (const QByteArray &copy : running->copies)
        line.arguments << DocPath::fromBytes(copy).text();
    line.text = line.program + QLatin1Char(' ') + line.arguments.join(QLatin1Char(' '));

    running->runner = std::make_unique<ProcessRunner>();
    ProcessRunner &runner = *running->runner;
    runner.setEnvironment(m_environment);
    runner.setCommandLine(line);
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
            w.member->runAlone();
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
        shares = BatchOutput::split(running.lines, running.copies, exit.code);
    std::vector<Waiting> &members = running.batch.members;
    if (!shares) {
        if (running.runner->wasStopped())
            return;
        if (members.size() == 1) {
            if (members.front().member)
                members.front().member->runAlone();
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
        const BatchOutput::Share &share = (*shares)[i];
        // tidy writes its text only where it would write the document; an
        // empty text changes nothing, as with a tidy of its own.
        bool wouldChange = false;
        if (share.exitCode <= 1) {
            const ScopedFd copy(::open(running.copies[i].constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            struct stat status;
            if (copy.get() >= 0 && ::fstat(copy.get(), &status) == 0 && status.st_size > 0)
                wouldChange = !sameFileContents(copy.get(), members[i].document);
        }
        member->batchDone(share, wouldChange);
    }
}

void TidyBatches::pump()
{
    for (size_t i = 0; i < m_running.size();) {
        if (m_running[i]->runner->isWaiting()) {
            ++i;
            continue;
        }
        std::unique_ptr<Running> done = std::move(m_running[i]);
        m_running.erase(m_running.begin() + qsizetype(i));
        conclude(*done);
    }
    cut(m_expected <= 0);
    while (int(m_running.size()) < m_processes && !m_ready.empty()) {
        Batch next = std::move(m_ready.front());
        m_ready.pop_front();
        start(std::move(next));
    }
}
