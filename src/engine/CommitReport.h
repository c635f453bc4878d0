#pragma once

#include "core/DocPath.h"

class BackupStore;
class FiledLines;
class SafeRewrite;
struct DocumentResult;

// Puts the text of `rewrite` in place (SafeRewrite::commit, the original
// kept in `backups` when given) and says what that came to as a run says
// it: the result's written file, change and backup run, and a line in
// Errors for what failed or could not be kept. `copy` when the target is
// the document's prefixed copy. The rewrite is used up.
void commitAndReport(SafeRewrite &rewrite, BackupStore *backups, bool copy, const DocPath &documentPath,
                     FiledLines &lines, DocumentResult &result);
