// Originals kept per run and put back by Undo: byte for byte, copies the run
// made removed, files changed since left alone, runs taken back newest first
// whichever process made them, and only the last ten runs kept.
#include "support/FileSizeLimit.h"
#include "support/RawFiles.h"
#include "support/TestSupport.h"

#include "core/PathCodec.h"
#include "engine/BackupStore.h"
#include "engine/SafeRewrite.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <unistd.h>

using Outcome = SafeRewrite::Outcome;

namespace {

// Takes one document through prepare, append and commit, as a run does. Any plan but Atomic comes
// back as Failed before anything is appended, so a test that expects Replaced or Created also
// proves the plan was Atomic. The path need not exist yet: that is how the prefixed copies are
// made.
SafeRewrite::Outcome rewrite(const QString &path, const QByteArray &output, BackupStore *backups)
{
    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(path));
    if (r.plan() != SafeRewrite::Plan::Atomic)
        return Outcome::Failed;
    r.append(output.constData(), output.size());
    return r.commit(backups).outcome;
}

// Contents that differ with n for the same path, so that a test can tell from the bytes which pass
// wrote a file.
QByteArray version(const QString &path, int n)
{
    return "<p>" + encodePath(namePart(path)) + " version " + QByteArray::number(n) + "</p>\n";
}

// A whole run: each path gets its given output.
QString run(const QString &root, const QList<QPair<QString, QByteArray>> &outputs)
{
    // The store ends with this function, and the run with it: callers can undo it at once, whereas
    // a store still alive and not finished counts as a run in progress.
    BackupStore backups(root);
    // Worked through in the order given, and a path may come twice. A failed rewrite only warns
    // here; the caller's own checks on contents and counts have to catch it.
    for (const auto &[path, output] : outputs) {
        const Outcome outcome = rewrite(path, output, &backups);
        if (outcome != Outcome::Replaced && outcome != Outcome::Created)
            qWarning("%s was not rewritten", qPrintable(path));
    }
    return backups.runId();
}

QStringList runFolders(const QString &root)
{
    // A missing folder is listed as one made-up entry, which would otherwise count as one run.
    QStringList ids = RawFiles::entries(root);
    if (ids == QStringList{QStringLiteral("<no folder>")})
        return {};
    return ids;
}

// Compares the nanoseconds too: a restore that kept whole seconds only would turn 987654321 into 0
// and pass unnoticed without them.
bool sameTime(const struct stat &a, const struct stat &b)
{
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

// Each test keeps its runs in a backups folder inside its own Scratch, so "the last run" can only
// be one it made itself. Only the last test uses the default folder, under a TestEnvironment.
class TestBackups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void undoRestoresEveryOriginal_data();
    void undoRestoresEveryOriginal();
    void undoOfPrefixedCopies();
    void changedSinceTheRun_data();
    void changedSinceTheRun();
    void twoUndosTakeBackTwoRuns();
    void onlyTheRunNamedIsTakenBack();
    void documentListedTwiceInOneRun();
    void oldRunsArePruned();
    void runThatReplacedNothingLeavesNoFolder();
    void runStillGoingIsNotUndone();
    void anotherProcessesRunIsUndoneToo();
    void noBackupNoReplacement();
    void recordThatCannotBeWrittenKeepsTheDocument();
    void runOthersCouldWriteIsNotUndone_data();
    void runOthersCouldWriteIsNotUndone();
    void oddNamesRoundTrip_data();
    void oddNamesRoundTrip();
    void backupsLiveInTheUserStateFolder();
};

void TestBackups::undoRestoresEveryOriginal_data()
{
    QTest::addColumn<bool>("hardLinks");
    QTest::newRow("kept as a second link") << true;
    QTest::newRow("kept as a copy") << false;
}

