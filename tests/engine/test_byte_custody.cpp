// Velquin holds every byte between the disk and tidy: whatever fails or
// whoever changes names while tidy runs, each document ends either exactly
// as it was or holding tidy's whole output, and the result says which.
#include "support/FileSizeLimit.h"
#include "support/RawFiles.h"
#include "support/RecordingSink.h"
#include "support/TestSupport.h"

#include "core/BatchRun.h"
#include "core/TidyCommand.h"
#include "engine/RunController.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Runs the documents of one folder with the plan; returns what the run showed.
RecordingSink run(const RunPlan &plan, const QString &folder, const QStringList &names)
{
    // Declared before the controller, so the controller that reports into it is destroyed first.
    RecordingSink sink;
    RunController controller;
    // The spy has to exist before start(): a run that ends inside that call would otherwise emit
    // finished unseen.
    QSignalSpy finished(&controller, &RunController::finished);
    controller.start(
        plan, int(names.size()),
        [&](int position) -> std::optional<RunController::Entry> {
            // Positions count from 1, and nullopt tells the controller that there is nothing more.
            // With one name, position 1 yields names.at(0) and position 2 ends the list.
            if (position > names.size())
                return std::nullopt;
            return RunController::Entry{DocPath::fromText(folder), DocPath::fromText(names.at(position - 1))};
        },
        sink);
    // wait() only notices a signal still to come, so calling it after the run has ended would sit
    // out the whole two minutes. The lambda borrows folder and names by reference, which holds
    // because this function stays here while the run goes on. A timeout isn't reported here;
    // callers see it as a wrong number of results.
    if (controller.isRunning())
        finished.wait(120000);
    return sink;
}

// The same the way the window does, with its default options and the given
// output.
RecordingSink run(const QString &folder, const QStringList &names, DocumentRequest::Output output,
                  const QString &prefix = QString())
{
    RunPlan plan = RunPlan::forWindow(AppPaths::tidyProgram(), TidyCommand::commonOptionString(TidyOptions{}));
    plan.output = output;
    // Counts for copies: with "pre_", big.html is written as pre_big.html. The tests that rewrite
    // in place mostly leave it empty.
    plan.prefix = prefix;
    return run(plan, folder, names);
}

// A page of roughly `bytes` bytes that tidy changes (it adds the head).
QByteArray bigPage(int bytes)
{
    QByteArray page = "<p>start</p>\n";
    // Stops at the first paragraph that reaches the size, so the page exceeds it by less than one
    // paragraph. Every paragraph has its own number, which makes a cut, repeated or shifted
    // stretch show up in a byte comparison.
    for (int i = 0; page.size() < bytes; ++i)
        page += "<p>paragraph " + QByteArray::number(i) + " of a long page, with some text in it</p>\n";
    return page;
}

// A small file system of its own where the system allows mounting one.
class SmallDisk
{
public:
    // Mounting usually needs privileges, so failure is an expected outcome kept in m_mounted and
    // not an error. The caller must ask isMounted() before writing, or its files land on the
    // ordinary disk beneath and never meet the size limit.
    SmallDisk(const QString &where, const char *size)
        : m_where(encodePath(where)),
          m_mounted(::mount("tmpfs", m_where.constData(), "tmpfs", 0, QByteArray(QByteArray("size=") + size).constData())
                    == 0)
    {
    }
    ~SmallDisk()
    {
        // Only what this object mounted is taken down. MNT_DETACH removes the mount from the tree
        // at once even if some process still has a file open there.
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }

private:
    // Must stay declared before m_mounted: members are initialised in this order, and the mount
    // call reads this path.
    QByteArray m_where;
    bool m_mounted;
};

// A stand-in for tidy made for one test: a shell script that gets tidy's
// arguments; `doc` is the file it is to read, `out` where its text goes.
void installStandIn(TestEnvironment &env, const QByteArray &body)
{
    const QString path = env.programFolder().path() + QStringLiteral("tidy");
    // The loop remembers the previous argument: the one after -o becomes out, and the last one of
    // all is left in prev and becomes doc. Called with "-q -o /a /b", it sets out=/a and doc=/b.
    // The closing exit 0 reports success whatever the body's last command returned, so failures
    // seen by a test come from Velquin's own checks.
    const QByteArray script = "#!/bin/sh\n"
                              "out=; prev=\n"
                              "for a in \"$@\"; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
                              "doc=$prev\n"
                              + body + "\nexit 0\n";
    QVERIFY(RawFiles::write(path, script));
    // Without the execute bit the script could not be started as a program.
    QCOMPARE(::chmod(encodePath(path).constData(), 0755), 0);
}

} // namespace

