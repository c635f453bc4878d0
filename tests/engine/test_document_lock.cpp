// One writer per document: a second holder, in this process or another,
// waits; and a waiter whose document was replaced meanwhile ends up holding
// the lock of the file that now has the name.
#include "support/RawFiles.h"
#include "support/TestSupport.h"

#include "engine/SafeRewrite.h"
#include "platform/DocumentLock.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

using State = DocumentLock::State;

namespace {

// Whether some process waits in the system for the lock of this file.
bool someoneWaitsFor(const QString &path)
{
    // Without this Linux table the answer is false, the same as when nobody waits.
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // The inode closes the device:inode field of a line. The colon and the blank around it keep
    // inode 12 from matching 112 or 123. Waiting requests are the lines marked with an arrow.
    const QByteArray inode = ':' + QByteArray::number(quint64(RawFiles::statOf(path).st_ino)) + ' ';
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.contains("-> FLOCK") && line.contains(inode))
            return true;
    }
    return false;
}

// Puts a new file under the name, so the document gets another inode while open handles stay with
// the old one. The tests call this while `a` holds the lock and expect it to succeed all the same.
// A failed check in here returns from this helper, not from the calling test.
void replace(const QString &doc, const QByteArray &bytes)
{
    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
    QCOMPARE(r.plan(), SafeRewrite::Plan::Atomic);
    r.append(bytes.constData(), bytes.size());
    QCOMPARE(r.commit(nullptr).outcome, SafeRewrite::Outcome::Replaced);
}

} // namespace

// Each DocumentLock object plays one holder. Locks of the FLOCK kind belong to an open file and
// not to a process, which is why two objects within one process can compete like two programs.
class TestDocumentLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondHolderIsBusy();
    void everyNameOfTheFileSharesTheLock();
    void blockingWaiterWaits();
    void waiterFollowsTheReplacedDocument();
    void pollingWaiterTakesTheNewDocument();
    void otherProcessHoldsTheLock();
    void documentsThatCannotBeLocked_data();
    void documentsThatCannotBeLocked();
};

void TestDocumentLock::secondHolderIsBusy()
{
    Scratch dir;
    const QString doc = dir.write(QStringLiteral("doc.html"));
    DocumentLock a(DocPath::fromText(doc));
    QCOMPARE(a.state(), State::Unlocked);
    QCOMPARE(a.tryAcquire(), State::Held);
    QCOMPARE(a.tryAcquire(), State::Held); // asking again changes nothing
    {
        DocumentLock b(DocPath::fromText(doc));
        QCOMPARE(b.tryAcquire(), State::Busy);
        QVERIFY(!b.isHeld());
        // The lock goes from `a` to `b` here, and back to `a` when `b` leaves the block without a
        // release() of its own.
        a.release();
        QCOMPARE(a.state(), State::Unlocked);
        QCOMPARE(b.tryAcquire(), State::Held);
        QCOMPARE(a.tryAcquire(), State::Busy);
    }
    // Given up when its object went.
    QCOMPARE(a.tryAcquire(), State::Held);
}

void TestDocumentLock::everyNameOfTheFileSharesTheLock()
{
    Scratch dir;
    const QString doc = dir.write(QStringLiteral("doc.html"));
    const QString link = dir.path() + QStringLiteral("link.html");
    const QString second = dir.path() + QStringLiteral("second.html");
    // The target is relative and is resolved from the link's own folder, so it leads to doc.html
    // in the scratch folder.
    QCOMPARE(::symlink("doc.html", encodePath(link).constData()), 0);
    QCOMPARE(::link(encodePath(doc).constData(), encodePath(second).constData()), 0);
    DocumentLock viaLink(DocPath::fromText(link));
    QCOMPARE(viaLink.tryAcquire(), State::Held);
    DocumentLock direct(DocPath::fromText(doc));
    QCOMPARE(direct.tryAcquire(), State::Busy);
    // A hard link has a path of its own but the same inode, so it is Busy while viaLink holds the
    // lock: what counts is the file, not the spelling of its path.
    DocumentLock viaSecondName(DocPath::fromText(second));
    QCOMPARE(viaSecondName.tryAcquire(), State::Busy);
}

void TestDocumentLock::blockingWaiterWaits()
{
    Scratch dir;
    const QString doc = dir.write(QStringLiteral("doc.html"));
    DocumentLock a(DocPath::fromText(doc));
    QCOMPARE(a.tryAcquire(), State::Held);
    DocumentLock b(DocPath::fromText(doc));
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        b.acquire();
        returned = true;
    });
    // A failed check returns early, and destroying a thread that wasn't joined ends the whole
    // program. The release has to come before the join, or the waiter would sleep forever. On the
    // normal path `a` is released a second time here.
    const auto join = qScopeGuard([&] {
        a.release();
        waiter.join();
    });
    // `returned` is part of the condition so that an acquire() that came back too soon fails at
    // the next line instead of after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(someoneWaitsFor(doc) || returned, 30000);
    QVERIFY(!returned);
    a.release();
    QTRY_VERIFY_WITH_TIMEOUT(returned, 30000);
    QVERIFY(b.isHeld());
}

