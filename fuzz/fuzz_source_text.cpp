// A document's bytes shown for reading: line ends counted as tidy counts
// them, every column lands inside its line, and shortened lines stay short.
#include "FuzzCheck.h"
#include "core/SourceText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int line = in.ConsumeIntegralInRange<int>(0, 50);
    const int column = in.ConsumeIntegralInRange<int>(-2, 400);
    const qsizetype longest = in.ConsumeIntegralInRange<qsizetype>(1, 300);
    const QByteArray bytes = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());

    const SourceText::Decoded decoded = SourceText::decode(bytes);
    FUZZ_CHECK(!decoded.text.contains(QLatin1Char('\r')));
    // "\r\n", a lone "\r" and "\n" end one line each; counted in bytes for
    // the encodings in which those bytes are always those characters.
    const bool byteLines = decoded.encoding == QLatin1String("UTF-8") || decoded.encoding == QLatin1String("ISO-8859-1")
                           || decoded.encoding == QLatin1String("windows-1252");
    qsizetype ends = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++ends;
    }
    if (byteLines)
        FUZZ_CHECK(decoded.text.count(QLatin1Char('\n')) == ends);

    const QStringList lines = decoded.text.split(QLatin1Char('\n'));
    for (const QString &text : lines) {
        const qsizetype index = SourceText::columnToIndex(text, column);
        FUZZ_CHECK(index >= 0 && index <= text.size());
    }

    const SourceText::Shortened shortened = SourceText::shortenLongLines(decoded.text, longest, line, column);
    const QStringList shown = shortened.text.split(QLatin1Char('\n'));
    FUZZ_CHECK(shown.size() == lines.size());
    for (const QString &text : shown)
        FUZZ_CHECK(text.size() <= longest + 2);
    if (line >= 1 && line <= shown.size())
        FUZZ_CHECK(shortened.columnIndex >= 0 && shortened.columnIndex <= shown[line - 1].size());
    return 0;
}
