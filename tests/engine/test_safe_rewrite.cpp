// A document is replaced by tidy's output in one rename or not at all: its
// permission bits, attributes and links survive, files that cannot be
// renamed over are written back through their own inode after a backup, a
// failed write never replaces anything, and no file is ever left beside it.
#include "support/FileSizeLimit.h"
#include "support/RawFiles.h"
#include "support/TestSupport.h"

#include "core/PathCodec.h"
#include "engine/BackupStore.h"
#include "engine/SafeRewrite.h"
#include "platform/DocumentLock.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/xattr.h>
#include <unistd.h>

using Plan = SafeRewrite::Plan;
using Outcome = SafeRewrite::Outcome;

namespace {

// The two texts differ in length and content, so reading a document back tells without doubt which
// of them it holds.
const QByteArray kOriginal = "<html><body><p>original text</p></body></html>\n";
const QByteArray kOutput = "<!DOCTYPE html>\n<html>\n<body>\n<p>cleaned text</p>\n</body>\n</html>\n";

// What a run does with one target: prepare, let "tidy" write, commit.
SafeRewrite::CommitResult rewrite(const QString &path, const QByteArray &output, BackupStore *backups = nullptr)
{
    // Meant for targets that a rename can replace. Any other plan comes back as Failed with the
    // reason in the message, so a test that expects Replaced fails here before anything is
    // appended.
    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(path));
    if (r.plan() != Plan::Atomic)
        return {Outcome::Failed, QStringLiteral("plan: ") + r.reason(), true};
    r.append(output.constData(), output.size());
    return r.commit(backups);
}

// Builds the expected listing of a folder. The names go through the same decoding as paths do and
// are sorted, so the order in which a test writes them does not matter.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out << PathCodec::decode(n);
    out.sort();
    return out;
}

} // namespace

// The tests go through prepare, append and commit in a scratch folder and then look at three
// things: the outcome reported, the bytes under the document's name and the full listing of the
// folder. The listing is what catches a stray temporary file, so tests that add files of their
// own, such as backups, have to count them in.
class TestSafeRewrite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacedDocumentKeepsItsPermissions_data();
    void replacedDocumentKeepsItsPermissions();
    void ownerAndGroupAreKept();
    void linkedDocumentKeepsItsLink_data();
    void linkedDocumentKeepsItsLink();
    void refusedTargets_data();
    void refusedTargets();
    void filesThatCannotBeRenamedOver_data();
    void filesThatCannotBeRenamedOver();
    void failedWritesNeverReplace_data();
    void failedWritesNeverReplace();
    void attributesAndAclAreKept();
    void emptyOutput_data();
    void emptyOutput();
    void identicalOutputChangesNothing_data();
    void identicalOutputChangesNothing();
    void newCopy_data();
    void newCopy();
    void noTemporaryFileIsLeft_data();
    void noTemporaryFileIsLeft();
    void killedWriterLeavesTheOriginal();
    void leftoversOfAKilledRun_data();
    void leftoversOfAKilledRun();
    void oddNames_data();
    void oddNames();
};

void TestSafeRewrite::replacedDocumentKeepsItsPermissions_data()
{
    // Permission bits are written in octal. The last row has a bit above 0777, which is why the
    // check masks with 07777: a mask of 0777 would turn 02664 into 0664 and hide the loss of the
    // set-group bit.
    QTest::addColumn<uint>("mode");
    QTest::newRow("0644") << 0644u;
    QTest::newRow("0600") << 0600u;
    QTest::newRow("0664") << 0664u;
    QTest::newRow("0751") << 0751u;
    QTest::newRow("set-group bit") << 02664u;
}

void TestSafeRewrite::replacedDocumentKeepsItsPermissions()
{
    QFETCH(uint, mode);
    Scratch dir;
    const QString doc = dir.path() + QStringLiteral("doc.html");
    QVERIFY(RawFiles::write(doc, kOriginal));
    // Set with chmod after writing, since a mode given at creation would be cut by the umask.
    QCOMPARE(::chmod(encodePath(doc).constData(), mode), 0);
    // Kept so that the test can tell a rename from a write into the same file.
    const ino_t before = RawFiles::statOf(doc).st_ino;

    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
    QCOMPARE(r.plan(), Plan::Atomic);
    QVERIFY(r.targetExisted());
    // Output comes in pieces, here 10 bytes and then the rest. They have to be joined in order
    // with nothing lost between them.
    r.append(kOutput.constData(), 10);
    r.append(kOutput.constData() + 10, kOutput.size() - 10);
    // While it is written the new file has no name: nobody can open, swap
    // or re-point it.
    QCOMPARE(RawFiles::entries(dir.path()), names({"doc.html"}));
    const SafeRewrite::CommitResult result = r.commit(nullptr);
    QCOMPARE(result.outcome, Outcome::Replaced);
    QVERIFY(result.ownerKept);

    QCOMPARE(RawFiles::read(doc), kOutput);
    QCOMPARE(RawFiles::statOf(doc).st_mode & 07777, mode);
    // Old and new file exist side by side until the rename, so they cannot share an inode number;
    // a different number shows that the document was replaced and not overwritten.
    QVERIFY(RawFiles::statOf(doc).st_ino != before);
    QCOMPARE(RawFiles::entries(dir.path()), names({"doc.html"}));
}