// QtTest runs each private slot as a test of its own, feeding it the rows of the slot with the
// same name plus _data where there is one. Tests that depend on tidy's real output skip themselves
// when it is not installed; the two that use installStandIn() run without it.
class TestByteCustody : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullDiskNeverCutsADocument_data();
    void fullDiskNeverCutsADocument();
    void smallFileSystemThatFills();
    void linkRepointedWhileTidyRuns();
    void nothingBesideTheDocumentHasANameWhileTidyRuns();
    void everyNameOfAHardLinkedDocumentSeesTheNewText();
    void readOnlyDocumentIsNotReplacedAndSaysSo();
    void checkComparesWithoutAScratchFile_data();
    void checkComparesWithoutAScratchFile();
    void killedMidRunLeavesEveryDocumentWhole();
    void messagesNameTheDocumentNotTheDescriptor();
    void encodingsAreKeptOrSkipped_data();
    void encodingsAreKeptOrSkipped();
};

void TestByteCustody::fullDiskNeverCutsADocument_data()
{
    // The enumerator travels as an int, a type QtTest can store in a column as it is, and the test
    // casts it back.
    QTest::addColumn<int>("output");
    QTest::newRow("rewritten in place") << int(DocumentRequest::Output::InPlace);
    QTest::newRow("written as a copy") << int(DocumentRequest::Output::Copy);
}

// The page is 700 KiB and no file may grow past 256 KiB, so writing the result has to break off
// partway. Both kinds of output must then report the failure and leave the folder as it was.
void TestByteCustody::fullDiskNeverCutsADocument()
{
    QFETCH(int, output);
    if (realTidy().isEmpty())
        QSKIP("tidy is not installed");
    TestEnvironment env;
    Scratch files;
    const QByteArray original = bigPage(700 * 1024);
    const QString doc = files.write(QStringLiteral("big.html"), original);
    const QString copy = files.path() + QStringLiteral("pre_big.html");
    // Lives outside the block below so that the results can be examined once the limit object is
    // gone.
    RecordingSink sink;
    {
        // tidy itself ignores a failed write and ends with 0 all the same.
        const FileSizeLimit limit(256 * 1024);
        sink = run(files.path(), {QStringLiteral("big.html")}, DocumentRequest::Output(output), QStringLiteral("pre_"));
    }
    QCOMPARE(sink.results.size(), 1);
    const DocumentResult &result = sink.results.first();
    QVERIFY(result.failed);
    QVERIFY(!result.changed);
    QCOMPARE(RawFiles::read(doc), original);
    // The message names the file that did not come about: "pre_big.html: not written" for a copy,
    // "big.html: not replaced" in place.
    const QString target = DocumentRequest::Output(output) == DocumentRequest::Output::Copy ? copy : doc;
    const QString verb = DocumentRequest::Output(output) == DocumentRequest::Output::Copy ? QStringLiteral("written")
                                                                                          : QStringLiteral("replaced");
    QVERIFY2(sink.lines.contains(target + QStringLiteral(": not ") + verb + QStringLiteral(": ") + systemErrorText(EFBIG)),
             qPrintable(sink.lines.join('\n')));
    QVERIFY(!QFile::exists(copy));
    // Comparing the full listing also catches a leftover temporary file under any other name.
    QCOMPARE(RawFiles::entries(files.path()), QStringList{QStringLiteral("big.html")});
}