// Follows three documents through a whole run and its undo: what the run folder holds in between,
// then contents, mode, time and link count once they are back.
void TestBackups::undoRestoresEveryOriginal()
{
    QFETCH(bool, hardLinks);
    BackupStore::setHardLinksAllowed(hardLinks);
    // The setting is static and outlives the test. A failing check returns from the function
    // early, so only a guard is sure to set it back for the tests that follow.
    const auto restore = qScopeGuard([] { BackupStore::setHardLinksAllowed(true); });
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    // Three different modes, so that a restore giving every file the same default one is noticed.
    const QList<uint> modes{0640, 0604, 0600};
    QStringList docs;
    QList<QByteArray> originals;
    QList<struct stat> before;
    QByteArray big(200 * 1024, 'b');
    for (int i = 0; i < 3; ++i) {
        const QString doc = dir.path() + QStringLiteral("site/doc%1.html").arg(i);
        dir.mkdir(QStringLiteral("site"));
        // The third original is 204800 bytes long, so that a copy cut short after a first block
        // would show.
        originals << (i == 2 ? big : version(doc, 0));
        QVERIFY(RawFiles::write(doc, originals.last()));
        QCOMPARE(::chmod(encodePath(doc).constData(), modes[i]), 0);
        // Set after the write, which would itself move the time. The stat is taken last, so that
        // it holds both the mode and the time the undo must bring back.
        QVERIFY(RawFiles::setMtime(doc, 1111111111 + i, 987654321));
        docs << doc;
        before << RawFiles::statOf(doc);
    }

    // Held open, so that no file made meanwhile can get a replaced
    // original's inode number.
    std::vector<std::unique_ptr<QFile>> held;
    for (const QString &doc : std::as_const(docs)) {
        held.push_back(std::make_unique<QFile>(doc));
        QVERIFY(held.back()->open(QIODevice::ReadOnly));
    }
    // Declared outside the block because the store has to be gone before the undo: leaving the
    // block ends the run, and inProgress is expected to be false below.
    QString runId;
    {
        BackupStore backups(root);
        for (const QString &doc : std::as_const(docs))
            QCOMPARE(rewrite(doc, version(doc, 1), &backups), Outcome::Replaced);
        QCOMPARE(backups.replacedCount(), 3);
        runId = backups.runId();
        QVERIFY(BackupManifest::isRunId(runId));
        // The originals are all there, each under a name of its own, as the
        // very files they were or as copies.
        QStringList kept = RawFiles::entries(root + runId);
        // Fails if the manifest is missing, and otherwise leaves only the kept originals in the
        // list.
        QVERIFY(kept.removeOne(QStringLiteral("manifest")));
        QList<QByteArray> contents;
        for (const QString &name : std::as_const(kept)) {
            const QString path = root + runId + QLatin1Char('/') + name;
            contents << RawFiles::read(path);
            // A copy may get the number of an original freed meanwhile, so
            // only the links are checked for being the very files.
            if (hardLinks) {
                bool isOriginalFile = false;
                for (const struct stat &b : before)
                    isOriginalFile |= RawFiles::statOf(path).st_ino == b.st_ino;
                QVERIFY(isOriginalFile);
            }
        }
        // Both sides are sorted because the test does not rely on which backup name belongs to
        // which document.
        std::sort(contents.begin(), contents.end());
        QList<QByteArray> expected = originals;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(contents, expected);
    }
    held.clear();

    const std::optional<BackupStore::RunInfo> info = BackupStore::lastUndoableRun(root);
    QVERIFY(info);
    QCOMPARE(info->runId, runId);
    QCOMPARE(info->replaced, 3);
    QCOMPARE(info->created, 0);
    QVERIFY(!info->inProgress);

    const BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
    QVERIFY(undo.found);
    QCOMPARE(undo.runId, runId);
    QCOMPARE(undo.errors, QStringList());
    QCOMPARE(undo.restored, 3);
    QCOMPARE(undo.removed, 0);
    for (int i = 0; i < 3; ++i) {
        const struct stat now = RawFiles::statOf(docs[i]);
        QCOMPARE(RawFiles::read(docs[i]), originals[i]);
        QCOMPARE(now.st_mode & 07777, modes[i]);
        QVERIFY(sameTime(now, before[i]));
        // A backup kept as a hard link is the same file under a second name. A count of 2 here
        // would mean that name is still there, and a later edit in place would change both.
        QCOMPARE(now.st_nlink, nlink_t(1));
    }
    // Nothing else may stay beside the documents, such as a temporary file of the rewrite or of
    // the undo.
    QCOMPARE(RawFiles::entries(dir.path() + QStringLiteral("site")),
             QStringList({QStringLiteral("doc0.html"), QStringLiteral("doc1.html"), QStringLiteral("doc2.html")}));

    // A run that was taken back is no longer offered, and asking again finds nothing instead of
    // restoring twice.
    QVERIFY(!BackupStore::lastUndoableRun(root));
    const BackupStore::UndoResult again = BackupStore::undoLastRun(root);
    QVERIFY(!again.found);
    QCOMPARE(again.restored, 0);
}

