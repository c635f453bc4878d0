// tidy's messages from the pipe to the lists: the lines filed, where they go
// and the counts depend on the output alone, never on the pieces it was read
// in, CR and backspace included.
#include "FuzzCheck.h"
#include "core/FiledLines.h"
#include "core/LineCutter.h"
#include "core/MessageSort.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

namespace {

struct Outcome
{
    QStringList filed;
    int errors = 0;
    int warnings = 0;
    bool operator==(const Outcome &) const = default;
};

Outcome read(const QByteArray &output, const std::vector<size_t> &lengths, bool asText)
{
    LineCutter cutter;
    FiledLines lines;
    const LineCutter::Deliver deliver = [&](const QByteArray &line, bool startsOnNewLine) {
        if (asText)
            lines.deliver(QString::fromUtf8(line), startsOnNewLine);
        else
            lines.deliver(line, startsOnNewLine);
        // Only the line still being written may belong to no list.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            FUZZ_CHECK(lines.at(i).to.filed());
    };
    qsizetype at = 0;
    for (const size_t length : lengths) {
        const qsizetype n = qMin(qsizetype(length), output.size() - at);
        cutter.feed(output.constData() + at, n, deliver);
        at += n;
    }
    cutter.feed(output.constData() + at, output.size() - at, deliver);
    cutter.finish(deliver);

    Outcome outcome;
    for (const FiledLine &line : lines.lines()) {
        if (!line.to.filed())
            continue;
        FUZZ_CHECK(line.to == MessageSort::destinationOf(line.text));
        outcome.filed << QString::number(int(line.to.errors) * 2 + int(line.to.progress)) + line.text;
    }
    outcome.errors = lines.errorLines();
    outcome.warnings = lines.warningLines();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int cuts = in.ConsumeIntegralInRange<int>(0, 12);
    std::vector<size_t> lengths;
    for (int i = 0; i < cuts; ++i)
        lengths.push_back(in.ConsumeIntegralInRange<size_t>(0, 40));
    const QByteArray output = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());
    for (const bool asText : {false, true}) {
        const Outcome whole = read(output, {}, asText);
        FUZZ_CHECK(read(output, lengths, asText) == whole);
        std::vector<size_t> bytes(size_t(output.size()), 1);
        FUZZ_CHECK(read(output, bytes, asText) == whole);
    }
    return 0;
}
