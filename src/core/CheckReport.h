#pragma once

#include "core/DocPath.h"

#include "core/CheckBaseline.h"
#include "core/DocumentResult.h"
#include "core/FiledLines.h"
#include "core/RunSummary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The forms in which the headless check prints what it found.
namespace CheckReport {

// One message as editors and CI systems annotate it:
// "path:line:column: warning|access|error: text", or "path: error: text"
// for a message that names no place. tidy's own "line N column M - Warning: "
// prefix (or "path:N:M: Warning: ") is taken apart into those fields.
// The path is written as escapedName gives it.
QString annotation(const DocPath &path, const FiledLine &line);
// The same with the path already as escapedName gives it, for the many
// lines of one file.
QString annotation(const QString &escapedPath, const FiledLine &line);

// A name as one line can hold it: backslash, CR, LF and TAB as "\\", "\r",
// "\n" and "\t", other control characters as "\ooo" in octal, bytes that
// are not UTF-8 as U+FFFD; everything else, blanks included, as it is.
QString escapedName(const DocPath &path);

// The message text without tidy's position and severity prefix.
QString messageText(const FiledLine &line);

// tidy's identifier of a message, which "--mute-id yes" appends to it as
// " (MISSING_ENDTAG_FOR)"; empty for a line without one (tidy's closing
// lines, "Document:" lines, the program's own notes).
QString messageId(const QString &text);
// The text without that identifier.
QString withoutMessageId(const QString &text);

struct FileReport
{
    DocPath path;
    DocumentResult result;
    std::vector<FiledLine> lines;
    // tidy's identifier of each line, where it gave one; may be shorter
    // than `lines` (no identifier for the rest).
    std::vector<QString> ids = {};
    // Messages left out as known from a baseline; -1 when none was given.
    int baselined = -1;

    QString idOf(size_t line) const { return line < ids.size() ? ids[line] : QString(); }
};

// One JSON object for a file: path, result, exit status, whether tidy's
// output differs ("changed") and whether it was put in place ("written"),
// the counts of errors, warnings and accessibility findings, and messages
// with line, column, severity, text and tidy's identifier ("id", null when
// it gave none). A path that is not UTF-8 also comes as its bytes in base64
// ("path_bytes"). With a baseline, how many messages it left out
// ("baselined").
QByteArray jsonObject(const FileReport &report);

// What the whole check came to, beyond the summary's counts of files.
struct Totals
{
    int errors = 0;
    int warnings = 0;
    int access = 0;
    int exitStatus = 0;
    qint64 milliseconds = 0;
    bool baselineGiven = false;
    int baselined = 0;
    // Messages of the baseline that the files checked no longer have.
    std::vector<CheckBaseline::Entry> fixed = {};
};

// The JSON array's last element: {"summary": {files, the count of each
// outcome, the messages' counts, exit_status, milliseconds, and with a
// baseline "baselined" and "fixed"}}. Nested, so that no reader of the
// files' elements takes it for a file.
QByteArray jsonSummary(const RunSummary &summary, const Totals &totals);

// A SARIF 2.1.0 log of one run: the driver with a rule per identifier seen,
// a result per message with its rule, level, text and place. Paths become
// URIs relative to `currentFolder` (percent-encoded bytes, so a name that is
// not UTF-8 gives a valid one too).
QByteArray sarifDocument(const std::vector<FileReport> &reports, const QString &currentFolder, const Totals &totals);

// A path as a relative URI reference from `currentFolder`.
QString relativeUri(const QString &path, const QString &currentFolder);

// The path without "." names, doubled slashes and "name/.." (QDir's
// cleaning turns bytes that are not UTF-8 into U+FFFD; this keeps them).
QString cleanPath(const QString &path);

// A GitHub Actions workflow command that annotates the file:
// "::warning file=site/a.html,line=1,col=7::text" (accessibility findings
// are warnings there), with the command's own escapes.
QString githubCommand(const DocPath &path, const FiledLine &line);

// Whole documents for tools that read XML, written once every file is
// checked: Checkstyle's (one <file> per file, an <error> per message) and
// JUnit's (one test case per file; messages make it fail, a file that could
// not be checked is an error). Text that XML cannot hold becomes U+FFFD.
QByteArray checkstyleDocument(const std::vector<FileReport> &reports);
QByteArray junitDocument(const std::vector<FileReport> &reports, qint64 milliseconds);

// What makes a check fail: errors only, warnings and accessibility findings
// too (the default), or no message at all. A file that could not be
// checked always does.
enum class FailOn { Error, Warning, Never };

// The exit status of a whole check: 0 when every file is clean, 1 when the
// worst is a warning, 2 when some file has errors, 3 when a file failed;
// lowered by the threshold, and at least 1 when the warnings and
// accessibility findings over all files are more than `maxFindings` (-1: no
// most).
int exitStatus(DocumentResult::Worst worst, FailOn failOn, int findings, int maxFindings);

} // namespace CheckReport
