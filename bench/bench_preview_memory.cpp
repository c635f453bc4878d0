// Memory of a preview over many documents: the heap a preview of 100 pages
// of 100 KB holds once it is done (tidy's text for each kept in the scratch
// folder, not in memory), against the heap a check of the same pages holds
// after its run, which keeps no text at all.
#include "BenchSupport.h"
#include "support/TestSupport.h"

#include "core/BatchRun.h"
#include "core/TidyCommand.h"
#include "engine/DocumentPreview.h"
#include "engine/RunController.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kRounds = 5;
constexpr int kDocuments = 100;

using bench::Stats;

QByteArray page(int n)
{
    QByteArray text = "<html><head><title>Page " + QByteArray::number(n) + "</title></head><body>\n";
    for (int i = 0; text.size() < 100 * 1024; ++i)
        text += "<H2>Section " + QByteArray::number(i) + "</H2>\n<P>Text with <B>bold</B> and <a href=p"
                + QByteArray::number(i) + ".html>a link</a>\n<P>More text.\n";
    return text + "</body></html>\n";
}

RunPlan plan(DocumentRequest::Output output)
{
    RunPlan p = RunPlan::forWindow(AppPaths::tidyProgram(), TidyCommand::commonOptionString(TidyOptions{}));
    p.output = output;
    return p;
}

// Heap held by a preview of every page, measured while it still lives.
double previewHeld(const QString &folder, const QStringList &names)
{
    const qint64 before = bench::heapInUse();
    DocumentPreview preview;
    std::vector<DocumentPreview::Entry> entries;
    for (const QString &name : names)
        entries.push_back({DocPath::fromText(folder), DocPath::fromText(name)});
    QSignalSpy finished(&preview, &DocumentPreview::finished);
    preview.start(plan(DocumentRequest::Output::InPlace), entries, 2);
    if (!finished.wait(600000))
        qFatal("the preview did not end");
    for (int i = 0; i < preview.count(); ++i) {
        if (preview.item(i).state != PreviewStore::Item::State::Ready || !preview.item(i).changed)
            qFatal("page %d has no text to apply", i);
    }
    return double(bench::heapInUse() - before) / (1024.0 * 1024.0);
}

// Heap held by the controller of a check of every page after its run.
double checkHeld(const QString &folder, const QStringList &names)
{
    const qint64 before = bench::heapInUse();
    RunController controller;
    controller.setJobs(2);
    bench::NullSink sink;
    QSignalSpy finished(&controller, &RunController::finished);
    controller.start(
        plan(DocumentRequest::Output::CheckOnly), int(names.size()),
        [&](int position) -> std::optional<RunController::Entry> {
            if (position > names.size())
                return std::nullopt;
            return RunController::Entry{DocPath::fromText(folder), DocPath::fromText(names.at(position - 1))};
        },
        sink);
    if (!finished.wait(600000))
        qFatal("the check did not end");
    return double(bench::heapInUse() - before) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (realTidy().isEmpty()) {
        std::printf("tidy is not installed\n");
        return 0;
    }
    TestEnvironment env;
    Scratch files;
    QStringList names;
    for (int i = 0; i < kDocuments; ++i) {
        names << QStringLiteral("page%1.html").arg(i);
        files.write(names.last(), page(i));
    }
    Stats preview, check;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            preview.add(previewHeld(files.path(), names));
            check.add(checkHeld(files.path(), names));
        } else {
            check.add(checkHeld(files.path(), names));
            preview.add(previewHeld(files.path(), names));
        }
    }
    std::printf("heap held after %d pages of 100 KB (%.1f MB of tidy's text), %d rounds\n", kDocuments,
                kDocuments * 0.1, kRounds);
    std::printf("  %-28s min %7.2f MB   median %7.2f MB\n", "preview, still open", preview.min(), preview.median());
    std::printf("  %-28s min %7.2f MB   median %7.2f MB\n", "check of the same pages", check.min(), check.median());
    std::printf("preview_heap_over_check_mb: %.2f (target <= 2)\n", preview.median() - check.median());
    return 0;
}