void TestDocumentLock::waiterFollowsTheReplacedDocument()
{
    if (!QFile::exists(QStringLiteral("/proc/locks")))
        QSKIP("needs /proc/locks to see the waiter");
    Scratch dir;
    const QString doc = dir.write(QStringLiteral("doc.html"), "old");
    DocumentLock a(DocPath::fromText(doc));
    QCOMPARE(a.tryAcquire(), State::Held);
    DocumentLock b(DocPath::fromText(doc));
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        b.acquire();
        returned = true;
    });
    const auto join = qScopeGuard([&] {
        a.release();
        waiter.join();
    });
    // The waiter sleeps on the lock of the file that is about to be replaced.
    QTRY_VERIFY_WITH_TIMEOUT(someoneWaitsFor(doc), 30000);
    // someoneWaitsFor() looks up the inode by name, so it had to be asked before this step. From
    // here on `a` holds, and `b` waits for, a file that no longer has the name.
    replace(doc, "new");
    a.release();
    QTRY_VERIFY_WITH_TIMEOUT(returned, 30000);
    QVERIFY(b.isHeld());
    // It holds the file that has the name now, not the one it waited for.
    DocumentLock c(DocPath::fromText(doc));
    // `c` opens the name afresh. Were `b` still on the old file, this would be Held.
    QCOMPARE(c.tryAcquire(), State::Busy);
}

void TestDocumentLock::pollingWaiterTakesTheNewDocument()
{
    Scratch dir;
    const QString doc = dir.write(QStringLiteral("doc.html"), "old");
    DocumentLock a(DocPath::fromText(doc));
    QCOMPARE(a.tryAcquire(), State::Held);
    DocumentLock b(DocPath::fromText(doc));
    QCOMPARE(b.tryAcquire(), State::Busy);
    // `a` isn't released before the next check: its lock stays on the old inode, so `b` can
    // succeed only by opening the name again.
    replace(doc, "new");
    // The holder of the old file no longer keeps anyone from the new one.
    QCOMPARE(b.tryAcquire(), State::Held);
    // Letting go of the old file must not disturb the lock `b` has on the new one, which `c` then
    // confirms.
    a.release();
    DocumentLock c(DocPath::fromText(doc));
    QCOMPARE(c.tryAcquire(), State::Busy);
}

void TestDocumentLock::otherProcessHoldsTheLock()
{
    Scratch dir;
    const QString doc = dir.write(QStringLiteral("doc.html"));
    QProcess holder;
    // Starts this same test program again; main() sees --hold and takes the lock instead of
    // running tests.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), doc});
    QVERIFY(holder.waitForStarted(30000));
    DocumentLock mine(DocPath::fromText(doc));
    // Declared empty ahead of the guard, which has to be able to join it. joinable() is false if a
    // check failed before the thread started, and after the normal join at the end.
    std::thread waiter;
    const auto stop = qScopeGuard([&] {
        holder.closeWriteChannel();
        holder.waitForFinished(30000);
        if (waiter.joinable())
            waiter.join();
    });
    // The line arrives after the other process has the lock, so the Busy below doesn't depend on
    // timing.
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    QCOMPARE(mine.tryAcquire(), State::Busy);
    std::atomic<bool> returned{false};
    waiter = std::thread([&] {
        mine.acquire();
        returned = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(someoneWaitsFor(doc) || returned, 30000);
    QVERIFY(!returned);
    // The other process ends its entry.
    holder.closeWriteChannel();
    // The end of input makes the holder leave main(), which destroys its lock and lets the waiter
    // through.
    QVERIFY(holder.waitForFinished(30000));
    waiter.join();
    QVERIFY(mine.isHeld());
}

void TestDocumentLock::documentsThatCannotBeLocked_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("link that leads nowhere") << "dangling";
}

// "missing" has no branch below, so nothing is created at the path.
void TestDocumentLock::documentsThatCannotBeLocked()
{
    QFETCH(QString, kind);
    Scratch dir;
    const QString path = dir.path() + QStringLiteral("target");
    const QByteArray p = encodePath(path);
    if (kind == QLatin1String("folder"))
        QCOMPARE(::mkdir(p.constData(), 0755), 0);
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(p.constData(), 0644), 0); // must not stall the open
    else if (kind == QLatin1String("dangling"))
        QCOMPARE(::symlink("nowhere", p.constData()), 0);
    DocumentLock lock(DocPath::fromText(path));
    QCOMPARE(lock.tryAcquire(), State::Failed);
    QVERIFY(!lock.error().isEmpty());
    // The blocking call must give up as well; if it waited for a file that can't be locked, the
    // test would hang here.
    QCOMPARE(lock.acquire(), State::Failed);
    QVERIFY(!lock.isHeld());
}

int main(int argc, char *argv[])
{
    // The other process of otherProcessHoldsTheLock: holds the lock until
    // its input ends.
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) {
        DocumentLock lock(DocPath::fromBytes(argv[2]));
        // Leaves without printing "held", so the waiting parent fails at its read instead of going
        // on without a holder.
        if (lock.acquire() != State::Held)
            return 1;
        std::puts("held");
        // Output into a pipe is held back in a buffer; without the flush the parent would wait for
        // the line while this process waits for its input to end.
        std::fflush(stdout);
        while (std::getchar() != EOF) {}
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestDocumentLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_document_lock.moc"
