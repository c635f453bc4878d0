#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

// The difference between a document and tidy's text for it, line by line,
// and within a changed line character by character.
//
// The edit script is Myers' O(ND) one (a shortest script, found in linear
// space): linear in practice, as a cleaned document differs from its source
// in a few places. Its length is bounded: a pair of texts that needs more
// edits than the bound (or so many that finding them would take long) comes
// back as `tooManyChanges`, without a script, instead of taking seconds and
// memory for a difference nobody reads.
namespace LineDiff {

enum class Op { Same, Removed, Added };

// `count` lines (or characters) from `oldIndex` of the old text and
// `newIndex` of the new one (0-based): both for Same, the old ones for
// Removed, the new ones for Added.
struct Run
{
    Op op = Op::Same;
    int oldIndex = 0;
    int newIndex = 0;
    int count = 0;
    bool operator==(const Run &) const = default;
};

// A text cut into lines. A line keeps its line end ("\n", "\r\n" or a lone
// "\r") as part of it, so two lines are the same only when their ends are
// too: a document whose line ends tidy changes differs on every line, as
// its bytes do. The last line may have none.
std::vector<QByteArrayView> splitLines(QByteArrayView text);

// A line without its line end.
QByteArrayView withoutLineEnd(QByteArrayView line);

struct Result
{
    bool tooManyChanges = false;
    // The whole script, in order; empty when there are too many changes.
    std::vector<Run> runs;
    int oldLines = 0;
    int newLines = 0;
    int removed = 0;
    int added = 0;
    // Lines changed as a reader counts them: a block where k lines gave way
    // to m others counts max(k, m).
    int changedLines = 0;

    bool identical() const { return !tooManyChanges && removed == 0 && added == 0; }
};

// Edits allowed by default: a 100 KB page all of whose lines changed is
// still shown.
constexpr int kMaxEdits = 20000;
// Work allowed, as lines times edits: the search costs about that many
// comparisons, so a long text gets a smaller bound.
constexpr qint64 kMaxWork = 400'000'000;

Result compare(QByteArrayView oldText, QByteArrayView newText, int maxEdits = kMaxEdits);

// The same over lines already cut (see splitLines).
Result compareLines(const std::vector<QByteArrayView> &oldLines, const std::vector<QByteArrayView> &newLines,
                    int maxEdits = kMaxEdits);

// A piece of the script to show: changes with up to `context` unchanged
// lines around them; pieces closer than twice that are one.
struct Hunk
{
    int oldStart = 0; // 0-based
    int oldCount = 0;
    int newStart = 0;
    int newCount = 0;
    std::vector<Run> runs;

    // "@@ -12,7 +12,8 @@", 1-based, as unified differences head theirs.
    QString header() const;
};
std::vector<Hunk> hunks(const Result &result, int context = 3);

// One row of a side-by-side view: a line of either side, or one of each
// where a removed line and an added one stand for the same line changed.
struct Row
{
    enum class Kind { Same, Changed, Removed, Added };
    Kind kind = Kind::Same;
    int oldLine = -1; // 0-based; -1 where the side has no line
    int newLine = -1;
    bool operator==(const Row &) const = default;
};
// The rows of a hunk side by side: in a block of removed and added lines
// the first removed pairs with the first added, and so on; the rest stand
// alone.
std::vector<Row> sideBySide(const Hunk &hunk);
// The rows of a hunk one below the other: each block's removed lines, then
// its added ones. Changed rows of sideBySide are the pairs to mark within.
std::vector<Row> unified(const Hunk &hunk);

// What changed within a line: ranges of characters of each side.
struct Span
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Span &) const = default;
};
struct LineChanges
{
    std::vector<Span> oldSpans;
    std::vector<Span> newSpans;
    // The lines differ too much to say where (less than half of the longer
    // one is common, or finding it would take too long): they are marked
    // whole, and the spans cover each line.
    bool whole = false;
};
// Characters compared at most per line, and edits allowed within one.
constexpr qsizetype kLongestComparedLine = 4000;
constexpr int kMaxLineEdits = 400;
LineChanges changedParts(QStringView oldLine, QStringView newLine, int maxEdits = kMaxLineEdits);

} // namespace LineDiff