void TestSafeRewrite::ownerAndGroupAreKept()
{
    if (::geteuid() != 0)
        QSKIP("only the superuser may give a file to another user");
    Scratch dir;
    const QString doc = dir.path() + QStringLiteral("doc.html");
    QVERIFY(RawFiles::write(doc, kOriginal));
    // The test runs as user 0, so a replacement that was simply left with its creator's user would
    // not show 4321.
    QCOMPARE(::chown(encodePath(doc).constData(), 4321, 8765), 0);
    QCOMPARE(rewrite(doc, kOutput).outcome, Outcome::Replaced);
    QCOMPARE(RawFiles::statOf(doc).st_uid, uid_t(4321));
    QCOMPARE(RawFiles::statOf(doc).st_gid, gid_t(8765));
}

void TestSafeRewrite::linkedDocumentKeepsItsLink_data()
{
    // linkPath is where the first link is made and linkText is what it holds. openedPath is the
    // name given to prepare, which may be that link, a link to it or a path leading through it.
    QTest::addColumn<QString>("linkPath"); // relative to the scratch folder
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("secondLink"); // a link to the link, or ""
    QTest::addColumn<QString>("openedPath");
    QTest::newRow("relative link") << "link.html"
                                   << "real/doc.html"
                                   << ""
                                   << "link.html";
    QTest::newRow("absolute link") << "link.html"
                                   << "<abs>real/doc.html"
                                   << ""
                                   << "link.html";
    QTest::newRow("link to a link") << "link.html"
                                    << "real/doc.html"
                                    << "chain.html"
                                    << "chain.html";
    // Here the link is the folder. The document opened through it is an ordinary file, so looking
    // at the last part of the path alone would not find the link.
    QTest::newRow("through a linked folder") << "alias"
                                             << "real"
                                             << ""
                                             << "alias/doc.html";
}

void TestSafeRewrite::linkedDocumentKeepsItsLink()
{
    QFETCH(QString, linkPath);
    QFETCH(QString, linkText);
    QFETCH(QString, secondLink);
    QFETCH(QString, openedPath);
    Scratch dir;
    const QString real = dir.write(QStringLiteral("real/doc.html"), kOriginal);
    // The scratch folder's path is not known until the test runs, so the row carries a marker of 5
    // characters that is swapped for it: <abs>real/doc.html becomes the scratch path followed by
    // real/doc.html.
    if (linkText.startsWith(QLatin1String("<abs>")))
        linkText = dir.path() + linkText.mid(5);
    QCOMPARE(::symlink(encodePath(linkText).constData(), encodePath(dir.path() + linkPath).constData()), 0);
    // Makes the chain chain.html to link.html to real/doc.html, so one step of following links is
    // not enough.
    if (!secondLink.isEmpty())
        QCOMPARE(::symlink(encodePath(linkPath).constData(), encodePath(dir.path() + secondLink).constData()), 0);
    const QStringList before = RawFiles::entries(dir.path());

    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(dir.path() + openedPath));
    QCOMPARE(r.plan(), Plan::Atomic);
    // The target has to be the file at the end of the links. A rename onto the link's own name
    // would replace the link and leave the real document as it was.
    QCOMPARE(r.targetPath(), DocPath::fromText(real));
    r.append(kOutput.constData(), kOutput.size());
    QCOMPARE(r.commit(nullptr).outcome, Outcome::Replaced);

    // lstat looks at the link itself, where stat would follow it and report the document.
    QVERIFY(S_ISLNK(RawFiles::lstatOf(dir.path() + linkPath).st_mode));
    char text[4096];
    // readlink adds no terminating zero, so the text is taken by the length it returns.
    const ssize_t n = ::readlink(encodePath(dir.path() + linkPath).constData(), text, sizeof text);
    QCOMPARE(QByteArray(text, int(n)), encodePath(linkText));
    QCOMPARE(RawFiles::read(real), kOutput);
    QCOMPARE(RawFiles::read(dir.path() + openedPath), kOutput);
    QCOMPARE(RawFiles::entries(dir.path()), before);
    // A new file has to be in the target's own file system to be renamed over it, so a leftover
    // would most likely lie here beside the real document and not beside the link.
    QCOMPARE(RawFiles::entries(dir.path() + QStringLiteral("real")), names({"doc.html"}));
}

void TestSafeRewrite::refusedTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("link that leads nowhere") << "dangling";
    QTest::newRow("link to a folder") << "folder link";
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("link to a named pipe") << "fifo link";
    QTest::newRow("links in a loop") << "loop";
    QTest::newRow("name ends in a separator") << "slash";
    QTest::newRow("folder that does not exist") << "no folder";
}

