/*
 * Splits two texts into lines, turns each distinct line into a number and finds a short script of
 * kept, removed and added runs between the two number sequences. compareLines counts that script
 * for the summary, hunks cuts it into pieces with context, and the two row functions lay a piece
 * out for display. changedParts runs the same search over the UTF-16 units of a single line pair.
 * Lines are passed as views, so the texts must stay alive while they are compared, but a Result
 * holds only indices and counts.
 */
#include "core/LineDiff.h"

#include <QHash>

#include <algorithm>
#include <span>

namespace LineDiff {

namespace {

using Symbols = std::span<const int>;

// Finds a shortest edit script between two sequences of symbols (lines or
// characters made numbers), by Myers' search from both ends at once for the
// middle of the script, then the same on each half: memory linear in the
// lengths, time in lengths times edits.
class Search
{
public:
    Search(Symbols a, Symbols b, int maxEdits) : m_a(a), m_b(b), m_maxEdits(maxEdits) {}

    // False when the script would need more edits than allowed.
    bool run()
    {
        // The runs are usable only when this returns true; after giving up they hold just the
        // beginning of a script.
        diff(0, int(m_a.size()), 0, int(m_b.size()));
        return !m_tooMany;
    }
    std::vector<Run> &runs() { return m_runs; }

private:
    // Calls must come in text order, left to right. A run of the same kind as the last one is
    // merged into it, so neighbouring runs always differ in kind and none is empty; hunks relies
    // on both.
    void emit(Op op, int oldIndex, int newIndex, int count)
    {
        if (count <= 0)
            return;
        if (op != Op::Same) {
            // The count covers the whole recursion, so many small pieces together can exceed the
            // allowance even when no single one does.
            m_edits += count;
            if (m_edits > m_maxEdits)
                m_tooMany = true;
        }
        if (!m_runs.empty() && m_runs.back().op == op) {
            m_runs.back().count += count;
            return;
        }
        m_runs.push_back({op, oldIndex, newIndex, count});
    }

    // The script between a[a0, a1) and b[b0, b1).
    void diff(int a0, int a1, int b0, int b1)
    {
        // Once the allowance is spent, the remaining recursive calls fall through here without
        // searching.
        if (m_tooMany)
            return;
        // Common ends are taken off first. Old 1 2 3 4 against new 1 3 4 has prefix 1 and suffix
        // 2, which leaves one old symbol and nothing new: a single Removed run, with no search.
        int prefix = 0;
        while (a0 + prefix < a1 && b0 + prefix < b1 && m_a[size_t(a0 + prefix)] == m_b[size_t(b0 + prefix)])
            ++prefix;
        emit(Op::Same, a0, b0, prefix);
        a0 += prefix;
        b0 += prefix;
        int suffix = 0;
        // The bounds use the already advanced a0 and b0, so no symbol counts in both prefix and
        // suffix: "aa" against "a" gives prefix 1 and suffix 0.
        while (a1 - suffix > a0 && b1 - suffix > b0 && m_a[size_t(a1 - suffix - 1)] == m_b[size_t(b1 - suffix - 1)])
            ++suffix;
        a1 -= suffix;
        b1 -= suffix;
        if (a0 == a1 || b0 == b1) {
            // At least one of the two counts is zero here, and emit drops it.
            emit(Op::Removed, a0, b0, a1 - a0);
            emit(Op::Added, a1, b0, b1 - b0);
        } else {
            bisect(a0, a1, b0, b1);
        }
        // The suffix was measured before the middle was solved but is emitted after it, to keep
        // the runs in order.
        emit(Op::Same, a1, b1, suffix);
    }

