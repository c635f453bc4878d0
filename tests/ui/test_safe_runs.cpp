// Runs that rewrite files, end to end through the window: each document or
// copy is replaced whole or not at all, keeps its permission bits and its
// links, is waited for while another run holds it, and the run can be taken
// back by Undo.
#include "support/RawFiles.h"
#include "support/ui/AutoWindow.h"
#include "support/ui/WindowTestSupport.h"

#include "core/EncodingChoice.h"
#include "core/TidyCommand.h"
#include "engine/BackupStore.h"
#include "engine/TidyJob.h"
#include "platform/AppPaths.h"
#include "platform/DocumentLock.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QScopeGuard>

#include <csignal>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Default text of the documents written here. Comparing a file with it afterwards tells whether a
// run or an undo left the old bytes. The expected new text begins with "cleaned 0 of ", so the two
// can't be mistaken for each other.
const QByteArray kOriginal = "<html><head><title>t</title></head><body><p>original</p></body></html>\n";

// What the stand-in's "writer" mode makes of the document it was given.
QByteArray cleaned(const QString &documentArgument, int lines = 10)
{
    // With lines = 2 and a path ending in doc.htm this gives "cleaned 0 of doc.htm" and "cleaned 1
    // of doc.htm", each ended by a newline. Only the name part enters the text, so files of the
    // same name in two folders expect the same bytes. The count has to agree with FAKE_TIDY_LINES
    // where a test sets it.
    QByteArray out;
    for (int i = 0; i < lines; ++i)
        out += "cleaned " + QByteArray::number(i) + " of " + encodePath(namePart(documentArgument)) + '\n';
    return out;
}

// Lists what a run left behind, by the marker in its temporary names; an empty list is what the
// tests want. A folder that does not exist is listed as "<no folder>", which the filter drops too,
// so pass a folder that is there.
QStringList temporaryFiles(const QString &folder)
{
    return RawFiles::entries(folder).filter(QStringLiteral(".velquin-"));
}

// The mask drops the file type and keeps the set-user, set-group and sticky bits with the nine
// permission bits: 0100600 becomes 0600.
mode_t modeOf(const QString &path)
{
    return RawFiles::statOf(path).st_mode & 07777;
}

// Documents in a folder of their own, a window over them, tidy played by the
// stand-in.
struct Run
{
    // Members are destroyed in reverse order, so the window goes first, then the documents, and
    // the environment it ran in last. Keep that order when adding a member.
    WindowTestEnvironment env;
    Scratch files;
    std::unique_ptr<THauptfenster> window;

    explicit Run(const QByteArray &mode = "writer")
    {
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", mode);
    }
    // Clears the settings even when a failed QCOMPARE returns early from a test, so that a delay
    // or exit status set by one test does not reach the next.
    ~Run() { clearFakeTidySettings(); }
    QString path(const QString &relative) const { return files.path() + relative; }
    // Makes the folder first, then the file, and returns the full path. A failed write gives an
    // empty string, which then shows up in the checks that use the path.
    QString write(const QString &relative, const QByteArray &content = kOriginal) const
    {
        files.mkdir(folderPart(relative));
        const QString full = path(relative);
        return RawFiles::write(full, content) ? full : QString();
    }
    // The picked files must be set before SpeedButton1Click, which takes them into the list in the
    // order given. A second call would replace the window and leave the reference from the first
    // one dangling.
    THauptfenster &open(const QStringList &documents)
    {
        env.filesToPick = documents;
        window = std::make_unique<THauptfenster>(QStringList{QStringLiteral("velquin")});
        window->show();
        window->SpeedButton1Click();
        return *window;
    }
    // Call it after open(), as there is no window before. Output then goes to a copy beside the
    // document: with the default prefix, doc.htm gives cleaned_doc.htm.
    void copyMode(const QString &prefix = QStringLiteral("cleaned_"))
    {
        window->CheckBox1->setChecked(false);
        window->Prefixedit->setText(prefix);
    }
    // Reads the window that open() made. A test that drives an AutoWindow has none here and must
    // read that window's ListBox2 itself.
    QStringList errors() const { return window->ListBox2->lines(); }
    QString backupsRoot() const { return BackupStore::defaultRoot(); }
};

// A result text with its first word replaced: "changed, 1 warning" becomes
// "restored, 1 warning", as the findings still hold.
QString saidInstead(const QString &result, const QString &word)
{
    // The text from the first comma on is kept. Without a comma the position is the text's end,
    // mid() gives nothing and the word stands alone: "changed" becomes "restored".
    return word + result.mid(result.indexOf(QLatin1Char(',')) < 0 ? result.size() : result.indexOf(QLatin1Char(',')));
}

