#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// What one tidy that checked several documents printed, shared out among
// them as if each had had a tidy of its own.
//
// tidy was given the documents by paths of their own (their descriptors),
// with its "--gnu-emacs" form, so every message that names a place names
// such a path; each document's messages end with tidy's summary of it
// ("Tidy found 2 warnings and 0 errors!", "No warnings or errors were
// found."), in the order the paths were given. A document's share is its messages in the
// form a tidy of its own prints them ("line 3 column 5 - Warning: ..."),
// and the status that tidy would have ended with for it.
//
// tidy carries its count of errors from one document to the next, and it
// writes no document once that count is above zero; the batch is therefore
// run with "--force-output yes", and the cleaned text of a document with
// errors of its own is not looked at, as a tidy of its own writes none.
namespace BatchOutput {

struct Share
{
    std::vector<QByteArray> lines;
    int exitCode = 0;
    // What tidy said of it may depend on a document before it: once tidy
    // met a misplaced form, it calls every later stray tag an error, in
    // whatever document. It needs a tidy of its own.
    bool alone = false;
};

// Nothing when the output cannot be shared out with certainty: a summary
// missing or too many, a message out of its document's turn or naming no
// document, a message that names no place (it could be anyone's), or a status
// that the summaries do not explain. The documents are then run again in
// smaller groups.
//
// tidy stops showing messages once it has counted as many errors as it
// shows ("show-errors"), counting over all its documents: the batch is run
// without that limit, and each share leaves out what its own tidy would not
// have shown, from the document's `shownErrors`-th error on. -1 keeps every
// line.
std::optional<std::vector<Share>> split(const std::vector<QByteArray> &lines,
                                        const std::vector<QByteArray> &documentPaths, int exitCode, int shownErrors = -1);

} // namespace BatchOutput