void TestSafeRewrite::refusedTargets()
{
    QFETCH(QString, kind);
    Scratch dir;
    const QString target = dir.path() + QStringLiteral("target");
    const QByteArray t = encodePath(target);
    // The folder is made for both kinds; the slash row differs in the path passed to prepare,
    // which gets its separator below.
    if (kind == QLatin1String("folder") || kind == QLatin1String("slash")) {
        QCOMPARE(::mkdir(t.constData(), 0755), 0);
    } else if (kind == QLatin1String("dangling")) {
        // symlink does not check where the link leads, so this succeeds although missing.html does
        // not exist.
        QCOMPARE(::symlink("missing.html", t.constData()), 0);
    } else if (kind == QLatin1String("folder link")) {
        dir.mkdir(QStringLiteral("sub"));
        QCOMPARE(::symlink("sub", t.constData()), 0);
    } else if (kind == QLatin1String("fifo")) {
        // Opening a pipe can block until its other end is opened, so this row also shows that
        // prepare comes back without waiting for a partner.
        QCOMPARE(::mkfifo(t.constData(), 0644), 0);
    } else if (kind == QLatin1String("fifo link")) {
        QCOMPARE(::mkfifo(encodePath(dir.path() + QStringLiteral("pipe")).constData(), 0644), 0);
        QCOMPARE(::symlink("pipe", t.constData()), 0);
    } else if (kind == QLatin1String("loop")) {
        // target leads to other and other leads back to target, so following the links never
        // arrives at a file.
        QCOMPARE(::symlink("other", t.constData()), 0);
        QCOMPARE(::symlink("target", encodePath(dir.path() + QStringLiteral("other")).constData()), 0);
    }
    // For the missing folder nothing was made under target at all, so neither target nor
    // target/sub exists and the document has no place to be written.
    const QString path = kind == QLatin1String("slash")       ? target + QLatin1Char('/')
                         : kind == QLatin1String("no folder") ? target + QStringLiteral("/sub/doc.html")
                                                              : target;
    // Taken once the target is set up, so that the two comparisons below show what prepare and
    // commit add or remove.
    const QStringList before = RawFiles::entries(dir.path());

    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(path));
    QCOMPARE(r.plan(), Plan::Refused);
    QVERIFY(!r.reason().isEmpty());
    QCOMPARE(RawFiles::entries(dir.path()), before);
    // A commit on a refused target does nothing.
    QCOMPARE(r.commit(nullptr).outcome, Outcome::Failed);
    QCOMPARE(RawFiles::entries(dir.path()), before);
}

void TestSafeRewrite::filesThatCannotBeRenamedOver_data()
{
    QTest::addColumn<QString>("kind");
    // Plan and outcome are enums carried as int, since QTest columns take int without registering
    // a type.
    QTest::addColumn<int>("plan");
    QTest::addColumn<bool>("withBackups");
    QTest::addColumn<int>("outcome");
    // This row and the next differ in the backups alone. Writing back destroys the original text
    // in place, so it is allowed once a copy has been kept and refused where there is no store to
    // keep it in.
    QTest::newRow("two hard links") << "hard link" << int(Plan::WriteBack) << true << int(Outcome::Replaced);
    QTest::newRow("two hard links, no backups") << "hard link" << int(Plan::WriteBack) << false << int(Outcome::Failed);
    QTest::newRow("folder that may not be written") << "folder" << int(Plan::WriteBack) << true << int(Outcome::Replaced);
    QTest::newRow("read-only document") << "read-only" << int(Plan::ReadOnly) << true << int(Outcome::Failed);
}

