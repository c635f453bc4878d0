/*
 * Runs the settings store against real files: what it makes of odd text, which bytes a save
 * leaves, and that a failed save keeps the old file whole with nothing stray beside it. The plain
 * tests put their text into one shared file, open a store on it and compare the values returned or
 * the bytes on disk. Writes stay in the store until save(), whose failure comes as an exception
 * with a fixed message. The failure tests work in folders of their own, where guard objects set up
 * the obstacle and take it away again when they go.
 */
#include "core/PathCodec.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/IniStore.h"
#include "support/OddFiles.h"
#include "support/ReadOnlyPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives a marker text, so that it is not mistaken for an empty file
// in a comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A failed check here leaves just this helper: the failure is recorded, but the calling test goes
// on. The data has reached the file by the return, as the QFile closes when it goes.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// The message is compared in full, with the path exactly as the store was given it.
QString expectedWriteError(const QString &path)
{
    return QStringLiteral("In %1 kann nicht geschrieben werden").arg(path);
}

// The number tells how a save was done: a file rewritten in place keeps it, while a temporary file
// renamed over the old one brings its own. Gives 0 when there is nothing under the path.
ino_t inodeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(encodePath(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Entries of a folder other than the ones named: a temporary file left behind.
QStringList strayEntries(const QString &dir, const QStringList &expected)
{
    // Hidden and System are needed to see names with a leading dot as well as pipes and broken
    // links; without them a leftover could go unnoticed.
    QStringList stray = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    // A name that is not there is simply passed over, so callers may list entries that exist in
    // some rows only.
    for (const QString &name : expected)
        stray.removeAll(name);
    return stray;
}

// A file size limit for the process, as a full disk would stop a write
// half-way; it holds for root too. Undone when the object goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default this signal ends the process when a write crosses the limit. Ignored, it lets
        // the write fail with an error that the store can report.
        std::signal(SIGXFSZ, SIG_IGN);
        m_set = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        struct rlimit small = m_saved;
        // The soft limit alone is lowered. The hard one stays, so that the destructor may raise
        // the limit again without special rights.
        small.rlim_cur = bytes;
        // True only if the old limit was read and the new one set; otherwise m_saved holds nothing
        // worth restoring.
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    bool isSet() const { return m_set; }

private:
    struct rlimit m_saved
    {
    };
    bool m_set = false;
};

// A small file system of its own, mounted for one test and filled to the
// brim on request. Needs the right to mount; isMounted() says whether it worked.
class SmallDisk
{
public:
    SmallDisk()
    {
        // The mount is tried only on a folder that was really made. 64 KB are 16 blocks of 4096
        // bytes, few enough for fill() to use up at once.
        m_mounted = m_dir.isValid()
                    && ::mount("tmpfs", encodePath(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                               "size=64k,mode=0700")
                           == 0;
    }
    ~SmallDisk()
    {
        // Detached even if something on it is still open. This runs before m_dir is destroyed, so
        // the folder is no longer a mount point when QTemporaryDir removes it.
        if (m_mounted)
            ::umount2(encodePath(m_dir.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

    // Takes every free block with a file of its own.
    void fill() const
    {
        const int fd = ::open(encodePath(m_dir.filePath(QStringLiteral("filler"))).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const QByteArray block(4096, 'f');
        // A write may take less than a whole block near the end, so the loop goes on until one
        // takes nothing at all.
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {}
        // Kept before close(), which may change errno.
        const int error = errno;
        ::close(fd);
        // Any other error would mean that writing stopped for a different reason and the disk is
        // not full.
        QCOMPARE(error, ENOSPC);
    }
    void makeRoom() const { QVERIFY(QFile::remove(m_dir.filePath(QStringLiteral("filler")))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

class TestIniStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these in the order declared, and calls a slot with the ending _data first to
    // get the rows for the test of the same name.
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void readMissingFile();
    void writeKeepsForeignLines();
    void writeIntoEmptyFile();
    void writeCannotAddLines();
    void writeFailure_data();
    void writeFailure();
    void writesWaitForSave();
    void valuesReadBackAsWritten_data();
    void valuesReadBackAsWritten();
    void writableFileInReadOnlyFolder();
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();
    void noFileUnderTheName_data();
    void noFileUnderTheName();
    void namedPipeTakesThePlaceBeforeTheSave();

private:
    QString storeFile(const QByteArray &content);
    // Shared by all tests of the class. Those that lock the folder or put something other than a
    // file under the name make a folder of their own instead.
    QTemporaryDir m_dir;
};

// Every call uses the same name and drops the file before it, so a row starts from exactly the
// given text, and a path from an earlier call now leads to the new content.
QString TestIniStore::storeFile(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("Velquin.ini"));
    QFile::remove(path);
    writeAll(path, content);
    return path;
}

// The rows show the order in which a value is read: cut at the first equals sign, blanks taken off
// both ends, one matching pair of quotes removed, then the length limited. "<default>" occurs in
// no content, so it can only come from the fallback.
void TestIniStore::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray basic = "[Settings]\nTargetFilePrefix=pre_\n";
    QTest::newRow("plain") << basic << "Settings"
                           << "TargetFilePrefix"
                           << "pre_";
    QTest::newRow("missing section") << basic << "SelectDir"
                                     << "TargetFilePrefix"
                                     << "<default>";
    QTest::newRow("missing key") << basic << "Settings"
                                 << "Wrap"
                                 << "<default>";
    QTest::newRow("letter case") << QByteArray("[sEttIngs]\ntargetfileprefix=pre_\n") << "Settings"
                                 << "TargetFilePrefix"
                                 << "pre_";
    // The search must stop at the section's end: Key exists, but under [Other].
    QTest::newRow("key in another section only") << QByteArray("[Other]\nKey=a\n[Settings]\nX=1\n") << "Settings"
                                                 << "Key"
                                                 << "<default>";
    QTest::newRow("blanks around header, key and value")
        << QByteArray("  [ Settings ]  \n\t Key \t=  \t value with  blanks \t \n") << "Settings"
        << "Key"
        << "value with  blanks";
    QTest::newRow("trailing blank dropped") << QByteArray("[S]\nKey=pre_ \n") << "S"
                                            << "Key"
                                            << "pre_";
    // The outer blanks go first, which leaves \" a b \" with its quotes at the ends; removing
    // those then gives the inner text with its own blanks intact.
    QTest::newRow("double quotes keep blanks") << QByteArray("[S]\nKey= \" a b \" \n") << "S"
                                               << "Key"
                                               << " a b ";
    QTest::newRow("single quotes") << QByteArray("[S]\nKey='x'\n") << "S"
                                   << "Key"
                                   << "x";
    QTest::newRow("only one pair of quotes") << QByteArray("[S]\nKey=\"\"x\"\"\n") << "S"
                                             << "Key"
                                             << "\"x\"";
    QTest::newRow("mismatched quotes stay") << QByteArray("[S]\nKey=\"x'\n") << "S"
                                            << "Key"
                                            << "\"x'";
    // One character cannot be both the opening and the closing quote, so it is kept as text.
    QTest::newRow("lone quote stays") << QByteArray("[S]\nKey=\"\n") << "S"
                                      << "Key"
                                      << "\"";
    // The key is there, so the default must not step in.
    QTest::newRow("empty value is not missing") << QByteArray("[S]\nKey=\n") << "S"
                                                << "Key"
                                                << "";
    QTest::newRow("equals sign in value") << QByteArray("[S]\nKey=a=b\n") << "S"
                                          << "Key"
                                          << "a=b";
    QTest::newRow("first of two keys") << QByteArray("[S]\nKey=1\nKey=2\n") << "S"
                                       << "Key"
                                       << "1";
    // Asked for with the semicolon in its name, to show that the line is not taken as a key
    // spelled that way.
    QTest::newRow("comment is no key") << QByteArray("[S]\n;Key=1\n") << "S"
                                       << ";Key"
                                       << "<default>";
    QTest::newRow("CR LF file") << QByteArray("[A]\r\nK=1\r\n[S]\r\nKey=crlf\r\n") << "S"
                                << "Key"
                                << "crlf";
    QTest::newRow("no final line break") << QByteArray("[S]\nKey=end") << "S"
                                         << "Key"
                                         << "end";
    // The mark stands before the first header; left in place, it would keep the line from being
    // seen as [S].
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[S]\nKey=bom\n") << "S"
                                     << "Key"
                                     << "bom";
    QTest::newRow("UTF-8 text") << QByteArray("[S]\nKey=/home/j\xC3\xBCrgen\n") << "S"
                                << "Key" << QString::fromUtf8("/home/j\xC3\xBCrgen");
    // Shows that the quotes go before the cut. Cut first, the text would be the opening quote and
    // 2046 letters with no closing quote, not the 2047 letters expected.
    QTest::newRow("over-long value cut") << (QByteArray("[S]\nKey=\"") + QByteArray(3000, 'a') + "\"\n") << "S"
                                         << "Key" << QString(2047, QLatin1Char('a'));
    QTest::newRow("value of exactly the limit") << (QByteArray("[S]\nKey=") + QByteArray(2047, 'b') + "\n") << "S"
                                                << "Key" << QString(2047, QLatin1Char('b'));
}

void TestIniStore::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const IniStore store(storeFile(content));
    QCOMPARE(store.readString(section, key, QStringLiteral("<default>")), expected);
}

void TestIniStore::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    // Must be the same number that readInteger() passes as its default, for a row with it means
    // that the text was refused.
    const int missing = 4711;
    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("negative") << QByteArray("-2") << -2;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    QTest::newRow("blanks around") << QByteArray("  12 ") << 12;
    QTest::newRow("quoted") << QByteArray("\"12\"") << 12;
    QTest::newRow("0x") << QByteArray("0x1F") << 31;
    QTest::newRow("0X") << QByteArray("0X1f") << 31;
    QTest::newRow("x") << QByteArray("x10") << 16;
    QTest::newRow("X") << QByteArray("X10") << 16;
    QTest::newRow("$") << QByteArray("$ff") << 255;
    // The sign stands before the hex prefix: minus, then $10, which is 16, gives -16.
    QTest::newRow("signed hex") << QByteArray("-$10") << -16;
    QTest::newRow("hex zero") << QByteArray("0x0") << 0;
    // Hex digits may fill all 32 bits and are taken as a bit pattern, so this is -1. The decimal
    // 2147483648 further down is smaller, yet refused, because decimals must fit the signed range.
    QTest::newRow("hex full 32 bits") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    // Written as a difference because C++ has no negative literals: 2147483648 by itself does not
    // fit an int before the minus is applied.
    QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483647 - 1);
    QTest::newRow("above range") << QByteArray("2147483648") << missing;
    QTest::newRow("below range") << QByteArray("-2147483649") << missing;
    // One more than $FFFFFFFF, so it needs a 33rd bit.
    QTest::newRow("hex above 32 bits") << QByteArray("0x100000000") << missing;
    QTest::newRow("many digits") << QByteArray("99999999999999999999999") << missing;
    QTest::newRow("word") << QByteArray("wide") << missing;
    QTest::newRow("trailing letters") << QByteArray("12abc") << missing;
    QTest::newRow("inner blank") << QByteArray("1 2") << missing;
    QTest::newRow("hex digit in decimal") << QByteArray("1f") << missing;
    QTest::newRow("prefix only") << QByteArray("0x") << missing;
    QTest::newRow("sign only") << QByteArray("-") << missing;
    QTest::newRow("two signs") << QByteArray("--1") << missing;
    // The key exists but holds no number, so the default is returned, unlike readString(), where
    // an empty value counts.
    QTest::newRow("empty") << QByteArray("") << missing;
}

void TestIniStore::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    const IniStore store(storeFile("[Settings]\nWrapValue=" + value + "\n"));
    QCOMPARE(store.readInteger(QStringLiteral("Settings"), QStringLiteral("WrapValue"), 4711), expected);
}

// The numeric rows pass the opposite of what they expect as the default, so falling back by
// mistake would show. Any number other than 0 is true; a word leaves the default, which is tried
// both ways.
void TestIniStore::readBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("2") << QByteArray("2") << false << true;
    QTest::newRow("-1") << QByteArray("-1") << false << true;
    QTest::newRow("0x0") << QByteArray("0x0") << true << false;
    QTest::newRow("word keeps default on") << QByteArray("yes") << true << true;
    QTest::newRow("word keeps default off") << QByteArray("yes") << false << false;
}

void TestIniStore::readBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    const IniStore store(storeFile("[Settings]\nWrap=" + value + "\n"));
    QCOMPARE(store.readBool(QStringLiteral("Settings"), QStringLiteral("Wrap"), defaultValue), expected);
}

