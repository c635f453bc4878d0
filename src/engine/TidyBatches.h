#pragma once

#include "core/BatchOutput.h"
#include "core/CommandLine.h"
#include "platform/ProcessRunner.h"
#include "platform/ScopedFd.h"

#include <QProcessEnvironment>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>


// Checks that hand several documents to one tidy. Starting tidy costs more
// than checking a small page, so where nothing is written back a run's
// documents are gathered by the command line they need and given to tidy
// in batches, up to `processes` at once. tidy reads each document through
// the very descriptor it was looked at through, and writes its cleaned text
// to a private file of the batch, which is compared with the document and
// dropped.
//
// Each document still gets what a tidy of its own would have told it: its
// messages, its status and whether tidy would change it. Where a batch's
// output cannot be shared out with certainty (tidy died, a summary is
// missing, a message names no place), the batch is run again in halves, and
// a document alone in such a batch is run by itself, so one bad document
// never takes others' results with it.
class TidyBatches
{
public:
    // At most: a run shares its documents out so that every tidy gets as
    // many batches as the others (see RunController). tidy's start costs
    // as much as checking dozens of small pages, and a batch that has to be
    // split costs more the larger it is. Measured with two jobs: 300 small
    // pages took 26.1 ms in batches of 50, 24.9 in batches of 75; 964 real
    // pages 931 ms with 50, 845 with 75, 877 with 100. The bytes keep large
    // pages' cleaned texts from piling up in memory.
    static constexpr int kDocuments = 100;
    static constexpr qint64 kBytes = 4 * 1024 * 1024;

    // What a member's share holds of tidy's text for it. A check compares
    // it and needs none; where the text goes wherever the option text sends
    // it, to standard output, its own tidy prints it among its lines, after
    // its messages: where tidy writes it (a document without errors of its
    // own, or any document when the output is forced), the lines of the text
    // that a list takes come after the messages of the share.
    enum class Text { None, Lines, LinesEvenWithErrors };

    // A document that waits for its batch.
    class Member
    {
    public:
        virtual ~Member() = default;
        // Its share of what tidy printed, and whether tidy would change it.
        virtual void batchDone(const BatchOutput::Share &share, bool wouldChange) = 0;
        // No batch could speak for it: it needs a tidy of its own. Told only
        // while a tidy is free; the member says aloneDone() once that tidy
        // is over (or it needs it no more).
        virtual void runAlone() = 0;
    };

    // Up to `documents` documents in a batch, and `processes` batches at once;
    // tidy shows `shownErrors` errors of a document of its own (its
    // "show-errors").
    TidyBatches(int processes, int documents, int shownErrors, QProcessEnvironment environment,
                std::function<void()> wake);
    ~TidyBatches();
    TidyBatches(const TidyBatches &) = delete;
    TidyBatches &operator=(const TidyBatches &) = delete;

    // Whether a document of `size` bytes goes into a batch at all.
    static bool takes(qint64 size) { return size <= kBytes; }

    // A member to come: batches are not started half full while members
    // the run has made may still enlist.
    void expect() { ++m_expected; }
    void unexpect() { --m_expected; }
    // `line` is the command line without the document; `document` (of
    // `size` bytes when it was looked at) stays open until the member is
    // done or withdrawn. Counts as unexpect().
    void enlist(Member *member, const CommandLine &line, int document, qint64 size, Text text = Text::None);
    // The member needs nothing more (it was stopped, or it is going).
    void withdraw(Member *member);
    // The tidy of its own that runAlone() let a member start is over.
    void aloneDone(Member *member);
    // Whether the member's document is in a batch whose tidy runs, rather
    // than still waiting for its batch's turn.
    bool isRunning(const Member *member) const;

    // One turn: hands out what ended batches printed and starts what is due.
    void pump();
    // Ends every batch at once.
    void stop();

private:
    struct Waiting
    {
        Member *member = nullptr;
        int document = -1;
        qint64 size = 0;
        Text text = Text::None;
    };
    struct Batch
    {
        CommandLine line;
        std::vector<Waiting> members;
        qint64 bytes = 0;
    };
    struct Running;

    void cut(bool everything);
    // Starts ready batches while a tidy is free.
    void startReady();
    bool start(Batch batch);
    void conclude(Running &running);
    // Sends a member to a tidy of its own once one is free: those count
    // among the `processes` tidys as batches do.
    void sendAlone(Member *member);
    void startAlone();

    int m_processes;
    int m_documents;
    int m_shownErrors;
    ProcessRunner::PreparedEnvironment m_environment;
    std::function<void()> m_wake;
    int m_expected = 0;
    // Keyed by the arguments: documents that need other switches never share.
    std::map<std::pair<QString, QStringList>, Batch> m_gathering;
    std::deque<Batch> m_ready;
    std::vector<std::unique_ptr<Running>> m_running;
    // Members waiting for a tidy of their own, and those running one.
    std::deque<Member *> m_aloneWaiting;
    std::vector<Member *> m_aloneRunning;
    // Output files that ended batches gave back, for the next ones.
    std::vector<ScopedFd> m_spareOutputs;
};
