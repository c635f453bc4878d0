#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TidyOptionsModel;
struct TidyOptionInfo;

// "Tidy options...": every option of the installed tidy, grouped by tidy's
// categories, each edited by its type; the main window's own options shown
// as set there. Edits go to the model at once, so the command line below
// and the next run follow them.
class TTidyOptions : public QDialog
{
    Q_OBJECT

public:
    explicit TTidyOptions(TidyOptionsModel *model, QWidget *parent = nullptr);

    // Fills the list from the model's option list (asking tidy, the first
    // time); says why instead when there is none.
    void reload();

    QLineEdit *searchEdit() const { return m_search; }
    QCheckBox *changedOnlyBox() const { return m_changedOnly; }
    QTreeWidget *optionTree() const { return m_tree; }
    QLineEdit *commandLineEdit() const { return m_commandLine; }
    QPushButton *copyButton() const { return m_copy; }
    QLabel *noteLabel() const { return m_note; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *saveButton() const { return m_save; }
    // Which of its own configuration files tidy reads besides.
    QLineEdit *configFilesEdit() const { return m_configFiles; }
    // A folder's own tidy.conf for the documents below it.
    QCheckBox *folderConfigBox() const { return m_folderConfig; }
    // The editor of an option: a QComboBox, QSpinBox or QLineEdit; nullptr
    // for a name tidy does not list.
    QWidget *editorFor(const QString &name) const { return m_editors.value(name); }
    // The option's row in the tree.
    QTreeWidgetItem *itemFor(const QString &name) const { return m_items.value(name); }

private:
    QWidget *makeEditor(const TidyOptionInfo &option);
    // Puts the model's values into the editors, without taking them back.
    void showValues();
    void showCommandLine();
    void applyFilter();
    void showDescription();
    void editorChanged(const QString &name, const QString &value);
    void resetCurrent();
    void loadConfig();
    void saveConfig();
    // Why an option is not edited here, or an empty text.
    QString ownerNote(const QString &name) const;

    TidyOptionsModel *m_model;
    QLineEdit *m_search = nullptr;
    QCheckBox *m_changedOnly = nullptr;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_note = nullptr;
    QLineEdit *m_commandLine = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_save = nullptr;
    QLineEdit *m_configFiles = nullptr;
    QCheckBox *m_folderConfig = nullptr;
    QHash<QString, QWidget *> m_editors;
    QHash<QString, QTreeWidgetItem *> m_items;
    bool m_showing = false;
};