void TestSafeRewrite::filesThatCannotBeRenamedOver()
{
    QFETCH(QString, kind);
    QFETCH(int, plan);
    QFETCH(bool, withBackups);
    QFETCH(int, outcome);
    Scratch dir;
    const QString sub = dir.mkdir(QStringLiteral("sub"));
    const QString doc = dir.write(QStringLiteral("sub/doc.html"), kOriginal);
    const QString other = dir.path() + QStringLiteral("other.html");
    // Declared after the scratch folder and so destroyed before it. The permissions are thus given
    // back by the time the folder is cleared, and they hold until the end of the test, undo
    // included.
    std::unique_ptr<Unwritable> guard;
    if (kind == QLatin1String("hard link")) {
        // The second name lies outside sub. A rename would give doc.html a new inode and leave
        // other.html with the old text, so this file has to be written through its inode.
        QCOMPARE(::link(encodePath(doc).constData(), encodePath(other).constData()), 0);
    } else {
        // An unwritable folder takes no new file and no rename, though the document in it can
        // still be written. An unwritable document is refused outright.
        guard = std::make_unique<Unwritable>(kind == QLatin1String("folder") ? sub : doc);
        // Where the guard has no effect the file would simply be replaced, and the row would test
        // something else.
        if (!guard->isActive())
            QSKIP("cannot make it unwritable here");
    }
    const ino_t inode = RawFiles::statOf(doc).st_ino;

    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
    QCOMPARE(int(r.plan()), plan);
    QCOMPARE(r.targetPath(), DocPath::fromText(doc));
    // Even the plan that goes ahead has a reason, as writing back is a departure from the usual
    // rename.
    QVERIFY(!r.reason().isEmpty());
    r.append(kOutput.constData(), kOutput.size());
    const QString root = dir.path() + QStringLiteral("backups/");
    SafeRewrite::CommitResult result;
    {
        // The store ends with this block, before undo opens the same root to read what was kept.
        BackupStore backups(root);
        result = r.commit(withBackups ? &backups : nullptr);
    }
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(RawFiles::entries(sub), names({"doc.html"}));
    // Written through the file itself: every name sees the new text.
    QCOMPARE(RawFiles::statOf(doc).st_ino, inode);
    if (result.outcome == Outcome::Replaced) {
        QCOMPARE(RawFiles::read(doc), kOutput);
        if (kind == QLatin1String("hard link"))
            QCOMPARE(RawFiles::read(other), kOutput);
        // The original was copied aside first, not linked: a second name of
        // the overwritten file would have kept nothing.
        QCOMPARE(RawFiles::read(r.keptPath().text()), kOriginal);
        // Undo puts it back the same way, so every name sees it again.
        const BackupStore::UndoResult undo = BackupStore::undoLastRun(root);
        // An empty error list alone would also come from an undo that found nothing, so the count
        // of 1 is checked with it.
        QCOMPARE(undo.errors, QStringList());
        QCOMPARE(undo.restored, 1);
        QCOMPARE(RawFiles::read(doc), kOriginal);
        if (kind == QLatin1String("hard link"))
            QCOMPARE(RawFiles::read(other), kOriginal);
        // Undo must not rename the kept copy over the document, as that would part the two names
        // from each other.
        QCOMPARE(RawFiles::statOf(doc).st_ino, inode);
        return;
    }
    // Reached by the rows that fail: hard links without backups and the read-only document. Both
    // leave the text alone and say so under the document's displayed name.
    QCOMPARE(RawFiles::read(doc), kOriginal);
    QVERIFY(result.message.startsWith(PathCodec::display(doc) + QStringLiteral(": not replaced: ")));
    if (kind == QLatin1String("read-only"))
        QCOMPARE(result.message, PathCodec::display(doc) + QStringLiteral(": not replaced: no permission to write it"));
}

void TestSafeRewrite::failedWritesNeverReplace_data()
{
    QTest::addColumn<QString>("plan");
    QTest::newRow("new file beside it") << "atomic";
    QTest::newRow("written back through the file") << "write back";
}

void TestSafeRewrite::failedWritesNeverReplace()
{
    // A file size limit fails the write the way a full disk or a quota does,
    // in the middle of the output.
    QFETCH(QString, plan);
    Scratch dir;
    const QString doc = dir.write(QStringLiteral("doc.html"), kOriginal);
    // A second hard link is what turns the plan from a rename into writing back.
    if (plan == QLatin1String("write back"))
        QCOMPARE(::link(encodePath(doc).constData(), encodePath(dir.path() + QStringLiteral("two.html")).constData()), 0);
    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
    QCOMPARE(r.plan(), plan == QLatin1String("atomic") ? Plan::Atomic : Plan::WriteBack);
    // 256 KiB against a limit of 64 KiB: about a quarter of the output fits before the write
    // fails.
    const QByteArray big(256 * 1024, 'x');
    {
        // The limit ends with this block, so the commit and the backup store work without it and
        // the failure can come from the appends alone.
        const FileSizeLimit limit(64 * 1024);
        r.append(big.constData(), big.size());
        // This piece comes after the failed one. The first error has to stick, or a later append
        // that goes through could make an output with a gap look complete.
        r.append(kOutput.constData(), kOutput.size());
    }
    QCOMPARE(r.writeError(), EFBIG);
    const QString root = dir.path() + QStringLiteral("backups/");
    BackupStore backups(root);
    const SafeRewrite::CommitResult result = r.commit(&backups);
    backups.finish();
    QCOMPARE(result.outcome, Outcome::Failed);
    // The message carries the system's text for the error met while writing, not one from the
    // commit, which comes later.
    QCOMPARE(result.message, PathCodec::display(doc) + QStringLiteral(": not replaced: ") + systemErrorText(EFBIG));
    QCOMPARE(RawFiles::read(doc), kOriginal);
    // Counts stay at 0, so an undo has no entry for a document that was never touched.
    QCOMPARE(backups.replacedCount(), 0);
}

