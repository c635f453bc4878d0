// Options and the last folder, kept in Velquin.ini (where AppPaths decides).
#include "ui/main_window/THauptfenster.h"

#include "core/TidyOptionSettings.h"
#include "engine/TidyOptionsModel.h"
#include "platform/AppPaths.h"
#include "platform/IniStore.h"
#include "ui/dialogs/TSelectDir.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {

const QString SectionSelectDir = QStringLiteral("SelectDir");
const QString SectionSettings = QStringLiteral("Settings");

QString settingsFilePath()
{
    return AppPaths::settingsFilePath();
}

struct YesNoKey
{
    const char *key;
    QCheckBox *THauptfenster::*box;
};

// In the order they are written.
constexpr YesNoKey YesNoKeys[] = {
    {"WriteOutputToSourceFile", &THauptfenster::CheckBox1},
    {"Ident", &THauptfenster::CheckBox2},
    {"Wrap", &THauptfenster::CheckBox3},
    {"Clean", &THauptfenster::CheckBox4},
    {"ReadOnly", &THauptfenster::CheckBox7},
    {"OmitOptionalEndTags", &THauptfenster::CheckBox6},
};

} // namespace

void THauptfenster::LadeEinstellungen()
{
    const IniStore store(settingsFilePath());

    // Taken as it stands, even a folder that is gone: the dialog ignores
    // what it cannot show, and the next save writes it back unchanged.
    const QString initialPath = store.readString(SectionSelectDir, QStringLiteral("InitialPath"), QString());
    if (m_selectDir)
        m_selectDir->ChosenPath = initialPath;

    const int currentVersion = RadioButton1->isChecked() ? 1 : RadioButton2->isChecked() ? 2 : 3;
    switch (store.readInteger(SectionSettings, QStringLiteral("HTMLVersion"), currentVersion)) {
    case 1:
        RadioButton1->setChecked(true);
        break;
    case 2:
        RadioButton2->setChecked(true);
        break;
    case 3:
        RadioButton3->setChecked(true);
        break;
    default:
        break;
    }

    // setChecked runs the boxes' reactions, so a loaded "write to source
    // file: no" brings up the prefix field as a click would.
    for (const YesNoKey &entry : YesNoKeys) {
        QCheckBox *box = this->*entry.box;
        box->setChecked(store.readBool(SectionSettings, QLatin1String(entry.key), box->isChecked()));
    }

    Prefixedit->setText(store.readString(SectionSettings, QStringLiteral("TargetFilePrefix"), Prefixedit->text()));
    JvSpinEdit1->setValue(store.readInteger(SectionSettings, QStringLiteral("WrapValue"), JvSpinEdit1->value()));
    // Fixed default 0, not the control's value; the spin box clamps to 0..3.
    AccessibilitySpinEdit->setValue(store.readInteger(SectionSettings, QStringLiteral("AccessibilityLevel"), 0));
    // After the form's keys; the spin box keeps it within 1 and the number
    // of processors of this machine.
    JobsSpinEdit->setValue(store.readInteger(SectionSettings, QStringLiteral("Jobs"), JobsSpinEdit->value()));
    // tidy's other options, in a section of their own.
    m_tidyOptions->setSettings(TidyOptionSettings::fromIni(store.document()));
    m_tidyOptions->setUsesFolderConfig(
        store.readBool(TidyOptionsModel::kFolderConfigSection, TidyOptionsModel::kFolderConfigKey, false));
}

void THauptfenster::SpeichereEinstellungen()
{
    // Every key is set in memory first and the file written once, so a save
    // that fails leaves the old file whole rather than some keys new.
    IniStore store(settingsFilePath());

    // Without the dialog (a window built on its own) the stored folder stays.
    const QString chosenPath = m_selectDir
                                   ? m_selectDir->ChosenPath
                                   : store.readString(SectionSelectDir, QStringLiteral("InitialPath"), QString());
    store.writeString(SectionSelectDir, QStringLiteral("InitialPath"), chosenPath);

    const int version = RadioButton1->isChecked() ? 1 : RadioButton2->isChecked() ? 2 : 3;
    store.writeInteger(SectionSettings, QStringLiteral("HTMLVersion"), version);
    for (const YesNoKey &entry : YesNoKeys)
        store.writeBool(SectionSettings, QLatin1String(entry.key), (this->*entry.box)->isChecked());
    store.writeString(SectionSettings, QStringLiteral("TargetFilePrefix"), Prefixedit->text());
    store.writeInteger(SectionSettings, QStringLiteral("WrapValue"), JvSpinEdit1->value());

    // A half-typed level (an empty field) counts as the minimum.
    bool levelIsNumber = false;
    AccessibilitySpinEdit->cleanText().toInt(&levelIsNumber);
    store.writeInteger(SectionSettings, QStringLiteral("AccessibilityLevel"),
                       levelIsNumber ? AccessibilitySpinEdit->value() : AccessibilitySpinEdit->minimum());
    store.writeInteger(SectionSettings, QStringLiteral("Jobs"), JobsSpinEdit->value());
    m_tidyOptions->settings().writeTo(store.document());
    // Written once it was turned on, so a file without it stays as it was.
    if (m_tidyOptions->usesFolderConfig()
        || !store.readString(TidyOptionsModel::kFolderConfigSection, TidyOptionsModel::kFolderConfigKey, QString()).isEmpty())
        store.writeBool(TidyOptionsModel::kFolderConfigSection, TidyOptionsModel::kFolderConfigKey,
                        m_tidyOptions->usesFolderConfig());
    store.save();
}
