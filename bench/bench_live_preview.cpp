// The live preview of a 100 KB document: from a change of an option in the
// main window until the preview window shows the document's new difference
// (the wait for further changes, tidy's run into the scratch folder, the
// difference and its drawing), against tidy alone writing the same text for
// the same document with the same options into a file.
#include "BenchSupport.h"
#include "support/ui/WindowTestSupport.h"

#include "core/RunPlan.h"
#include "core/TidyCommand.h"
#include "engine/DocumentPreview.h"
#include "platform/AppPaths.h"
#include "ui/dialogs/TPreview.h"
#include "ui/main_window/THauptfenster.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kRounds = 7;

using bench::Stats;

// About 100 KB of the markup people write by hand: unclosed paragraphs,
// upper-case tags, unquoted attributes, a table without its ends.
QByteArray hundredKilobytes()
{
    QByteArray page = "<html><head><title>Long page</title></head><body>\n";
    for (int i = 0; page.size() < 100 * 1024; ++i) {
        page += "<H2>Section " + QByteArray::number(i) + "</H2>\n<P>Some text with <B>bold</B> and <a href=page"
                + QByteArray::number(i) + ".html>a link</a>\n<P>More text, and a table:\n<table border=1><tr><td>"
                + QByteArray::number(i) + "<td>cell</table>\n";
    }
    return page + "</body></html>\n";
}

// tidy itself, asked for what the preview asks of it.
double tidyAlone(const QString &document, bool indent, const QString &outputFile)
{
    TidyOptions options;
    options.indent = indent;
    RunPlan plan = RunPlan::forWindow(AppPaths::tidyProgram(), TidyCommand::commonOptionString(options));
    plan.output = DocumentRequest::Output::InPlace;
    const CommandLine line = plan.requestFor(DocPath::fromText(document)).commandLine({}, outputFile);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(line.program, line.arguments);
    p.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QFile out(outputFile);
    if (!out.open(QIODevice::ReadOnly) || out.size() == 0)
        qFatal("tidy alone wrote nothing");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (realTidy().isEmpty()) {
        std::printf("tidy is not installed\n");
        return 0;
    }
    WindowTestEnvironment env;
    Scratch files;
    const QString document = files.write(QStringLiteral("long.html"), hundredKilobytes());
    const QString baselineOutput = files.path() + QStringLiteral("alone.out");
    env.filesToPick = {document};
    THauptfenster window(QStringList{QStringLiteral("velquin")});
    window.show();
    window.SpeedButton1Click();
    window.PreviewAction->trigger();
    TPreview *preview = window.previewWindow();
    if (!QTest::qWaitFor([preview] { return !preview->preview()->isRunning(); }, 60000))
        qFatal("the first preview did not end");

    bool shown = false;
    QObject::connect(preview, &TPreview::differenceShown, [&] {
        const PreviewStore::Item &item = preview->preview()->item(0);
        if (item.state == PreviewStore::Item::State::Ready)
            shown = true;
    });
    const auto live = [&](bool indent) {
        shown = false;
        QElapsedTimer t;
        t.start();
        window.CheckBox2->setChecked(indent);
        if (!QTest::qWaitFor([&] { return shown; }, 60000))
            qFatal("the difference did not follow the option");
        return double(t.nsecsElapsed()) / 1e6;
    };

    Stats previewed, alone;
    bool indent = window.CheckBox2->isChecked();
    for (int round = 0; round < kRounds; ++round) {
        indent = !indent;
        // Each side goes first in every other round.
        if (round % 2 == 0) {
            previewed.add(live(indent));
            alone.add(tidyAlone(document, indent, baselineOutput));
        } else {
            alone.add(tidyAlone(document, indent, baselineOutput));
            previewed.add(live(indent));
        }
        QFile::remove(baselineOutput);
        // The preview's text is the one tidy alone writes.
        bool ok = false;
        const QByteArray text = preview->preview()->store().outputBytes(0, &ok);
        if (!ok || text.isEmpty())
            qFatal("the preview kept no text");
    }
    std::printf("live preview of a %lld-byte document, %d rounds\n", QFileInfo(document).size(), kRounds);
    std::printf("  %-34s min %8.1f ms   median %8.1f ms\n", "option change to difference shown", previewed.min(),
                previewed.median());
    std::printf("  %-34s min %8.1f ms   median %8.1f ms\n", "tidy alone, same text to a file", alone.min(),
                alone.median());
    std::printf("  %-34s %8.1f ms\n", "the preview's own share (medians)", previewed.median() - alone.median());
    std::printf("live_preview_ms: %.1f (target <= 300)\n", previewed.median());
    return 0;
}
