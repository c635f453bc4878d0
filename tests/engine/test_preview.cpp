// A preview with the real tidy: it writes nothing beside the documents, and
// applying it gives byte for byte what a run gives, through the same backups
// and Undo, except for a document changed in between, which is left alone.
#include "support/RecordingSink.h"
#include "support/TestSupport.h"

#include "core/BatchRun.h"
#include "core/TidyCommand.h"
#include "engine/BackupStore.h"
#include "engine/DocumentPreview.h"
#include "engine/RunController.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Output = DocumentRequest::Output;
using State = PreviewStore::Item::State;

// Pages tidy changes in different ways, one it leaves as it is after its
// first pass, one in UTF-8 and one whose errors keep tidy from writing.
const QList<QPair<QString, QByteArray>> kPages{
    {"plain.html", "<html><head><title>t</title></head><body><p>one<p>two</body></html>\n"},
    {"crlf.htm", "<html>\r\n<head><title>t</title></head>\r\n<body>\r\n<P>text</P>\r\n</body>\r\n</html>\r\n"},
    {"utf8.html", "<html><head><title>caf\xc3\xa9</title></head><body><p>\xc3\xbc\xc3\xa4</p></body></html>\n"},
    {"broken.html", "<html><head><title>t</title></head><body><unknownelement>x</body></html>\n"},
};

// Gives the pages in the order of kPages, so index i means the same page in the file list, in the
// preview's items and in a run's results; index 3 is broken.html throughout.
QStringList names()
{
    QStringList out;
    for (const auto &page : kPages)
        out << page.first;
    return out;
}

// Every page of kPages in the scratch folder.
void writePages(const Scratch &scratch)
{
    for (const auto &[name, bytes] : kPages)
        scratch.write(name, bytes);
}

// Default tidy options and one fixed prefix, so two plans made here differ in their output alone.
// That lets a plain run and a preview be compared under the same settings.
RunPlan windowPlan(Output output)
{
    RunPlan plan = RunPlan::forWindow(AppPaths::tidyProgram(), TidyCommand::commonOptionString(TidyOptions{}));
    plan.output = output;
    plan.prefix = QStringLiteral("clean_");
    return plan;
}

// Positions count from 1 while the list counts from 0: with four files, position 1 gives
// files.at(0), position 4 gives files.at(3) and position 5 gives nullopt, which ends the list.
RunController::EntrySource sourceFor(const QString &folder, const QStringList &files)
{
    // Folder and list are captured by value, since the run asks for entries from the event loop
    // after start has returned.
    return [folder, files](int position) -> std::optional<RunController::Entry> {
        if (position > files.size())
            return std::nullopt;
        return RunController::Entry{DocPath::fromText(folder), DocPath::fromText(files.at(position - 1))};
    };
}

// Every file of the folder by name, with its bytes.
QMap<QString, QByteArray> contents(const QString &folder)
{
    // A map is sorted by name, so two folders compare equal whatever order the file system lists
    // them in. A file that cannot be opened is missing from the map and shows as a difference.
    QMap<QString, QByteArray> out;
    // Without QDir::Hidden a temporary file with a leading dot would go unnoticed in the
    // comparisons. Subfolders are not listed.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        QFile file(folder + name);
        if (file.open(QIODevice::ReadOnly))
            out.insert(name, file.readAll());
    }
    return out;
}

// Starts a run and keeps the event loop going until it reports its end, or gives false after 60
// seconds. The sink is passed by reference and so has to outlive the call.
bool runToEnd(RunController &controller, const RunPlan &plan, const QString &folder, const QStringList &files,
              RunSink &sink, RunController::JobMaker make = {})
{
    // The spy has to be connected before start, or a signal sent early would not be recorded.
    QSignalSpy finished(&controller, &RunController::finished);
    controller.start(plan, int(files.size()), sourceFor(folder, files), sink, {}, std::move(make));
    return finished.wait(60000);
}