// Here the disk itself runs out, so the error is ENOSPC and not the EFBIG of a size limit. The
// document takes 700 of the 1024 KiB, which leaves no room for a second text of about the same
// length.
void TestByteCustody::smallFileSystemThatFills()
{
    if (realTidy().isEmpty())
        QSKIP("tidy is not installed");
    TestEnvironment env;
    Scratch files;
    const QString disk = files.mkdir(QStringLiteral("disk"));
    // Declared after files, so it is unmounted before the scratch folder that holds its mount
    // point is destroyed.
    const SmallDisk small(disk, "1m");
    if (!small.isMounted())
        QSKIP("no file system can be mounted here");
    const QByteArray original = bigPage(700 * 1024);
    const QString doc = disk + QStringLiteral("/big.html");
    QVERIFY(RawFiles::write(doc, original));
    const RecordingSink sink =
        run(disk + QLatin1Char('/'), {QStringLiteral("big.html")}, DocumentRequest::Output::InPlace);
    QCOMPARE(sink.results.size(), 1);
    QVERIFY(sink.results.first().failed);
    QCOMPARE(RawFiles::read(doc), original);
    QVERIFY2(sink.lines.contains(doc + QStringLiteral(": not replaced: ") + systemErrorText(ENOSPC)),
             qPrintable(sink.lines.join('\n')));
    QCOMPARE(RawFiles::entries(disk), QStringList{QStringLiteral("big.html")});
}

void TestByteCustody::linkRepointedWhileTidyRuns()
{
    TestEnvironment env;
    Scratch files;
    const QString x = files.write(QStringLiteral("x.html"), "<p>text of x</p>\n");
    const QString y = files.write(QStringLiteral("y.html"), "<p>text of y</p>\n");
    const QString link = files.path() + QStringLiteral("a.html");
    // A relative target is resolved from the folder of the link, so x.html here, and y.html in the
    // script, mean the files beside it.
    QCOMPARE(::symlink("x.html", encodePath(link).constData()), 0);
    // The user points the link elsewhere while tidy works on it.
    installStandIn(env, "ln -sfn y.html \"" + encodePath(link)
                            + "\"\n"
                              "sed 's/text/cleaned text/' \"$doc\" > \"$out\"");
    const RecordingSink sink = run(files.path(), {QStringLiteral("a.html")}, DocumentRequest::Output::InPlace);
    QCOMPARE(sink.results.size(), 1);
    QVERIFY(sink.results.first().failed);
    // tidy read x; the link now means y. Neither gets the other's text, and
    // x is not changed behind a name that no longer leads to it.
    QCOMPARE(RawFiles::read(x), QByteArray("<p>text of x</p>\n"));
    QCOMPARE(RawFiles::read(y), QByteArray("<p>text of y</p>\n"));
    // The line starts with the file that was read, x, and gives the link as the reason, since the
    // link is the name the user asked for.
    QVERIFY2(sink.lines.contains(x + QStringLiteral(": not replaced: ") + link
                                 + QStringLiteral(" was re-pointed while tidy ran")),
             qPrintable(sink.lines.join('\n')));
}

void TestByteCustody::nothingBesideTheDocumentHasANameWhileTidyRuns()
{
    TestEnvironment env;
    Scratch files;
    const QString doc = files.write(QStringLiteral("sub/doc.html"), "<p>x</p>\n");
    // Kept outside sub, since the shell creates the file before ls starts and it would otherwise
    // list itself.
    const QString listing = files.path() + QStringLiteral("listing");
    // A name in the folder is something others could swap for a link.
    installStandIn(env, "ls -A \"" + encodePath(files.path() + QStringLiteral("sub")) + "\" > \"" + encodePath(listing)
                            + "\"\n"
                              "sed 's/x/y/' \"$doc\" > \"$out\"");
    const RecordingSink sink =
        run(files.path() + QStringLiteral("sub/"), {QStringLiteral("doc.html")}, DocumentRequest::Output::InPlace);
    QCOMPARE(sink.results.size(), 1);
    QVERIFY(sink.results.first().changed);
    // ls -A shows hidden names too, so a temporary file starting with a dot would also break this
    // exact match.
    QCOMPARE(RawFiles::read(listing), QByteArray("doc.html\n"));
    QCOMPARE(RawFiles::read(doc), QByteArray("<p>y</p>\n"));
}