void TestSafeRewrite::attributesAndAclAreKept()
{
    Scratch dir;
    const QString doc = dir.write(QStringLiteral("doc.html"), kOriginal);
    const QByteArray path = encodePath(doc);
    // The length of 4 leaves out the terminating zero, so the value read back is compared as the 4
    // bytes of kept.
    if (::setxattr(path.constData(), "user.comment", "kept", 4, 0) != 0)
        QSKIP("this file system keeps no user attributes");
    // An access ACL with an entry for another user, as setfacl -m u:65534:r
    // writes it: version 2, then tag, permissions and id per entry.
    QByteArray acl;
    const auto put32 = [&acl](quint32 v) { acl.append(reinterpret_cast<const char *>(&v), 4); };
    const auto put16 = [&acl](quint16 v) { acl.append(reinterpret_cast<const char *>(&v), 2); };
    // An entry takes 2 + 2 + 4 = 8 bytes. With the 4 bytes of the version and five entries the
    // whole list is 44 bytes long.
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        put16(tag);
        put16(perm);
        put32(id);
    };
    put32(2);
    // Entries that belong to no particular user or group carry 0xffffffff as their id. The tags go
    // up from entry to entry, an order the kernel insists on when it checks a list.
    entry(0x01, 6, 0xffffffff); // owner rw
    entry(0x02, 4, 65534);      // user 65534 r
    entry(0x04, 4, 0xffffffff); // group r
    entry(0x10, 4, 0xffffffff); // mask r
    entry(0x20, 4, 0xffffffff); // others r
    // A refusal is remembered instead of skipping at once, so the user attribute is still tested
    // where ACLs are not supported.
    const bool withAcl =
        ::setxattr(path.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) == 0;

    QCOMPARE(rewrite(doc, kOutput).outcome, Outcome::Replaced);
    QCOMPARE(RawFiles::read(doc), kOutput);
    char value[64];
    const ssize_t n = ::getxattr(path.constData(), "user.comment", value, sizeof value);
    // getxattr gives -1 when the attribute is gone. Raised to 0 it makes an empty array, which
    // fails the comparison, while a negative length would have QByteArray search the unset buffer
    // for a zero.
    QCOMPARE(QByteArray(value, int(qMax<ssize_t>(n, 0))), QByteArray("kept"));
    if (!withAcl)
        QSKIP("this file system keeps no ACLs; the attribute was kept");
    // 256 bytes leave room for more than the 44 expected, so a list that grew is read whole and
    // seen as different.
    QByteArray after(256, '\0');
    const ssize_t m = ::getxattr(path.constData(), "system.posix_acl_access", after.data(), size_t(after.size()));
    QVERIFY(m > 0);
    after.resize(m);
    // Compared as hex, so a failure prints readable digits in place of raw bytes.
    QCOMPARE(after.toHex(), acl.toHex());
}

void TestSafeRewrite::emptyOutput_data()
{
    QTest::addColumn<QByteArray>("document"); // "<none>": the target does not exist
    QTest::addColumn<int>("outcome");
    // Empty output for a document with text is treated as an outcome of its own: the text stays
    // and the message names the document.
    QTest::newRow("non-empty document") << kOriginal << int(Outcome::EmptyOutput);
    // Nothing written over nothing is the same content, so this is Unchanged and not EmptyOutput.
    QTest::newRow("empty document") << QByteArray() << int(Outcome::Unchanged);
    QTest::newRow("new copy") << QByteArray("<none>") << int(Outcome::EmptyOutput);
}

void TestSafeRewrite::emptyOutput()
{
    QFETCH(QByteArray, document);
    QFETCH(int, outcome);
    Scratch dir;
    const QString doc = dir.path() + QStringLiteral("doc.html");
    if (document != "<none>")
        QVERIFY(RawFiles::write(doc, document));

    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
    // The plan is Atomic for a missing target as well, since a new file can be given its name just
    // as it can be renamed over an old one.
    QCOMPARE(r.plan(), Plan::Atomic);
    // tidy ended well and wrote nothing at all.
    const SafeRewrite::CommitResult result = r.commit(nullptr);
    QCOMPARE(int(result.outcome), outcome);
    if (result.outcome == Outcome::EmptyOutput)
        QVERIFY(result.message.contains(QLatin1String("doc.html")));
    if (document == "<none>") {
        // No empty file may appear under the copy's name.
        QCOMPARE(RawFiles::entries(dir.path()), QStringList());
        return;
    }
    QCOMPARE(RawFiles::read(doc), document);
    QCOMPARE(RawFiles::entries(dir.path()), names({"doc.html"}));
}