void TestBackups::undoOfPrefixedCopies()
{
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    const QString a = dir.write(QStringLiteral("a.html"), "<p>a</p>");
    const QString b = dir.write(QStringLiteral("b.html"), "<p>b</p>");
    const QString oldCopy = dir.write(QStringLiteral("pre_b.html"), "<p>yesterday's copy of b</p>");
    const QString newCopy = dir.path() + QStringLiteral("pre_a.html");

    // The outputs go beside the originals: pre_a.html is new and counts as created, while
    // pre_b.html was there before and counts as replaced. Undo must remove the first and put the
    // older copy back for the second.
    run(root, {{newCopy, "<p>clean a</p>"}, {oldCopy, "<p>clean b</p>"}});
    QCOMPARE(RawFiles::read(newCopy), QByteArray("<p>clean a</p>"));
    const std::optional<BackupStore::RunInfo> info = BackupStore::lastUndoableRun(root);
    QVERIFY(info);
    QCOMPARE(info->replaced, 1);
    QCOMPARE(info->created, 1);

    // Both kinds count as documents, 1 replaced and 1 created, and the folder is the one that
    // holds them.
    QCOMPARE(info->documents, 2);
    QCOMPARE(info->folder, DocPath::fromText(dir.path()));

    const BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
    QCOMPARE(undo.errors, QStringList());
    QCOMPARE(undo.removed, 1);
    QCOMPARE(undo.restored, 1);
    QCOMPARE(undo.removedPaths, QList<DocPath>{DocPath::fromText(newCopy)});
    QCOMPARE(undo.restoredPaths, QList<DocPath>{DocPath::fromText(oldCopy)});
    QCOMPARE(RawFiles::read(oldCopy), QByteArray("<p>yesterday's copy of b</p>"));
    QCOMPARE(RawFiles::read(a), QByteArray("<p>a</p>"));
    QCOMPARE(RawFiles::read(b), QByteArray("<p>b</p>"));
    QCOMPARE(RawFiles::entries(dir.path()), QStringList({QStringLiteral("a.html"), QStringLiteral("b.html"),
                                                         QStringLiteral("backups"), QStringLiteral("pre_b.html")}));
}

// The run replaces two documents and creates one copy, so an undisturbed undo gives 2 restored and
// 1 removed. Each other row changes one file first, and only that file's share may be missing: an
// edit to one.html leaves 1 and 1.
void TestBackups::changedSinceTheRun_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("restored");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("errorAbout"); // file name, or "" for no error
    QTest::newRow("nothing changed") << "" << 2 << 1 << "";
    QTest::newRow("document edited") << "edit one" << 1 << 1 << "one.html";
    // Only the time differs here, not the contents, and that alone is enough for the file to be
    // left as it is.
    QTest::newRow("document touched") << "touch one" << 1 << 1 << "one.html";
    QTest::newRow("document deleted") << "delete one" << 1 << 1 << "one.html";
    QTest::newRow("created copy edited") << "edit copy" << 2 << 0 << "pre_one.html";
    // No error in this row: the copy is already gone, which is what the undo was after. It still
    // does not count as removed.
    QTest::newRow("created copy deleted") << "delete copy" << 2 << 0 << "";
}

