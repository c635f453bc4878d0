// tidy's other options: the options window, and the model every run takes
// the user's choices from.
#include "ui/main_window/THauptfenster.h"

#include "core/RunPlan.h"
#include "core/TidyCommand.h"
#include "engine/TidyOptionsModel.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "ui/dialogs/TTidyOptions.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/BusyCursor.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

void THauptfenster::buildTidyOptions()
{
    m_tidyOptions = new TidyOptionsModel(this);
    m_tidyOptions->setWindowOptions(windowTidyOptions());
    const auto follow = [this] { m_tidyOptions->setWindowOptions(windowTidyOptions()); };
    for (QCheckBox *box : {CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6})
        connect(box, &QCheckBox::toggled, this, follow);
    for (QRadioButton *radio : {RadioButton1, RadioButton2, RadioButton3})
        connect(radio, &QRadioButton::toggled, this, follow);
    connect(JvSpinEdit1, &QSpinBox::valueChanged, this, follow);
    connect(Edit1, &QLineEdit::textChanged, this, follow);

    // In the strip's free space, after the report button.
    TidyOptionsButton = toolButtonFor(TidyOptionsAction, "TidyOptionsButton", 390);
    // Where the platform has a key of its own for preferences, it works too.
    const QKeySequence preferences(QKeySequence::Preferences);
    if (!preferences.isEmpty() && preferences != TidyOptionsAction->shortcut())
        TidyOptionsAction->setShortcuts({TidyOptionsAction->shortcut(), preferences});
}

void THauptfenster::showTidyOptions()
{
    if (!m_tidyOptionsWindow) {
        BusyCursor cursor;
        m_tidyOptions->setProgram(AppPaths::tidyProgram());
        m_tidyOptionsWindow = new TTidyOptions(m_tidyOptions, this);
        m_tidyOptionsWindow->setWindowFlag(Qt::Window);
        // The choices are kept when the window closes, not only when the
        // program does.
        connect(m_tidyOptionsWindow, &QDialog::finished, this,
                [this] { runGuarded([this] { SpeichereEinstellungen(); }); });
    } else if (!m_tidyOptions->hasCatalogue()) {
        // tidy gave no list last time; it may now.
        BusyCursor cursor;
        m_tidyOptions->askAgain();
        m_tidyOptionsWindow->reload();
    }
    m_tidyOptionsWindow->show();
    m_tidyOptionsWindow->raise();
    m_tidyOptionsWindow->activateWindow();
}

void THauptfenster::rememberFolders(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (!isExistingFolder(path))
            continue;
        const QString folder = withTrailingSeparator(absolutePath(path));
        if (!m_importedFolders.contains(folder))
            m_importedFolders << folder;
    }
}

void THauptfenster::applyFolderConfigs(RunPlan &plan, const QStringList &folders) const
{
    if (!m_tidyOptions->usesFolderConfig())
        return;
    for (const QString &folder : folders) {
        if (const QString file = TidyOptionsModel::folderConfigFile(folder); !file.isEmpty())
            plan.addFolderConfig(folder, file);
    }
}
