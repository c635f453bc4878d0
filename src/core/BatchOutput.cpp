#include "core/BatchOutput.h"

#include "core/MessageSort.h"

#include <algorithm>

namespace BatchOutput {

namespace {

// The digits of a whole number at the start of `text`, which loses them;
// empty for none.
QByteArrayView takeDigits(QByteArrayView &text)
{
    qsizetype digits = 0;
    while (digits < text.size() && digits < 9 && text.at(digits) >= '0' && text.at(digits) <= '9')
        ++digits;
    const QByteArrayView taken = text.first(digits);
    text = text.sliced(digits);
    return taken;
}

// A whole number at the start of `text`, which loses it; -1 for none.
int takeNumber(QByteArrayView &text)
{
    const QByteArrayView digits = takeDigits(text);
    int value = digits.isEmpty() ? -1 : 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// The number as its own tidy prints it: the digits themselves, unless
// they start with a zero that the number would not.
void appendNumber(QByteArray &to, QByteArrayView digits)
{
    if (digits.size() > 1 && digits.front() == '0') {
        QByteArrayView rest = digits;
        to += QByteArray::number(takeNumber(rest));
    } else {
        to += digits;
    }
}

bool take(QByteArrayView &text, QByteArrayView word)
{
    if (!text.startsWith(word))
        return false;
    text = text.sliced(word.size());
    return true;
}

// The counts of a summary line; nothing when the line is no summary.
struct Counts
{
    int warnings = 0;
    int errors = 0;
};
std::optional<Counts> countsOfSummary(QByteArrayView line)
{
    if (line == QByteArrayView("No warnings or errors were found."))
        return Counts{};
    if (!take(line, "Tidy found "))
        return std::nullopt;
    Counts counts;
    counts.warnings = takeNumber(line);
    if (counts.warnings < 0 || !(take(line, " warnings and ") || take(line, " warning and ")))
        return std::nullopt;
    counts.errors = takeNumber(line);
    if (counts.errors < 0 || !(line == QByteArrayView(" errors!") || line == QByteArrayView(" error!")))
        return std::nullopt;
    return counts;
}

// What a message of tidy's is, as far as sharing out goes.
enum class Kind { Other, Error, StrayError };

// "<path>:12:5: Warning: x" as "line 12 column 5 - Warning: x"; empty when
// the line does not start with the document path.
QByteArray asOwnLine(QByteArrayView line, QByteArrayView path, Kind &kind)
{
    if (!line.startsWith(path) || line.size() <= path.size() || line.at(path.size()) != ':')
        return {};
    QByteArrayView rest = line.sliced(path.size() + 1);
    const QByteArrayView row = takeDigits(rest);
    if (row.isEmpty() || !take(rest, ":"))
        return {};
    const QByteArrayView column = takeDigits(rest);
    if (column.isEmpty() || !take(rest, ": "))
        return {};
    kind = rest.startsWith("Error: discarding unexpected ") ? Kind::StrayError
           : rest.startsWith("Error:")                      ? Kind::Error
                                                            : Kind::Other;
    // Made in one piece: a batch gives hundreds of these.
    QByteArray own;
    own.reserve(rest.size() + row.size() + column.size() + 17);
    own += "line ";
    appendNumber(own, row);
    own += " column ";
    appendNumber(own, column);
    own += " - ";
    own += rest;
    return own;
}

} // namespace

std::optional<std::vector<Share>> split(const std::vector<QByteArray> &lines,
                                        const std::vector<QByteArray> &documentPaths, int exitCode, int shownErrors)
{
    std::vector<Share> shares(documentPaths.size());
    size_t current = 0; // the document whose summary comes next
    int worst = 0;
    // tidy counts the warnings of each document, but the errors of all
    // documents so far: a document's own errors are what its summary adds.
    int errorsBefore = 0;
    // The current document's lines, each with whether it is an error, until
    // its summary tells how many errors it had.
    std::vector<std::pair<QByteArray, bool>> pending;
    for (const QByteArray &line : lines) {
        if (const std::optional<Counts> counts = countsOfSummary(line)) {
            if (current >= shares.size() || counts->errors < errorsBefore)
                return std::nullopt;
            const int errors = counts->errors - errorsBefore;
            errorsBefore = counts->errors;
            const int status = errors > 0 ? 2 : counts->warnings > 0 ? 1 : 0;
            Share &share = shares[current++];
            share.exitCode = status;
            worst = std::max(worst, status);
            // Its own tidy shows none of its messages from the error that
            // reaches `shownErrors` on. Errors it counts but does not show
            // (muted ones) count too, and where they came is not known: where
            // they may have reached the limit, only its own tidy can tell.
            const int shownAsErrors =
                int(std::count_if(pending.begin(), pending.end(), [](const auto &p) { return p.second; }));
            // More errors shown than counted: the summaries do not explain
            // the messages.
            if (shownAsErrors > errors)
                return std::nullopt;
            const bool cut = shownErrors >= 0 && errors >= shownErrors;
            if (cut && shownAsErrors != errors)
                share.alone = true;
            int errorsSoFar = 0;
            for (auto &[own, error] : pending) {
                if (error)
                    ++errorsSoFar;
                if (cut && errorsSoFar >= shownErrors)
                    break;
                share.lines.push_back(std::move(own));
            }
            pending.clear();
            continue;
        }
        const LineDestination to = MessageSort::destinationOf(line);
        // A line that is no message for any list is left out by a document's
        // own run as well (tidy's notes, advice, blank lines).
        if (!to.filed())
            continue;
        if (current >= shares.size())
            return std::nullopt;
        Kind kind = Kind::Other;
        QByteArray own = asOwnLine(line, documentPaths[current], kind);
        if (own.isEmpty())
            return std::nullopt;
        // A stray tag is an error of its own only in a document with a
        // misplaced form, which tidy does not forget: the first document is
        // the only one that cannot have been told by another.
        if (kind == Kind::StrayError && current > 0)
            shares[current].alone = true;
        pending.emplace_back(std::move(own), kind != Kind::Other);
    }
    if (current != shares.size() || worst != exitCode)
        return std::nullopt;
    return shares;
}

} // namespace BatchOutput
