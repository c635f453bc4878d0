#pragma once

#include "core/DocumentResult.h"
#include "core/FiledLines.h"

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
QString annotation(const QString &path, const FiledLine &line);

// A name as one line can hold it: backslash, CR, LF and TAB as "\\", "\r",
// "\n" and "\t", other control characters as "\ooo" in octal, bytes that
// are not UTF-8 as U+FFFD; everything else, blanks included, as it is.
QString escapedName(const QString &path);

// The message text without tidy's position and severity prefix.
QString messageText(const FiledLine &line);

struct FileReport
{
    QString path;
    DocumentResult result;
    std::vector<FiledLine> lines;
};

// One JSON object for a file: path, result, exit status, whether tidy's
// output differs ("changed") and whether it was put in place ("written"),
// the counts of errors, warnings and accessibility findings, and messages
// with line, column, severity and text. A path that is not UTF-8 also comes
// as its bytes in base64 ("path_bytes").
QByteArray jsonObject(const FileReport &report);

// A GitHub Actions workflow command that annotates the file:
// "::warning file=site/a.html,line=1,col=7::text" (accessibility findings
// are warnings there), with the command's own escapes.
QString githubCommand(const QString &path, const FiledLine &line);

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