// Both names lead to one inode. Renaming a new file over doc.html would give that name a new inode
// and leave other.html with the old text, so equal contents show that the text went into the
// existing file.
void TestByteCustody::everyNameOfAHardLinkedDocumentSeesTheNewText()
{
    if (realTidy().isEmpty())
        QSKIP("tidy is not installed");
    TestEnvironment env;
    Scratch files;
    const QString doc = files.write(QStringLiteral("doc.html"), "<p>linked</p>\n");
    const QString other = files.path() + QStringLiteral("other.html");
    QCOMPARE(::link(encodePath(doc).constData(), encodePath(other).constData()), 0);
    const RecordingSink sink = run(files.path(), {QStringLiteral("doc.html")}, DocumentRequest::Output::InPlace);
    QCOMPARE(sink.results.size(), 1);
    const DocumentResult &result = sink.results.first();
    QVERIFY2(result.changed && !result.failed, qPrintable(sink.lines.join('\n')));
    QVERIFY(RawFiles::read(doc).contains("<!DOCTYPE"));
    QCOMPARE(RawFiles::read(other), RawFiles::read(doc));
    // The result also leads to a copy of the text as it was before the run.
    QCOMPARE(RawFiles::read(result.original.text()), QByteArray("<p>linked</p>\n"));
    QVERIFY(sink.lines.filter(QStringLiteral("itself")).isEmpty());
}

void TestByteCustody::readOnlyDocumentIsNotReplacedAndSaysSo()
{
    if (realTidy().isEmpty())
        QSKIP("tidy is not installed");
    TestEnvironment env;
    Scratch files;
    const QString doc = files.write(QStringLiteral("doc.html"), "<p>read only</p>\n");
    const Unwritable guard(doc);
    // Permission bits do not hold back root, for one, and without the protection the run would
    // simply succeed.
    if (!guard.isActive())
        QSKIP("cannot make it unwritable here");
    const RecordingSink sink = run(files.path(), {QStringLiteral("doc.html")}, DocumentRequest::Output::InPlace);
    QCOMPARE(sink.results.size(), 1);
    QVERIFY(sink.results.first().failed);
    QCOMPARE(RawFiles::read(doc), QByteArray("<p>read only</p>\n"));
    QVERIFY2(sink.lines.contains(doc + QStringLiteral(": not replaced: no permission to write it")),
             qPrintable(sink.lines.join('\n')));
}

void TestByteCustody::checkComparesWithoutAScratchFile_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("changed");
    // Has to match tidy's output byte for byte under the options the test passes, line ends
    // included; otherwise the one row that expects no change fails.
    const QByteArray tidyPage =
        "<!DOCTYPE html>\n<html>\n<head>\n<title></title>\n</head>\n<body>\n<p>ok</p>\n</body>\n</html>\n";
    QTest::newRow("needs cleaning") << QByteArray("<p>x") << true;
    QTest::newRow("already as tidy writes it") << tidyPage << false;
    // The document begins with the complete clean page and then goes on, so a comparison that
    // stopped after the shared beginning would wrongly find no difference.
    QTest::newRow("same text followed by more") << tidyPage + "<!-- trailing -->" << true;
    // At 300 KiB this is more than a Linux pipe holds by default (64 KiB), so output read through
    // one has to be taken in several pieces.
    QTest::newRow("long page") << bigPage(300 * 1024) << true;
}

void TestByteCustody::checkComparesWithoutAScratchFile()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, changed);
    if (realTidy().isEmpty())
        QSKIP("tidy is not installed");
    TestEnvironment env;
    Scratch files;
    const QString doc = files.write(QStringLiteral("doc.html"), document);
    // No options that change the text, so that a page can be clean.
    const RecordingSink sink = run(RunPlan::forCheck(AppPaths::tidyProgram(), QStringLiteral("--tidy-mark no"), false),
                                   files.path(), {QStringLiteral("doc.html")});
    QCOMPARE(sink.results.size(), 1);
    // In a check, changed means that tidy would write something different; the next two lines show
    // that nothing was written, even when it is true.
    QCOMPARE(sink.results.first().changed, changed);
    QCOMPARE(RawFiles::read(doc), document);
    QCOMPARE(RawFiles::entries(files.path()), QStringList{QStringLiteral("doc.html")});
}