// Opening and reading must not create the file, which the last check confirms.
void TestIniStore::readMissingFile()
{
    const IniStore store(m_dir.filePath(QStringLiteral("absent.ini")));
    QCOMPARE(store.readString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(store.readInteger(QStringLiteral("S"), QStringLiteral("K"), 5), 5);
    QVERIFY(!QFile::exists(store.fileName()));
}

void TestIniStore::writeKeepsForeignLines()
{
    // CR LF endings, comments, blank lines, a foreign section, odd letter
    // case and a last line without its line break.
    const QByteArray before = "; written by hand\r\n"
                              "\r\n"
                              "[Foreign]\r\n"
                              "Anything = goes ; here\r\n"
                              "\r\n"
                              "[settings]\r\n"
                              "  # a comment inside\r\n"
                              "wrap = 1\r\n"
                              "Unknown=x\r\n"
                              "\r\n"
                              "\r\n"
                              "[Tail]\r\n"
                              "Last=1";
    const QString path = storeFile(before);
    {
        IniStore store(path);
        // The file has [settings] and "wrap = 1". Both are found without regard to case and keep
        // the file's spelling, while the line is written anew without blanks around the equals
        // sign: wrap=0.
        store.writeBool(QStringLiteral("Settings"), QStringLiteral("Wrap"), false);
        // A new key goes below the section's last line with text, ahead of the two blank lines
        // that separate it from [Tail].
        store.writeString(QStringLiteral("Settings"), QStringLiteral("TargetFilePrefix"), QStringLiteral("p_"));
        // The last line had no line break, so it has to get one before the new key can follow.
        store.writeString(QStringLiteral("Tail"), QStringLiteral("Added"), QStringLiteral("t"));
        // The section does not exist yet: it is added at the end after one blank line.
        store.writeString(QStringLiteral("SelectDir"), QStringLiteral("InitialPath"), QStringLiteral("/tmp"));
        // All four changes go out in a single save, and the new lines take the CR LF endings of
        // the file.
        store.save();
    }
    const QByteArray after = "; written by hand\r\n"
                             "\r\n"
                             "[Foreign]\r\n"
                             "Anything = goes ; here\r\n"
                             "\r\n"
                             "[settings]\r\n"
                             "  # a comment inside\r\n"
                             "wrap=0\r\n"
                             "Unknown=x\r\n"
                             "TargetFilePrefix=p_\r\n"
                             "\r\n"
                             "\r\n"
                             "[Tail]\r\n"
                             "Last=1\r\n"
                             "Added=t\r\n"
                             "\r\n"
                             "[SelectDir]\r\n"
                             "InitialPath=/tmp\r\n";
    QCOMPARE(readAll(path), after);

    // A second store sees what the first one wrote.
    const IniStore again(path);
    // Case does not matter for a section and key the store has created itself, either.
    QCOMPARE(again.readString(QStringLiteral("SELECTDIR"), QStringLiteral("initialpath"), QString()),
             QStringLiteral("/tmp"));
    QCOMPARE(again.readBool(QStringLiteral("Settings"), QStringLiteral("Wrap"), true), false);
}

void TestIniStore::writeIntoEmptyFile()
{
    const QString path = m_dir.filePath(QStringLiteral("new.ini"));
    QFile::remove(path);
    IniStore store(path);
    store.writeInteger(QStringLiteral("S"), QStringLiteral("A"), -12);
    store.writeString(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral(" b "));
    store.writeString(QStringLiteral("T"), QStringLiteral("C"), QString::fromUtf8("\xC3\xA4"));
    store.save();
    // A new file gets plain LF endings, a blank line between sections but none at the top, and
    // quotes around the value whose outer blanks would be lost in reading.
    QCOMPARE(readAll(path), QByteArray("[S]\nA=-12\nB=\" b \"\n\n[T]\nC=\xC3\xA4\n"));
    // What is written is read back by the same store without reopening.
    QCOMPARE(store.readInteger(QStringLiteral("S"), QStringLiteral("A"), 0), -12);
}

// The value ends at its first line break. Written whole, its second line would be read as a header
// and its third as a key of [Settings]; here just /tmp/a remains.
void TestIniStore::writeCannotAddLines()
{
    const QString path = storeFile("[SelectDir]\nInitialPath=old\n");
    IniStore store(path);
    store.writeString(QStringLiteral("SelectDir"), QStringLiteral("InitialPath"),
                      QStringLiteral("/tmp/a\n[Settings]\r\nReadOnly=1"));
    store.save();
    QCOMPARE(readAll(path), QByteArray("[SelectDir]\nInitialPath=/tmp/a\n"));
}

// The text selects the branch in writeFailure(), in part by how it starts and ends, so a changed
// or new row needs a branch that matches it.
void TestIniStore::writeFailure_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder does not exist") << "missing folder";
    QTest::newRow("parent is a regular file") << "file as folder";
    QTest::newRow("read-only folder and file") << "read-only folder and file";
    QTest::newRow("disk full") << "size limit";
    QTest::newRow("disk full, read-only folder") << "size limit, read-only folder";
    QTest::newRow("file cannot be read") << "unreadable file";
}