void TestSafeRewrite::identicalOutputChangesNothing_data()
{
    // Larger than one piece of the comparison, so that the pieces after the
    // first are compared too.
    QByteArray big(300 * 1024, 'x');
    // A letter at each 97th byte breaks up the run of x: offset 0 gets a, and offset 97 gets t, as
    // 97 % 26 is 19. Pieces compared at the wrong offset would then differ.
    for (int i = 0; i < big.size(); i += 97)
        big[i] = char('a' + i % 26);
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("same");
    QTest::newRow("same bytes") << big << big << true;
    // The exclamation mark occurs nowhere in the big text, so swapping it in is sure to change the
    // byte. Size stays equal in this row and the next two, which leaves the difference to the
    // comparison of bytes.
    QTest::newRow("last byte differs") << big << QByteArray(big).replace(big.size() - 1, 1, "!") << false;
    QTest::newRow("first byte differs") << big << QByteArray(big).replace(0, 1, "!") << false;
    QTest::newRow("byte after the first piece differs") << big << QByteArray(big).replace(65536, 1, "!") << false;
    // The document is a full prefix of this output, so comparing no further than the document's
    // end would wrongly call them the same.
    QTest::newRow("output longer") << big << big + "y" << false;
    QTest::newRow("small and same") << kOriginal << kOriginal << true;
}

void TestSafeRewrite::identicalOutputChangesNothing()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, output);
    QFETCH(bool, same);
    Scratch dir;
    const QString doc = dir.path() + QStringLiteral("doc.html");
    QVERIFY(RawFiles::write(doc, document));
    // A fixed time far in the past, with a nanosecond part, shows any touch of the file without
    // waiting for the clock to move on.
    QVERIFY(RawFiles::setMtime(doc, 1000000000, 123));
    const struct stat before = RawFiles::statOf(doc);
    const QString root = dir.path() + QStringLiteral("backups/");
    {
        BackupStore backups(root);
        const SafeRewrite::CommitResult result = rewrite(doc, output, &backups);
        QCOMPARE(result.outcome, same ? Outcome::Unchanged : Outcome::Replaced);
        QCOMPARE(backups.replacedCount(), same ? 0 : 1);
    }
    const struct stat after = RawFiles::statOf(doc);
    // Holds for both kinds of row: where nothing was replaced, the output equals the document
    // anyway.
    QCOMPARE(RawFiles::read(doc), output);
    // Inode and time are both expected to survive exactly when the bytes are the same, so
    // identical output must not even lead to a rename.
    QCOMPARE(after.st_ino == before.st_ino, same);
    QCOMPARE(after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec, same);
    // Nothing replaced, nothing kept: no run folder either.
    QCOMPARE(RawFiles::entries(dir.path()).contains(QStringLiteral("backups")), !same);
}

void TestSafeRewrite::newCopy_data()
{
    QTest::addColumn<bool>("appearsMeanwhile");
    QTest::newRow("new copy") << false;
    QTest::newRow("copy made by someone else while tidy ran") << true;
}

void TestSafeRewrite::newCopy()
{
    QFETCH(bool, appearsMeanwhile);
    Scratch dir;
    dir.write(QStringLiteral("doc.html"), kOriginal);
    const QString copy = dir.path() + QStringLiteral("pre_doc.html");
    // With a umask of 027 a file created with 0666 ends up as 0640, the mode expected below for a
    // new copy. The mask is in force during both prepare and commit.
    const mode_t oldMask = ::umask(027);
    SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(copy));
    QCOMPARE(r.plan(), Plan::Atomic);
    QVERIFY(!r.targetExisted());
    QCOMPARE(r.targetPath(), DocPath::fromText(copy));
    r.append(kOutput.constData(), kOutput.size());
    // The file turns up between prepare and commit, so what prepare saw, that there was no target,
    // no longer holds. Commit has to look again, or the other copy would be lost without a backup.
    if (appearsMeanwhile) {
        QVERIFY(RawFiles::write(copy, "their copy"));
        // 0604 differs from the 0640 that the umask gives, so the mode found afterwards tells
        // where it was taken from.
        QCOMPARE(::chmod(encodePath(copy).constData(), 0604), 0);
    }

    const QString root = dir.path() + QStringLiteral("state/");
    BackupStore backups(root);
    const SafeRewrite::CommitResult result = r.commit(&backups);
    ::umask(oldMask);
    backups.finish();

    QCOMPARE(RawFiles::read(copy), kOutput);
    // Made as tidy would have made it, or as the copy found there was.
    QCOMPARE(RawFiles::statOf(copy).st_mode & 07777, appearsMeanwhile ? 0604u : 0640u);
    QCOMPARE(result.outcome, appearsMeanwhile ? Outcome::Replaced : Outcome::Created);
    // The two counts are kept apart: a created file has no earlier text to bring back, while a
    // replaced one has.
    QCOMPARE(backups.createdCount(), appearsMeanwhile ? 0 : 1);
    QCOMPARE(backups.replacedCount(), appearsMeanwhile ? 1 : 0);
    QCOMPARE(RawFiles::entries(dir.path()), names({"doc.html", "pre_doc.html", "state"}));
}

void TestSafeRewrite::noTemporaryFileIsLeft_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("tidy failed: the object goes") << "scope";
    QTest::newRow("discard, then commit") << "discard";
    QTest::newRow("exception while tidy ran") << "exception";
    QTest::newRow("moved, then both go") << "moved";
    QTest::newRow("assigned over") << "assigned";
    QTest::newRow("committed twice") << "twice";
}