void TestBackups::changedSinceTheRun()
{
    QFETCH(QString, change);
    QFETCH(int, restored);
    QFETCH(int, removed);
    QFETCH(QString, errorAbout);
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    const QString one = dir.write(QStringLiteral("one.html"), "<p>one</p>");
    const QString two = dir.write(QStringLiteral("two.html"), "<p>two</p>");
    const QString copy = dir.path() + QStringLiteral("pre_one.html");
    run(root, {{one, "<p>one, cleaned</p>"}, {two, "<p>two, cleaned</p>"}, {copy, "<p>copy</p>"}});

    // The last word of the change picks the file: "edit copy" acts on pre_one.html, "edit one" on
    // one.html. The empty change matches none of the branches below.
    const QString target = change.endsWith(QLatin1String("copy")) ? copy : one;
    const QByteArray edited = "<p>the user's own edit</p>";
    if (change.startsWith(QLatin1String("edit")))
        QVERIFY(RawFiles::write(target, edited));
    else if (change.startsWith(QLatin1String("touch")))
        QVERIFY(RawFiles::setMtime(target, 1500000000));
    else if (change.startsWith(QLatin1String("delete")))
        QCOMPARE(::unlink(encodePath(target).constData()), 0);

    const BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
    QCOMPARE(undo.restored, restored);
    QCOMPARE(undo.removed, removed);
    if (errorAbout.isEmpty()) {
        QCOMPARE(undo.errors, QStringList());
    } else {
        QCOMPARE(undo.errors.size(), 1);
        // The slash in front matters: "/one.html" does not occur in a path ending in
        // "/pre_one.html", so an error about the wrong file cannot pass.
        QVERIFY2(undo.errors[0].contains(QLatin1Char('/') + errorAbout + QStringLiteral(": changed since the run")),
                 qPrintable(undo.errors[0]));
    }
    // What the user did stays as they left it; the rest is taken back.
    QCOMPARE(RawFiles::read(two), QByteArray("<p>two</p>"));
    if (change == QLatin1String("edit one"))
        QCOMPARE(RawFiles::read(one), edited);
    else if (change == QLatin1String("touch one"))
        QCOMPARE(RawFiles::read(one), QByteArray("<p>one, cleaned</p>"));
    else if (change == QLatin1String("delete one"))
        QCOMPARE(RawFiles::statOf(one).st_mode, mode_t(0));
    else
        QCOMPARE(RawFiles::read(one), QByteArray("<p>one</p>"));
    // "<unreadable>" is what read() gives for a file that is not there. So the copy must be gone
    // in each row except the one where it was edited.
    QCOMPARE(RawFiles::read(copy), change == QLatin1String("edit copy") ? edited : QByteArray("<unreadable>"));
    // Taken back as far as it could be: the next Undo does not try again.
    QVERIFY(!BackupStore::undoLastRun(root).found);
}

// The first run takes the document from v0 to v1, the second from v1 to v2 and adds a copy. The
// undos have to go back through v1, one run at a time.
void TestBackups::twoUndosTakeBackTwoRuns()
{
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    const QString doc = dir.write(QStringLiteral("doc.html"), "v0");
    const QString copy = dir.path() + QStringLiteral("pre_doc.html");
    const QString first = run(root, {{doc, "v1"}});
    const QString second = run(root, {{doc, "v2"}, {copy, "copy"}});
    // Made one right after the other, the two runs must still be told apart by age from their ids.
    QVERIFY(BackupManifest::runIdLess(first, second));

    BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
    QCOMPARE(undo.runId, second);
    QCOMPARE(undo.restored, 1);
    QCOMPARE(undo.removed, 1);
    QCOMPARE(RawFiles::read(doc), QByteArray("v1"));
    QCOMPARE(RawFiles::statOf(copy).st_mode, mode_t(0));

    // This works only if the first undo left v1 just as the first run had written it, time
    // included; a document that looks changed since its run would be left alone with an error.
    undo = BackupStore::undoLastRun(root);
    QCOMPARE(undo.runId, first);
    QCOMPARE(undo.restored, 1);
    QCOMPARE(undo.errors, QStringList());
    QCOMPARE(RawFiles::read(doc), QByteArray("v0"));

    QVERIFY(!BackupStore::undoLastRun(root).found);
    QCOMPARE(RawFiles::read(doc), QByteArray("v0"));
}