void TestIniStore::writeFailure()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray oldContent = "; keep me\n[Settings]\nWrap=1\n";
    QString path = dir.filePath(QStringLiteral("Velquin.ini"));
    bool hasOldFile = true;
    // Optional, so that a row sets up just the guards it needs and the test can end them before
    // its checks.
    std::optional<ReadOnlyPath> readOnlyFolder;
    std::optional<ReadOnlyPath> readOnlyFile;
    std::optional<FileSizeLimit> limit;

    if (how == QLatin1String("missing folder")) {
        path = dir.filePath(QStringLiteral("gone/Velquin.ini"));
        hasOldFile = false;
    } else if (how == QLatin1String("file as folder")) {
        writeAll(dir.filePath(QStringLiteral("plain")), "x");
        path = dir.filePath(QStringLiteral("plain/Velquin.ini"));
        hasOldFile = false;
    } else if (how == QLatin1String("read-only folder and file")) {
        writeAll(path, oldContent);
        // Both have to be locked: a writable folder would take a temporary file, and a writable
        // file would be rewritten in place.
        readOnlyFile.emplace(path);
        readOnlyFolder.emplace(dir.path());
        if (!readOnlyFile->isReadOnly() || !readOnlyFolder->isReadOnly())
            QSKIP("no way to make a file read-only for this user here");
    } else if (how.startsWith(QLatin1String("size limit"))) {
        writeAll(path, oldContent);
        if (how.endsWith(QLatin1String("read-only folder"))) {
            // No temporary file beside it: the file itself is rewritten.
            readOnlyFolder.emplace(dir.path());
            if (!readOnlyFolder->isReadOnly())
                QSKIP("no way to make a folder read-only for this user here");
        }
        // Room for the old text but not the new, longer one: rewriting in
        // place must not start on what it cannot finish.
        limit.emplace(rlim_t(oldContent.size()));
        QVERIFY(limit->isSet());
    } else if (how == QLatin1String("unreadable file")) {
        // A folder where the file should be: nothing may replace what the
        // store could not read.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Velquin.ini")));
        // What lies there is a folder, with no text to compare afterwards.
        hasOldFile = false;
    }

    QString message;
    // If nothing is thrown the message stays empty, and the comparison below fails.
    try {
        IniStore store(path);
        store.writeString(QStringLiteral("Settings"), QStringLiteral("TargetFilePrefix"), QStringLiteral("cleaned_"));
        store.writeString(QStringLiteral("Settings"), QStringLiteral("Wrap"), QStringLiteral("0"));
        store.save();
    } catch (const EIniFileException &e) {
        message = e.message();
    }
    // Ended before the checks: the limit would also hold for a test log written to a file, and the
    // temporary folder cannot be removed while it is locked.
    limit.reset();
    readOnlyFolder.reset();
    readOnlyFile.reset();

    QCOMPARE(message, expectedWriteError(path));
    if (hasOldFile)
        QCOMPARE(readAll(path), oldContent);
    // A temporary file the store began must be gone after the failure. "plain" is there in one row
    // only.
    QCOMPARE(strayEntries(dir.path(), {QStringLiteral("Velquin.ini"), QStringLiteral("plain")}), QStringList());
}

