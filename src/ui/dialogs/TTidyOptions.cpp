/*
 * Builds a non-modal window that lists tidy's options by category, one editor to a row, and keeps
 * it in step with a TidyOptionsModel that holds the choices. Control runs in a circle: an editor's
 * signal reaches editorChanged(), which only writes to the model, and the model's signals then
 * refill the editors, the command line and the filter. m_showing breaks that circle while
 * showValues() writes to the editors. reload() rebuilds the rows and the two maps that find a row
 * or editor by option name. Configuration files are loaded into and saved from the model, not the
 * editors.
 */
#include "ui/dialogs/TTidyOptions.h"

#include "core/TidyOptionCatalogue.h"
#include "core/TidyOptionSettings.h"
#include "engine/TidyConfigProbe.h"
#include "engine/TidyOptionsModel.h"
#include "platform/RegularFile.h"
#include "ui/prompts/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>

namespace {

// Used in two columns of an option's row: column 0 holds the option's name, column 1 the flag, set
// by showValues(), that its value differs from the default or was chosen.
constexpr int kNameRole = Qt::UserRole;

// The value a combo box holds as tidy takes it.
QString comboValue(const QComboBox *box)
{
    return TidyOptionInfo::argumentValue(box->currentText());
}

// Compares entries in their argument form, the same form comboValue() reports. Changing the index
// emits currentIndexChanged, so the caller must have m_showing set. An entry added for an unlisted
// value stays in the box until reload() builds a new one.
void showInCombo(QComboBox *box, const QString &value)
{
    for (int i = 0; i < box->count(); ++i) {
        if (TidyOptionInfo::argumentValue(box->itemText(i)) == value) {
            box->setCurrentIndex(i);
            return;
        }
    }
    // A value kept from elsewhere that tidy's list does not hold: shown
    // as it is, for tidy to judge.
    box->addItem(value);
    box->setCurrentIndex(box->count() - 1);
}

// A text the user reads and copies but does not edit, behind its label, in
// `row`.
QLineEdit *addReadOnlyLine(QHBoxLayout *row, QWidget *parent, const QString &label, const QString &name,
                           const QString &toolTip)
{
    auto *caption = new QLabel(label, parent);
    auto *line = new QLineEdit(parent);
    line->setObjectName(name);
    line->setReadOnly(true);
    line->setToolTip(toolTip);
    caption->setBuddy(line);
    row->addWidget(caption);
    row->addWidget(line, 1);
    return line;
}

} // namespace

