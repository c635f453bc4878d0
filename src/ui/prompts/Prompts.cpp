/*
 * Puts up the window's modal file dialogs, error messages and questions, each through a
 * replaceable hook. A call first looks at its global hook: one that is set answers in the dialog's
 * place, and otherwise a Qt dialog runs and blocks until the user closes it. The hooks are shared
 * by the whole process and stay until set again.
 */
#include "ui/prompts/Prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
Prompts::OpenFilesHook g_openFiles;
Prompts::SaveFileHook g_saveFile;
Prompts::MessageHook g_critical;
Prompts::ExecHook g_exec;
Prompts::QuestionHook g_question;
} // namespace

namespace Prompts {

QStringList openFiles(QWidget *parent, const OpenFilesRequest &request)
{
    if (g_openFiles)
        return g_openFiles(parent, request);
    QFileDialog dialog(parent, request.title, QString(), request.filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

SaveFileAnswer saveFile(QWidget *parent, const SaveFileRequest &request)
{
    if (g_saveFile)
        return g_saveFile(parent, request);
    QFileDialog dialog(parent, request.title, QString(), request.filters);
    dialog.setFileMode(QFileDialog::AnyFile);
    // In save mode Qt itself asks before an existing file is chosen, so the caller gets a name
    // already confirmed.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setSizeGripEnabled(true);
    // The list is tested too, since constFirst below must not be called on an empty one.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return {dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

void critical(QWidget *parent, const QString &title, const QString &text)
{
    if (g_critical) {
        g_critical(parent, title, text);
        return;
    }
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

bool question(QWidget *parent, const QString &title, const QString &text)
{
    if (g_question)
        return g_question(parent, title, text);
    // No is the default button, and only Yes gives true, so Enter or Escape pressed at once
    // declines.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

int exec(QDialog *dialog)
{
    if (g_exec)
        return g_exec(dialog);
    return dialog->exec();
}

QString errorTitle()
{
    return QStringLiteral("Error");
}

// Setting an empty hook brings the real dialog back; this holds for the other setters too.
void setOpenFilesHook(OpenFilesHook hook)
{
    g_openFiles = std::move(hook);
}

void setSaveFileHook(SaveFileHook hook)
{
    g_saveFile = std::move(hook);
}

void setCriticalHook(MessageHook hook)
{
    g_critical = std::move(hook);
}

void setExecHook(ExecHook hook)
{
    g_exec = std::move(hook);
}

void setQuestionHook(QuestionHook hook)
{
    g_question = std::move(hook);
}

} // namespace Prompts