// A person agreed to take back one run; another window made a run, or undid
// that one, meanwhile: nothing is taken back instead.
void TestBackups::onlyTheRunNamedIsTakenBack()
{
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    const QString a = dir.write(QStringLiteral("site/a.html"), "a0");
    const QString b = dir.write(QStringLiteral("site/sub/b.html"), "b0");
    const QString other = dir.write(QStringLiteral("other/c.html"), "c0");
    const QString first = run(root, {{a, "a1"}, {b, "b1"}});

    std::optional<BackupStore::RunInfo> info = BackupStore::lastUndoableRun(root);
    QVERIFY(info);
    QCOMPARE(info->runId, first);
    QCOMPARE(info->documents, 2);
    // The deepest folder that holds both site/a.html and site/sub/b.html, with its final slash.
    QCOMPARE(info->folder, DocPath::fromText(dir.path() + QStringLiteral("site/")));
    QVERIFY(BackupManifest::runTime(first).isValid());

    const QString second = run(root, {{other, "c1"}});
    // The run asked for is no longer the newest. The result says so through otherRun, names the
    // newest one in runId and leaves every file as it is.
    BackupStore::UndoResult undo = BackupStore::undoRun(first, root);
    QVERIFY(undo.found);
    QVERIFY(undo.otherRun);
    QCOMPARE(undo.runId, second);
    QCOMPARE(undo.restored, 0);
    QCOMPARE(RawFiles::read(a), QByteArray("a1"));
    QCOMPARE(RawFiles::read(other), QByteArray("c1"));

    undo = BackupStore::undoRun(second, root);
    QVERIFY(!undo.otherRun);
    QCOMPARE(undo.restoredPaths, QList<DocPath>{DocPath::fromText(other)});
    QCOMPARE(RawFiles::read(other), QByteArray("c0"));
    // Already undone: asking for it again takes back nothing else.
    undo = BackupStore::undoRun(second, root);
    // With the second run gone the first is the newest, so the answer names that one, again
    // without touching it.
    QVERIFY(undo.otherRun);
    QCOMPARE(undo.runId, first);
    QCOMPARE(RawFiles::read(a), QByteArray("a1"));

    undo = BackupStore::undoRun(first, root);
    QCOMPARE(undo.errors, QStringList());
    QCOMPARE(undo.restored, 2);
    QCOMPARE(RawFiles::read(a), QByteArray("a0"));
    QCOMPARE(RawFiles::read(b), QByteArray("b0"));
    // With no run left at all, found is false; otherRun is for the case where a different one
    // stands in the way.
    QVERIFY(!BackupStore::undoRun(first, root).found);
}

void TestBackups::documentListedTwiceInOneRun()
{
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    const QString doc = dir.write(QStringLiteral("doc.html"), "v0");
    const QString copy = dir.path() + QStringLiteral("pre_doc.html");
    // The list may hold an entry twice; the second pass replaces the first
    // one's output, and a copy made by the first pass.
    run(root, {{doc, "v1"}, {copy, "c1"}, {doc, "v2"}, {copy, "c2"}});
    const std::optional<BackupStore::RunInfo> info = BackupStore::lastUndoableRun(root);
    QVERIFY(info);
    // Two documents, though four rewrites were made: documents counts paths, while restored and
    // removed below count steps.
    QCOMPARE(info->documents, 2);
    const BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
    QCOMPARE(undo.errors, QStringList());
    // Newest first, the copy goes from c2 to c1, the document from v2 to v1, the copy is removed
    // and the document goes from v1 to v0: three restored, one removed. In the order of the run,
    // the document would end as v1.
    QCOMPARE(undo.restored, 3);
    QCOMPARE(undo.removed, 1);
    QCOMPARE(RawFiles::read(doc), QByteArray("v0"));
    QCOMPARE(RawFiles::statOf(copy).st_mode, mode_t(0));
}

void TestBackups::oldRunsArePruned()
{
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    const QString doc = dir.write(QStringLiteral("doc.html"), version(QStringLiteral("doc.html"), 0));
    QStringList ids;
    // Each run works on the output of the one before, so run n finds version n - 1 and keeps it.
    // The number of folders grows with n and then stays at keptRuns.
    for (int n = 1; n <= 12; ++n) {
        ids << run(root, {{doc, version(doc, n)}});
        QCOMPARE(runFolders(root).size(), qMin(n, BackupStore::keptRuns));
    }
    // Twelve runs less the ten kept leaves out the two oldest. Sorted as text to match the order
    // of the folder listing.
    QStringList newest = ids.mid(2);
    newest.sort();
    QCOMPARE(runFolders(root), newest);

    // Undoing run 12 brings back version 11, and so on down to run 3, which brings back version 2.
    // The originals of runs 1 and 2 went with their folders, so it ends there.
    for (int n = 11; n >= 2; --n) {
        const BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
        QCOMPARE(undo.restored, 1);
        QCOMPARE(RawFiles::read(doc), version(doc, n));
    }
    QVERIFY(!BackupStore::undoLastRun(root).found);
    QCOMPARE(RawFiles::read(doc), version(doc, 2));
}