// One undisturbed run first yields the cleaned text of every document. Each of the eight rounds
// then starts from fresh originals, is killed at a random moment, and must show for each document
// either the original or that cleaned text, byte for byte.
void TestByteCustody::killedMidRunLeavesEveryDocumentWhole()
{
    // The headless check rewriting a folder, killed with SIGKILL wherever it
    // happens to be: no document is ever cut or mixed, and nothing is left
    // beside them.
    if (realTidy().isEmpty())
        QSKIP("tidy is not installed");
    Scratch work;
    QMap<QString, QByteArray> originals;
    // Names run from doc00.html to doc29.html, padded so that sorting them keeps the numeric
    // order. Sizes differ: i = 7 asks for 8192 + 6979 = 15171 bytes.
    for (int i = 0; i < 30; ++i)
        originals.insert(QStringLiteral("doc%1.html").arg(i, 2, 10, QLatin1Char('0')), bigPage(8 * 1024 + i * 997));
    // QVERIFY leaves the enclosing function with a plain return, so this lambda and the next must
    // return nothing.
    const auto writeAll = [&](const QString &folder) {
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            QVERIFY(RawFiles::write(folder + it.key(), it.value()));
    };
    // A negative killAfterMs lets the check run to its end. Otherwise it gets that many
    // milliseconds, and is killed only if it is still running then.
    const auto runCheck = [&](const QString &folder, int killAfterMs) {
        QProcess check;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // All runs share this state folder, so the run after a kill finds what the killed one
        // recorded, and the user's own state stays out of it.
        environment.insert(QStringLiteral("XDG_STATE_HOME"), work.path() + QStringLiteral("state"));
        check.setProcessEnvironment(environment);
        check.start(QStringLiteral(VELQUIN_BINARY_DIR "/velquin-check"),
                    {QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--options"),
                     QStringLiteral("-m -q"), folder});
        QVERIFY(check.waitForStarted(30000));
        if (killAfterMs >= 0 && check.waitForFinished(killAfterMs))
            return; // done before the kill came
        if (killAfterMs >= 0)
            check.kill();
        // Also needed after kill(), which only sends the signal: the files may be read once the
        // process has really ended.
        QVERIFY(check.waitForFinished(60000));
    };
    const QString whole = work.mkdir(QStringLiteral("whole")) + QLatin1Char('/');
    writeAll(whole);
    runCheck(whole, -1);
    QMap<QString, QByteArray> cleaned;
    for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
        cleaned.insert(it.key(), RawFiles::read(whole + it.key()));
        // If tidy left a document as it was, its two permitted states would be the same and the
        // rounds could not tell them apart.
        QVERIFY(cleaned.value(it.key()) != it.value());
    }
    int cut = 0;
    for (int round = 0; round < 8; ++round) {
        const QString folder = work.mkdir(QStringLiteral("round%1").arg(round)) + QLatin1Char('/');
        writeAll(folder);
        // bounded(250) gives 0 to 249, so the kill comes after 10 to 259 ms.
        runCheck(folder, 10 + QRandomGenerator::global()->bounded(250));
        int done = 0;
        for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
            const QByteArray now = RawFiles::read(folder + it.key());
            QVERIFY2(now == it.value() || now == cleaned.value(it.key()), qPrintable(folder + it.key()));
            done += now == cleaned.value(it.key());
        }
        // Adds 1 for a round in which at least one of the 30 documents was not yet cleaned.
        cut += done < originals.size();
        // The next run takes away whatever the killed one left beside them.
        runCheck(folder, -1);
        // keys() comes in ascending order, so the listing must be sorted the same way to compare
        // equal.
        QCOMPARE(RawFiles::entries(folder), QStringList(originals.keys()));
    }
    // Only informative: on a fast machine every round may finish before its kill, and that is no
    // failure.
    qInfo("killed before the end in %d of 8 rounds", cut);
}

void TestByteCustody::messagesNameTheDocumentNotTheDescriptor()
{
    // tidy names the file it read in its --gnu-emacs format; the user must
    // read the document's path there, as with tidy alone.
    if (realTidy().isEmpty())
        QSKIP("tidy is not installed");
    TestEnvironment env;
    Scratch files;
    const QString doc = files.write(QStringLiteral("doc.html"), "<p>x");
    const RecordingSink sink =
        run(RunPlan::forAutomatic(AppPaths::tidyProgram(), QStringLiteral("--gnu-emacs yes -e -q"), false),
            files.path(), {QStringLiteral("doc.html")});
    const QStringList warnings = sink.lines.filter(QStringLiteral("Warning:"));
    // Without this an empty list would let the loop below pass having checked nothing.
    QVERIFY2(!warnings.isEmpty(), qPrintable(sink.lines.join('\n')));
    for (const QString &line : warnings)
        QVERIFY2(line.startsWith(doc + QStringLiteral(":1:")), qPrintable(line));
    // Looks through every line, not just the warnings, for the descriptor path under which tidy is
    // handed the document.
    QVERIFY(sink.lines.filter(QStringLiteral("/dev/fd")).isEmpty());
}