    // Needs both ranges non-empty. Diagonal k holds the points where x - y = k, and each array
    // keeps the farthest x reached on a diagonal. For 1 2 against 2 3, round 1 brings the forward
    // search to x = 2, y = 1 and the backward one past it, so the cut gives {1 2} against {2} and
    // nothing against {3}: Removed, Same, Added.
    void bisect(int a0, int a1, int b0, int b1)
    {
        const int n = a1 - a0;
        const int m = b1 - b0;
        // Each round of the two searches adds an edit at either end; past
        // half the allowance the script is too long, wherever they meet.
        const int limit = std::min((n + m + 1) / 2, m_maxEdits / 2 + 1);
        // Diagonals run below zero, so indices are shifted by this; the extra slot leaves room for
        // the neighbour k + 1, even when limit is 1.
        const int offset = limit + 1;
        const size_t length = size_t(2 * offset + 1);
        // -1 marks a diagonal not reached yet.
        std::vector<int> forward(length, -1);
        std::vector<int> backward(length, -1);
        // A seed on diagonal 1, so that round 0 starts diagonal 0 at x = 0 through the ordinary
        // step.
        forward[size_t(offset + 1)] = 0;
        backward[size_t(offset + 1)] = 0;
        const int delta = n - m;
        // The number of edits has the same parity as n - m. When odd, the searches meet after a
        // forward step, otherwise after a backward one, so only one of them tests for the meeting.
        const bool front = (delta % 2) != 0;
        // Diagonals that have run off an edge are trimmed from later rounds; the steps are 2
        // because k moves by 2.
        int kStart1 = 0, kEnd1 = 0, kStart2 = 0, kEnd2 = 0;
        const auto at = [offset](int k) { return size_t(offset + k); };
        const auto inRange = [length](int index) { return index >= 0 && size_t(index) < length; };
        for (int d = 0; d < limit; ++d) {
            for (int k = -d + kStart1; k <= d - kEnd1; k += 2) {
                // Coming from k + 1 keeps x and adds a new symbol; coming from k - 1 advances x
                // and removes an old one. The neighbour that got farther wins.
                int x = (k == -d || (k != d && forward[at(k - 1)] < forward[at(k + 1)])) ? forward[at(k + 1)]
                                                                                         : forward[at(k - 1)] + 1;
                int y = x - k;
                while (x < n && y < m && m_a[size_t(a0 + x)] == m_b[size_t(b0 + y)]) {
                    ++x;
                    ++y;
                }
                forward[at(k)] = x;
                if (x > n) {
                    kEnd1 += 2;
                } else if (y > m) {
                    kStart1 += 2;
                } else if (front) {
                    const int k2 = offset + delta - k;
                    // backward counts from the end, so n minus its value is a position from the
                    // start. The range test is needed because delta can be far larger than limit
                    // when the lengths differ a lot.
                    if (inRange(k2) && backward[size_t(k2)] != -1 && x >= n - backward[size_t(k2)]) {
                        split(a0, a1, b0, b1, x, y);
                        return;
                    }
                }
            }
            for (int k = -d + kStart2; k <= d - kEnd2; k += 2) {
                int x = (k == -d || (k != d && backward[at(k - 1)] < backward[at(k + 1)])) ? backward[at(k + 1)]
                                                                                           : backward[at(k - 1)] + 1;
                int y = x - k;
                // The same walk mirrored: x and y count symbols taken from the ends of both
                // ranges.
                while (x < n && y < m && m_a[size_t(a1 - x - 1)] == m_b[size_t(b1 - y - 1)]) {
                    ++x;
                    ++y;
                }
                backward[at(k)] = x;
                if (x > n) {
                    kEnd2 += 2;
                } else if (y > m) {
                    kStart2 += 2;
                } else if (!front) {
                    const int k1 = offset + delta - k;
                    if (inRange(k1) && forward[size_t(k1)] != -1) {
                        const int x1 = forward[size_t(k1)];
                        // k1 is already shifted by offset, so this is x1 minus the diagonal. The
                        // cut is placed at the forward search's point.
                        const int y1 = offset + x1 - k1;
                        if (x1 >= n - x) {
                            split(a0, a1, b0, b1, x1, y1);
                            return;
                        }
                    }
                }
            }
        }
        // The rounds ended because of the allowance, not because every possibility was tried, so
        // nothing may be concluded about common symbols.
        if (limit < (n + m + 1) / 2) {
            m_tooMany = true;
            return;
        }
        // Nothing in common.
        emit(Op::Removed, a0, b0, n);
        // Starts at a1, since the removed symbols before it have been passed on the old side.
        emit(Op::Added, a1, b0, m);
    }

    void split(int a0, int a1, int b0, int b1, int x, int y)
    {
        // Left half first: emit depends on this order to join runs across the cut.
        diff(a0, a0 + x, b0, b0 + y);
        diff(a0 + x, a1, b0 + y, b1);
    }