void TestIniStore::writesWaitForSave()
{
    const QByteArray before = "[Settings]\nWrap=1\n";
    const QString path = storeFile(before);
    IniStore store(path);
    store.writeBool(QStringLiteral("Settings"), QStringLiteral("Wrap"), false);
    store.writeString(QStringLiteral("SelectDir"), QStringLiteral("InitialPath"), QStringLiteral("/x"));
    // Two changes are pending by now, yet the file still has its old bytes.
    QCOMPARE(readAll(path), before);
    store.save();
    QCOMPARE(readAll(path), QByteArray("[Settings]\nWrap=0\n\n[SelectDir]\nInitialPath=/x\n"));
}

// The lines show when quotes are added: if the value begins or ends with a blank or tab, or if it
// already starts and ends with the same quote. Reading takes one pair off, so \"q\" has to be
// stored as \"\"q\"\" to come back unchanged.
void TestIniStore::valuesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line"); // as it stands in the file

    QTest::newRow("plain") << "cleaned_" << QByteArray("K=cleaned_");
    QTest::newRow("empty") << "" << QByteArray("K=");
    QTest::newRow("inner blanks") << "a  b" << QByteArray("K=a  b");
    QTest::newRow("leading blank") << " x" << QByteArray("K=\" x\"");
    QTest::newRow("trailing blank") << "pre_ " << QByteArray("K=\"pre_ \"");
    QTest::newRow("tab at the end") << "x\t" << QByteArray("K=\"x\t\"");
    QTest::newRow("blank only") << " " << QByteArray("K=\" \"");
    QTest::newRow("double-quoted") << "\"q\"" << QByteArray("K=\"\"q\"\"");
    QTest::newRow("single-quoted") << "'q'" << QByteArray("K=\"'q'\"");
    QTest::newRow("quoted blank") << "\" \"" << QByteArray("K=\"\" \"\"");
    QTest::newRow("two quotes") << "\"\"" << QByteArray("K=\"\"\"\"");
    // With a quote at one end only, reading removes nothing, so none are added.
    QTest::newRow("opening quote only") << "\"q" << QByteArray("K=\"q");
    QTest::newRow("closing quote only") << "q'" << QByteArray("K=q'");
    QTest::newRow("mixed quotes") << "'q\"" << QByteArray("K='q\"");
    QTest::newRow("lone quote") << "\"" << QByteArray("K=\"");
    QTest::newRow("quotes inside") << "a\"b\"c" << QByteArray("K=a\"b\"c");
    // A folder whose name is not UTF-8 keeps its bytes, so the next start
    // finds the same folder rather than one named with U+FFFD.
    QTest::newRow("Latin-1 folder name") << PathCodec::decode("/home/anna/caf\xe9") << QByteArray("K=/home/anna/caf\xe9");
    // The first two bytes of a three-byte character. They are no valid text, but must reach the
    // file unchanged all the same.
    QTest::newRow("cut UTF-8 sequence") << PathCodec::decode("/d/\xe2\x82") << QByteArray("K=/d/\xe2\x82");
    QTest::newRow("UTF-8 name") << QStringLiteral("/home/anna/café") << QByteArray("K=/home/anna/caf\xc3\xa9");
}

