// Sharing out what one tidy printed for several documents: whatever tidy
// printed, each share is in a document's own form and status, a limit on
// shown errors only ever cuts a share short, never changes or adds a line,
// and the lines it keeps hold fewer errors than the limit.
#include "FuzzCheck.h"
#include "core/BatchOutput.h"

#include <QByteArrayList>

#include <algorithm>
#include <vector>

namespace {

bool isError(const QByteArray &line)
{
    const qsizetype dash = line.indexOf(" - ");
    return dash >= 0 && line.mid(dash + 3).startsWith("Error:");
}

} // namespace

// The first three bytes choose the number of documents, the limit and the
// status; the rest is tidy's output, a line per '\n'.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t documents = 1 + data[0] % 6;
    const int shownErrors = int(data[1] % 10) - 1;
    const int exitCode = data[2] % 4;
    const QByteArray text = fuzzBytes(data + 3, size - 3);
    std::vector<QByteArray> lines;
    for (const QByteArray &line : text.split('\n'))
        lines.push_back(line);
    std::vector<QByteArray> paths;
    for (size_t i = 0; i < documents; ++i)
        paths.push_back("/dev/fd/" + QByteArray::number(3 + int(i)));

    const auto all = BatchOutput::split(lines, paths, exitCode);
    const auto limited = BatchOutput::split(lines, paths, exitCode, shownErrors);
    // The limit never decides whether the output can be shared out.
    FUZZ_CHECK(bool(all) == bool(limited));
    if (!all)
        return 0;
    FUZZ_CHECK(all->size() == documents && limited->size() == documents);
    int worst = 0;
    for (size_t i = 0; i < documents; ++i) {
        const BatchOutput::Share &whole = (*all)[i];
        const BatchOutput::Share &cut = (*limited)[i];
        FUZZ_CHECK(whole.exitCode >= 0 && whole.exitCode <= 2);
        FUZZ_CHECK(cut.exitCode == whole.exitCode);
        worst = std::max(worst, whole.exitCode);
        for (const QByteArray &line : whole.lines)
            FUZZ_CHECK(line.startsWith("line "));
        FUZZ_CHECK(cut.lines.size() <= whole.lines.size());
        FUZZ_CHECK(std::equal(cut.lines.begin(), cut.lines.end(), whole.lines.begin()));
        // A document that needs a tidy of its own for its stray tags needs
        // it whatever the limit.
        FUZZ_CHECK(!whole.alone || cut.alone);
        if (!cut.alone && shownErrors >= 0)
            FUZZ_CHECK(std::count_if(cut.lines.begin(), cut.lines.end(), isError) < std::max(1, shownErrors));
    }
    FUZZ_CHECK(worst == exitCode);
    return 0;
}