    // Spans do not own their symbols; the vectors passed in must outlive the Search.
    Symbols m_a;
    Symbols m_b;
    int m_maxEdits;
    int m_edits = 0;
    bool m_tooMany = false;
    std::vector<Run> m_runs;
};

// 400,000 symbols in total allow 1,000 edits, while 10,000 would allow 40,000 and are held to
// maxEdits. The floor of 1 avoids dividing by zero for two empty texts.
int boundFor(qsizetype symbols, int maxEdits)
{
    const qint64 byWork = kMaxWork / std::max<qint64>(1, symbols);
    return int(std::clamp<qint64>(byWork, 0, maxEdits));
}

} // namespace

// "a\r\nb\rc" gives "a\r\n", "b\r" and "c". A final line end opens no further empty line, and an
// empty text has no lines. The views point into text.
std::vector<QByteArrayView> splitLines(QByteArrayView text)
{
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            // Steps over the "\n" of a pair, so that "\r\n" ends one line instead of two.
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
                ++i;
            lines.push_back(text.sliced(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < size)
        lines.push_back(text.sliced(start));
    return lines;
}

QByteArrayView withoutLineEnd(QByteArrayView line)
{
    // Loops because "\r\n" is two characters.
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line;
}

Result compare(QByteArrayView oldText, QByteArrayView newText, int maxEdits)
{
    return compareLines(splitLines(oldText), splitLines(newText), maxEdits);
}

Result compareLines(const std::vector<QByteArrayView> &oldLines, const std::vector<QByteArrayView> &newLines, int maxEdits)
{
    Result result;
    result.oldLines = int(oldLines.size());
    result.newLines = int(newLines.size());
    // Lines become numbers, so the search compares numbers only.
    QHash<QByteArrayView, int> numbers;
    numbers.reserve(qsizetype(oldLines.size() + newLines.size()));
    // Both sides share one table, so equal numbers mean equal bytes: old "a", "b" and new "b", "c"
    // become 0 1 and 1 2.
    const auto number = [&numbers](const std::vector<QByteArrayView> &lines) {
        std::vector<int> out;
        out.reserve(lines.size());
        for (const QByteArrayView line : lines) {
            auto it = numbers.constFind(line);
            if (it == numbers.constEnd())
                it = numbers.insert(line, int(numbers.size()));
            out.push_back(*it);
        }
        return out;
    };
    const std::vector<int> a = number(oldLines);
    const std::vector<int> b = number(newLines);
    Search search(a, b, boundFor(qsizetype(a.size() + b.size()), maxEdits));
    if (!search.run()) {
        // The line totals are set, but removed, added and changedLines stay 0, so check this flag
        // before reading them.
        result.tooManyChanges = true;
        return result;
    }
    result.runs = std::move(search.runs());
    int blockRemoved = 0;
    int blockAdded = 0;
    // A block is everything between two Same runs, and its removed and added runs may alternate,
    // so both are summed first. Two removed and five added lines count as five changed.
    const auto closeBlock = [&] {
        result.changedLines += std::max(blockRemoved, blockAdded);
        blockRemoved = blockAdded = 0;
    };
    for (const Run &run : result.runs) {
        switch (run.op) {
        case Op::Same:
            closeBlock();
            break;
        case Op::Removed:
            result.removed += run.count;
            blockRemoved += run.count;
            break;
        case Op::Added:
            result.added += run.count;
            blockAdded += run.count;
            break;
        }
    }
    // A script that ends in a change has no Same run after it to close the block.
    closeBlock();
    return result;
}

QString Hunk::header() const
{
    // An empty side names the line before it, as unified differences do.
    const auto side = [](int start, int count) {
        // With start 11 and count 7 this gives "12,7"; with start 5 and count 0 it gives "5,0",
        // the line before the gap.
        return QStringLiteral("%1,%2").arg(count == 0 ? start : start + 1).arg(count);
    };
    return QStringLiteral("@@ -%1 +%2 @@").arg(side(oldStart, oldCount), side(newStart, newCount));
}

std::vector<Hunk> hunks(const Result &result, int context)
{
    std::vector<Hunk> out;
    const std::vector<Run> &runs = result.runs;
    context = std::max(0, context);
    size_t i = 0;
    while (i < runs.size()) {
        if (runs[i].op == Op::Same) {
            ++i;
            continue;
        }
        Hunk hunk;
        // Context before the first change.
        if (i > 0) {
            // The run before a change is always Same here, because neighbouring changes are
            // gathered by the loop below. Its last lines are taken, so both indices move forward
            // by the part left out.
            const Run &same = runs[i - 1];
            const int take = std::min(context, same.count);
            hunk.runs.push_back({Op::Same, same.oldIndex + same.count - take, same.newIndex + same.count - take, take});
        }
        // Changes, and the unchanged lines between them where they are
        // close enough to share context.
        while (i < runs.size()) {
            const Run &run = runs[i];
            if (run.op != Op::Same) {
                hunk.runs.push_back(run);
                ++i;
                continue;
            }
            const bool last = i + 1 == runs.size();
            // With context 3, a gap of 6 lines keeps one hunk; a gap of 7 ends it, and the next
            // hunk takes its own 3 lines from the end of the same run without overlap.
            if (!last && run.count <= 2 * context) {
                hunk.runs.push_back(run);
                ++i;
                continue;
            }
            const int take = std::min(context, run.count);
            hunk.runs.push_back({Op::Same, run.oldIndex, run.newIndex, take});
            ++i;
            break;
        }
        // Where each side starts and how long it is.
        std::erase_if(hunk.runs, [](const Run &r) { return r.count == 0; });
        const Run &first = hunk.runs.front();
        hunk.oldStart = first.oldIndex;
        hunk.newStart = first.newIndex;
        for (const Run &r : hunk.runs) {
            if (r.op != Op::Added)
                hunk.oldCount += r.count;
            if (r.op != Op::Removed)
                hunk.newCount += r.count;
        }
        out.push_back(std::move(hunk));
    }
    return out;
}

namespace {

// Calls `same` for each unchanged line and `block` for each block of
// removed and added lines.
template <typename Same, typename Block>
void walk(const Hunk &hunk, Same same, Block block)
{
    const std::vector<Run> &runs = hunk.runs;
    for (size_t i = 0; i < runs.size();) {
        const Run &run = runs[i];
        if (run.op == Op::Same) {
            for (int j = 0; j < run.count; ++j)
                same(run.oldIndex + j, run.newIndex + j);
            ++i;
            continue;
        }
        // Placeholders with count 0, so block gets both sides even when one has no lines.
        Run removed{Op::Removed, run.oldIndex, run.newIndex, 0};
        Run added{Op::Added, run.oldIndex, run.newIndex, 0};
        // Runs of one side within a block are contiguous in that text, even with runs of the other
        // side between them, so the first index and the summed count describe them all.
        while (i < runs.size() && runs[i].op != Op::Same) {
            if (runs[i].op == Op::Removed) {
                if (removed.count == 0)
                    removed = runs[i];
                else
                    removed.count += runs[i].count;
            } else {
                if (added.count == 0)
                    added = runs[i];
                else
                    added.count += runs[i].count;
            }
            ++i;
        }
        block(removed, added);
    }
}

// A hunk's rows; where `pairChanges`, the removed and added lines of a block
// stand side by side as Changed rows as far as both go.
std::vector<Row> rowsOf(const Hunk &hunk, bool pairChanges)
{
    std::vector<Row> rows;
    walk(
        hunk,
        [&rows](int o, int n) {
            rows.push_back({Row::Kind::Same, o, n});
        },
        [&rows, pairChanges](const Run &removed, const Run &added) {
            // Two removed and three added lines give two Changed rows and one Added; without
            // pairing they give two Removed and three Added.
            const int paired = pairChanges ? std::min(removed.count, added.count) : 0;
            for (int j = 0; j < paired; ++j)
                rows.push_back({Row::Kind::Changed, removed.oldIndex + j, added.newIndex + j});
            for (int j = paired; j < removed.count; ++j)
                rows.push_back({Row::Kind::Removed, removed.oldIndex + j, -1});
            for (int j = paired; j < added.count; ++j)
                rows.push_back({Row::Kind::Added, -1, added.newIndex + j});
        });
    return rows;
}

} // namespace

std::vector<Row> sideBySide(const Hunk &hunk)
{
    return rowsOf(hunk, true);
}

std::vector<Row> unified(const Hunk &hunk)
{
    return rowsOf(hunk, false);
}

LineChanges changedParts(QStringView oldLine, QStringView newLine, int maxEdits)
{
    LineChanges changes;
    if (oldLine == newLine)
        return changes;
    // Also serves as the way out after spans have been collected, so it clears them first. An
    // empty side gets no span.
    const auto whole = [&] {
        changes.whole = true;
        changes.oldSpans.clear();
        changes.newSpans.clear();
        if (!oldLine.isEmpty())
            changes.oldSpans.push_back({0, oldLine.size()});
        if (!newLine.isEmpty())
            changes.newSpans.push_back({0, newLine.size()});
        return changes;
    };
    if (oldLine.size() > kLongestComparedLine || newLine.size() > kLongestComparedLine)
        return whole();
    // Each UTF-16 unit is its own symbol, so no table is needed; span positions therefore count
    // units, not whole characters.
    const auto symbols = [](QStringView text) {
        std::vector<int> out;
        out.reserve(size_t(text.size()));
        for (const QChar c : text)
            out.push_back(c.unicode());
        return out;
    };
    const std::vector<int> a = symbols(oldLine);
    const std::vector<int> b = symbols(newLine);
    Search search(a, b, maxEdits);
    if (!search.run())
        return whole();
    qsizetype kept = 0;
    for (const Run &run : search.runs()) {
        if (run.op == Op::Removed)
            changes.oldSpans.push_back({run.oldIndex, run.count});
        else if (run.op == Op::Added)
            changes.newSpans.push_back({run.newIndex, run.count});
        else
            kept += run.count;
    }
    // Two lines that share less than half of the longer one are different
    // lines, not one line changed: marks all over them say nothing.
    if (2 * kept < std::max(oldLine.size(), newLine.size()))
        return whole();
    return changes;
}

} // namespace LineDiff