void TestIniStore::valuesReadBackAsWritten()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    const QString path = storeFile("[S]\n");
    {
        IniStore store(path);
        store.writeString(QStringLiteral("S"), QStringLiteral("K"), value);
        store.save();
        // Asked twice, here from the store that wrote it and below from a new one that knows just
        // the file.
        QCOMPARE(store.readString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("<default>")), value);
    }
    QCOMPARE(readAll(path), "[S]\n" + line + "\n");
    const IniStore reopened(path);
    QCOMPARE(reopened.readString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("<default>")), value);
}

void TestIniStore::writableFileInReadOnlyFolder()
{
    // An installed program's folder with a Velquin.ini its user may write:
    // the folder takes no temporary file, so the file itself is rewritten.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Velquin.ini"));
    // Long enough that the first save shortens the file clearly and the second makes it longer
    // again.
    const QByteArray longer(300, 'x');
    writeAll(path, "; mine\n[Settings]\nTargetFilePrefix=" + longer + "\nWrap=1\n");
    // Taken before the first save, to be compared after the second.
    const ino_t inode = inodeOf(path);
    {
        ReadOnlyPath readOnly(dir.path());
        if (!readOnly.isReadOnly())
            QSKIP("no way to make a folder read-only for this user here");
        IniStore store(path);
        // Shorter than before, then longer than before: nothing of the old
        // text may be left at the end.
        store.writeString(QStringLiteral("Settings"), QStringLiteral("TargetFilePrefix"), QStringLiteral("p_"));
        store.writeBool(QStringLiteral("Settings"), QStringLiteral("Wrap"), false);
        store.save();
        // Checked between the saves, since leftovers of the longer text would be hidden once the
        // file has grown again.
        QCOMPARE(readAll(path), QByteArray("; mine\n[Settings]\nTargetFilePrefix=p_\nWrap=0\n"));
        // The same store is used again, so its second save must start from the lines as the first
        // one left them.
        store.writeString(QStringLiteral("SelectDir"), QStringLiteral("InitialPath"), QString::fromLatin1(longer));
        store.save();
    }
    QCOMPARE(readAll(path),
             "; mine\n[Settings]\nTargetFilePrefix=p_\nWrap=0\n\n[SelectDir]\nInitialPath=" + longer + "\n");
    // The same inode number means that both saves wrote into the existing file and none put a new
    // one in its place.
    QCOMPARE(inodeOf(path), inode);
    QCOMPARE(strayEntries(dir.path(), {QStringLiteral("Velquin.ini")}), QStringList());
}

