// The program's own files are taken only when they are regular files, and
// read only so far: nothing that lies under their names may make the
// program wait, nor fill its memory.
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "support/OddFiles.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using RegularFile::Status;

// Lets the Status values travel through the QVariant in which QTest keeps its columns.
Q_DECLARE_METATYPE(RegularFile::Status)

namespace {

// The LL makes the product 64 bits wide: 3221225472 does not fit in an int.
constexpr qint64 kThreeGigabytes = 3LL * 1024 * 1024 * 1024;

// What a row puts under the name. Pipes come with their watchdog, and a
// writer or reader held open on the other end when the row asks for one.
struct Entry
{
    std::unique_ptr<WatchedPipe> pipe;
    // -1 stands for no descriptor, and the destructor closes only a real one. Its body runs before
    // the members are destroyed, so this end is closed before the pipe goes.
    int otherEnd = -1;
    ~Entry()
    {
        if (otherEnd >= 0)
            ::close(otherEnd);
    }
};

// The path has to be the entry "f" in dir, since some kinds are made through dir and others
// through the path. A failed check in here returns only from this function, so callers must ask
// currentTestFailed() before they go on.
void make(const QString &kind, const Scratch &dir, const QString &path, Entry &entry)
{
    const QByteArray name = encodePath(path);
    if (kind == QLatin1String("small file")) {
        dir.write(QStringLiteral("f"), "abc");
    } else if (kind == QLatin1String("file of the bound")) {
        // Sixteen bytes is the bound read() passes, so this file just fits and the next kind is
        // one byte too long.
        dir.write(QStringLiteral("f"), QByteArray(16, 'x'));
    } else if (kind == QLatin1String("file one byte over")) {
        dir.write(QStringLiteral("f"), QByteArray(16, 'x') + 'y');
    } else if (kind == QLatin1String("3 GB, sparse")) {
        QVERIFY2(makeSparseFile(path, kThreeGigabytes, "head"), "a sparse file of 3 GB");
    } else if (kind == QLatin1String("link to a file")) {
        dir.write(QStringLiteral("target"), "abc");
        // A relative target is looked up from the folder of the link, so "target" means the file
        // written just above.
        QCOMPARE(::symlink("target", name.constData()), 0);
    } else if (kind == QLatin1String("link to nowhere")) {
        QCOMPARE(::symlink("gone", name.constData()), 0);
    } else if (kind == QLatin1String("link loop")) {
        // The link is itself called "f" and so leads back to itself; following it ends in an
        // error, not in a missing file.
        QCOMPARE(::symlink("f", name.constData()), 0);
    } else if (kind == QLatin1String("folder")) {
        dir.mkdir(QStringLiteral("f"));
    } else if (kind == QLatin1String("device")) {
        QCOMPARE(::symlink("/dev/null", name.constData()), 0);
    } else if (kind.startsWith(QLatin1String("named pipe"))) {
        // The test on the start of the name takes both kinds of pipe; the one with a writer is
        // told apart by its ending.
        entry.pipe = std::make_unique<WatchedPipe>(path);
        QVERIFY(entry.pipe->isCreated());
        if (kind.endsWith(QLatin1String("with a writer"))) {
            // Opened read-write, which never waits, and left with a line in it.
            entry.otherEnd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
            QVERIFY(entry.otherEnd >= 0);
            QCOMPARE(::write(entry.otherEnd, "line\n", 5), ssize_t(5));
        }
    } else {
        // Nothing is made for this kind. A misspelt kind fails here and does not pass for an
        // absent file.
        QVERIFY(kind == QLatin1String("nothing"));
    }
}

} // namespace

class TestRegularFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QByteArray>("head"); // what the bytes read start with
        QTest::addColumn<qint64>("length");   // how many there are
        QTest::addColumn<bool>("cut");

        // Has to equal the 16 that read() hands to RegularFile::read, or the lengths and cut flags
        // expected below would not fit.
        const qint64 bound = 16;
        QTest::newRow("small file") << "small file" << Status::Open << QByteArray("abc") << qint64(3) << false;
        // A file that ends exactly at the bound is not cut; with 17 bytes, in the next row, the
        // same 16 come back but cut is true. Reaching the bound alone does not tell the two apart.
        QTest::newRow("file of the bound")
            << "file of the bound" << Status::Open << QByteArray(16, 'x') << bound << false;
        QTest::newRow("file one byte over")
            << "file one byte over" << Status::Open << QByteArray(16, 'x') << bound << true;
        QTest::newRow("3 GB, sparse") << "3 GB, sparse" << Status::Open << QByteArray("head") << bound << true;
        QTest::newRow("link to a file") << "link to a file" << Status::Open << QByteArray("abc") << qint64(3) << false;
        QTest::newRow("nothing") << "nothing" << Status::Missing << QByteArray() << qint64(0) << false;
        // A link whose target is absent counts as missing, just like no entry at all, while a loop
        // is an error of its own.
        QTest::newRow("link to nowhere") << "link to nowhere" << Status::Missing << QByteArray() << qint64(0) << false;
        QTest::newRow("link loop") << "link loop" << Status::Unreadable << QByteArray() << qint64(0) << false;
        QTest::newRow("folder") << "folder" << Status::NotRegular << QByteArray() << qint64(0) << false;
        QTest::newRow("device") << "device" << Status::NotRegular << QByteArray() << qint64(0) << false;
        QTest::newRow("named pipe, nobody writing")
            << "named pipe" << Status::NotRegular << QByteArray() << qint64(0) << false;
        QTest::newRow("named pipe with a writer")
            << "named pipe with a writer" << Status::NotRegular << QByteArray() << qint64(0) << false;
    }

    void read()
    {
        QFETCH(QString, kind);
        QFETCH(Status, status);
        QFETCH(QByteArray, head);
        QFETCH(qint64, length);
        QFETCH(bool, cut);
        Scratch dir;
        const QString path = dir.path() + QStringLiteral("f");
        Entry entry;
        make(kind, dir, path, entry);
        if (QTest::currentTestFailed())
            return;

        const RegularFile::Content content = RegularFile::read(path, 16);
        QCOMPARE(content.status, status);
        QCOMPARE(content.bytes.size(), length);
        // Where the row expects no bytes the head is empty and this holds for any content; the
        // length above is what decides there.
        QVERIFY(content.bytes.startsWith(head));
        QCOMPARE(content.cut, cut);
        // size tells how long the file is, not how much was read: three gigabytes here, against 16
        // bytes returned.
        if (kind == QLatin1String("3 GB, sparse"))
            QCOMPARE(content.size, kThreeGigabytes);
        if (entry.pipe) {
            QVERIFY2(!entry.pipe->someoneWaited(), "the read waited on the named pipe");
            QVERIFY(entry.pipe->isStillAPipe());
        }
        // Nothing is taken out of a pipe that someone else is writing to.
        if (entry.otherEnd >= 0) {
            // The buffer has room for more than the five bytes of "line" and its LF, so exactly
            // five means that the line is still whole and nothing was added to it.
            char line[8] = {};
            QCOMPARE(::read(entry.otherEnd, line, sizeof line), ssize_t(5));
        }
    }

    // Opening for writing must not create anything, so an absent file and a link to nowhere both
    // stay Missing.
    void openForWriting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Status>("status");

        QTest::newRow("file") << "small file" << Status::Open;
        QTest::newRow("link to a file") << "link to a file" << Status::Open;
        QTest::newRow("nothing: not made") << "nothing" << Status::Missing;
        QTest::newRow("link to nowhere: not made") << "link to nowhere" << Status::Missing;
        QTest::newRow("folder") << "folder" << Status::NotRegular;
        QTest::newRow("device") << "device" << Status::NotRegular;
        QTest::newRow("named pipe, nobody reading") << "named pipe" << Status::NotRegular;
    }

    void openForWriting()
    {
        QFETCH(QString, kind);
        QFETCH(Status, status);
        Scratch dir;
        const QString path = dir.path() + QStringLiteral("f");
        Entry entry;
        make(kind, dir, path, entry);
        if (QTest::currentTestFailed())
            return;

        const RegularFile::Opened opened = RegularFile::openForWriting(path);
        QCOMPARE(opened.status, status);
        // The descriptor is valid exactly when the status is Open; a refused entry must not come
        // with one.
        QCOMPARE(opened.fd.isValid(), status == Status::Open);
        if (status == Status::Open) {
            // Blocking again, as every later write expects.
            QCOMPARE(::fcntl(opened.fd.get(), F_GETFL) & O_NONBLOCK, 0);
            // Both rows that open lead to the three bytes "abc", one of them through a link, so
            // the size is that of the target and not of the link.
            QCOMPARE(opened.size, qint64(3));
        }
        // Both names are looked at because creating a file through the dangling link would make
        // "gone", not "f".
        if (status == Status::Missing)
            QVERIFY(!QFile::exists(dir.path() + QStringLiteral("gone")) && !QFile::exists(path));
        if (entry.pipe) {
            QVERIFY2(!entry.pipe->someoneWaited(), "the open waited for a reader");
            QVERIFY(entry.pipe->isStillAPipe());
        }
    }

    void namedPipeWithAReaderIsNotWrittenTo()
    {
        // The open of the write end would succeed here: only the look at the
        // descriptor keeps the text from whoever reads the pipe.
        Scratch dir;
        const QString path = dir.path() + QStringLiteral("f");
        WatchedPipe pipe(path);
        QVERIFY(pipe.isCreated());
        // Opening the read end without blocking succeeds even with no writer there. From then on
        // the pipe has a reader, so an open for writing has nothing left to wait for.
        const int reader = ::open(encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        const RegularFile::Opened opened = RegularFile::openForWriting(path);
        QCOMPARE(opened.status, Status::NotRegular);
        // The status alone would not be enough: with a descriptor in hand, a caller could still
        // write into the pipe.
        QVERIFY(!opened.fd.isValid());
        ::close(reader);
        QVERIFY(!pipe.someoneWaited());
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "test_regular_file.moc"