void TestByteCustody::encodingsAreKeptOrSkipped_data()
{
    // Writes each 16-bit unit as two bytes and adds no byte-order mark. The euro sign, U+20AC,
    // becomes 20 AC in big-endian order and AC 20 in little-endian.
    const auto utf16 = [](const QString &text, bool bigEndian) {
        QByteArray out;
        for (const QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xff);
            out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
        }
        return out;
    };
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>5 \u20ac \u2013 "
                                        "caf\u00e9 \u65e5\u672c\u8a9e</p></body></html>\n");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("skipped"); // the reason, or empty when tidy reads it
    QTest::newRow("UTF-16LE without a byte-order mark") << utf16(page, false) << QString();
    QTest::newRow("UTF-16BE without a byte-order mark") << utf16(page, true) << QString();
    QByteArray utf32;
    // Copies each code point as four bytes in the machine's own order: on a little-endian one, '<'
    // becomes 3C 00 00 00.
    for (const char32_t c : page.toStdU32String()) {
        const quint32 v = c;
        utf32.append(reinterpret_cast<const char *>(&v), 4);
    }
    QTest::newRow("UTF-32LE") << utf32 << QStringLiteral("tidy cannot read UTF-32");
    // The length 3 is given because a plain literal would end at its NUL. The rest of the page
    // stays valid UTF-8, so the single NUL is the only reason to skip it.
    QTest::newRow("UTF-8 with a NUL byte") << page.toUtf8().replace("caf", QByteArray("c\0f", 3))
                                           << QStringLiteral("it holds NUL bytes, which tidy drops");
}

void TestByteCustody::encodingsAreKeptOrSkipped()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, skipped);
    if (realTidy().isEmpty())
        QSKIP("tidy is not installed");
    TestEnvironment env;
    Scratch files;
    const QString doc = files.write(QStringLiteral("doc.html"), document);
    const RecordingSink sink = run(files.path(), {QStringLiteral("doc.html")}, DocumentRequest::Output::InPlace);
    QCOMPARE(sink.results.size(), 1);
    QByteArray after = RawFiles::read(doc);
    // A skipped document must keep its exact bytes, and the message must give the reason the row
    // expects.
    if (!skipped.isEmpty()) {
        QCOMPARE(after, document);
        QVERIFY2(sink.lines.contains(doc + QStringLiteral(": skipped, its encoding cannot be read without loss (")
                                     + skipped + QLatin1Char(')')),
                 qPrintable(sink.lines.join('\n')));
        return;
    }
    // Read and written in the same encoding and byte order: every character
    // is still there. XHTML output (the window's default) starts with the
    // byte-order mark that XML asks of UTF-16.
    QVERIFY2(!sink.results.first().failed, qPrintable(sink.lines.join('\n')));
    // The page starts with '<', U+003C, whose first byte is 00 in big-endian order and 3C in
    // little-endian.
    const bool bigEndian = document.startsWith('\0');
    // The mark is removed if present, so that decoding starts at the first character; without one
    // the text is taken as it is.
    if (after.startsWith(bigEndian ? "\xfe\xff" : "\xff\xfe"))
        after.remove(0, 2);
    QString decoded;
    for (qsizetype i = 0; i + 1 < after.size(); i += 2) {
        // Through uchar, because a plain char may be signed: AC would then widen to a negative
        // number and overwrite the high byte when the two are joined.
        const uchar a = uchar(after.at(i)), b = uchar(after.at(i + 1));
        decoded += QChar(bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a));
    }
    QVERIFY2(decoded.contains(QStringLiteral("5 \u20ac \u2013 caf\u00e9 \u65e5\u672c\u8a9e")), qPrintable(decoded));
}

// Builds a main() around a QCoreApplication, which supplies the event loop that the signal waiting
// relies on without needing a display.
QTEST_GUILESS_MAIN(TestByteCustody)
#include "test_byte_custody.moc"