void TestIniStore::fullDiskKeepsOldFile_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("temporary file beside it") << false;
    QTest::newRow("rewritten in place") << true;
}

void TestIniStore::fullDiskKeepsOldFile()
{
    QFETCH(bool, readOnlyFolder);
    SmallDisk disk;
    if (!disk.isMounted())
        QSKIP("cannot mount a small file system here (needs root)");
    // A folder below the top of the disk, so that this one can be locked while makeRoom() still
    // removes the filler from the top.
    const QString folder = disk.path() + QStringLiteral("/program");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/Velquin.ini");
    const QByteArray oldContent = "; keep me\n[Settings]\nWrap=1\n";
    writeAll(path, oldContent);
    // After the old file is written, which needs a free block itself.
    disk.fill();

    // Longer than one block, so that the new text needs space the disk lacks.
    const QString longValue(6000, QLatin1Char('v'));
    // Opens a new store each time, so the second attempt starts from what is on the disk and not
    // from changes left by the failed one. An empty result means success.
    const auto save = [&] {
        QString message;
        try {
            IniStore store(path);
            store.writeBool(QStringLiteral("Settings"), QStringLiteral("Wrap"), false);
            store.writeString(QStringLiteral("SelectDir"), QStringLiteral("InitialPath"), longValue);
            store.save();
        } catch (const EIniFileException &e) {
            message = e.message();
        }
        return message;
    };
    {
        std::optional<ReadOnlyPath> readOnly;
        if (readOnlyFolder) {
            readOnly.emplace(folder);
            if (!readOnly->isReadOnly())
                QSKIP("no way to make a folder read-only for this user here");
        }
        // In both rows the failure must come before the old text is touched: the file is compared
        // byte for byte right after.
        QCOMPARE(save(), expectedWriteError(path));
        QCOMPARE(readAll(path), oldContent);
        QCOMPARE(strayEntries(folder, {QStringLiteral("Velquin.ini")}), QStringList());

        // With room again the same save goes through, whole.
        disk.makeRoom();
        // The folder is still locked in the second row, so this save again has to rewrite the file
        // itself.
        QCOMPARE(save(), QString());
    }
    QCOMPARE(readAll(path), "; keep me\n[Settings]\nWrap=0\n\n[SelectDir]\nInitialPath=" + longValue.toLatin1() + "\n");
}