void TestSafeRewrite::noTemporaryFileIsLeft()
{
    QFETCH(QString, way);
    Scratch dir;
    const QString doc = dir.write(QStringLiteral("doc.html"), kOriginal);
    bool committed = false;
    if (way == QLatin1String("scope")) {
        SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
        // The object goes out of scope with half a page appended and no commit, as when tidy
        // fails.
        r.append("<p>half", 7);
    } else if (way == QLatin1String("discard")) {
        SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
        r.append(kOutput.constData(), kOutput.size());
        r.discard();
        // After a discard there is nothing left to put in place, so a later commit fails and does
        // not empty the document.
        QCOMPARE(r.commit(nullptr).outcome, Outcome::Failed);
    } else if (way == QLatin1String("exception")) {
        try {
            SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
            r.append(kOutput.constData(), kOutput.size());
            // Thrown after output was appended, so unwinding the stack has to clear up before the
            // handler is reached.
            throw std::runtime_error("tidy could not be started");
        } catch (const std::runtime_error &) {
        }
    } else if (way == QLatin1String("moved")) {
        SafeRewrite a = SafeRewrite::prepare(DocPath::fromText(doc));
        SafeRewrite b(std::move(a));
        b.append(kOutput.constData(), kOutput.size());
        // The object moved from no longer owns the output, so its commit fails. The new owner is
        // never committed and drops the output when it goes.
        QCOMPARE(a.commit(nullptr).outcome, Outcome::Failed);
    } else if (way == QLatin1String("assigned")) {
        SafeRewrite a = SafeRewrite::prepare(DocPath::fromText(doc));
        SafeRewrite b = SafeRewrite::prepare(DocPath::fromText(doc));
        a.append("a", 1);
        b.append("b", 1);
        // The output that a held before has to be released by the assignment itself, as nothing
        // else refers to it afterwards.
        a = std::move(b);
    } else if (way == QLatin1String("twice")) {
        SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
        r.append(kOutput.constData(), kOutput.size());
        QCOMPARE(r.commit(nullptr).outcome, Outcome::Replaced);
        // The first commit used up the output; a second one must fail and leave the text just
        // written alone.
        QCOMPARE(r.commit(nullptr).outcome, Outcome::Failed);
        committed = true;
    }
    QCOMPARE(RawFiles::read(doc), committed ? kOutput : kOriginal);
    QCOMPARE(RawFiles::entries(dir.path()), names({"doc.html"}));
}

void TestSafeRewrite::killedWriterLeavesTheOriginal()
{
    // A stand-in for tidy that writes its output a little at a time, and is
    // killed wherever it happens to be.
    const QString script = QStringLiteral("i=0\n"
                                          "while [ $i -lt 200 ]; do\n"
                                          "  echo \"<p>line $i of the cleaned document</p>\"\n"
                                          "  i=$((i + 1))\n"
                                          "  case $i in *[02468]0) sleep 0.005;; esac\n"
                                          "done\n");
    // The script's full output, built line by line from 0 to 199, to compare with in rounds where
    // it finished before the kill.
    QByteArray whole;
    for (int i = 0; i < 200; ++i)
        whole += "<p>line " + QByteArray::number(i) + " of the cleaned document</p>\n";

    Scratch dir;
    const QString doc = dir.path() + QStringLiteral("doc.html");
    int killed = 0;
    for (int round = 0; round < 50; ++round) {
        // Put back for each round, as a round that finished has replaced the document.
        QVERIFY(RawFiles::write(doc, kOriginal));
        bool finished = false;
        {
            SafeRewrite r = SafeRewrite::prepare(DocPath::fromText(doc));
            QCOMPARE(r.plan(), Plan::Atomic);
            QProcess tidy;
            tidy.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
            QVERIFY(tidy.waitForStarted(30000));
            // The script sleeps 5 ms whenever its counter reaches a multiple of 20, ten times and
            // so at least 50 ms in all. A wait of 0 to 249 ms therefore can fall before, during or
            // after the writing.
            QThread::msleep(QRandomGenerator::global()->bounded(250));
            tidy.kill();
            QVERIFY(tidy.waitForFinished(30000));
            const QByteArray output = tidy.readAllStandardOutput();
            // Appended even if it was cut short, so a killed round really has a partial output
            // pending when the object goes.
            r.append(output.constData(), output.size());
            // Only an output that tidy finished by itself is put in place.
            finished = tidy.exitStatus() == QProcess::NormalExit && tidy.exitCode() <= 1;
            // Without a commit the block's end drops the partial output, and the check below finds
            // the original text.
            if (finished)
                QCOMPARE(r.commit(nullptr).outcome, Outcome::Replaced);
        }
        if (!finished)
            ++killed;
        QCOMPARE(RawFiles::read(doc), finished ? whole : kOriginal);
        QCOMPARE(RawFiles::entries(dir.path()), names({"doc.html"}));
    }
    qInfo("killed while writing in %d of 50 rounds", killed);
    // If no round had been cut short, the checks above would have shown nothing about a killed
    // writer.
    QVERIFY(killed > 0);
}

