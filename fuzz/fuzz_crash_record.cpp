// Crash records, read at the start after a crash: a record the handler
// writes reads back as written, a record is read the same with CR LF line
// ends, and no number is read as another.
#include "FuzzCheck.h"
#include "core/CrashRecord.h"
#include "core/PathCodec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <string>

namespace {

// Equality as both checks below use it. Frame and module counts are compared along with the plain
// fields, before any element is looked at, because the loops index b by the size of a.
bool sameRecord(const CrashRecord &a, const CrashRecord &b)
{
    bool same = a.version == b.version && a.time == b.time && a.threadId == b.threadId
                && a.signalNumber == b.signalNumber && a.signalName == b.signalName && a.faultAddress == b.faultAddress
                && a.instructionAddress == b.instructionAddress && a.exceptionType == b.exceptionType
                && a.exceptionMessage == b.exceptionMessage && a.framesLeftOut == b.framesLeftOut
                && a.complete == b.complete && a.frames.size() == b.frames.size()
                && a.modules.size() == b.modules.size();
    // Testing same in the loop condition keeps b from being indexed when the counts differ, and
    // stops a later matching frame from overwriting an earlier mismatch.
    for (size_t i = 0; same && i < a.frames.size(); ++i)
        same = a.frames[i].address == b.frames[i].address && a.frames[i].moduleOffset == b.frames[i].moduleOffset
               && a.frames[i].modulePath == b.frames[i].modulePath;
    for (size_t i = 0; same && i < a.modules.size(); ++i)
        same = a.modules[i].path == b.modules[i].path && a.modules[i].base == b.modules[i].base;
    return same;
}

// Text that does not parse is fine and ends the check; only an accepted record has rules to keep.
void readAnyText(const QByteArray &text)
{
    const std::optional<CrashRecord> record = CrashRecordFormat::parse(text);
    if (!record)
        return;
    FUZZ_CHECK(record->signalNumber >= 0 && record->framesLeftOut >= 0);
    // The result is dropped: the call is there so that a crash while composing the message shows
    // up.
    CrashRecordFormat::message(*record);
    // Text that already holds a CR is left out, since replacing LF in "a\r\n" would give
    // "a\r\r\n", which is more than a change of line ends.
    if (!text.contains('\r')) {
        const std::optional<CrashRecord> crlf = CrashRecordFormat::parse(QByteArray(text).replace("\n", "\r\n"));
        FUZZ_CHECK(crlf && sameRecord(*record, *crlf));
    }
}

// Fills expected beside the writer, field by field from the same values, then parses what was
// written and compares the two. framesLeftOut is neither written nor set, so parsing must leave it
// at its default.
void writtenReadsBack(FuzzedDataProvider &in)
{
    // At most 342 raw bytes of text go in (three of 40, a name of 12, four frame paths of 30,
    // three module paths of 30), far below these 65536, so the check after end() can demand that
    // nothing overflowed.
    static char buffer[1 << 16];
    CrashRecordWriter writer(buffer, sizeof buffer);
    CrashRecord expected;
    expected.complete = true;
    // The writer gets the raw bytes, NUL and invalid UTF-8 included, while expected holds them as
    // PathCodec decodes them.
    const auto text = [&](const char *key, QString *field) {
        const std::string value = in.ConsumeRandomLengthString(40);
        writer.text(key, value.data(), value.size());
        *field = PathCodec::decode(QByteArray::fromStdString(value));
    };
    writer.header();
    text("version", &expected.version);
    const quint64 time = in.ConsumeIntegralInRange<quint64>(0, 253402300799ULL);
    writer.number("time", time);
    expected.time = QDateTime::fromSecsSinceEpoch(qint64(time), Qt::UTC).toLocalTime();
    expected.threadId = in.ConsumeIntegral<quint64>();
    writer.number("thread", expected.threadId);
    // Never negative, the same range readAnyText demands of a parsed record.
    expected.signalNumber = in.ConsumeIntegralInRange<int>(0, INT_MAX);
    const std::string name = in.ConsumeRandomLengthString(12);
    writer.signal(expected.signalNumber, name.c_str());
    // The writer takes the name as a C string, so expected is cut at the first NUL too: the bytes
    // "AB", NUL, "C" count as "AB".
    expected.signalName = PathCodec::decode(QByteArray(name.c_str()));
    expected.faultAddress = in.ConsumeIntegral<quintptr>();
    writer.address("address", expected.faultAddress);
    expected.instructionAddress = in.ConsumeIntegral<quintptr>();
    writer.address("pc", expected.instructionAddress);
    text("exception-type", &expected.exceptionType);
    text("exception-message", &expected.exceptionMessage);
    const int frames = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < frames; ++i) {
        CrashFrame frame{in.ConsumeIntegral<quintptr>(), in.ConsumeIntegral<quintptr>(), {}};
        // Unlike a module's path, a frame's may stay empty and must read back so.
        const std::string path = in.ConsumeRandomLengthString(30);
        writer.frame(frame.address, frame.moduleOffset, path.data(), path.size());
        frame.modulePath = PathCodec::decode(QByteArray::fromStdString(path));
        expected.frames.push_back(frame);
    }
    const int modules = in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < modules; ++i) {
        const quintptr start = in.ConsumeIntegral<quintptr>();
        std::string path = in.ConsumeRandomLengthString(30);
        if (path.empty())
            path = "m"; // a module line always names its file
        writer.module(start, path.data(), path.size());
        expected.modules.push_back({PathCodec::decode(QByteArray::fromStdString(path)), start});
    }
    writer.end();
    FUZZ_CHECK(!writer.overflowed());
    const std::optional<CrashRecord> read = CrashRecordFormat::parse(QByteArray(writer.data(), qsizetype(writer.size())));
    FUZZ_CHECK(read && sameRecord(*read, expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The same input serves twice: as the text of a record, then as the source of field values.
    readAnyText(fuzzBytes(data, size));
    FuzzedDataProvider in(data, size);
    writtenReadsBack(in);
    return 0;
}
