/*
 * Commits one rewrite and turns its outcome into fields of the document's result, with a filed
 * line where something needs saying.
 */
#include "engine/CommitReport.h"

#include "core/DocumentResult.h"
#include "core/FiledLines.h"
#include "engine/BackupStore.h"
#include "engine/SafeRewrite.h"

void commitAndReport(SafeRewrite &rewrite, BackupStore *backups, bool copy, const DocPath &documentPath,
                     FiledLines &lines, DocumentResult &result)
{
    const SafeRewrite::CommitResult commit = rewrite.commit(backups);
    const DocPath kept = rewrite.keptPath();
    const DocPath target = rewrite.targetPath();
    // Both paths are copied out first, so nothing below asks the rewrite again once it is
    // discarded.
    rewrite.discard();
    if (commit.outcome == SafeRewrite::Outcome::Replaced || commit.outcome == SafeRewrite::Outcome::Created) {
        result.written = target;
        result.wroteCopy = copy;
        // Read after the commit: a store's id stays empty until its run wrote the first record.
        if (backups)
            result.backupRun = backups->runId();
    }
    switch (commit.outcome) {
    case SafeRewrite::Outcome::Replaced:
        result.changed = true;
        result.original = kept;
        if (!commit.ownerKept)
            lines.note(documentPath.display() + QStringLiteral(": replaced, but its owner or group could not be kept"));
        break;
    case SafeRewrite::Outcome::Created:
        result.changed = true;
        if (!commit.message.isEmpty())
            lines.note(commit.message);
        break;
    // Leaves `written`, `changed` and `failed` as the caller passed them in, and files no line.
    case SafeRewrite::Outcome::Unchanged:
        break;
    case SafeRewrite::Outcome::EmptyOutput:
    case SafeRewrite::Outcome::Failed:
        lines.note(commit.message);
        result.failed = true;
        result.failure = commit.message;
        break;
    }
}