// Removes a tree whatever bytes its names hold.
void removeTree(const QString &path)
{
    ::nftw(
        encodePath(path).constData(),
        [](const char *name, const struct stat *, int, struct FTW *) { return ::remove(name); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// Drives one job to its end as a run's loop would.
DocumentResult runJob(const TidyJob::Request &request)
{
    ProcessRunner runner;
    runner.setEnvironment(TidyCommand::environment());
    TidyJob job(request, runner);
    QElapsedTimer clock;
    clock.start();
    // The minute is a bound for a job that hangs: the loop then ends and the result is returned as
    // it stands, so the caller's checks fail instead of the test program standing still.
    while (!job.isFinished() && clock.elapsed() < 60000) {
        // When step() returns false, the wait lets a millisecond pass in the event loop instead of
        // spinning on the processor. A step that returned true is followed by the next one at
        // once.
        if (!job.step())
            QTest::qWait(1);
    }
    return job.result();
}

// Kills the stand-in after `delay` ms, as soon as it runs; nothing is done
// once `scope` is gone.
void killTidyAfter(QObject *scope, int delay, const QString &pidFile)
{
    // Even with a delay of 0 nothing happens here yet: the timer fires once the event loop runs,
    // which is while the caller waits for its run. The path is captured by value because this
    // function has returned by then.
    QTimer::singleShot(delay, scope, [scope, pidFile] {
        // The poll timer is a child of `scope`, and both connections have it as their context, so
        // destroying `scope` ends the waiting and the polling together.
        auto *poll = new QTimer(scope);
        QObject::connect(poll, &QTimer::timeout, scope, [poll, pidFile] {
            const int pid = RawFiles::read(pidFile).trimmed().toInt();
            // Zero and negative numbers must not reach kill(): to it 0 means the caller's own
            // process group, which would end the test program too.
            if (pid <= 0)
                return;
            ::kill(pid, SIGKILL);
            // One signal is enough. Further ticks would go on signalling a number that the system
            // may give to another process.
            poll->stop();
        });
        poll->start(1);
    });
}

} // namespace

// Each test builds its own environment, documents and window, so none depends on what another
// left. SpeedButton2Click returns while the run still goes, so the files and the status are
// checked after waitForRunEnd. A slot whose name ends in _data fills the table of rows for the
// test of the same name.
class TestSafeRuns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacedDocumentKeepsItsPermissions_data()
    {
        QTest::addColumn<uint>("mode");
        QTest::newRow("0644") << 0644u;
        QTest::newRow("0600") << 0600u;
        QTest::newRow("0640") << 0640u;
        QTest::newRow("0755") << 0755u;
        // Catches a run that carries over only the nine permission bits: 02664 cut down to 0777
        // would come back as 0664.
        QTest::newRow("set-group bit") << 02664u;
    }

    void replacedDocumentKeepsItsPermissions()
    {
        QFETCH(uint, mode);
        Run run;
        const QString doc = run.write(QStringLiteral("doc.htm"));
        // The mode is set with chmod because the one a new file gets depends on the umask. The
        // state to compare with is read after it.
        QCOMPARE(::chmod(encodePath(doc).constData(), mode), 0);
        const struct stat before = RawFiles::statOf(doc);
        THauptfenster &w = run.open({doc});
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(RawFiles::read(doc), cleaned(doc));
        const struct stat after = RawFiles::statOf(doc);
        // A new file took the name: the old one was never written over.
        QVERIFY(after.st_ino != before.st_ino);
        // The mask keeps the set-group bit in the comparison, and the cast gives QCOMPARE two
        // values of one type.
        QCOMPARE(uint(after.st_mode & 07777), mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(temporaryFiles(run.files.path()), QStringList());
        // The whole list is compared, so the line that names the document must stand alone: a
        // warning about the mode or the owner would fail the test.
        QCOMPARE(run.errors(), QStringList{"Processing file " + doc + "..."});
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(w.statusText(2).endsWith(QStringLiteral(" - 1 replaced, Ctrl+Z undoes")));
        QVERIFY(w.UndoButton->isEnabled());
    }

    void linkedDocumentKeepsItsLink()
    {
        Run run;
        const QString target = run.write(QStringLiteral("real/doc.htm"));
        const QString link = run.path(QStringLiteral("link.htm"));
        // A relative link is resolved from the folder the link is in, not from the working
        // directory, so this one leads to real/doc.htm in the scratch folder.
        QCOMPARE(::symlink("real/doc.htm", encodePath(link).constData()), 0);
        THauptfenster &w = run.open({link});
        w.SpeedButton2Click();
        waitForRunEnd(w);
        // lstat looks at the link itself. stat would follow it and report a regular file whether
        // or not the link had been replaced.
        QVERIFY(S_ISLNK(RawFiles::lstatOf(link).st_mode));
        QCOMPARE(QFile::symLinkTarget(link), target);
        // The stand-in names the file it was handed: the one the link led to.
        QCOMPARE(RawFiles::read(target), cleaned(target));
        // A leftover could lie beside the target or beside the link, so both folders are looked
        // at.
        QCOMPARE(temporaryFiles(run.path(QStringLiteral("real"))), QStringList());
        QCOMPARE(temporaryFiles(run.files.path()), QStringList());
    }

    void documentWithTwoLinksIsWrittenBackThroughItsOwnFile()
    {
        // A rename would give one name a file of its own and leave the other
        // with the old text: the new text is written into the file itself,
        // once its original is copied to the backups.
        Run run;
        const QString doc = run.write(QStringLiteral("doc.htm"));
        const QString other = run.path(QStringLiteral("other name.htm"));
        // A hard link: both names now lead to the same inode, and neither is the original one.
        QCOMPARE(::link(encodePath(doc).constData(), encodePath(other).constData()), 0);
        const ino_t inode = RawFiles::statOf(doc).st_ino;
        THauptfenster &w = run.open({doc});
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(RawFiles::read(doc), cleaned(doc));
        QCOMPARE(RawFiles::read(other), cleaned(doc));
        // The inode and the link count together show that the file was kept. A rename would have
        // given doc.htm a new inode and left each name with one link.
        QCOMPARE(RawFiles::statOf(doc).st_ino, inode);
        QCOMPARE(RawFiles::statOf(doc).st_nlink, nlink_t(2));
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(w.statusText(2).endsWith(QStringLiteral(" - 1 replaced, Ctrl+Z undoes")));
        QVERIFY(w.UndoButton->isEnabled());
        QCOMPARE(run.errors(), QStringList{"Processing file " + doc + "..."});
        QCOMPARE(temporaryFiles(run.files.path()), QStringList());
    }

    void fileChangedWhileTidyRunsIsLeftAlone_data()
    {
        // The two rows differ in which file the run is about to replace: the document itself, or a
        // copy that already stood beside it.
        QTest::addColumn<bool>("copy");
        QTest::newRow("in place") << false;
        QTest::newRow("existing copy") << true;
    }

    // Saved from an editor, say, while tidy worked on the text it read
    // before: tidy's output of the old text must not replace the new one.
    void fileChangedWhileTidyRunsIsLeftAlone()
    {
        QFETCH(bool, copy);
        Run run;
        const QString pidFile = run.path(QStringLiteral("tidy.pid"));
        qputenv("FAKE_TIDY_PIDFILE", encodePath(pidFile));
        qputenv("FAKE_TIDY_DELAY", "0.05");
        const QString doc = run.write(QStringLiteral("doc.htm"));
        // The file that must survive. In the copy case it exists before the run, as only an
        // existing file can be changed under the run's hands.
        const QString target = copy ? run.write(QStringLiteral("cleaned_doc.htm"), "<p>the copy as it was</p>\n") : doc;
        const QByteArray edited = "<p>saved while tidy ran</p>\n";
        THauptfenster &w = run.open({doc});
        if (copy)
            run.copyMode();
        // Once tidy runs, the file is saved anew.
        QTimer poll;
        // The lambda runs inside waitForRunEnd, while the local variables it refers to are alive.
        // A QVERIFY in it leaves only the lambda, though the failure still counts for the test.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (RawFiles::read(pidFile).trimmed().toInt() <= 0)
                return;
            // Stands for the editor's save. It comes after the run has started tidy and before the
            // run gets to replace the file, which is the moment under test.
            QVERIFY(RawFiles::write(target, edited));
            poll.stop();
        });
        poll.start(1);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(RawFiles::read(target), edited);
        // Filtering first and then comparing the list makes sure that the message comes exactly
        // once and names the file kept, which is the copy in copy mode and not the document.
        QCOMPARE(run.errors().filter(QStringLiteral("changed while tidy ran")),
                 QStringList{target + QStringLiteral(": not replaced: it changed while tidy ran")});
        QCOMPARE(temporaryFiles(run.files.path()), QStringList());
        // Nothing was replaced, so there must be nothing to take back.
        QVERIFY(!w.UndoButton->isEnabled());
    }

    void documentWithTwoLinksWhoseTidyIsKilledStaysAsItWas()
    {
        // Written back only once tidy ended by itself: both names keep the
        // old text.
        Run run;
        const QString pidFile = run.path(QStringLiteral("tidy.pid"));
        qputenv("FAKE_TIDY_PIDFILE", encodePath(pidFile));
        qputenv("FAKE_TIDY_LINES", "20");
        qputenv("FAKE_TIDY_DELAY", "0.05");
        const QString doc = run.write(QStringLiteral("doc.htm"));
        const QByteArray original = RawFiles::read(doc);
        const QString other = run.path(QStringLiteral("other.htm"));
        QCOMPARE(::link(encodePath(doc).constData(), encodePath(other).constData()), 0);
        THauptfenster &w = run.open({doc});
        QObject scope;
        // The delay of 0 starts the polling at once, so the signal goes out as soon as the process
        // number can be read.
        killTidyAfter(&scope, 0, pidFile);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY(run.errors().contains(doc + QStringLiteral(": tidy ended by signal 9 (SIGKILL)")));
        // Had the output been streamed into the shared file, both names would now hold a part of
        // the new text.
        QCOMPARE(RawFiles::read(doc), original);
        QCOMPARE(RawFiles::read(other), original);
        QVERIFY(run.errors().filter(QStringLiteral("itself")).isEmpty());
    }

    void killedTidyLeavesTheOriginal_data()
    {
        // One column carries two things: the name of the file to watch and, after a space, whether
        // it exists before the run.
        QTest::addColumn<QString>("target");
        QTest::newRow("in place") << "doc.htm";
        QTest::newRow("new copy") << "cleaned_doc.htm";
        QTest::newRow("existing copy") << "cleaned_doc.htm existing";
    }

    void killedTidyLeavesTheOriginal()
    {
        QFETCH(QString, target);
        const bool copy = target.startsWith(QLatin1String("cleaned_"));
        const bool existing = target.endsWith(QLatin1String(" existing"));
        // Cuts the mark off: "cleaned_doc.htm existing" becomes "cleaned_doc.htm", and "doc.htm"
        // stays as it is. Both flags must be read before this.
        target = target.section(QLatin1Char(' '), 0, 0);
        Run run;
        const QString pidFile = run.path(QStringLiteral("tidy.pid"));
        qputenv("FAKE_TIDY_PIDFILE", encodePath(pidFile));
        qputenv("FAKE_TIDY_LINES", "20");
        // Slow enough that the run's length is the stand-in's sleeping, not
        // the machine's load, so that the kills land over the whole run.
        qputenv("FAKE_TIDY_DELAY", "0.01");
        const QString doc = run.write(QStringLiteral("site/doc.htm"));
        const QString targetPath = run.path(QStringLiteral("site/") + target);
        const QByteArray whole = cleaned(doc, 20);
        THauptfenster &w = run.open({doc});
        if (copy)
            run.copyMode();

        // How long a whole run takes here, so that the kills spread over all
        // of it and some come too late.
        QElapsedTimer clock;
        clock.start();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        const int runTime = int(clock.elapsed());
        // This first run must succeed, or its length would say nothing about where in a run the
        // later kills fall.
        QCOMPARE(RawFiles::read(targetPath), whole);

        int killed = 0;
        int completed = 0;
        // A fixed seed gives the same sequence of random numbers each time. The delays still scale
        // with the measured run time.
        QRandomGenerator random(20240611);
        for (int round = 0; round < 16; ++round) {
            // What the target must hold after a killed round. For a new copy this value is not
            // used, as there no file at all is expected.
            const QByteArray before = existing ? QByteArray("<p>the copy as it was</p>\n") : kOriginal;
            // A round that ran to its end in place has replaced the document, so each round writes
            // the original again before it starts.
            QVERIFY(RawFiles::write(doc, kOriginal));
            if (copy && existing)
                QVERIFY(RawFiles::write(targetPath, before));
            else if (copy)
                QFile::remove(targetPath);
            QFile::remove(pidFile);
            QObject scope;
            // Anywhere from before tidy's first byte to after its last. The
            // first round kills as soon as tidy is there and the last one
            // never in time, so both ends are seen however loaded the
            // machine is.
            const int delay = round == 0 ? 0 : round == 15 ? 60000 : int(random.bounded(runTime + runTime / 3 + 1));
            // For a measured 300 ms the bound is 300 + 100 + 1 = 401, so the random delays lie
            // between 0 and 400 ms, up to a third past the expected end. The added 1 keeps the
            // bound above zero even for a run measured as 0 ms.
            killTidyAfter(&scope, delay, pidFile);
            w.SpeedButton2Click();
            waitForRunEnd(w);

            const QString where = QStringLiteral("round %1").arg(round);
            // The outcome is taken from what the run reports, not from the delay, as a late signal
            // finds nothing to kill. This needs each run to begin with an empty error list: a line
            // from an earlier round would count as this one's.
            const bool diedBySignal = run.errors().contains(doc + QStringLiteral(": tidy ended by signal 9 (SIGKILL)"));
            const QByteArray now = RawFiles::read(targetPath);
            if (diedBySignal) {
                ++killed;
                // A new copy must not have appeared at all, and "<unreadable>" is what reading a
                // missing file gives. The other two cases must have the old bytes, with no part of
                // the new text.
                QVERIFY2(copy && !existing ? now == "<unreadable>" : now == before, qPrintable(where));
            } else {
                ++completed;
                // A run that was not killed must leave all twenty lines. Anything between old and
                // whole fails in one branch or the other.
                QVERIFY2(now == whole, qPrintable(where + QLatin1Char(' ') + QString::fromUtf8(now.left(200))));
            }
            // In copy mode the document is only read, whichever way the round ended.
            if (copy)
                QCOMPARE(RawFiles::read(doc), kOriginal);
            QVERIFY2(temporaryFiles(run.path(QStringLiteral("site"))).isEmpty(),
                     qPrintable(where + QLatin1Char(' ') + temporaryFiles(run.path(QStringLiteral("site"))).join(' ')));
        }
        qInfo("%d rounds killed, %d ran to their end (a run takes %d ms)", killed, completed, runTime);
        // Both outcomes must have been seen, or one branch of the loop would have checked nothing.
        // The fixed delays of the first and the last round are there to provide one of each.
        QVERIFY2(killed >= 1 && completed >= 1,
                 qPrintable(QStringLiteral("%1 killed, %2 completed").arg(killed).arg(completed)));
    }

    void failedTidyLeavesTheOriginal_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QByteArray>("exit");
        // Only the end of the message: the test puts a path before it, and which path depends on
        // the row.
        QTest::addColumn<QString>("error");
        QTest::newRow("exit status 2, in place")
            << false << QByteArray("10") << QByteArray("2") << ": tidy failed with exit status 2 and no message";
        QTest::newRow("exit status 2, existing copy")
            << true << QByteArray("10") << QByteArray("2") << ": tidy failed with exit status 2 and no message";
        QTest::newRow("nothing written, in place")
            << false << QByteArray("0") << QByteArray("0") << ": tidy wrote nothing, the file is kept";
        // Exit status 1 is tidy's way of reporting warnings, not a failure, so the empty output is
        // what must be reported here.
        QTest::newRow("nothing written, existing copy")
            << true << QByteArray("0") << QByteArray("1") << ": tidy wrote nothing, the file is kept";
    }

    void failedTidyLeavesTheOriginal()
    {
        QFETCH(bool, copy);
        QFETCH(QByteArray, lines);
        QFETCH(QByteArray, exit);
        QFETCH(QString, error);
        Run run;
        qputenv("FAKE_TIDY_LINES", lines);
        qputenv("FAKE_TIDY_EXIT", exit);
        const QString doc = run.write(QStringLiteral("doc.htm"));
        // Written for the in-place rows as well, where it shows that a failed run does not touch a
        // neighbouring file that merely has a copy's name.
        const QString copyPath = run.write(QStringLiteral("cleaned_doc.htm"), "<p>old copy</p>\n");
        THauptfenster &w = run.open({doc});
        if (copy)
            run.copyMode();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(RawFiles::read(doc), kOriginal);
        QCOMPARE(RawFiles::read(copyPath), QByteArray("<p>old copy</p>\n"));
        // The two messages name different files. A failed tidy is reported for the document it
        // read, empty output for the file that would have been replaced, which in copy mode is the
        // copy.
        const QString errorPath = error.contains(QLatin1String("wrote nothing")) && copy ? copyPath : doc;
        QVERIFY2(run.errors().contains(errorPath + error), qPrintable(run.errors().join('\n')));
        QCOMPARE(temporaryFiles(run.files.path()), QStringList());
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
    }

    void changedTellsWhatTidyDid_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("flip");
        QTest::addColumn<int>("exit");
        // The expected answer. It is true only where tidy ended with status 0 or 1 and its output
        // differs from the document; neither a failure nor empty output counts as a change.
        QTest::addColumn<bool>("changed");
        QTest::newRow("check, same bytes") << false << QByteArray("echo") << false << 0 << false;
        QTest::newRow("check, last byte differs") << false << QByteArray("echo") << true << 0 << true;
        // Status 1 still lets the output count, and output of another length settles the question
        // without equal bytes.
        QTest::newRow("check, other length") << false << QByteArray("writer") << false << 1 << true;
        // The output differs here as well, but with status 2 it is not used, so the document does
        // not count as changed.
        QTest::newRow("check, tidy failed") << false << QByteArray("echo") << true << 2 << false;
        QTest::newRow("check, tidy wrote nothing") << false << QByteArray("args") << false << 0 << false;
        QTest::newRow("in place, same bytes") << true << QByteArray("echo") << false << 0 << false;
        QTest::newRow("in place, last byte differs") << true << QByteArray("echo") << true << 0 << true;
    }

    void changedTellsWhatTidyDid()
    {
        QFETCH(bool, inPlace);
        QFETCH(QByteArray, mode);
        QFETCH(bool, flip);
        QFETCH(int, exit);
        QFETCH(bool, changed);
        Run run(mode);
        if (flip)
            qputenv("FAKE_TIDY_FLIP", "1");
        qputenv("FAKE_TIDY_EXIT", QByteArray::number(exit));
        // Several pieces long, so that the check compares over several steps.
        QByteArray big = kOriginal.repeated(3 * TidyJob::kProbePiece * TidyJob::kProbePiecesPerStep / kOriginal.size());
        // The division rounds down to whole copies: if the three steps came to 1000 bytes, the 71
        // bytes of the original would be repeated 14 times, making 994. The flipped byte is the
        // last one, so a comparison that stopped early would miss it.
        const QString doc = run.write(QStringLiteral("doc.htm"), big);
        const struct stat before = RawFiles::statOf(doc);

        // The plan comes from the same builder as a window's run, with default options. Only its
        // output setting is changed, and the job is then driven without a window.
        RunPlan plan = RunPlan::forWindow(AppPaths::tidyProgram(), TidyCommand::commonOptionString(TidyOptions{}));
        plan.output = inPlace ? TidyJob::Output::InPlace : TidyJob::Output::CheckOnly;
        const TidyJob::Request request(plan.requestFor(DocPath::fromText(doc)));
        const DocumentResult result = runJob(request);
        QVERIFY(!result.stopped);
        QCOMPARE(result.changed, changed);
        // The flip turns the last byte into X and leaves the rest, so the expected file is all but
        // one byte of the old text and an X.
        if (inPlace && flip)
            QCOMPARE(RawFiles::read(doc), big.left(big.size() - 1) + 'X');
        else
            QCOMPARE(RawFiles::read(doc), big);
        // All rows but the flipped one in place must leave the very same file. An equal text
        // written anew would pass the comparison above but show in the inode or the time.
        if (!(inPlace && flip)) {
            // Not even touched: the same file with its time.
            const struct stat after = RawFiles::statOf(doc);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
        QCOMPARE(temporaryFiles(run.files.path()), QStringList());
    }

    void documentHeldByAnotherRunIsWaitedFor_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("given up") << false;
        QTest::newRow("stopped while waiting") << true;
    }

    void documentHeldByAnotherRunIsWaitedFor()
    {
        QFETCH(bool, stop);
        Run run;
        const QString doc = run.write(QStringLiteral("busy doc.htm"));
        THauptfenster &w = run.open({doc});
        // Plays the other run from within this process. It must hold the lock before the window's
        // run starts, or that run would find the document free.
        DocumentLock other(DocPath::fromText(doc));
        QCOMPARE(other.tryAcquire(), DocumentLock::State::Held);

        QStringList shown;
        QTimer watch;
        // Samples the status every 10 ms and notes a text only when it differs from the last one
        // noted, so the list is the sequence of states seen and not one entry per tick.
        connect(&watch, &QTimer::timeout, &w, [&] {
            if (shown.isEmpty() || shown.last() != w.statusText(0))
                shown << w.statusText(0);
        });
        watch.start(10);
        bool stopEnabled = false;
        // Fires while waitForRunEnd is handling events, and it is what lets the run go on or end.
        // The 400 ms give the run time to reach the document and show that it waits.
        QTimer::singleShot(400, &w, [&] {
            // Still waiting: the document was not touched meanwhile.
            QCOMPARE(RawFiles::read(doc), kOriginal);
            // Read before the click or the release, as either of them lets the run come to its
            // end. The flag begins as false, so the check below also fails if this never ran.
            stopEnabled = w.StopButton->isEnabled();
            if (stop)
                w.StopButton->click();
            else
                other.release();
        });
        QElapsedTimer clock;
        clock.start();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        watch.stop();

        QVERIFY(stopEnabled);
        QVERIFY2(shown.contains(QStringLiteral("waiting for busy doc.htm")), qPrintable(shown.join('|')));
        // The time includes the 400 ms above. The wide limit allows for a loaded machine and still
        // shows that the run noticed the release or the stop without a long wait.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        if (stop) {
            // A stop while waiting is reported for the document with its full path, though the
            // status text gave only its name.
            QVERIFY(run.errors().contains(doc + QStringLiteral(": stopped")));
            QCOMPARE(RawFiles::read(doc), kOriginal);
            QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        } else {
            QCOMPARE(RawFiles::read(doc), cleaned(doc));
            QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
            QVERIFY(w.statusText(2).endsWith(QStringLiteral(" - 1 replaced, Ctrl+Z undoes")));
        }
        QCOMPARE(temporaryFiles(run.files.path()), QStringList());
    }

    void undoTakesBackTheRun_data()
    {
        QTest::addColumn<QString>("how");
        // The status expected after the undo. It tells files put back from copies removed, because
        // a copy that did not exist before has no older text to return to.
        QTest::addColumn<QString>("status");
        QTest::newRow("in place") << "in place"
                                  << "Undone: 4 restored";
        QTest::newRow("new copies") << "new copies"
                                    << "Undone: 4 copies removed";
        QTest::newRow("existing copies") << "existing copies"
                                         << "Undone: 4 restored";
        QTest::newRow("automatic mode") << "automatic"
                                        << "Undone: 4 restored";
    }

    void undoTakesBackTheRun()
    {
        QFETCH(QString, how);
        QFETCH(QString, status);
        Run run;
        // True for the rows "new copies" and "existing copies", which share the copy mode and
        // differ in whether older copies are written first.
        const bool copies = how.endsWith(QLatin1String("copies"));
        // The names cover a plain one, spaces in folder and file, a byte that is not valid UTF-8,
        // and a document that is later reached through a link.
        const QStringList names = {QStringLiteral("site/a.htm"), QStringLiteral("site/sub dir/b b.html"),
                                   decodePath("site/caf\xe9.htm"), QStringLiteral("site/real/c.htm")};
        // Names that are not UTF-8 are beyond what the scratch folder removes.
        const auto cleanUp = qScopeGuard([&run] {
            removeTree(run.path(QStringLiteral("site")));
            // The guard is declared after `run` and therefore acts before the scratch folder tries
            // to remove its own content. The backups are removed the same way.
            removeTree(run.backupsRoot());
        });
        // Maps each file's path to the bytes it must hold once the run is taken back. Copies are
        // added to it further down.
        QMap<QString, QByteArray> before;
        QStringList listed;
        for (const QString &name : names) {
            // Each document gets its own name at its end, so a restore that mixed up two documents
            // would show.
            const QString doc = run.write(name, kOriginal + encodePath(name));
            before[doc] = RawFiles::read(doc);
            listed << doc;
        }
        // The second document gets a mode of its own, which must still be there after the run and
        // its undo.
        QCOMPARE(::chmod(encodePath(listed.at(1)).constData(), 0600), 0);
        // The window lists c.htm through a link; the link stays.
        const QString link = run.path(QStringLiteral("site/link to c.htm"));
        // The automatic mode is given the folder and not a list of files, so no link is made for
        // it and none is checked at the end.
        if (how != QLatin1String("automatic")) {
            QCOMPARE(::symlink("real/c.htm", encodePath(link).constData()), 0);
            // The window gets the link, while the map keeps the path of the real file. The later
            // checks thus look at the file the link leads to.
            listed[3] = link;
        }
        for (const QString &doc : std::as_const(listed)) {
            if (!copies)
                break;
            // The copy lies beside the listed path: for the link "site/link to c.htm" it is
            // "site/cleaned_link to c.htm", not a file in site/real.
            const QString copy = folderPart(doc) + QStringLiteral("cleaned_") + namePart(doc);
            if (how == QLatin1String("existing copies"))
                QVERIFY(RawFiles::write(copy, "<p>old copy of " + encodePath(doc) + "</p>\n"));
            before[copy] = RawFiles::read(copy); // "<unreadable>" for none
        }

        THauptfenster *w = nullptr;
        std::unique_ptr<AutoWindow> automatic;
        if (how == QLatin1String("automatic")) {
            automatic = std::make_unique<AutoWindow>(
                QStringList{QStringLiteral("-auto"), run.path(QStringLiteral("site")), QStringLiteral("-m -q ")});
            w = &automatic->window;
            // Called directly, so the test does not wait for the timer that would otherwise start
            // the automatic run.
            w->AutoTimerTimer();
            waitForRunEnd(*w);
        } else {
            w = &run.open(listed);
            if (copies)
                run.copyMode();
            w->SpeedButton2Click();
            waitForRunEnd(*w);
        }
        QVERIFY2(run.env.exceptions.isEmpty(), qPrintable(run.env.exceptions.join('\n')));
        int rewritten = 0;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            rewritten += RawFiles::read(it.key()).startsWith("cleaned 0 of ");
        QCOMPARE(rewritten, 4);
        QCOMPARE(w->statusText(0), QStringLiteral("Idle"));
        QVERIFY(w->statusText(2).contains(QStringLiteral(" - 4 ")));
        QVERIFY(w->UndoButton->isEnabled());

        // The undo is finished when the click returns, so the files can be read at once.
        w->UndoButton->click();
        // For a copy that did not exist the noted value is "<unreadable>", so equal here means
        // that the file is gone again.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(RawFiles::read(it.key()) == it.value(), qPrintable(it.key()));
        // Restoring the bytes alone would not do: a file put back with a default mode could be
        // open to more users than before.
        QCOMPARE(modeOf(listed.at(1)), mode_t(0600));
        if (how != QLatin1String("automatic"))
            QVERIFY(S_ISLNK(RawFiles::lstatOf(link).st_mode));
        QCOMPARE(w->statusText(0), status);
        QCOMPARE(w->ListBox2->lines().filter(QStringLiteral("not restored")), QStringList());
        QVERIFY(!w->UndoButton->isEnabled());
        for (const QString &folder :
             {QStringLiteral("site"), QStringLiteral("site/sub dir"), QStringLiteral("site/real")})
            QCOMPARE(temporaryFiles(run.path(folder)), QStringList());
    }

    void documentChangedSinceTheRunIsLeftAlone()
    {
        Run run;
        const QString a = run.write(QStringLiteral("a.htm"));
        const QString b = run.write(QStringLiteral("b.htm"));
        THauptfenster &w = run.open({a, b});
        w.SpeedButton2Click();
        waitForRunEnd(w);
        // The edit falls between the run and its undo. Restoring the backup now would lose it, so
        // this document must be passed over while the other is still restored.
        QVERIFY(RawFiles::write(b, "<p>edited after the run</p>\n"));
        w.undoLastRun();
        QCOMPARE(RawFiles::read(a), kOriginal);
        QCOMPARE(RawFiles::read(b), QByteArray("<p>edited after the run</p>\n"));
        QVERIFY2(run.errors().contains(b + QStringLiteral(": changed since the run, not restored")),
                 qPrintable(run.errors().join('\n')));
        // Each document is counted on its own, and one that can't be restored does not hold back
        // the rest.
        QCOMPARE(w.statusText(0), QStringLiteral("Undone: 1 restored, 1 not (see Errors)"));
        // The run is taken back as far as it could be; it is not offered again.
        QVERIFY(!w.UndoButton->isEnabled());
    }

    void twoUndosTakeBackTwoRuns()
    {
        Run run;
        const QString doc = run.write(QStringLiteral("doc.htm"));
        THauptfenster &w = run.open({doc});
        // Keyboard shortcuts go to the active window, and the undo is asked for by Ctrl+Z here.
        QApplication::setActiveWindow(&w);
        // The two runs write 3 and 5 lines, so the number of lines in the document tells which
        // run's output it holds.
        qputenv("FAKE_TIDY_LINES", "3");
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(RawFiles::read(doc), cleaned(doc, 3));
        qputenv("FAKE_TIDY_LINES", "5");
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(RawFiles::read(doc), cleaned(doc, 5));

        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(RawFiles::read(doc), cleaned(doc, 3));
        // The newest run is this window's own and was just made, so it is taken back without a
        // question.
        QCOMPARE(run.env.questions, QStringList());
        QVERIFY(w.UndoButton->isEnabled());
        // The run before is no longer the one just made: Undo names it first.
        run.env.answerYes = false;
        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(run.env.questions.size(), qsizetype(1));
        // The question names the folder and the number of documents, so the user can tell which
        // run is meant before answering.
        QVERIFY2(run.env.questions[0].contains(QStringLiteral(" in ") + run.files.path()
                                               + QStringLiteral(" (1 document)")),
                 qPrintable(run.env.questions[0]));
        // Answering no must leave the document and the run alone, and the same undo is offered
        // again below.
        QCOMPARE(RawFiles::read(doc), cleaned(doc, 3));
        QCOMPARE(w.statusText(0), QStringLiteral("Nothing undone"));
        QVERIFY(w.UndoButton->isEnabled());
        run.env.answerYes = true;
        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(run.env.questions.size(), qsizetype(2));
        QCOMPARE(RawFiles::read(doc), kOriginal);
        QVERIFY(!w.UndoButton->isEnabled());
        // With both runs taken back a further Ctrl+Z asks nothing and changes nothing; only the
        // status text says so.
        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.statusText(0), QStringLiteral("Nothing to undo"));
        QCOMPARE(RawFiles::read(doc), kOriginal);
    }

    void undoNamesAnotherWindowsRunFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("taken back") << true;
        QTest::newRow("left alone") << false;
    }

    // Another window's run on another folder is the newest: Undo says whose
    // it is before it takes it back, and this window's own run after it
    // goes without a question. The entries it put back say so, with the
    // size they have now.
    void undoNamesAnotherWindowsRunFirst()
    {
        QFETCH(bool, yes);
        Run run;
        const QString a = run.write(QStringLiteral("one/a.htm"));
        // The files lie in one/ and one/sub/. The undo message below names "one/", the folder that
        // holds both.
        const QString b = run.write(QStringLiteral("one/sub/b.htm"));
        const QString c = run.write(QStringLiteral("two/c.htm"));
        THauptfenster &w = run.open({a, b});
        // Changed after it was listed: the Size column holds the old size.
        const QByteArray longer = kOriginal + "<!-- edited -->\n";
        QVERIFY(RawFiles::write(a, longer));
        w.SpeedButton2Click();
        waitForRunEnd(w);
        const QString changed = w.fileList()->result(0)->text();
        QVERIFY2(changed.startsWith(QLatin1String("changed")), qPrintable(changed));
        QString otherRun;
        {
            // The environment's answer for the file dialog is shared, so it is set anew before the
            // second window picks its document.
            run.env.filesToPick = {c};
            // This window is gone before the undo is asked for, so its run must be found through
            // the stored backups and not through the window.
            THauptfenster other({QStringLiteral("velquin")});
            other.show();
            other.SpeedButton1Click();
            other.SpeedButton2Click();
            waitForRunEnd(other);
            QCOMPARE(RawFiles::read(c), cleaned(c));
            // Taken while the other window's run is the newest one. Its id also gives the time
            // that the question must show.
            otherRun = BackupStore::lastUndoableRun()->runId;
        }

        run.env.answerYes = yes;
        w.undoLastRun();
        QCOMPARE(run.env.questions.size(), qsizetype(1));
        const QString question = run.env.questions[0];
        // The time is read from the run's id and compared as local time, to the second, in the
        // form shown to the user.
        const QString when =
            BackupManifest::runTime(otherRun).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(question.contains(QStringLiteral("the run of ") + when + QStringLiteral(" in ")
                                   + run.path(QStringLiteral("two/")) + QStringLiteral(" (1 document)")),
                 qPrintable(question));
        QCOMPARE(RawFiles::read(a), cleaned(a));
        if (!yes) {
            QCOMPARE(RawFiles::read(c), cleaned(c));
            QCOMPARE(w.statusText(0), QStringLiteral("Nothing undone"));
            // The refused run is still the newest one that can be undone, so it will be offered
            // again.
            QCOMPARE(BackupStore::lastUndoableRun()->runId, otherRun);
            return;
        }
        QCOMPARE(RawFiles::read(c), kOriginal);
        // Not this window's entries: their results stand.
        QCOMPARE(w.fileList()->result(0)->text(), changed);

        w.undoLastRun();
        QCOMPARE(run.env.questions.size(), qsizetype(1));
        // The backup holds what the document was when the run replaced it, including the edit made
        // after it was listed.
        QCOMPARE(RawFiles::read(a), longer);
        QCOMPARE(RawFiles::read(b), kOriginal);
        QCOMPARE(w.statusText(0), QStringLiteral("Undone: 2 restored"));
        QVERIFY(w.ListBox1->lines().contains(QStringLiteral("Undoing the run of ")
                                             + BackupManifest::runTime(w.fileList()->result(0)->backupRun)
                                                   .toLocalTime()
                                                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                             + QStringLiteral(" in ") + run.path(QStringLiteral("one/"))
                                             + QStringLiteral(" (2 documents)...")));
        const QAbstractItemModel *list = w.ListView1->model();
        for (int row = 0; row < 2; ++row) {
            // Both rows must show the text of the first entry's result with its first word
            // changed, so the findings after the comma survive the undo.
            QCOMPARE(list->data(list->index(row, FileListModel::ResultColumn)).toString(),
                     saidInstead(changed, QStringLiteral("restored")));
            // The first row must give the size of the longer text. The size noted when the file
            // was listed would be too small by the length of the added comment.
            QCOMPARE(list->data(list->index(row, FileListModel::SizeColumn)).toString(),
                     QString::number(row == 0 ? longer.size() : kOriginal.size()));
        }
        // Nothing older than the window's own run: a third Undo asks nothing.
        w.undoLastRun();
        QCOMPARE(run.env.questions.size(), qsizetype(1));
        QCOMPARE(w.statusText(0), QStringLiteral("Nothing to undo"));
    }

    // An entry's copy, new or older, is taken back: the entry says which.
    void undoOfCopiesShowsInTheResultColumn()
    {
        Run run;
        const QString a = run.write(QStringLiteral("a.htm"));
        const QString b = run.write(QStringLiteral("b.htm"));
        // Only b.htm has a copy beforehand. The undo must therefore delete cleaned_a.htm and put
        // the old text back into cleaned_b.htm.
        QVERIFY(RawFiles::write(run.path(QStringLiteral("cleaned_b.htm")), "<p>old copy</p>\n"));
        THauptfenster &w = run.open({a, b});
        run.copyMode();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        const QString changed = w.fileList()->result(0)->text();
        QVERIFY2(changed.startsWith(QLatin1String("changed")), qPrintable(changed));
        w.undoLastRun();
        QCOMPARE(run.env.questions, QStringList());
        QCOMPARE(w.fileList()->result(0)->text(), saidInstead(changed, QStringLiteral("copy removed")));
        QCOMPARE(w.fileList()->result(1)->text(), saidInstead(changed, QStringLiteral("copy restored")));
        QCOMPARE(RawFiles::read(run.path(QStringLiteral("cleaned_b.htm"))), QByteArray("<p>old copy</p>\n"));
        // Nothing is changed any more.
        w.FilterComboBox->setCurrentIndex(4);
        QCOMPARE(w.ListView1->model()->rowCount(), 0);
        w.FilterComboBox->setCurrentIndex(0);
    }

    void undoIsRefusedWhileARunGoes()
    {
        Run run;
        const QString a = run.write(QStringLiteral("a.htm"));
        const QString b = run.write(QStringLiteral("b.htm"));
        THauptfenster &w = run.open({a, b});
        // The first run is there to have something to undo. Its 3 lines can be told from the 5 of
        // the second.
        qputenv("FAKE_TIDY_LINES", "3");
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY(w.UndoButton->isEnabled());

        qputenv("FAKE_TIDY_LINES", "5");
        qputenv("FAKE_TIDY_DELAY", "0.05");
        // Starts as true, so the test fails if the callback is never called; the empty byte array
        // below does the same for its own check.
        bool enabledDuringRun = true;
        QByteArray bDuringRun;
        // Set up before the second run is started, so that it can act in the middle of it.
        whenRunUnderWay(w, [&] {
            enabledDuringRun = w.UndoButton->isEnabled();
            // Calls the method itself, since a disabled button would not get that far. The refusal
            // must hold there too.
            w.undoLastRun();
            bDuringRun = RawFiles::read(b);
        });
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY(!enabledDuringRun);
        // The first run was not taken back under the second's feet.
        QCOMPARE(bDuringRun, cleaned(b, 3));
        QCOMPARE(RawFiles::read(b), cleaned(b, 5));
        QVERIFY(w.UndoButton->isEnabled());
        // Two undos now go back through both runs in turn: from 5 lines to 3, then to the
        // original.
        w.undoLastRun();
        QCOMPARE(RawFiles::read(b), cleaned(b, 3));
        w.undoLastRun();
        QCOMPARE(RawFiles::read(a), kOriginal);
        QCOMPARE(RawFiles::read(b), kOriginal);
    }

    // tidy gone after the first document was replaced: the run fails, and
    // what it replaced can be undone at once.
    void runThatFailsLaterCanBeUndone()
    {
        Run run;
        const QString a = run.write(QStringLiteral("a.htm"));
        const QString b = run.write(QStringLiteral("b.htm"));
        THauptfenster &w = run.open({a, b});
        // Long enough that a loaded machine still sees the first one running.
        qputenv("FAKE_TIDY_DELAY", "0.3");
        // This file appears once the first document's tidy has started, and that is the moment at
        // which the program is taken away.
        const QString pidFile = run.path(QStringLiteral("tidy.pid"));
        qputenv("FAKE_TIDY_PIDFILE", QFile::encodeName(pidFile));
        w.SpeedButton2Click();
        // The first document's tidy runs; the second finds none.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 30000);
        // A process already running is not ended by the removal of its program's file, so the
        // first document is still completed. Starting tidy for the second one then fails.
        QFile::remove(run.env.programFolder().path() + QStringLiteral("tidy"));
        waitForRunEnd(w);
        // Error code 2 is ENOENT, the system's answer to starting a program that is not there.
        QCOMPARE(run.env.exceptions, QStringList{QStringLiteral("Systemfehler.  Code: 2.\nNo such file or directory")});
        QCOMPARE(RawFiles::read(a), cleaned(a));
        QCOMPARE(RawFiles::read(b), kOriginal);
        // The failure must also end the run, or the window would stay busy and refuse the undo
        // that follows.
        QVERIFY(!w.isRunning());
        QVERIFY(w.UndoButton->isEnabled());
        w.undoLastRun();
        QCOMPARE(RawFiles::read(a), kOriginal);
    }

    void onlyTheLastTenRunsAreKept()
    {
        Run run;
        const QString doc = run.write(QStringLiteral("doc.htm"));
        THauptfenster &w = run.open({doc});
        // Run i writes i lines, so the document's text gives the number of the run that wrote it
        // last.
        for (int i = 1; i <= 12; ++i) {
            qputenv("FAKE_TIDY_LINES", QByteArray::number(i));
            w.SpeedButton2Click();
            waitForRunEnd(w);
        }
        // One entry per run is kept. After twelve runs the backups of runs 3 to 12 remain, and
        // those of 1 and 2 are gone.
        QCOMPARE(RawFiles::entries(run.backupsRoot()).size(), qsizetype(BackupStore::keptRuns));
        // Undo goes back through the ten runs kept, and no further.
        for (int i = 11; i >= 2; --i) {
            // Undoing run 12 brings back the 11 lines of run 11, and so on down to run 3, which
            // brings back the 2 lines of run 2. That makes ten steps.
            w.undoLastRun();
            QCOMPARE(RawFiles::read(doc), cleaned(doc, i));
        }
        QVERIFY(!w.UndoButton->isEnabled());
        w.undoLastRun();
        QCOMPARE(w.statusText(0), QStringLiteral("Nothing to undo"));
        // The 2 lines are as far back as it goes: the text before them was in the dropped backup
        // of run 2.
        QCOMPARE(RawFiles::read(doc), cleaned(doc, 2));
    }

    void configurationWriteBackInTheAutomaticMode_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("HTML_TIDY names the configuration") << false;
        QTest::newRow("the option text names it") << true;
    }

    // The configuration asks tidy to rewrite each document; the option text
    // does not. tidy would carry it out itself, straight over the document:
    // the run does it instead, safely and with Undo.
    void configurationWriteBackInTheAutomaticMode()
    {
        QFETCH(bool, named);
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        const QString doc = files.write(QStringLiteral("site/a.htm"), kOriginal);
        const QString config = files.write(QStringLiteral("tidy.conf"), "write-back: yes\n");
        // Unsets the variable on each way out, a failed check included. Left set, it would name a
        // configuration file that is gone by the next test.
        const auto unsetConfig = qScopeGuard([] { qunsetenv("HTML_TIDY"); });
        QString options = QStringLiteral("-q ");
        if (named)
            options += QStringLiteral("-config \"") + config + QStringLiteral("\" ");
        else
            qputenv("HTML_TIDY", QFile::encodeName(config));
        AutoWindow automatic({QStringLiteral("-auto"), files.path() + QStringLiteral("site"), options});
        THauptfenster &w = automatic.window;
        w.AutoTimerTimer();
        waitForRunEnd(w);
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));
        // The original starts with "<html>", so a doctype at the front shows that tidy's output
        // has reached the document.
        QVERIFY(RawFiles::read(doc).startsWith("<!DOCTYPE html>"));
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(w.statusText(2).endsWith(QStringLiteral(" - 1 replaced, Ctrl+Z undoes")));
        QCOMPARE(temporaryFiles(files.path() + QStringLiteral("site")), QStringList());
        w.UndoButton->click();
        // Had tidy written over the document itself, there would be no backup to bring the
        // original back from.
        QCOMPARE(RawFiles::read(doc), kOriginal);
    }

    void pageWhoseBytesBelieItsDeclarationRunsAgain_data()
    {
        // The bytes as they stand in the page, which declares UTF-8. In both rows they are not
        // valid UTF-8, so the declaration can't be right.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("charset");
        // Each character as it may stand in tidy's output: itself, or a
        // reference to it.
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("windows-1252 bytes") << QByteArray("caf\xe9 \x93quoted\x94 \x80") << "Windows-1252"
                                            << QStringList{"caf\u00e9|caf&eacute;",
                                                           "\u201cquoted\u201d|&OpenCurlyDoubleQuote;quoted&"
                                                           "CloseCurlyDoubleQuote;|&ldquo;quoted&rdquo;",
                                                           "\u20ac|&euro;"};
        QTest::newRow("iso-8859-1 bytes") << QByteArray("caf\xe9 \xbd \xa9") << "ISO-8859-1"
                                          << QStringList{"caf\u00e9|caf&eacute;", "\u00bd|&frac12;", "\u00a9|&copy;"};
    }

    // Declared UTF-8, its bytes another charset: the run skips it, and its
    // entry's menu runs it again read as that charset, so that tidy writes
    // a declaration that fits what it writes and loses no character.
    void pageWhoseBytesBelieItsDeclarationRunsAgain()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, charset);
        QFETCH(QStringList, kept);
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        const QByteArray original = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title></head>"
                                    "<body><p>"
                                    + text + "</p></body></html>\n";
        const QString doc = files.write(QStringLiteral("page.htm"), original);
        const QString other = files.write(QStringLiteral("other.htm"), "<p>plain</p>\n");
        // The order fixes the entries: other.htm is 0 and page.htm is 1, which the results and
        // menus below rely on.
        env.filesToPick = {other, doc};
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        w.SpeedButton1Click();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        // Skipped means untouched: nothing is written as long as the page's charset is in doubt.
        QCOMPARE(RawFiles::read(doc), original);
        QVERIFY(w.fileList()->result(1)->failed);
        QVERIFY2(w.ListBox2->lines().filter(QStringLiteral("its bytes are ") + charset).size() == 1,
                 qPrintable(w.ListBox2->lines().join('\n')));
        // An entry without such a problem has no menu. The caller owns the menu it gets, hence the
        // unique_ptr even around an expected null.
        QCOMPARE(std::unique_ptr<QMenu>(w.fileListMenuFor(0)).get(), nullptr);
        // Noted so that it can be compared after the second run, which must leave this entry
        // alone.
        const QString otherResult = w.fileList()->result(0)->text();

        std::unique_ptr<QMenu> menu(w.fileListMenuFor(1));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), qsizetype(1));
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Run again, reading it as ") + charset);
        // Starts a run as the button does and returns before it has ended, so the wait follows
        // here too.
        menu->actions().at(0)->trigger();
        waitForRunEnd(w);
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));
        // One such line in the list means that one document was processed, not the whole list
        // again.
        QCOMPARE(w.ListBox1->lines().filter(QStringLiteral("Processing file")).size(), qsizetype(1));
        QVERIFY2(w.fileList()->result(1)->text().startsWith(QLatin1String("changed")),
                 qPrintable(w.fileList()->result(1)->text()));
        // The other entry was not run again and keeps what its run said.
        QCOMPARE(w.fileList()->result(0)->text(), otherResult);

        const QByteArray written = RawFiles::read(doc);
        const QString declared = EncodingSniffer::declaredCharset(written);
        QVERIFY2(declared == QLatin1String("us-ascii") || declared == QLatin1String("iso-8859-1"), written.constData());
        if (declared == QLatin1String("us-ascii")) {
            // A page declared us-ascii must not hold a byte from 0x80 up. The cast matters: where
            // char is signed, 0xE9 would be negative and pass as smaller than 0x80.
            for (const char c : written)
                QVERIFY2(uchar(c) < 0x80, written.constData());
        }
        // Read as it now declares, it holds every character it held.
        const QString read = QString::fromLatin1(written);
        // Each item lists the accepted spellings of one piece of text, parted by "|". One of them
        // is enough, but each item must be found.
        for (const QString &spellings : std::as_const(kept)) {
            bool found = false;
            for (const QString &spelling : spellings.split(QLatin1Char('|')))
                found |= read.contains(spelling);
            QVERIFY2(found, qPrintable(spellings + QStringLiteral(" in ") + read));
        }
        // Undo takes it back to the bytes it had.
        w.undoLastRun();
        QCOMPARE(RawFiles::read(doc), original);
    }

    // Two Velquins share the backups: a window learns of the other's runs,
    // and of their undoing, when the user comes back to it.
    void undoButtonFollowsAnotherWindowsRuns()
    {
        Run run;
        const QString doc = run.write(QStringLiteral("doc.htm"));
        // Opened before there is a run, so its undo button begins disabled and can change only by
        // learning of the other window's run.
        THauptfenster other({QStringLiteral("velquin")});
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(!other.UndoButton->isEnabled());
        THauptfenster &w = run.open({doc});
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY(w.UndoButton->isEnabled());

        // Asks for the activation and waits until the window has it, because the buttons are
        // brought up to date when the user comes back and not at the moment of the run.
        const auto comeBackTo = [](THauptfenster &window) {
            window.activateWindow();
            return QTest::qWaitForWindowActive(&window);
        };
        QVERIFY(comeBackTo(other));
        QVERIFY(other.UndoButton->isEnabled());
        QVERIFY(comeBackTo(w));
        w.UndoButton->click();
        QCOMPARE(RawFiles::read(doc), kOriginal);
        // The run was undone in the other window, so this one must now drop its offer.
        QVERIFY(comeBackTo(other));
        QVERIFY(!other.UndoButton->isEnabled());
    }

    void checkingOnlyLeavesNothingToUndo()
    {
        Run run;
        const QString doc = run.write(QStringLiteral("doc.htm"));
        THauptfenster &w = run.open({doc});
        // This box makes the run a check only: tidy still works on the document, but no file is
        // replaced.
        w.CheckBox7->setChecked(true);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(RawFiles::read(doc), kOriginal);
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(!w.UndoButton->isEnabled());
        // Not even the folder for backups may be made by a check. "<no folder>" is how a missing
        // folder is listed, where an empty one would give an empty list.
        QCOMPARE(RawFiles::entries(run.backupsRoot()), QStringList{QStringLiteral("<no folder>")});
    }
};

// Supplies main() and runs the private slots as tests. The .moc file has to be included after the
// class, since a Q_OBJECT class defined in a .cpp file gets its generated code that way.
QTEST_MAIN(TestSafeRuns)
#include "test_safe_runs.moc"
