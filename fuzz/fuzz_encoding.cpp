// The encoding chosen for a document: the same however its bytes are split
// into pieces, and never a single-byte reading for bytes with NUL, which
// tidy would turn into other characters.
#include "FuzzCheck.h"
#include "core/EncodingChoice.h"

#include <fuzzer/FuzzedDataProvider.h>

// One sniffer gets all the bytes at once and sets the expected choice; a second gets them in
// pieces and must agree in kind, switches and reason.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int cuts = in.ConsumeIntegralInRange<int>(0, 8);
    std::vector<size_t> lengths;
    for (int i = 0; i < cuts; ++i)
        lengths.push_back(in.ConsumeIntegralInRange<size_t>(0, 64));
    const QByteArray bytes = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());

    EncodingSniffer whole;
    whole.feed(bytes.constData(), bytes.size());
    const EncodingSniffer::Choice expected = whole.finish();

    EncodingSniffer pieces;
    qsizetype at = 0;
    for (const size_t length : lengths) {
        // Cut to what is left, so that at never passes the end. Ten bytes with lengths 4, 64 and 5
        // are fed as 4, 6 and 0, which tries empty pieces as well.
        const qsizetype n = qMin(qsizetype(length), bytes.size() - at);
        pieces.feed(bytes.constData() + at, n);
        at += n;
    }
    // The rest after the last cut, possibly nothing; with no cuts it is the whole input.
    pieces.feed(bytes.constData() + at, bytes.size() - at);
    const EncodingSniffer::Choice got = pieces.finish();
    FUZZ_CHECK(got.kind == expected.kind && got.switches == expected.switches && got.reason == expected.reason);

    if (expected.kind == EncodingSniffer::Kind::Unreadable)
        FUZZ_CHECK(expected.switches.isEmpty() && !expected.reason.isEmpty());
    if (bytes.contains('\0')) {
        FUZZ_CHECK(expected.kind == EncodingSniffer::Kind::Declared
                   || expected.kind == EncodingSniffer::Kind::Unreadable);
        // Each switch must be a UTF-16 one, a long option, or the "yes" that stands as an argument
        // of its own.
        for (const QString &option : expected.switches)
            FUZZ_CHECK(option.startsWith(QLatin1String("-utf16")) || option.startsWith(QLatin1String("--"))
                       || option == QLatin1String("yes"));
    }
    return 0;
}