void TestIniStore::noFileUnderTheName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "named pipe";
    QTest::newRow("folder") << "folder";
    // Settings that begin well but go on past the bound are not half read.
    QTest::newRow("longer than the bound") << "long";
    QTest::newRow("3 GB, sparse") << "sparse";
}

void TestIniStore::noFileUnderTheName()
{
    // Whatever it is, the store neither waits on it nor reads it through:
    // the defaults hold, and no save replaces what could not be read.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Velquin.ini"));
    const QByteArray head = "[Settings]\nWrap=0\n";
    // Stays null for the other kinds, which is how the checks at the end tell them apart.
    std::unique_ptr<WatchedPipe> pipe;
    qint64 size = 0;
    if (kind == QLatin1String("named pipe")) {
        pipe = std::make_unique<WatchedPipe>(path);
        QVERIFY(pipe->isCreated());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Velquin.ini")));
    } else if (kind == QLatin1String("long")) {
        QByteArray text = head;
        // Goes on while the length is equal to the bound, so the text ends up longer than it by
        // less than one comment line.
        while (text.size() <= IniStore::MaxFileSize)
            text += "; a comment line to make the file long\n";
        writeAll(path, text);
        size = text.size();
    } else {
        // The LL makes the product 64 bits wide: 3221225472 is more than an int can hold.
        size = 3LL * 1024 * 1024 * 1024;
        QVERIFY(makeSparseFile(path, size, head));
    }

    QString message;
    {
        IniStore store(path);
        // The long files begin with Wrap=0, so true shows that not even their readable start was
        // used.
        QCOMPARE(store.readBool(QStringLiteral("Settings"), QStringLiteral("Wrap"), true), true);
        store.writeBool(QStringLiteral("Settings"), QStringLiteral("Wrap"), false);
        // Only the save may throw. Opening the store and reading from it stand outside, so an
        // exception there would fail the test.
        try {
            store.save();
        } catch (const EIniFileException &e) {
            message = e.message();
        }
    }
    QCOMPARE(message, expectedWriteError(path));
    if (pipe) {
        QVERIFY2(!pipe->someoneWaited(), "the store waited on the named pipe");
        QVERIFY(pipe->isStillAPipe());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(isFolder(path));
    } else {
        // The size alone is compared, which avoids reading 3 GB back into memory.
        QCOMPARE(QFileInfo(path).size(), size);
    }
    QCOMPARE(strayEntries(dir.path(), {QStringLiteral("Velquin.ini")}), QStringList());
}

