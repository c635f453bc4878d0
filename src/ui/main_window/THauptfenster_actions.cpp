#include "ui/main_window/THauptfenster.h"

#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/ShortcutHint.h"

#include <QAction>
#include <QIcon>
#include <QStyle>
#include <QToolButton>

void THauptfenster::buildActions()
{
    struct Command
    {
        QAction **action;
        const char *name;
        const char *hint;
        const char *theme;
        QStyle::StandardPixmap fallback;
        QKeySequence key;
        void (THauptfenster::*handler)();
    };
    // One row per command: its picture, hint, key and handler live here, and
    // a button, a key or a menu that offers the command reaches it through
    // its action, so the three can never disagree.
    const Command commands[] = {
        {&AddFilesAction, "AddFilesAction", "Add files...", "document-open", QStyle::SP_FileIcon, QKeySequence::Open,
         &THauptfenster::SpeedButton1Click},
        {&AddFolderAction, "AddFolderAction", "add Folders and Subfolders...", "folder-open", QStyle::SP_DirOpenIcon,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), &THauptfenster::SpeedButton4Click},
        {&RunAction, "RunAction", "Run HTML-Tidy...", "media-playback-start", QStyle::SP_MediaPlay,
         QKeySequence(Qt::Key_F5), &THauptfenster::SpeedButton2Click},
        {&ClearAction, "ClearAction", "Clear list", "edit-clear", QStyle::SP_DialogResetButton,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), &THauptfenster::SpeedButton3Click},
        {&DeleteAction, "DeleteAction", "delete selected entries from list", "edit-delete", QStyle::SP_TrashIcon,
         QKeySequence::Delete, &THauptfenster::SpeedButton5Click},
        {&AboutAction, "AboutAction", "Displays a Dialog with some info about this software", "help-about",
         QStyle::SP_MessageBoxInformation, QKeySequence(Qt::Key_F1), &THauptfenster::SpeedButton6Click},
        {&StopAction, "StopAction", "Stop the run", "process-stop", QStyle::SP_BrowserStop,
         QKeySequence(Qt::Key_Escape), &THauptfenster::stopRun},
        {&UndoAction, "UndoAction", "Undo last run", "edit-undo", QStyle::SP_ArrowBack, QKeySequence::Undo,
         &THauptfenster::undoLastRun},
        {&SaveReportAction, "SaveReportAction", "Save report...", "document-save-as", QStyle::SP_DialogSaveButton,
         QKeySequence::Save, &THauptfenster::saveReport},
        {&TidyOptionsAction, "TidyOptionsAction", "Tidy options...", "preferences-system",
         QStyle::SP_FileDialogDetailedView, QKeySequence(Qt::CTRL | Qt::Key_Comma), &THauptfenster::showTidyOptions},
        {&PreviewAction, "PreviewAction", "Preview the changes before writing", "document-print-preview",
         QStyle::SP_FileDialogContentsView, QKeySequence(Qt::CTRL | Qt::Key_P), &THauptfenster::openPreview},
    };
    for (const Command &command : commands) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(command.name));
        // The text is what a screen reader says and a menu would show; the
        // strip's buttons show the picture only.
        action->setText(QLatin1String(command.hint));
        action->setToolTip(QLatin1String(command.hint));
        // QIcon derives the greyed disabled look from the normal picture.
        action->setIcon(QIcon::fromTheme(QLatin1String(command.theme), style()->standardIcon(command.fallback)));
        action->setShortcut(command.key);
        // A line edit with the focus keeps its own keys (Ctrl+Z, Delete):
        // the window's keys are the ones its controls do not take.
        action->setShortcutContext(Qt::WindowShortcut);
        const auto handler = command.handler;
        connect(action, &QAction::triggered, this,
                [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
        addAction(action);
        *command.action = action;
    }
    // Delete removes entries only while the file list has the focus: in a
    // field it deletes a character. The action moves to the list once the
    // list exists (buildShortcuts).
    removeAction(DeleteAction);
    DeleteAction->setShortcutContext(Qt::WidgetShortcut);
    RunAction->setEnabled(false);
    StopAction->setEnabled(false);
}

QToolButton *THauptfenster::toolButtonFor(QAction *action, const char *name, int x, ButtonState state)
{
    auto *button = new QToolButton(Panel1);
    button->setObjectName(QLatin1String(name));
    if (state == ButtonState::FollowsAction) {
        button->setDefaultAction(action);
    } else {
        // A default action would hand the button its own enabled state at
        // every change of the action.
        button->setIcon(action->icon());
        button->setToolTip(action->toolTip());
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
    }
    button->setAutoRaise(true);
    button->setGeometry(x, 18, 23, 22);
    button->setAccessibleName(action->text());
    // The tip names the key, since the strip has pictures only.
    new ShortcutHint(button, action->shortcut());
    return button;
}