// The counterpart of runToEnd for a preview. Entries keep the order of files, so item i of the
// preview belongs to files.at(i).
bool previewToEnd(DocumentPreview &preview, const RunPlan &plan, const QString &folder, const QStringList &files)
{
    std::vector<DocumentPreview::Entry> entries;
    for (const QString &file : files)
        entries.push_back({DocPath::fromText(folder), DocPath::fromText(file)});
    QSignalSpy finished(&preview, &DocumentPreview::finished);
    preview.start(plan, entries);
    return finished.wait(60000);
}

// Applies the items of the preview in a run of their own, as the window
// does, with the run's backups.
bool applyToEnd(RunController &controller, DocumentPreview &preview, const RunPlan &plan, const QString &folder,
                const QStringList &files, const std::vector<int> &items, RunSink &sink)
{
    // The run sees a list of the picked documents alone, so its positions no longer match the
    // preview's indexes; the job maker below translates them back.
    QStringList picked;
    for (const int i : items)
        picked << files.at(i);
    // For items {0, 2} the run's position 2 leads to items[1], which is preview item 2. The
    // preview is held by reference and must live until the run has ended, which the wait inside
    // runToEnd sees to. The backups come from the request of the applying run, so undo finds the
    // documents under that run.
    return runToEnd(controller, plan, folder, picked, sink,
                    [&preview, items](int position, TidyJob::Request request, ProcessRunner &) {
                        return preview.applyJob(items[size_t(position - 1)], request.backups);
                    });
}

std::vector<int> allItems(int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(i);
    return out;
}

} // namespace