void TestIniStore::namedPipeTakesThePlaceBeforeTheSave()
{
    // Read while it was a file; by the save a named pipe lies there, in a
    // folder that takes no new file, so only the file itself could be
    // written. Nothing goes into the pipe, and nothing waits for a reader.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Velquin.ini"));
    writeAll(path, "[Settings]\nWrap=1\n");
    // Opened while the ordinary file is still there, so the store has read it properly and has no
    // reason of its own to refuse the save.
    IniStore store(path);
    store.writeBool(QStringLiteral("Settings"), QStringLiteral("Wrap"), false);
    // The swap needs a writable folder and therefore comes before the lock below.
    QVERIFY(QFile::remove(path));
    WatchedPipe pipe(path);
    QVERIFY(pipe.isCreated());
    QString message;
    {
        ReadOnlyPath readOnly(dir.path());
        if (!readOnly.isReadOnly())
            QSKIP("no way to make a folder read-only for this user here");
        try {
            store.save();
        } catch (const EIniFileException &e) {
            message = e.message();
        }
    }
    // The pipe is examined after the lock has ended. It must be refused with the usual message,
    // without a byte written or the pipe replaced.
    QCOMPARE(message, expectedWriteError(path));
    QVERIFY2(!pipe.someoneWaited(), "the save waited for a reader of the named pipe");
    QCOMPARE(pipe.written(), QByteArray());
    QVERIFY(pipe.isStillAPipe());
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestIniStore)
#include "test_ini_store.moc"
