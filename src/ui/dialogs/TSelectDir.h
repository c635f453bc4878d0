#pragma once

#include <QDialog>
#include <QPersistentModelIndex>
#include <QString>

class QFileSystemModel;
class QLineEdit;
class QListView;
class QPushButton;
class QSplitter;
class QTreeView;
class QWidget;

// The folder chooser of the folder import: a folder tree over the whole file
// system, the selected folder's other items beside it, and a path field.
// Created once and hidden between uses, so the tree keeps its state.
class TSelectDir : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectDir(QWidget *parent = nullptr);

    // Handlers, public so that tests can drive them as a click would.
    void FormShow();
    void ShellTreeView1Change();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // The selected folder's path; empty when no folder is selected.
    QString treePath() const;
    // Expands the tree to the folder and selects it. Throws when the folder
    // cannot be found in the tree.
    void setTreePath(const QString &path);

    // The user's desktop folder, or the home folder when there is none.
    static QString desktopFolder();

    QWidget *Panel1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button3 = nullptr;
    QTreeView *ShellTreeView1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QListView *ShellListView1 = nullptr;

    // The folder last confirmed with O.K., or what the settings loaded.
    QString ChosenPath;

    QFileSystemModel *treeModel() const { return m_treeModel; }
    QFileSystemModel *listModel() const { return m_listModel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showFolderInList(const QString &path);

    // The folder that setTreePath chose: the tree loads the folders above it
    // bit by bit, and is scrolled to it again as each of them arrives.
    QPersistentModelIndex m_scrollTarget;
    QFileSystemModel *m_treeModel = nullptr;
    QFileSystemModel *m_listModel = nullptr;
};
