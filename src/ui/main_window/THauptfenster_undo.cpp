// Undo of the last run, and what a run's end says about it.
#include "ui/main_window/THauptfenster.h"

#include "engine/BackupStore.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/BusyCursor.h"
#include "ui/main_window/OutputListBox.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QKeySequence>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

namespace {

QString count(int n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

} // namespace

void THauptfenster::buildUndoButton()
{
    // Beside the Stop button, in the strip's free space.
    UndoButton = new QToolButton(Panel1);
    UndoButton->setObjectName(QStringLiteral("UndoButton"));
    UndoButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo"), style()->standardIcon(QStyle::SP_ArrowBack)));
    UndoButton->setAutoRaise(true);
    UndoButton->setGeometry(212, 18, 23, 22);
    UndoButton->setToolTip(QStringLiteral("Undo last run"));
    UndoButton->setAccessibleName(QStringLiteral("Undo last run"));
    connect(UndoButton, &QToolButton::clicked, this, [this] { runGuarded([this] { undoLastRun(); }); });
    // A line edit with the focus keeps Ctrl+Z for its own text.
    auto *shortcut = new QShortcut(QKeySequence::Undo, this);
    connect(shortcut, &QShortcut::activated, this, [this] { runGuarded([this] { undoLastRun(); }); });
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
    BusyCursor cursor;
    const BackupStore::UndoResult result = BackupStore::undoLastRun();
    if (!result.found) {
        setStatusText(0, QStringLiteral("Nothing to undo"));
        updateUndoButton();
        return;
    }
    const QString heading = QStringLiteral("Undoing run ") + result.runId + QStringLiteral("...");
    ListBox1->addItem(heading);
    ListBox2->addItem(heading);
    for (const QString &line : result.errors)
        ListBox2->addItem(line);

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
