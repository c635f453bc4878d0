#pragma once

#include "core/BatchOutput.h"
#include "core/CommandLine.h"

#include <QProcessEnvironment>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ProcessRunner;

// Checks that hand several documents to one tidy. Starting tidy costs more
// than checking a small page, so where nothing is written back a run's
// documents are gathered by the command line they need and given to tidy
// in batches, up to `processes` at once. tidy reads private copies, made
// from the very descriptors the documents were looked at through, and
// writes its cleaned text over those copies, which are compared with the
// documents and dropped.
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
    // Fifty small pages make tidy's start a small share of a batch's time,
    // and a batch that has to be split costs more the larger it is; the
    // bytes keep large pages from piling up in the scratch folder.
    static constexpr int kDocuments = 50;
    static constexpr qint64 kBytes = 4 * 1024 * 1024;

    // A document that waits for its batch.
    class Member
    {
    public:
        virtual ~Member() = default;
        // Its share of what tidy printed, and whether tidy would change it.
        virtual void batchDone(const BatchOutput::Share &share, bool wouldChange) = 0;
        // No batch could speak for it: it needs a tidy of its own.
        virtual void runAlone() = 0;
    };

    // Up to `documents` documents in a batch, and `processes` batches at once.
    TidyBatches(int processes, int documents, QProcessEnvironment environment, std::function<void()> wake);
    ~TidyBatches();
    TidyBatches(const TidyBatches &) = delete;
    TidyBatches &operator=(const TidyBatches &) = delete;

    // Whether a document of `size` bytes goes into a batch at all.
    static bool takes(qint64 size) { return size <= kBytes; }

    // A member to come: batches are not started half full while members
    // the run has made may still enlist.
    void expect() { ++m_expected; }
    void unexpect() { --m_expected; }
    // `line` is the command line without the document; `document` stays
    // open until the member is done or withdrawn. Counts as unexpect().
    void enlist(Member *member, const CommandLine &line, int document);
    // The member needs nothing more (it was stopped, or it is going).
    void withdraw(Member *member);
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
    };
    struct Batch
    {
        CommandLine line;
        std::vector<Waiting> members;
        qint64 bytes = 0;
    };
    struct Running;

    void cut(bool everything);
    bool start(Batch batch);
    void conclude(Running &running);

    int m_processes;
    int m_documents;
    QProcessEnvironment m_environment;
    std::function<void()> m_wake;
    int m_expected = 0;
    int m_serial = 0;
    // Keyed by the arguments: documents that need other switches never share.
    std::map<QStringList, Batch> m_gathering;
    std::deque<Batch> m_ready;
    std::vector<std::unique_ptr<Running>> m_running;
};