void TestSafeRewrite::leftoversOfAKilledRun_data()
{
    // One row is removed and five are kept. Those five guard against deleting something that
    // merely looks like a leftover.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("new file a killed run named") << "file" << true;
    QTest::newRow("its document is being worked on") << "locked" << false;
    QTest::newRow("a link under such a name") << "link" << false;
    QTest::newRow("a folder under such a name") << "folder" << false;
    QTest::newRow("a file with a second name") << "hard link" << false;
    QTest::newRow("a name of another pattern") << "other" << false;
}

void TestSafeRewrite::leftoversOfAKilledRun()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    Scratch dir;
    const QString doc = dir.write(QStringLiteral("doc.html"), kOriginal);
    // The two names differ in the part after the dash, six characters against three. The shorter
    // one does not fit the pattern and has to stay.
    const QString leftover = dir.path()
                             + (kind == QLatin1String("other") ? QStringLiteral(".doc.html.velquin-abc")
                                                               : QStringLiteral(".doc.html.velquin-aB3xYz"));
    const QByteArray bytes = encodePath(leftover);
    if (kind == QLatin1String("link"))
        QCOMPARE(::symlink("doc.html", bytes.constData()), 0);
    else if (kind == QLatin1String("folder"))
        QCOMPARE(::mkdir(bytes.constData(), 0700), 0);
    else
        QVERIFY(RawFiles::write(leftover, "<p>half"));
    // The second name raises the link count to 2, a sign that somebody has kept the file on
    // purpose.
    if (kind == QLatin1String("hard link"))
        QCOMPARE(::link(bytes.constData(), encodePath(dir.path() + QStringLiteral("kept.html")).constData()), 0);
    // The lock object is made in each row but taken in one. Taken, it is held until the function
    // ends and so covers the call to removeLeftovers.
    DocumentLock lock(DocPath::fromText(doc));
    if (kind == QLatin1String("locked"))
        QCOMPARE(lock.tryAcquire(), DocumentLock::State::Held);

    // The folder is passed, not the document, so which document a leftover belongs to has to be
    // worked out from its name.
    QCOMPARE(SafeRewrite::removeLeftovers(DocPath::fromText(dir.path())), removed ? 1 : 0);
    QCOMPARE(RawFiles::entries(dir.path()).contains(namePart(leftover)), !removed);
    QCOMPARE(RawFiles::read(doc), kOriginal);
}

void TestSafeRewrite::oddNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("newline") << QByteArray("new\nline.html");
    QTest::newRow("blanks") << QByteArray(" lead and trail .html");
    // A lone 0xe9 byte before a dot is not valid UTF-8. The name has to come through decoding and
    // encoding with that byte unchanged, or another file would be opened.
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9.html");
    QTest::newRow("quotes and semicolon") << QByteArray("a\"b';c.html");
    // 250 + 4 = 254 bytes, one short of the 255 that common Linux file systems allow. A helper
    // name made by adding more than one byte to it could not be created.
    QTest::newRow("longest name") << QByteArray(250, 'n') + ".htm";
    QTest::newRow("hidden") << QByteArray(".doc.html");
}

void TestSafeRewrite::oddNames()
{
    QFETCH(QByteArray, name);
    Scratch dir;
    // The row holds raw bytes as the file system stores them; decodePath turns them into the text
    // form that encodePath takes back.
    const QString doc = dir.path() + decodePath(name);
    // The temporary folder's own clean-up cannot spell every name.
    const auto cleanUp = qScopeGuard([&] { ::unlink(encodePath(doc).constData()); });
    QVERIFY(RawFiles::write(doc, kOriginal));
    // The root is given without a final slash, unlike in the tests above, and the same spelling is
    // used again for the undo.
    BackupStore backups(dir.path() + QStringLiteral("state"));
    QCOMPARE(rewrite(doc, kOutput, &backups).outcome, Outcome::Replaced);
    backups.finish();
    QCOMPARE(RawFiles::read(doc), kOutput);
    // Built from the decoded name directly, as names() takes plain character literals, and sorted
    // to match the listing.
    QStringList expected{decodePath(name), QStringLiteral("state")};
    expected.sort();
    QCOMPARE(RawFiles::entries(dir.path()), expected);
    // The undo has to find the document again by the path the store recorded, so a newline, quote
    // or stray byte in the name must survive being written down and read back.
    const BackupStore::UndoResult undo = BackupStore::undoLastRun(dir.path() + QStringLiteral("state"));
    QCOMPARE(undo.errors, QStringList());
    QCOMPARE(undo.restored, 1);
    QCOMPARE(RawFiles::read(doc), kOriginal);
}

QTEST_GUILESS_MAIN(TestSafeRewrite)
#include "test_safe_rewrite.moc"