void TestBackups::runThatReplacedNothingLeavesNoFolder()
{
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    const QString doc = dir.write(QStringLiteral("doc.html"), "v0");
    const QString earlier = run(root, {{doc, "v1"}});
    {
        // The document already holds v1, so the first rewrite has nothing to change, and the
        // second has no output to put in its place. Neither needs a backup, and the run gets no id
        // and no folder.
        BackupStore backups(root);
        QCOMPARE(rewrite(doc, "v1", &backups), Outcome::Unchanged);
        QCOMPARE(rewrite(doc, "", &backups), Outcome::EmptyOutput);
        QVERIFY(backups.runId().isEmpty());
    }
    QCOMPARE(runFolders(root), QStringList{earlier});
    // An empty folder left by the idle run would be the newest one here, and the undo would stop
    // at it instead of reaching the earlier run.
    QCOMPARE(BackupStore::undoLastRun(root).runId, earlier);
    QCOMPARE(RawFiles::read(doc), QByteArray("v0"));

    // A backups folder that was never made means no runs, not an error.
    const QString none = dir.path() + QStringLiteral("never/");
    QVERIFY(!BackupStore::lastUndoableRun(none));
    QVERIFY(!BackupStore::undoLastRun(none).found);
}

void TestBackups::runStillGoingIsNotUndone()
{
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    const QString doc = dir.write(QStringLiteral("doc.html"), "v0");
    const QString earlier = run(root, {{dir.write(QStringLiteral("other.html"), "o0"), "o1"}});
    // Kept alive through the checks, unlike the stores in run(), so that the run is still open
    // when the undo is tried.
    BackupStore backups(root);
    QCOMPARE(rewrite(doc, "v1", &backups), Outcome::Replaced);

    const std::optional<BackupStore::RunInfo> info = BackupStore::lastUndoableRun(root);
    QVERIFY(info);
    QCOMPARE(info->runId, backups.runId());
    QVERIFY(info->inProgress);
    // Neither this run nor the one before it is touched.
    BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
    QVERIFY(undo.found);
    QCOMPARE(undo.restored, 0);
    QCOMPARE(undo.errors.size(), 1);
    QVERIFY(undo.errors[0].contains(QLatin1String("still going")));
    QCOMPARE(RawFiles::read(doc), QByteArray("v1"));
    QCOMPARE(RawFiles::read(dir.path() + QStringLiteral("other.html")), QByteArray("o1"));

    // Ends the run without destroying the store, so its id can still be read for the comparison
    // that follows.
    backups.finish();
    undo = BackupStore::undoLastRun(root);
    QCOMPARE(undo.runId, backups.runId());
    QCOMPARE(undo.restored, 1);
    QCOMPARE(RawFiles::read(doc), QByteArray("v0"));
    // Only now, with the newer run taken back, does the earlier one have its turn.
    QCOMPARE(BackupStore::undoLastRun(root).runId, earlier);
}

void TestBackups::anotherProcessesRunIsUndoneToo()
{
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    const QString mine = dir.write(QStringLiteral("mine.html"), "m0");
    const QString theirs = dir.write(QStringLiteral("theirs.html"), "t0");
    const QString ownRun = run(root, {{mine, "m1"}});

    QProcess child;
    // Starts this same program again; main() sees the five arguments and makes one rewrite in
    // place of running the tests.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--run-in-child"), root, theirs, QStringLiteral("t1")});
    QVERIFY(child.waitForStarted(60000));
    // Read before waitForFinished(), since processId() gives 0 once the process has ended.
    const qint64 childPid = child.processId();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(RawFiles::read(theirs), QByteArray("t1"));
    QCOMPARE(runFolders(root).size(), 2);

    BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
    QVERIFY(undo.runId != ownRun);
    // The id carries the number of the process that made the run, between two dashes, which shows
    // that the run taken back is the child's.
    QVERIFY(undo.runId.contains(QStringLiteral("-%1-").arg(childPid)));
    QCOMPARE(RawFiles::read(theirs), QByteArray("t0"));
    QCOMPARE(RawFiles::read(mine), QByteArray("m1"));
    undo = BackupStore::undoLastRun(root);
    QCOMPARE(undo.runId, ownRun);
    QCOMPARE(RawFiles::read(mine), QByteArray("m0"));
}

