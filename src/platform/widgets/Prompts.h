#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

// Every modal box and file dialog of the program goes through here, so that
// tests can answer them without a person.
namespace Prompts {

struct OpenFilesRequest
{
    QString title;
    QString filter;
};

using OpenFilesHook = std::function<QStringList(QWidget *parent, const OpenFilesRequest &request)>;
using MessageHook = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
using ExecHook = std::function<int(QDialog *dialog)>;

// Picks several existing files; an empty list when the user cancels.
QStringList openFiles(QWidget *parent, const OpenFilesRequest &request);
// A critical box with a single OK button.
void critical(QWidget *parent, const QString &title, const QString &text);
// Shows a dialog modally and returns its result code.
int exec(QDialog *dialog);

// Caption of the error boxes that report users' mistakes.
QString errorTitle();

// Hooks for tests; an empty function restores the real dialog.
void setOpenFilesHook(OpenFilesHook hook);
void setCriticalHook(MessageHook hook);
void setExecHook(ExecHook hook);

} // namespace Prompts