// The model is not owned; it must not be null and has to outlive the dialog. All widgets and
// connections are made before the closing reload(), which already writes to most of them.
TTidyOptions::TTidyOptions(TidyOptionsModel *model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("TidyOptions"));
    setWindowTitle(QStringLiteral("Tidy options"));
    setModal(false);
    resize(760, 620);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("SearchEdit"));
    m_search->setPlaceholderText(QStringLiteral("Search names and descriptions"));
    m_search->setClearButtonEnabled(true);
    m_changedOnly = new QCheckBox(QStringLiteral("Changed from default only"), this);
    m_changedOnly->setObjectName(QStringLiteral("ChangedOnlyCheckBox"));
    top->addWidget(m_search, 1);
    top->addWidget(m_changedOnly);
    layout->addLayout(top);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("NoteLabel"));
    m_note->setWordWrap(true);
    m_note->hide();
    layout->addWidget(m_note);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("OptionTree"));
    m_tree->setColumnCount(3);
    m_tree->setHeaderLabels({QStringLiteral("Option"), QStringLiteral("Value"), QStringLiteral("Default")});
    m_tree->setRootIsDecorated(true);
    // Each row as high as its editor.
    m_tree->setUniformRowHeights(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_tree->header()->resizeSection(0, 230);
    m_tree->header()->resizeSection(1, 260);
    layout->addWidget(m_tree, 1);

    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("DescriptionLabel"));
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::RichText);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for five lines is kept even when the description is empty, so moving between short
    // descriptions does not resize the tree.
    m_description->setMinimumHeight(m_description->fontMetrics().lineSpacing() * 5);
    layout->addWidget(m_description);

    auto *lineRow = new QHBoxLayout;
    m_commandLine = addReadOnlyLine(lineRow, this, QStringLiteral("Command line:"), QStringLiteral("CommandLineEdit"),
                                    QStringLiteral("What the main window's runs give tidy; FILE stands for each "
                                                   "document, whose encoding switch takes the place of -latin1"));
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_copy->setObjectName(QStringLiteral("CopyButton"));
    lineRow->addWidget(m_copy);
    layout->addLayout(lineRow);

    auto *filesRow = new QHBoxLayout;
    m_configFiles =
        addReadOnlyLine(filesRow, this, QStringLiteral("tidy reads besides:"), QStringLiteral("ConfigFilesEdit"),
                        QStringLiteral("tidy's own configuration files, which it reads before the "
                                       "options of each run: those options win"));
    m_folderConfig = new QCheckBox(QStringLiteral("and a folder's tidy.conf"), this);
    m_folderConfig->setObjectName(QStringLiteral("FolderConfigCheckBox"));
    m_folderConfig->setToolTip(QStringLiteral("The documents below a folder given to the folder import, -auto or "
                                              "--check are run with its tidy.conf too, where it has one: after the "
                                              "options here, before -auto's and --check's own"));
    filesRow->addWidget(m_folderConfig);
    layout->addLayout(filesRow);

    auto *buttons = new QHBoxLayout;
    m_reset = new QPushButton(QStringLiteral("Back to default"), this);
    m_reset->setObjectName(QStringLiteral("ResetButton"));
    m_reset->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    m_load = new QPushButton(QStringLiteral("Load..."), this);
    m_load->setObjectName(QStringLiteral("LoadConfigButton"));
    m_load->setToolTip(QStringLiteral("Take the choices from a tidy configuration file"));
    m_save = new QPushButton(QStringLiteral("Save..."), this);
    m_save->setObjectName(QStringLiteral("SaveConfigButton"));
    m_save->setToolTip(QStringLiteral("Write the choices as a tidy configuration file (tidy -config FILE)"));
    buttons->addWidget(m_reset);
    buttons->addWidget(m_load);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_search, &QLineEdit::textChanged, this, &TTidyOptions::applyFilter);
    connect(m_changedOnly, &QCheckBox::toggled, this, &TTidyOptions::applyFilter);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TTidyOptions::showDescription);
    connect(m_copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(m_commandLine->text()); });
    connect(m_reset, &QPushButton::clicked, this, &TTidyOptions::resetCurrent);
    connect(m_load, &QPushButton::clicked, this, &TTidyOptions::loadConfig);
    connect(m_folderConfig, &QCheckBox::toggled, m_model, &TidyOptionsModel::setUsesFolderConfig);
    connect(m_save, &QPushButton::clicked, this, &TTidyOptions::saveConfig);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // resetCurrent() and editorChanged() do not refresh the view themselves; they rely on this
    // signal. showValues() has to come before applyFilter(), which reads the changed flags it
    // stores in the rows.
    connect(m_model, &TidyOptionsModel::changed, this, [this] {
        showValues();
        showCommandLine();
        applyFilter();
        showDescription();
    });
    // The description is left alone here: its text comes from the catalogue and its reset button
    // from the stored settings, and neither depends on the main window's values.
    connect(m_model, &TidyOptionsModel::windowOptionsChanged, this, [this] {
        showValues();
        showCommandLine();
        applyFilter();
    });
    new QShortcut(QKeySequence::Find, this, [this] { m_search->setFocus(); });
    reload();
}

// The main window's claim is tested first, so it wins for a name that both tests accept. An empty
// result is what makes reload() enable the editor; otherwise the note replaces the default in the
// third column and the editor's tooltip.
QString TTidyOptions::ownerNote(const QString &name) const
{
    if (TidyOptionSettings::isWindowOption(name))
        return QStringLiteral("set in the main window");
    if (TidyOptionSettings::isRunOption(name))
        return QStringLiteral("decided by Velquin for each run");
    return QString();
}

