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

// A file to write: the dialog's filters ("CSV (*.csv);;Text (*.txt)"), the
// answer with the filter the user chose.
struct SaveFileRequest
{
    QString title;
    QString filters;
};
struct SaveFileAnswer
{
    QString path; // empty when the user cancels
    QString filter;
};

using OpenFilesHook = std::function<QStringList(QWidget *parent, const OpenFilesRequest &request)>;
using SaveFileHook = std::function<SaveFileAnswer(QWidget *parent, const SaveFileRequest &request)>;
using MessageHook = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
using ExecHook = std::function<int(QDialog *dialog)>;
using QuestionHook = std::function<bool(QWidget *parent, const QString &title, const QString &text)>;

// Picks several existing files; an empty list when the user cancels.
QStringList openFiles(QWidget *parent, const OpenFilesRequest &request);
// Asks where to write a file, confirming before an existing one is replaced.
SaveFileAnswer saveFile(QWidget *parent, const SaveFileRequest &request);
// A critical box with a single OK button.
void critical(QWidget *parent, const QString &title, const QString &text);
// A question with Yes and No, No the default: true for Yes.
bool question(QWidget *parent, const QString &title, const QString &text);
// Shows a dialog modally and returns its result code.
int exec(QDialog *dialog);

// Caption of the error boxes that report users' mistakes.
QString errorTitle();

// Hooks for tests; an empty function restores the real dialog.
void setOpenFilesHook(OpenFilesHook hook);
void setSaveFileHook(SaveFileHook hook);
void setCriticalHook(MessageHook hook);
void setExecHook(ExecHook hook);
void setQuestionHook(QuestionHook hook);

} // namespace Prompts
