// What the safe rewrite costs per document: 300 documents rewritten in place
// by the run engine through a temporary file, a rename and a backup, against
// the same engine letting tidy write each document itself ("-m"). Both sides
// do the same work on the same documents apart from the way the new text
// reaches the disk, so their difference is the safe rewrite's own cost (the
// figure). tidy's "-m" in a shell loop is shown beside them for scale only:
// its fork per document hides the cost the figure bounds. The sides
// alternate over the rounds; each starts from fresh copies of the documents
// with nothing left to write back.
#include "BenchSupport.h"
#include "support/ui/WindowTestSupport.h"

#include "core/BatchRun.h"
#include "core/TidyCommand.h"
#include "engine/BackupStore.h"
#include "engine/TidyJob.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "ui/exception_report/VelquinApplication.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDocuments = 300;
constexpr int kRounds = 5;

double engineSeconds(const QStringList &documents, bool safe)
{
    const QString tidy = realTidy();
    const QString common = TidyCommand::commonOptionString(TidyOptions{});
    // The safe rewrite, or tidy rewriting each document itself ("-m").
    RunPlan plan =
        safe ? RunPlan::forWindow(tidy, common) : RunPlan::forAutomatic(tidy, common + QStringLiteral("-m "), false);
    if (safe)
        plan.output = TidyJob::Output::InPlace;
    ProcessRunner runner;
    runner.setEnvironment(TidyCommand::environment());
    bench::NullSink sink;
    QElapsedTimer clock;
    clock.start();
    BackupStore backups;
    BatchRun run(
        1, int(documents.size()),
        [&](int position, int) -> std::unique_ptr<DocumentJob> {
            TidyJob::Request request(plan.requestFor(DocPath::fromText(documents.at(position - 1))));
            if (safe)
                request.backups = &backups;
            return std::make_unique<TidyJob>(request, runner);
        },
        sink);
    while (!run.isDone()) {
        const bool more = run.pump();
        if (run.isDone())
            break;
        QCoreApplication::processEvents(more ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents);
    }
    // The end of the run, with what it puts on disk then, counts too.
    backups.finish();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (safe && backups.replacedCount() != documents.size())
        qFatal("only %d of %lld documents were replaced", backups.replacedCount(),
               static_cast<long long>(documents.size()));
    // Either way every document must hold tidy's text afterwards, or the
    // side did less work than the other.
    for (const QString &path : documents) {
        const Result<QByteArray> content = readWholeFile(path);
        if (!content || content.value() == bench::kSmallPage)
            qFatal("%s was not rewritten", qPrintable(path));
    }
    return seconds;
}

double shellSeconds(const QString &folder)
{
    const QString script = bench::shellLoopScript(folder, realTidy());
    QElapsedTimer clock;
    clock.start();
    QProcess sh;
    sh.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    sh.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e9;
}

struct Side
{
    const char *name;
    std::vector<double> seconds;
    double min() const { return bench::minimum(seconds); }
    double median() const { return bench::median(seconds); }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelquinApplication app(argc, argv);
    if (realTidy().isEmpty()) {
        std::printf("safe rewrite: tidy is not installed, skipped\n");
        return 0;
    }
    WindowTestEnvironment env; // backups go to a state folder of the benchmark's own
    Scratch scratch;
    const QString folder = scratch.mkdir(QStringLiteral("docs")) + QLatin1Char('/');
    QStringList documents;
    for (int i = 0; i < kDocuments; ++i)
        documents << folder + QStringLiteral("page%1.htm").arg(i, 3, 10, QLatin1Char('0'));

    Side safe{"safe rewrite (engine)", {}};
    Side direct{"tidy -m (engine)", {}};
    Side shell{"tidy -m (shell loop)", {}};
    for (int round = 0; round < kRounds; ++round) {
        // Each round in another order, so that no side always runs first.
        std::vector<Side *> order = {&safe, &direct, &shell};
        std::rotate(order.begin(), order.begin() + round % 3, order.end());
        if (round % 2)
            std::reverse(order.begin(), order.end());
        for (Side *side : order) {
            bench::restoreSmallPages(documents);
            if (side == &shell)
                side->seconds.push_back(shellSeconds(folder));
            else
                side->seconds.push_back(engineSeconds(documents, side == &safe));
        }
        std::printf("round %d: safe %.3f s, engine -m %.3f s, shell -m %.3f s\n", round + 1, safe.seconds.back(),
                    direct.seconds.back(), shell.seconds.back());
        std::fflush(stdout);
    }
    for (const Side *side : {&safe, &direct, &shell})
        std::printf("%-22s %d documents: min %.3f s, median %.3f s\n", side->name, kDocuments, side->min(),
                    side->median());
    const double perDocument = 1000.0 / kDocuments;
    std::printf("the shell loop, for scale: the safe rewrite against it adds %.2f ms per document (median)\n",
                (safe.median() - shell.median()) * perDocument);
    std::printf("the safe rewrite adds %.2f ms per document to the same engine (min)\n",
                (safe.min() - direct.min()) * perDocument);
    // Within the same engine the difference is the safe rewrite alone, most
    // of it the sync of each new text before its rename.
    std::printf("safe_rewrite_overhead_per_document_ms: %.2f (target <= 3)\n",
                (safe.median() - direct.median()) * perDocument);
    return 0;
}