void TTidyOptions::reload()
{
    // The tree owns its rows and the editors set in them, so the two maps must be emptied along
    // with it or they would keep dangling pointers.
    m_tree->clear();
    m_editors.clear();
    m_items.clear();
    const TidyOptionCatalogue &catalogue = m_model->catalogue();
    // An empty catalogue does not end the function: the configuration files and the command line
    // are still filled in below. In the other case, hiding the note also removes what an earlier
    // loadConfig() reported.
    if (catalogue.isEmpty()) {
        m_note->setText(QStringLiteral("tidy's options cannot be shown: ") + m_model->catalogueError());
        m_note->show();
    } else {
        m_note->hide();
    }
    for (const QString &category : catalogue.categories()) {
        auto *group = new QTreeWidgetItem(m_tree, {TidyOptionCatalogue::categoryTitle(category)});
        // The span takes effect only for an item already in the tree, which passing m_tree to the
        // constructor ensures.
        group->setFirstColumnSpanned(true);
        // Enabled but not selectable. A heading also has no name under kNameRole, so
        // showDescription() treats it like no row at all.
        group->setFlags(Qt::ItemIsEnabled);
        // Scanning all options for each category keeps the catalogue's order inside a group. An
        // option whose category is not listed gets no row, and showValues() skips it.
        for (const TidyOptionInfo &option : catalogue.options()) {
            if (option.category != category)
                continue;
            auto *item = new QTreeWidgetItem(group, {option.name});
            item->setData(0, kNameRole, option.name);
            const QString note = ownerNote(option.name);
            item->setText(2, note.isEmpty() ? option.defaultValue : note);
            item->setToolTip(0, option.richDescription);
            m_items.insert(option.name, item);
            QWidget *editor = makeEditor(option);
            editor->setEnabled(note.isEmpty());
            editor->setToolTip(note.isEmpty() ? option.richDescription : note);
            m_editors.insert(option.name, editor);
            item->setSizeHint(1, editor->sizeHint());
            // The editor was made without a parent; from here on the tree owns it.
            m_tree->setItemWidget(item, 1, editor);
        }
    }
    m_tree->expandAll();
    const QStringList files = TidyOptionsModel::configFilesRead(TidyCommand::environment());
    m_configFiles->setText(files.isEmpty() ? QStringLiteral("none") : files.join(QStringLiteral(", ")));
    showValues();
    showCommandLine();
    applyFilter();
}

QWidget *TTidyOptions::makeEditor(const TidyOptionInfo &option)
{
    // A copy for the lambdas below, which outlive this call and so must not refer to `option`.
    const QString name = option.name;
    switch (option.kind) {
    case TidyOptionInfo::Kind::YesNo:
    case TidyOptionInfo::Kind::YesNoAuto:
    case TidyOptionInfo::Kind::PickList: {
        auto *box = new QComboBox;
        // Filled before the signal is connected: the first entry added to an empty box becomes
        // current, and that would otherwise be stored as a choice of the user's.
        box->addItems(option.kind == TidyOptionInfo::Kind::YesNo
                          ? QStringList{QStringLiteral("no"), QStringLiteral("yes")}
                          : option.values);
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, name] { editorChanged(name, comboValue(box)); });
        return box;
    }
    case TidyOptionInfo::Kind::Number: {
        auto *spin = new QSpinBox;
        // Nothing below 0 can be entered, and a stored value outside the range is shown clamped to
        // it. That does not alter the stored value, because showValues() sets m_showing.
        spin->setRange(0, INT_MAX);
        spin->setAccelerated(true);
        connect(spin, &QSpinBox::valueChanged, this,
                [this, name](int value) { editorChanged(name, QString::number(value)); });
        return spin;
    }
    case TidyOptionInfo::Kind::Text:
    case TidyOptionInfo::Kind::NameList: {
        auto *edit = new QLineEdit;
        if (option.kind == TidyOptionInfo::Kind::NameList || !option.example.isEmpty())
            edit->setPlaceholderText(option.example);
        // textEdited, unlike textChanged, is not emitted by setText(), so only the user's typing
        // arrives here. The combo and spin box signals make no such distinction and depend on
        // m_showing.
        connect(edit, &QLineEdit::textEdited, this, [this, name](const QString &text) { editorChanged(name, text); });
        return edit;
    }
    }
    // Reached only by a kind that no case above names; this field shows the value but reports no
    // edits.
    return new QLineEdit;
}

