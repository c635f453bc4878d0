// The crash record: what the handler writes without allocating, what the next
// start reads back from it, and the message the report then shows.
#include "core/CrashRecord.h"
#include "core/PathCodec.h"
#include "core/ReportFormat.h"

#include <QTest>

#include <cstring>

namespace {

// Copies exactly size() bytes out of the writer's buffer, so the result stays good after the
// buffer is reused or the writer cleared.
QByteArray written(const CrashRecordWriter &writer)
{
    return QByteArray(writer.data(), qsizetype(writer.size()));
}

// A complete record as the handler writes it.
QByteArray sampleRecord()
{
    // Shared by all calls, which is harmless because written() hands back a copy.
    static char buffer[4096];
    CrashRecordWriter writer(buffer, sizeof buffer);
    writer.header();
    writer.text("version", "1.2.1.36");
    writer.number("time", 1712345678);
    writer.number("thread", 4242);
    writer.signal(11, "SIGSEGV");
    writer.address("address", 0x10);
    writer.address("pc", 0x55d0c0ffee12);
    // Arrays rather than pointers, so that sizeof gives the length at compile time; the 1 taken
    // off is the closing NUL, which must not get into the record.
    const char program[] = "/opt/velquin/velquin";
    const char library[] = "/usr/lib/libQt6Core.so.6";
    // The offset is the address less the module's base written below: 0x55d0c0ffee12 -
    // 0x55d0c0fed000 = 0x1e12.
    writer.frame(0x55d0c0ffee12, 0x1e12, program, sizeof program - 1);
    writer.frame(0x7f0000001234, 0x1234, library, sizeof library - 1);
    // A frame that lies in no known module has offset 0 and an empty path, and it must still be
    // read back as a frame.
    writer.frame(0x1000, 0, "", 0);
    writer.number("frames-left-out", 12);
    writer.module(0x55d0c0fed000, program, sizeof program - 1);
    writer.module(0x7f0000000000, library, sizeof library - 1);
    writer.end();
    return written(writer);
}

} // namespace