// The tests share one pattern: preview a scratch folder, apply the items through a RunController
// whose job maker asks the preview for its jobs, then compare bytes on disk. Pages are addressed
// by their index in kPages, so reordering that list breaks the checks on fixed indexes.
class TestPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before each test function and each data row, so a skip here covers them one
    // by one where tidy is absent.
    void init()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
    }

    void applyGivesWhatARunGives_data()
    {
        // The enum is carried as int, a type QTest columns take as it is, and turned back into
        // Output when the plan is made.
        QTest::addColumn<int>("output");
        QTest::newRow("in place") << int(Output::InPlace);
        QTest::newRow("prefixed copy") << int(Output::Copy);
    }

    void applyGivesWhatARunGives()
    {
        QFETCH(int, output);
        TestEnvironment env;
        // Two folders with the same pages: one takes the plain run, the other the preview and its
        // application. One folder would not do, since the run rewrites the documents in place.
        Scratch direct, previewed;
        writePages(direct);
        writePages(previewed);
        const RunPlan plan = windowPlan(Output(output));

        RunController controller;
        RecordingSink run;
        QVERIFY(runToEnd(controller, plan, direct.path(), names(), run));
        controller.backups().finish();

        DocumentPreview preview;
        QVERIFY(previewToEnd(preview, plan, previewed.path(), names()));
        // Nothing written yet, and what the preview says matches the run.
        QCOMPARE(previewed.read("plain.html"), kPages[0].second);
        QCOMPARE(preview.count(), kPages.size());
        // Item i of the preview and result i of the run belong to the same page, as both were
        // given names() in the same order.
        for (int i = 0; i < preview.count(); ++i) {
            const PreviewStore::Item &item = preview.item(i);
            QCOMPARE(item.result.errors, run.results[i].errors);
            QCOMPARE(item.result.warnings, run.results[i].warnings);
            // An item that is not Ready counts as unchanged here whatever its changed flag says,
            // as a run writes nothing for a page that tidy fails on.
            QCOMPARE(item.state == State::Ready && item.changed, run.results[i].changed);
        }
        // Item 3 is broken.html, whose unknown element is an error to tidy. The failure has to
        // name that element, so the reason reaches the user and not just the state.
        QCOMPARE(preview.item(3).state, State::Failed);
        QVERIFY2(preview.item(3).failure.contains(QStringLiteral("unknownelement")), qPrintable(preview.item(3).failure));

        RunController applying;
        RecordingSink applied;
        // All four items are applied, the failed one included, so the number of results can match
        // the run's.
        QVERIFY(applyToEnd(applying, preview, plan, previewed.path(), names(), allItems(preview.count()), applied));
        applying.backups().finish();
        QCOMPARE(contents(previewed.path()), contents(direct.path()));
        // The lists read as the run's did; the document tidy wrote nothing
        // for is said once more not to be applied.
        QCOMPARE(applied.lines.filter(QStringLiteral("Warning:")), run.lines.filter(QStringLiteral("Warning:")));
        QCOMPARE(applied.lines.filter(QStringLiteral("Error:")), run.lines.filter(QStringLiteral("Error:")));
        QCOMPARE(applied.results.size(), run.results.size());
        // The loop ends before index 3: broken.html fails in both runs, but its result is not
        // expected to read the same.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(applied.results[i].text(), run.results[i].text());
            // The two runs write in different scratch folders, so the check is whether something
            // was written and not where.
            QCOMPARE(applied.results[i].written.isEmpty(), run.results[i].written.isEmpty());
        }
    }

    void changedDocumentIsRefused_data()
    {
        // Each row names one way in which the document on disk stops being the one that was
        // previewed; the test body branches on that word.
        QTest::addColumn<QString>("how");
        QTest::newRow("appended to") << "append";
        // Same size and the same time: only the bytes tell.
        QTest::newRow("same size and time") << "bytes";
        QTest::newRow("replaced by another file") << "rename";
        QTest::newRow("removed") << "remove";
    }

    void changedDocumentIsRefused()
    {
        QFETCH(QString, how);
        TestEnvironment env;
        Scratch files;
        const QString path = files.write("plain.html", kPages[0].second);
        // The second document stays untouched throughout. It shows that refusing the first one
        // neither stops the run nor spoils the other item.
        files.write("other.html", kPages[0].second);
        const QStringList both{"plain.html", "other.html"};
        const RunPlan plan = windowPlan(Output::InPlace);
        DocumentPreview preview;
        QVERIFY(previewToEnd(preview, plan, files.path(), both));
        QCOMPARE(preview.item(0).state, State::Ready);

        // Taken before the edit, since the row that changes bytes needs the old times to put them
        // back.
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        QByteArray edited = kPages[0].second;
        if (how == "append") {
            edited += "<!-- mine -->\n";
            files.write("plain.html", edited);
        } else if (how == "bytes") {
            // ONE is as long as one, so the size stays the same.
            edited.replace("one", "ONE");
            // ReadWrite opens the existing file without emptying it, and the write starts at
            // offset 0. As the length is equal, the old text is covered completely and the file
            // keeps its inode.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write(edited);
            file.close();
            // utimensat takes the access time first and the modification time second, both to the
            // nanosecond, so a comparison of modification times finds no difference.
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        } else if (how == "rename") {
            // The replacement holds the very bytes that were previewed, as edited was not altered
            // in this branch. It is another file under the same name, and that alone has to be
            // enough for a refusal.
            files.write("new.html", edited);
            QCOMPARE(::rename(QFile::encodeName(files.path() + "new.html").constData(),
                              QFile::encodeName(path).constData()),
                     0);
        } else {
            QVERIFY(QFile::remove(path));
        }

        RunController applying;
        RecordingSink applied;
        QVERIFY(applyToEnd(applying, preview, plan, files.path(), both, {0, 1}, applied));
        applying.backups().finish();
        // A removed document must not be brought back by the apply; in the other rows the text
        // found afterwards has to be the one put there after the preview.
        if (how == "remove")
            QVERIFY(!QFile::exists(path));
        else
            QCOMPARE(files.read("plain.html"), edited);
        // A refusal counts as a failed document and reports nothing written.
        QVERIFY(applied.results[0].failed);
        QVERIFY(applied.results[0].written.isEmpty());
        const QStringList refused = applied.lines.filter(QStringLiteral("not applied"));
        // One line exactly: the untouched document must not be refused along with the changed one.
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused[0].startsWith(path + QStringLiteral(": not applied: it changed since it was previewed")),
                 qPrintable(refused[0]));
        // The other document is applied all the same.
        QVERIFY(applied.results[1].changed);
        QVERIFY(files.read("other.html") != kPages[0].second);
    }

    void undoBringsBackTheOriginal()
    {
        TestEnvironment env;
        Scratch files;
        writePages(files);
        const QMap<QString, QByteArray> original = contents(files.path());
        const RunPlan plan = windowPlan(Output::InPlace);
        DocumentPreview preview;
        QVERIFY(previewToEnd(preview, plan, files.path(), names()));
        RunController applying;
        RecordingSink applied;
        QVERIFY(applyToEnd(applying, preview, plan, files.path(), names(), allItems(preview.count()), applied));
        applying.backups().finish();
        // Without this check the test would also pass if the apply had changed nothing and undo
        // had nothing to bring back.
        QVERIFY(contents(files.path()) != original);
        const BackupStore::UndoResult undo = BackupStore::undoLastRun();
        QVERIFY(undo.found);
        // Ties the undo to the run that applied the preview; an undo of some other run would carry
        // another id.
        QCOMPARE(undo.runId, applied.results[0].backupRun);
        QCOMPARE(contents(files.path()), original);
    }

    // A preview leaves the documents' folder as it was, keeps its texts in
    // a private folder of its own, and takes that folder with it.
    void previewLeavesNothingBehind()
    {
        TestEnvironment env;
        Scratch files;
        writePages(files);
        const QMap<QString, QByteArray> before = contents(files.path());
        // Declared outside the block because the path is looked up again after the preview has
        // been destroyed at the block's end.
        QString folder;
        {
            DocumentPreview preview;
            QVERIFY(previewToEnd(preview, windowPlan(Output::Copy), files.path(), names()));
            // The plan asks for prefixed copies, so a copy written too early would show here as an
            // extra name even with the documents unchanged.
            QCOMPARE(contents(files.path()), before);
            folder = preview.store().folder();
            QVERIFY(folder.startsWith(AppPaths::privateScratchDir()));
            // QFileInfo::path() gives the folder without a final slash, while folder() ends in
            // one, so the slash is added before comparing.
            QCOMPARE(QFileInfo(preview.item(0).outputFile).path() + QLatin1Char('/'), folder);
            bool ok = false;
            // The page leaves its paragraph open, so the closing tag proves that the stored text
            // is tidy's and not a copy of the document.
            QVERIFY(preview.store().outputBytes(0, &ok).contains("<p>one</p>"));
            QVERIFY(ok);
            // Previewed again, a document's earlier text goes.
            const QString first = preview.item(0).outputFile;
            // refresh works from the event loop as well, so a new spy waits for the end of this
            // second round.
            QSignalSpy finished(&preview, &DocumentPreview::finished);
            preview.refresh(0, windowPlan(Output::Copy));
            QVERIFY(finished.wait(60000));
            QVERIFY(!QFile::exists(first));
            // Four pages give three texts, as broken.html has none. A fourth file would mean that
            // the refreshed text was added instead of taking the place of the first.
            QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
        }
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(contents(files.path()), before);
    }

    // A document that is gone or is no regular file has no text to apply,
    // and says why.
    void unreadableDocumentsFail()
    {
        TestEnvironment env;
        Scratch files;
        files.write("page.html", kPages[0].second);
        // A folder named like a page passes any check by name, so its type has to be looked at.
        files.mkdir("folder.html");
        DocumentPreview preview;
        QVERIFY(previewToEnd(preview, windowPlan(Output::InPlace), files.path(),
                             {"page.html", "missing.html", "folder.html"}));
        QCOMPARE(preview.item(0).state, State::Ready);
        QCOMPARE(preview.item(1).state, State::Failed);
        QVERIFY2(preview.item(1).failure.contains(QStringLiteral("cannot be read")), qPrintable(preview.item(1).failure));
        QCOMPARE(preview.item(2).state, State::Failed);
        QCOMPARE(preview.item(2).failure, QStringLiteral("it is not a regular file"));
        QVERIFY(preview.item(1).outputFile.isEmpty());
        // One file for three items: the two that failed leave no empty or partial text in the
        // preview's folder.
        QCOMPARE(QDir(preview.store().folder()).entryList(QDir::Files).size(), 1);
    }

    // Options changed between two previews of one document: the newest
    // plan is the one whose text is kept, whatever was still running.
    void refreshWhileRunningKeepsTheNewestPlan()
    {
        TestEnvironment env;
        Scratch files;
        files.write("plain.html", kPages[0].second);
        DocumentPreview preview;
        std::vector<DocumentPreview::Entry> entries{{DocPath::fromText(files.path()), DocPath::fromText("plain.html")}};
        QSignalSpy finished(&preview, &DocumentPreview::finished);
        // No event is handled between this start and the refresh below, so the second plan arrives
        // while the first preview is still under way.
        preview.start(windowPlan(Output::InPlace), entries);
        // The two plans differ in indentation. With it blanks stand before the paragraph, so a
        // line break directly followed by <p> can only come from the second plan.
        TidyOptions noIndent;
        noIndent.indent = false;
        RunPlan second = RunPlan::forWindow(AppPaths::tidyProgram(), TidyCommand::commonOptionString(noIndent));
        second.output = Output::InPlace;
        preview.refresh(0, second);
        QVERIFY(finished.wait(60000));
        // The first finished signal need not be the last round's, so the event loop is kept going
        // until the preview itself says that it is idle.
        QTRY_VERIFY_WITH_TIMEOUT(!preview.isRunning(), 60000);
        QCOMPARE(preview.item(0).state, State::Ready);
        bool ok = false;
        const QByteArray text = preview.store().outputBytes(0, &ok);
        QVERIFY(ok);
        // Without indenting, the paragraph starts its line.
        QVERIFY2(text.contains("\n<p>one</p>"), text.constData());
    }

    // Options changed while several documents are still being previewed:
    // every one of them is previewed again with the new plan, none is left
    // stopped, and none keeps a text or a target of the old options.
    void refreshDuringAPreviewOfSeveral()
    {
        TestEnvironment env;
        Scratch files;
        QStringList pages;
        // Several documents, so that at the refresh some may be running and others still waiting
        // their turn.
        for (int i = 0; i < 6; ++i)
            pages << QStringLiteral("p%1.html").arg(i);
        std::vector<DocumentPreview::Entry> entries;
        for (const QString &page : std::as_const(pages)) {
            files.write(page, kPages[0].second);
            entries.push_back({DocPath::fromText(files.path()), DocPath::fromText(page)});
        }
        DocumentPreview preview;
        QSignalSpy finished(&preview, &DocumentPreview::finished);
        preview.start(windowPlan(Output::InPlace), entries);
        TidyOptions noIndent;
        noIndent.indent = false;
        RunPlan second = RunPlan::forWindow(AppPaths::tidyProgram(), TidyCommand::commonOptionString(noIndent));
        // The output kind and the prefix change too, not just tidy's options, so an item that kept
        // its earlier request is caught even if its text were right.
        second.output = Output::Copy;
        second.prefix = QStringLiteral("new_");
        // The call names item 2, yet all six items are checked below: a new plan holds for the
        // whole preview and not for the one document asked about.
        preview.refresh(2, second);
        QTRY_VERIFY_WITH_TIMEOUT(!preview.isRunning(), 60000);
        for (int i = 0; i < preview.count(); ++i) {
            const PreviewStore::Item &item = preview.item(i);
            // Ready for each item rules out one whose tidy was stopped for the new plan and never
            // started again.
            QCOMPARE(item.state, State::Ready);
            QCOMPARE(item.request.output, Output::Copy);
            bool ok = false;
            const QByteArray text = preview.store().outputBytes(i, &ok);
            QVERIFY(ok);
            QVERIFY2(text.contains("\n<p>one</p>"), text.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestPreview)
#include "test_preview.moc"