void TestBackups::noBackupNoReplacement()
{
    Scratch dir;
    // Something that is not a folder stands where the backups should go.
    const QString root = dir.write(QStringLiteral("backups"), "a file") + QLatin1Char('/');
    const QString doc = dir.write(QStringLiteral("doc.html"), "v0");
    BackupStore backups(root);
    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
    r.append("v1", 2);
    const SafeRewrite::CommitResult result = r.commit(&backups);
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY2(result.message.contains(QLatin1String("not replaced")), qPrintable(result.message));
    QVERIFY(!backups.error().isEmpty());
    QCOMPARE(RawFiles::read(doc), QByteArray("v0"));
    // The failed commit must leave no temporary file beside the document either.
    QCOMPARE(RawFiles::entries(dir.path()), QStringList({QStringLiteral("backups"), QStringLiteral("doc.html")}));
}

void TestBackups::recordThatCannotBeWrittenKeepsTheDocument()
{
    // The disk fills just as the record that the document is being replaced
    // is written: the record before it (its original kept) fits, this one
    // does not. A long path makes the records longer than the output.
    Scratch dir;
    QString folder = QStringLiteral("deep");
    // Adds six names of 90 letters, each with its slash: 4 + 6 * 91 makes 550 characters. Each
    // name alone stays within the usual limit of 255 bytes.
    for (int i = 0; i < 6; ++i)
        folder += QLatin1Char('/') + QString(90, QLatin1Char('a' + i));
    const QString doc = dir.write(folder + QStringLiteral("/doc.html"), "v0");
    const QString root = dir.path() + QStringLiteral("backups/");
    const struct stat st = RawFiles::statOf(doc);
    // Builds the first record the store is going to write, since the limit is taken from its
    // length. Every field has to match, the number and backup name included, or the limit would
    // fall in the wrong place.
    BackupManifest::Entry kept;
    kept.id = 1;
    kept.backupName = QStringLiteral("000001-doc.html");
    kept.mode = st.st_mode & 07777;
    kept.uid = st.st_uid;
    kept.gid = st.st_gid;
    // The canonical path, because a symbolic link on the way to the scratch folder would change
    // the length of the record.
    kept.path = DocPath::fromBytes(QFileInfo(doc).canonicalFilePath().toUtf8());
    kept.original = {qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
    const qsizetype fits = BackupManifest::headerLine().size() + BackupManifest::keptLine(kept).size();
    // The limit holds for every file the process writes, so it must be far above the two bytes of
    // output: then the manifest is the one that runs into it.
    QVERIFY(fits > 500);

    BackupStore backups(root);
    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
    r.append("v1", 2);
    SafeRewrite::CommitResult result;
    {
        // Held for the commit alone; what the test and the store write afterwards is not cut short
        // by it.
        const FileSizeLimit limit{rlim_t(fits)};
        result = r.commit(&backups);
    }
    // Ends the run, so that the undo below does not hold back merely because the run is still
    // going.
    backups.finish();
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY2(result.message.contains(QLatin1String("not replaced: the backup record could not be written")),
             qPrintable(result.message));
    QCOMPARE(RawFiles::read(doc), QByteArray("v0"));
    QCOMPARE(backups.replacedCount(), 0);
    // Nothing for Undo to do to it either.
    BackupStore::undoLastRun(root);
    QCOMPARE(RawFiles::read(doc), QByteArray("v0"));
}

// 0646 adds writing for others, 0620 for the group. The last row leaves the manifest as it is and
// opens its folder, where someone in the group could put another file in its place.
void TestBackups::runOthersCouldWriteIsNotUndone_data()
{
    QTest::addColumn<QString>("what"); // relative to the run folder
    QTest::addColumn<uint>("mode");
    QTest::newRow("manifest others may write") << "manifest" << 0646u;
    QTest::newRow("manifest the group may write") << "manifest" << 0620u;
    QTest::newRow("run folder the group may write") << "" << 0770u;
}

void TestBackups::runOthersCouldWriteIsNotUndone()
{
    // Undo restores and removes what the manifest names: whoever could
    // write it could make Undo act on any file of the user's.
    QFETCH(QString, what);
    QFETCH(uint, mode);
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    const QString doc = dir.write(QStringLiteral("doc.html"), "v0");
    const QString id = run(root, {{doc, "v1"}});
    QVERIFY(!id.isEmpty());
    const QStringList manifests = RawFiles::entries(root + id).filter(QStringLiteral("manifest"));
    QCOMPARE(manifests.size(), 1);
    // An empty name leaves the path of the run folder itself, so the chmod falls on that.
    const QString path = root + id + QLatin1Char('/') + (what.isEmpty() ? QString() : manifests.first());
    QCOMPARE(::chmod(encodePath(path).constData(), mode), 0);
    const BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
    // The run is passed over as if it were not there, and the document keeps the run's output.
    QVERIFY(!undo.found);
    QCOMPARE(RawFiles::read(doc), QByteArray("v1"));
}

// Names that a record made of lines of text could lose: a newline would end the line early, blanks
// could be trimmed or merged, \xe9 and \xff here are not valid UTF-8, and "100%25%.html" would
// become "100%%.html" if it were unescaped without having been escaped.
void TestBackups::oddNamesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("newline") << QByteArray("new\nline.html");
    QTest::newRow("blanks") << QByteArray("  two  blanks .html");
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9 \xff.html");
    QTest::newRow("percent signs") << QByteArray("100%25%.html");
}

