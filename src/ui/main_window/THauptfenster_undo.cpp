// Undo of the last run, and what a run's end says about it.
#include "ui/main_window/THauptfenster.h"

#include "engine/BackupStore.h"
#include "platform/FileSystem.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/BusyCursor.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/prompts/Prompts.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QKeySequence>
#include <QSet>
#include <QStyle>
#include <QToolButton>

namespace {

QString count(int n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// The run as a person knows it: when it began, where it worked, how much it
// wrote.
QString runDescription(const BackupStore::RunInfo &run)
{
    const QDateTime began = BackupManifest::runTime(run.runId);
    const QString when =
        began.isValid() ? began.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : run.runId;
    return QStringLiteral("the run of %1 in %2 (%3)")
        .arg(when, run.folder.display(), count(run.documents, "document", "documents"));
}

} // namespace

void THauptfenster::buildUndoButton()
{
    // Beside the Stop button, in the strip's free space. Greyed while there
    // is nothing to undo; the key still answers then, with what it found.
    UndoButton = toolButtonFor(UndoAction, "UndoButton", 212, ButtonState::OwnState);
    updateUndoButton();
}

void THauptfenster::updateUndoButton()
{
    if (!UndoButton)
        return;
    // Any run counts, also one that another Velquin made: Undo takes back
    // the newest, whoever made it.
    UndoButton->setEnabled(!isRunning() && BackupStore::lastUndoableRun().has_value());
}

void THauptfenster::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        updateUndoButton();
}

void THauptfenster::showRunEnd(BackupStore &backups)
{
    // On disk before the run counts as over, and open to Undo from here on.
    backups.finish();
    m_lastRunId = backups.runId();
    const int replaced = backups.replacedCount();
    const int created = backups.createdCount();
    if (replaced > 0 || created > 0) {
        // Beside what the run came to; the activity panel says "Idle" only.
        QStringList done;
        if (replaced > 0)
            done << count(replaced, "replaced", "replaced");
        if (created > 0 && replaced > 0)
            done << count(created, "new", "new");
        else if (created > 0)
            done << count(created, "new copy", "new copies");
        setStatusText(2, statusText(2) + QStringLiteral(" - ") + done.join(QStringLiteral(", "))
                             + QStringLiteral(", Ctrl+Z undoes"));
    }
    setStatusText(0, QStringLiteral("Idle"));
    updateUndoButton();
}

void THauptfenster::undoLastRun()
{
    // The run's documents are still being written: nothing is taken back
    // under its feet.
    if (isRunning()) {
        QApplication::beep();
        return;
    }
    const std::optional<BackupStore::RunInfo> next = BackupStore::lastUndoableRun();
    if (!next) {
        setStatusText(0, QStringLiteral("Nothing to undo"));
        updateUndoButton();
        return;
    }
    // Another window's run, or one of this window's before its last: the
    // user may not know that Undo reaches that far back. A run still going
    // is refused below without touching anything, so it needs no question.
    if (next->runId != m_lastRunId && !next->inProgress) {
        const QString text = QStringLiteral("The next run to undo is not the one just made in this window.\n\n"
                                            "Undo %1?\n\nIts documents get back what they held before it.")
                                 .arg(runDescription(*next));
        if (!Prompts::question(this, QStringLiteral("Undo an earlier run"), text)) {
            setStatusText(0, QStringLiteral("Nothing undone"));
            return;
        }
        // The question let events through: a run may have begun meanwhile.
        if (isRunning()) {
            QApplication::beep();
            return;
        }
    }
    BusyCursor cursor;
    // Only the run that was named: one made or undone meanwhile elsewhere
    // makes this Undo do nothing rather than take back another.
    const BackupStore::UndoResult result = BackupStore::undoRun(next->runId);
    if (!result.found) {
        setStatusText(0, QStringLiteral("Nothing to undo"));
        updateUndoButton();
        return;
    }
    if (result.otherRun) {
        setStatusText(0, QStringLiteral("Nothing undone: another run was made or undone meanwhile"));
        updateUndoButton();
        return;
    }
    if (result.runId == m_lastRunId)
        m_lastRunId.clear();
    const QString heading = QStringLiteral("Undoing ") + runDescription(*next) + QStringLiteral("...");
    ListBox1->addItem(heading);
    ListBox2->addItem(heading);
    for (const QString &line : result.errors)
        ListBox2->addItem(line);
    showUndone(result);

    QStringList done;
    if (result.restored > 0 || result.removed == 0)
        done << count(result.restored, "restored", "restored");
    if (result.removed > 0 && result.restored > 0)
        done << count(result.removed, "removed", "removed");
    else if (result.removed > 0)
        done << count(result.removed, "copy removed", "copies removed");
    if (!result.errors.isEmpty())
        done << count(int(result.errors.size()), "not (see Errors)", "not (see Errors)");
    const QString summary = QStringLiteral("Undone: ") + done.join(QStringLiteral(", "));
    ListBox1->addItem(summary);
    setStatusText(0, summary);
    updateUndoButton();
}

void THauptfenster::showUndone(const BackupStore::UndoResult &undo)
{
    if (undo.restoredPaths.isEmpty() && undo.removedPaths.isEmpty())
        return;
    const QSet<DocPath> restoredSet(undo.restoredPaths.cbegin(), undo.restoredPaths.cend());
    const QSet<DocPath> removedSet(undo.removedPaths.cbegin(), undo.removedPaths.cend());
    for (int row = 0; row < m_fileList->count(); ++row) {
        const DocumentResult *result = m_fileList->result(row);
        // The entry's own result names the file its run wrote, as the
        // backups do (an entry listed through a link included); a result of
        // another run says nothing about this one.
        if (!result || result->backupRun != undo.runId || result->written.isEmpty()
            || result->undone != DocumentResult::Undone::No)
            continue;
        const bool wasRemoved = removedSet.contains(result->written);
        if (!wasRemoved && !restoredSet.contains(result->written))
            continue;
        DocumentResult now = *result;
        now.markUndone(wasRemoved);
        m_fileList->setResult(m_fileList->tagOf(row), now);
        // Gone since: the size the entry had stays, as when it was added.
        if (const Result<quint64> size = sizeOf(m_fileList->entry(row).fullPath()))
            m_fileList->setSize(row, size.value());
    }
}