// The tests follow a record's way: CrashRecordWriter puts lines into a buffer supplied by the
// caller, CrashRecordFormat::parse() turns the text into a CrashRecord or into nothing, and
// message() makes the sentence for the user. Writer and parser are mostly tested against each
// other, so the tests that spell out literal text are what pins the format itself.
class TestCrashRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip()
    {
        const std::optional<CrashRecord> record = CrashRecordFormat::parse(sampleRecord());
        QVERIFY(record);
        QCOMPARE(record->version, QStringLiteral("1.2.1.36"));
        QCOMPARE(record->time.toSecsSinceEpoch(), qint64(1712345678));
        QCOMPARE(record->threadId, quint64(4242));
        QCOMPARE(record->signalNumber, 11);
        QCOMPARE(record->signalName, QStringLiteral("SIGSEGV"));
        QCOMPARE(record->faultAddress, quintptr(0x10));
        QCOMPARE(record->instructionAddress, quintptr(0x55d0c0ffee12));
        QCOMPARE(record->frames.size(), size_t(3));
        QCOMPARE(record->frames[0].address, quintptr(0x55d0c0ffee12));
        QCOMPARE(record->frames[0].moduleOffset, quintptr(0x1e12));
        QCOMPARE(record->frames[0].modulePath, QStringLiteral("/opt/velquin/velquin"));
        QCOMPARE(record->frames[2].modulePath, QString());
        QCOMPARE(record->framesLeftOut, 12);
        QCOMPARE(record->modules.size(), size_t(2));
        QCOMPARE(record->modules[1].path, QStringLiteral("/usr/lib/libQt6Core.so.6"));
        QCOMPARE(record->modules[1].base, quintptr(0x7f0000000000));
        // The sample holds no exception lines; a missing field leaves its member empty and does
        // not make the record incomplete.
        QVERIFY(record->exceptionType.isEmpty());
        QVERIFY(record->complete);
    }

    // Paths and messages keep every byte: blanks, line breaks, backslashes
    // and bytes that are not UTF-8.
    void textsKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("blanks") << QByteArray("/opt/my programs/velquin");
        // Written raw, this name would add a line that reads as a second frame.
        QTest::newRow("line break") << QByteArray("/tmp/evil\nframe: 0x1 0x1 /x");
        QTest::newRow("carriage return") << QByteArray("/tmp/a\rb");
        // A backslash followed by the letter n must come back as two characters and not as a line
        // break, and the last backslash has nothing after it to pair with.
        QTest::newRow("backslashes") << QByteArray("/tmp/a\\nb\\");
        QTest::newRow("latin-1") << QByteArray("/tmp/caf\xe9/lib.so");
    }

    void textsKeepTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        char buffer[1024];
        CrashRecordWriter writer(buffer, sizeof buffer);
        writer.header();
        writer.frame(0x1000, 0x10, bytes.constData(), size_t(bytes.size()));
        writer.text("exception-message", bytes.constData(), size_t(bytes.size()));
        writer.end();
        // Header, frame, message and end make four lines. A line break from the bytes that reached
        // the record unescaped would raise the count.
        QCOMPARE(written(writer).count('\n'), 4);
        const std::optional<CrashRecord> record = CrashRecordFormat::parse(written(writer));
        QVERIFY(record);
        QCOMPARE(record->frames.size(), size_t(1));
        // Compared as bytes, since a QString with replaced characters would hide what was lost.
        QCOMPARE(PathCodec::encode(record->frames[0].modulePath), bytes);
        QCOMPARE(PathCodec::encode(record->exceptionMessage), bytes);
    }

    // A handler that died on the way leaves a record without its end: what
    // it holds is still read.
    void recordCutShort()
    {
        QByteArray text = sampleRecord();
        // The first frame's address begins with 0x55, so the cut falls right before the second
        // frame: the fields and one frame remain, while the modules and the end line are gone.
        text.truncate(text.indexOf("frame: 0x7f"));
        const std::optional<CrashRecord> record = CrashRecordFormat::parse(text);
        QVERIFY(record);
        QVERIFY(!record->complete);
        QCOMPARE(record->signalName, QStringLiteral("SIGSEGV"));
        QCOMPARE(record->frames.size(), size_t(1));
        QVERIFY(record->modules.empty());
    }

    // Numbers out of their field's range are not read at all, rather than
    // cut down to another signal or a date before the program existed; a
    // record that came back with CR LF line ends reads as it was written.
    void fieldsAsWritten_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("hasTime");
        // 4294967307 is 2^32 + 11; cut down to 32 bits it would pass as signal 11.
        QTest::newRow("signal beyond int") << QByteArray("signal: 4294967307 SIGSEGV") << 0 << false;
        // The highest 64-bit value, which turns into -1 as a signed number, one second before
        // 1970.
        QTest::newRow("time beyond year 9999") << QByteArray("time: 18446744073709551615") << 0 << false;
        QTest::newRow("negative signal") << QByteArray("signal: -11 SIGSEGV") << 0 << false;
        // This row and the next show that the plain forms are read, so the refusals above are due
        // to the values.
        QTest::newRow("plain signal") << QByteArray("signal: 11 SIGSEGV") << 11 << false;
        QTest::newRow("plain time") << QByteArray("time: 1712345678") << 0 << true;
    }

    void fieldsAsWritten()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, signal);
        QFETCH(bool, hasTime);
        for (const QByteArray &ending : {QByteArray("\n"), QByteArray("\r\n")}) {
            const QByteArray text = "Velquin crash record" + ending + line + ending + "end" + ending;
            const std::optional<CrashRecord> record = CrashRecordFormat::parse(text);
            QVERIFY(record);
            // The end line is recognised even though the refused line before it was skipped.
            QVERIFY(record->complete);
            QCOMPARE(record->signalNumber, signal);
            QCOMPARE(record->time.isValid(), hasTime);
            if (signal)
                QCOMPARE(record->signalName, QStringLiteral("SIGSEGV"));
        }
    }

    void notARecord_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other file") << QByteArray("= 01/02/24 =\nsomething\n");
        // The header has to be the very first line; one blank line before it is enough for parse()
        // to return nothing.
        QTest::newRow("header not first") << QByteArray("\nVelquin crash record\nend\n");
    }

    void notARecord()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!CrashRecordFormat::parse(text));
    }

    // Lines that do not fit are dropped whole; the writer says so.
    void fullBufferDropsWholeLines()
    {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        // The writer is told of 40 of the 64 bytes. The others keep their 'x' and show whether it
        // writes too far.
        CrashRecordWriter writer(buffer, 40);
        writer.header(); // 21 bytes
        QVERIFY(!writer.overflowed());
        // The line needs 34 bytes and 19 are left after the header.
        writer.text("version", "1.2.1.36.and-a-long-tail"); // does not fit
        QVERIFY(writer.overflowed());
        QCOMPARE(written(writer), QByteArray("Velquin crash record\n"));
        // An overflow does not close the buffer: the 4 bytes of the end line still fit, so 25 are
        // used in the end.
        writer.end();
        QCOMPARE(written(writer), QByteArray("Velquin crash record\nend\n"));
        QCOMPARE(buffer[40], 'x'); // nothing written past the capacity
        writer.clear();
        QCOMPARE(writer.size(), size_t(0));
    }

    void numbers()
    {
        char buffer[256];
        CrashRecordWriter writer(buffer, sizeof buffer);
        writer.number("zero", 0);
        // 2^64 - 1 has 20 digits, the longest decimal number the writer can meet. Zero is the
        // other edge, as it must give one digit and not none.
        writer.number("max", ~std::uint64_t(0));
        writer.address("null", 0);
        writer.address("top", ~std::uint64_t(0));
        QCOMPARE(written(writer),
                 QByteArray("zero: 0\nmax: 18446744073709551615\nnull: 0x0\ntop: 0xffffffffffffffff\n"));
    }

    void message_data()
    {
        QTest::addColumn<QString>("signalName");
        QTest::addColumn<quintptr>("address");
        QTest::addColumn<QString>("exceptionMessage");
        QTest::addColumn<QString>("expected");
        // Without an exception message nothing follows the sentence, not even a line break. The
        // address goes through ReportFormat so that the test does not fix its spelling.
        QTest::newRow("fault") << "SIGSEGV" << quintptr(0x10) << QString()
                               << QStringLiteral("The program ended after SIGSEGV at %1.").arg(ReportFormat::address(0x10));
        QTest::newRow("uncaught exception")
            << "SIGABRT" << quintptr(0xABC) << "boom"
            << QStringLiteral("The program ended after SIGABRT at %1.\r\nboom").arg(ReportFormat::address(0xABC));
    }

    void message()
    {
        QFETCH(QString, signalName);
        QFETCH(quintptr, address);
        QFETCH(QString, exceptionMessage);
        QFETCH(QString, expected);
        CrashRecord record;
        record.signalName = signalName;
        record.faultAddress = address;
        record.exceptionMessage = exceptionMessage;
        QCOMPARE(CrashRecordFormat::message(record), expected);
    }
};

QTEST_APPLESS_MAIN(TestCrashRecord)
#include "test_crash_record.moc"