// For an option whose defaultArgument() is "no", picking "yes" stores "yes", and picking "no"
// again removes the entry, so isSet() no longer reports a choice. A name the catalogue lacks is
// stored as given.
void TTidyOptions::editorChanged(const QString &name, const QString &value)
{
    // Set while showValues() fills the editors; without this return, each refresh would write
    // displayed values back into the model as if they had been chosen.
    if (m_showing)
        return;
    const TidyOptionInfo *option = m_model->catalogue().find(name);
    // Tidy's own default is no choice: it is forgotten, so that a newer
    // tidy's default applies.
    if (option && value == option->defaultArgument())
        m_model->setValue(name, std::nullopt);
    else
        m_model->setValue(name, value);
}

// The value shown is the main window's where it has one, else the stored setting, else tidy's
// default.
void TTidyOptions::showValues()
{
    {
        // This box is connected straight to the model and never passes through editorChanged(), so
        // m_showing cannot hold its signal back.
        const QSignalBlocker quiet(m_folderConfig);
        m_folderConfig->setChecked(m_model->usesFolderConfig());
    }
    m_showing = true;
    const std::map<QString, QString> window = m_model->windowOptionValues();
    for (const TidyOptionInfo &option : m_model->catalogue().options()) {
        QWidget *editor = m_editors.value(option.name);
        QTreeWidgetItem *item = m_items.value(option.name);
        if (!editor || !item)
            continue;
        QString value = m_model->settings().value(option.name).value_or(option.defaultArgument());
        bool changed = m_model->settings().isSet(option.name);
        // For a window option, changed means different from the default, whatever the settings
        // hold. With a default of 68, an empty window value shows 68 in normal type, and a window
        // value of 100 shows 100 in bold.
        if (const auto found = window.find(option.name); found != window.end()) {
            // An empty value leaves tidy's default, as an unticked wrap does.
            value = found->second.isEmpty() ? option.defaultArgument() : found->second;
            changed = value != option.defaultArgument();
        }
        // A line edit is written only when its text differs: each keystroke comes back here
        // through the model, and setText() would move the cursor to the end while the user types
        // in the middle.
        if (auto *box = qobject_cast<QComboBox *>(editor))
            showInCombo(box, value);
        else if (auto *spin = qobject_cast<QSpinBox *>(editor))
            spin->setValue(value.toInt());
        else if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && edit->text() != value)
            edit->setText(value);
        QFont font = item->font(0);
        font.setBold(changed);
        item->setFont(0, font);
        item->setData(1, kNameRole, changed);
    }
    m_showing = false;
}

void TTidyOptions::showCommandLine()
{
    const QString program = m_model->program().isEmpty() ? QStringLiteral("tidy") : m_model->program();
    // FILE is appended after the arguments have been turned into text, so it stays a plain
    // placeholder. The Copy button takes this text as it stands, FILE included.
    m_commandLine->setText(TidyOptionText::shown(QStringList{program} + m_model->windowRunArguments())
                           + QStringLiteral(" FILE"));
    // setText() leaves the cursor at the end, which would scroll a long command line past the
    // program's name.
    m_commandLine->setCursorPosition(0);
}

// A row has to pass both the search text and, if ticked, the changed-only box; a category with no
// row left is hidden too. As this also runs on the model's changed signal, a row put back to its
// default disappears at once while the box is ticked.
void TTidyOptions::applyFilter()
{
    const QString filter = m_search->text();
    const bool changedOnly = m_changedOnly->isChecked();
    const TidyOptionCatalogue &catalogue = m_model->catalogue();
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = m_tree->topLevelItem(g);
        bool anyShown = false;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem *item = group->child(i);
            const TidyOptionInfo *option = catalogue.find(item->data(0, kNameRole).toString());
            const bool shown = option && option->matches(filter) && (!changedOnly || item->data(1, kNameRole).toBool());
            item->setHidden(!shown);
            anyShown = anyShown || shown;
        }
        group->setHidden(!anyShown);
    }
}

