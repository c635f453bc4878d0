#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// What one tidy that checked several documents printed, shared out among
// them as if each had had a tidy of its own.
//
// tidy was given private copies of the documents by name, with its
// "--gnu-emacs" form, so every message that names a place names the copy;
// each document's messages end with tidy's summary of it ("Tidy found 2
// warnings and 0 errors!", "No warnings or errors were found."), in the
// order the copies were given. A document's share is its messages in the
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
};

// Nothing when the output cannot be shared out with certainty: a summary
// missing or too many, a message out of its document's turn or naming no
// copy, a message that names no place (it could be anyone's), or a status
// that the summaries do not explain. The documents are then run again in
// smaller groups.
std::optional<std::vector<Share>> split(const std::vector<QByteArray> &lines, const std::vector<QByteArray> &copyPaths,
                                        int exitCode);

} // namespace BatchOutput