void TestBackups::oddNamesRoundTrip()
{
    QFETCH(QByteArray, name);
    Scratch dir;
    const QString root = dir.path() + QStringLiteral("backups/");
    // The folder has a newline and a byte that is not UTF-8 too, so that the whole path is put to
    // the test and not just its last part.
    const QString folder = dir.path() + decodePath("odd \n\xfe folder");
    QCOMPARE(::mkdir(encodePath(folder).constData(), 0755), 0);
    const QString doc = folder + QLatin1Char('/') + decodePath(name);
    const QString copy = folder + QLatin1Char('/') + decodePath("pre_" + name);
    // The files go first because rmdir() removes only an empty folder. It runs after a failed
    // check too, and unlinking a file that is already gone does no harm.
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(encodePath(doc).constData());
        ::unlink(encodePath(copy).constData());
        ::rmdir(encodePath(folder).constData());
    });
    QVERIFY(RawFiles::write(doc, "original"));
    run(root, {{doc, "cleaned"}, {copy, "copy"}});
    QCOMPARE(RawFiles::read(doc), QByteArray("cleaned"));

    const BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
    QCOMPARE(undo.errors, QStringList());
    QCOMPARE(undo.restored, 1);
    QCOMPARE(undo.removed, 1);
    QCOMPARE(RawFiles::read(doc), QByteArray("original"));
    // The listing shows that the copy is gone and that the document is back under exactly the same
    // bytes.
    QCOMPARE(RawFiles::entries(folder), QStringList{decodePath(name)});
}

void TestBackups::backupsLiveInTheUserStateFolder()
{
    TestEnvironment env;
    QCOMPARE(BackupStore::defaultRoot(), AppPaths::userStateDir() + QStringLiteral("backups/"));
    // The state folder may not exist yet.
    QCOMPARE(::rmdir(encodePath(AppPaths::userStateDir()).constData()), 0);
    const QString doc = env.programFolder().write(QStringLiteral("doc.html"), "v0");
    QString id;
    {
        BackupStore backups;
        QCOMPARE(rewrite(doc, "v1", &backups), Outcome::Replaced);
        id = backups.runId();
    }
    // Private to the user: backups hold their documents.
    const QString runFolder = BackupStore::defaultRoot() + id + QLatin1Char('/');
    // Checked at each level, since the test needs the store to set these modes on folders it made
    // itself.
    QCOMPARE(RawFiles::statOf(AppPaths::userStateDir()).st_mode & 0777, 0700u);
    QCOMPARE(RawFiles::statOf(BackupStore::defaultRoot()).st_mode & 0777, 0700u);
    QCOMPARE(RawFiles::statOf(runFolder).st_mode & 0777, 0700u);
    QCOMPARE(RawFiles::statOf(runFolder + QStringLiteral("manifest")).st_mode & 0777, 0600u);

    // Without a root given, the undo looks in the default folder; it also has to accept the modes
    // the store has just set.
    QCOMPARE(BackupStore::undoLastRun().restored, 1);
    QCOMPARE(RawFiles::read(doc), QByteArray("v0"));
}

// Written out in place of the usual test macro so that the arguments can be looked at before the
// tests take them.
int main(int argc, char *argv[])
{
    // A run made by another process, for anotherProcessesRunIsUndoneToo.
    if (argc == 5 && qstrcmp(argv[1], "--run-in-child") == 0) {
        BackupStore backups(decodePath(argv[2]));
        // The exit code is all the parent learns directly: 0 only if the document was replaced.
        // Returning also destroys the store, which ends the run before the parent tries to undo
        // it.
        return rewrite(decodePath(argv[3]), argv[4], &backups) == Outcome::Replaced ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestBackups test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_backups.moc"