void TTidyOptions::showDescription()
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    const QString name = item ? item->data(0, kNameRole).toString() : QString();
    const TidyOptionInfo *option = name.isEmpty() ? nullptr : m_model->catalogue().find(name);
    if (!option) {
        m_description->clear();
        m_reset->setEnabled(false);
        return;
    }
    // Name, type and switch are plain text and get escaped, while richDescription is inserted as
    // the markup it already is. An option "indent" of type "enum" without a switch reads "indent
    // (enum)" above its description. Passing both texts to one arg() call keeps a percent sign in
    // the first from being taken for a place marker.
    QString text = QStringLiteral("<b>%1</b> (%2").arg(option->name.toHtmlEscaped(), option->type.toHtmlEscaped());
    if (!option->consoleSwitch.isEmpty())
        text += QStringLiteral(", ") + option->consoleSwitch.toHtmlEscaped();
    text += QStringLiteral(")<br>") + option->richDescription;
    m_description->setText(text);
    // Follows the stored settings only, so an option changed in the main window can be bold while
    // this button stays disabled.
    m_reset->setEnabled(m_model->settings().isSet(name));
}

// Relies on showDescription() having enabled the button only for a row whose option is in the
// catalogue; a heading would yield an empty name.
void TTidyOptions::resetCurrent()
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    if (item)
        m_model->setValue(item->data(0, kNameRole).toString(), std::nullopt);
}

void TTidyOptions::loadConfig()
{
    const QStringList picked =
        Prompts::openFiles(this, {QStringLiteral("Load tidy configuration"),
                                  QStringLiteral("tidy configuration (*.conf *rc);;All files (*)")});
    if (picked.isEmpty())
        return;
    // At most 1 MiB is read, and a longer file (`cut`) is refused whole, since loading just its
    // beginning would silently lose the options after it.
    const RegularFile::Content content = RegularFile::read(picked.constFirst(), 1024 * 1024);
    if (content.status != RegularFile::Status::Open || content.cut) {
        Prompts::critical(this, Prompts::errorTitle(),
                          QStringLiteral("%1 cannot be read as a tidy configuration file.").arg(picked.constFirst()));
        return;
    }
    // The model takes the values first, because the probe below is run with the model's arguments,
    // the new ones included. A complaint from tidy is only reported; the loaded values stay.
    const QStringList leftOut = m_model->loadConfigFile(content.bytes);
    // What tidy says of the values, as a run would be told before it starts.
    const TidyCommand::ShownConfig answer =
        TidyConfigProbe::ask(m_model->program(), m_model->arguments(), TidyCommand::environment());
    QStringList said;
    if (!answer.complaint.isEmpty())
        said << QStringLiteral("tidy does not accept these options, runs will be refused: ") + answer.complaint;
    if (!leftOut.isEmpty())
        said << QStringLiteral("Left out: ") + leftOut.join(QStringLiteral("; "));
    // Up to two messages, one to a line. With neither, the note is emptied and hidden, which also
    // clears the report of an earlier load.
    m_note->setText(said.join(QLatin1Char('\n')));
    m_note->setVisible(!said.isEmpty());
}

// Values that the file format cannot hold are checked before a file name is asked for, so the user
// does not pick one in vain.
void TTidyOptions::saveConfig()
{
    // A file that tidy would read otherwise than chosen is not written.
    if (const QStringList notKept = m_model->valuesNotKeptInFile(); !notKept.isEmpty()) {
        Prompts::critical(this, Prompts::errorTitle(),
                          QStringLiteral("tidy's configuration files cannot hold the values of %1 as they are "
                                         "(blanks at the start, a line break, or both kinds of quotation marks "
                                         "where marks are needed). Change them to save the file.")
                              .arg(notKept.join(QStringLiteral(", "))));
        return;
    }
    const Prompts::SaveFileAnswer answer =
        Prompts::saveFile(this, {QStringLiteral("Save tidy configuration"),
                                 QStringLiteral("tidy configuration (*.conf);;All files (*)")});
    if (answer.path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // at any step leaves an existing file as it was.
    QSaveFile file(answer.path);
    const QByteArray text = m_model->configFileText();
    // The steps run in order and stop at the first failure; a write that took fewer bytes than the
    // text has counts as one and is never committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        Prompts::critical(this, Prompts::errorTitle(),
                          QStringLiteral("%1 could not be written: %2").arg(answer.path, file.errorString()));
}
