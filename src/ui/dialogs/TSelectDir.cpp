/*
 * Lets the user pick a folder from a tree, with the files of the selected folder listed beside it.
 * The tree's selection is the central state: a change of it refills the list and the path field,
 * and O.K. copies it to ChosenPath. Typed text takes effect only through Button3, which moves the
 * selection by setTreePath. Because the tree model loads folders in the background, the chosen
 * folder is remembered in m_scrollTarget and scrolled to again as rows arrive. Each show that the
 * program itself asks for starts from ChosenPath, if that folder still exists.
 */
#include "ui/dialogs/TSelectDir.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "ui/exception_report/AppExceptionRoute.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The form is 534 x 392 pixels including a sizeable frame (8 pixels each
// side, 23 for the caption); Qt sizes the inside of the window.
constexpr int ClientWidth = 534 - 2 * 8;
// 392 - 16 - 23 leaves 353 pixels; the width above comes to 534 - 16 = 518.
constexpr int ClientHeight = 392 - 2 * 8 - 23;
constexpr int TreeWidth = 266;

// Returns the widget with its own type, so that it can be created, named and stored in one
// expression.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TSelectDir::TSelectDir(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SelectDir"));
    setWindowTitle(QStringLiteral("Select Directory..."));
    QFont formFont = QApplication::font();
    formFont.setPointSize(8);
    setFont(formFont);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter1 = named(new QSplitter(Qt::Horizontal, this), "Splitter1");
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);

    // Hidden folders stay in the tree: a typed path to one must still be
    // found there.
    m_treeModel = new QFileSystemModel(this);
    m_treeModel->setFilter(QDir::AllDirs | QDir::Drives | QDir::Hidden | QDir::NoDotAndDotDot);
    m_treeModel->setReadOnly(true);
    m_treeModel->setRootPath(QDir::rootPath());

    ShellTreeView1 = named(new QTreeView(Splitter1), "ShellTreeView1");
    ShellTreeView1->setModel(m_treeModel);
    for (int column = 1; column < m_treeModel->columnCount(); ++column)
        ShellTreeView1->hideColumn(column);
    ShellTreeView1->setHeaderHidden(true);
    ShellTreeView1->setRootIsDecorated(false);
    ShellTreeView1->setIndentation(19);
    ShellTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ShellTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The top item has no expander, because root decoration is off, so it is opened here.
    ShellTreeView1->expand(m_treeModel->index(QDir::rootPath()));

    m_listModel = new QFileSystemModel(this);
    m_listModel->setFilter(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // Together with the edit triggers below, this lets the user rename files in the list; the
    // tree's model stays read-only.
    m_listModel->setReadOnly(false);
    m_listModel->sort(0, Qt::AscendingOrder);

    ShellListView1 = named(new QListView(Splitter1), "ShellListView1");
    ShellListView1->setModel(m_listModel);
    ShellListView1->setViewMode(QListView::ListMode);
    ShellListView1->setFlow(QListView::TopToBottom);
    ShellListView1->setWrapping(true);
    ShellListView1->setResizeMode(QListView::Adjust);
    // Each item as wide as its name: a size taken from one item cuts the
    // longer names of its column.
    ShellListView1->setUniformItemSizes(false);
    ShellListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShellListView1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The selection keeps its active colours when the focus is elsewhere, for instance in the path
    // field.
    QPalette listPalette = ShellListView1->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        listPalette.setColor(QPalette::Inactive, role, listPalette.color(QPalette::Active, role));
    ShellListView1->setPalette(listPalette);

    Splitter1->addWidget(ShellTreeView1);
    Splitter1->addWidget(ShellListView1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The list starts with 518 - 266 - 4 = 248 pixels. By the stretch factors above, a wider
    // window gives the extra room to the list.
    Splitter1->setSizes({TreeWidth, ClientWidth - TreeWidth - Splitter1->handleWidth()});

    Panel1 = named(new QWidget(this), "Panel1");
    Panel1->setFixedHeight(66);
    layout->addWidget(Panel1);
    auto *panelLayout = new QGridLayout(Panel1);
    panelLayout->setContentsMargins(5, 5, 8, 8);
    Edit1 = named(new QLineEdit(Panel1), "Edit1");
    Edit1->setMinimumWidth(100);
    Button3 = named(new QPushButton(QStringLiteral("Gehe zu..."), Panel1), "Button3");
    Button2 = named(new QPushButton(QStringLiteral("&O.K."), Panel1), "Button2");
    Button1 = named(new QPushButton(QStringLiteral("&Abbrechen"), Panel1), "Button1");
    for (QPushButton *button : {Button1, Button2, Button3}) {
        button->setFixedSize(75, 25);
        // An auto-default button takes over Enter when it gets the focus; with this off, Enter
        // stays with Button2.
        button->setAutoDefault(false);
    }
    Button2->setDefault(true);
    panelLayout->addWidget(Edit1, 0, 0, 1, 2, Qt::AlignTop);
    panelLayout->addWidget(Button3, 0, 2, Qt::AlignTop);
    panelLayout->addWidget(Button2, 1, 1, Qt::AlignBottom);
    panelLayout->addWidget(Button1, 1, 2, Qt::AlignBottom);
    panelLayout->setColumnStretch(0, 1);

    // Exceptions must not pass through Qt's signal delivery, and setTreePath can throw, so the
    // handlers run inside runGuarded.
    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { runGuarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { runGuarded([this] { Button3Click(); }); });
    connect(m_treeModel, &QFileSystemModel::directoryLoaded, this, [this](const QString &loaded) {
        if (!m_scrollTarget.isValid())
            return;
        // Only the folders on the way to it move it; others the user opens
        // do not pull the view back.
        const QString target = m_treeModel->filePath(m_scrollTarget);
        // The closing slash keeps "/home/a" from matching "/home/ab"; the root "/" already ends in
        // one.
        const QString prefix = loaded.endsWith(QLatin1Char('/')) ? loaded : loaded + QLatin1Char('/');
        if (target == loaded || target.startsWith(prefix))
            ShellTreeView1->scrollTo(m_scrollTarget);
    });
    // The model sorts what it loaded a moment later, and folders may arrive
    // above the chosen one after their folder was reported loaded.
    connect(m_treeModel, &QAbstractItemModel::layoutChanged, this, [this] {
        if (m_scrollTarget.isValid())
            ShellTreeView1->scrollTo(m_scrollTarget);
    });
    connect(m_treeModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first) {
        if (!m_scrollTarget.isValid())
            return;
        // Climbs from the target's parent to the root; rows inserted in a folder that is not on
        // this way are ignored.
        for (QModelIndex above = m_scrollTarget.parent(); above.isValid(); above = above.parent()) {
            if (above == parent) {
                // The persistent index has already moved when this signal comes. With the target
                // at row 5, two rows inserted at 3 make it row 7, and 3 <= 7 scrolls; rows
                // inserted in the same folder at 9 leave it in place. Rows in a higher folder
                // always scroll, as their numbers cannot be compared with the target's.
                if (first <= m_scrollTarget.row() || above != m_scrollTarget.parent())
                    ShellTreeView1->scrollTo(m_scrollTarget);
                return;
            }
        }
    });
    // Must follow setModel, which gives the view a new selection model; a connection to the former
    // one would report nothing.
    connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Once another folder is current, the old target must no longer pull the view back.
        if (m_scrollTarget.isValid() && ShellTreeView1->currentIndex() != QModelIndex(m_scrollTarget))
            m_scrollTarget = QPersistentModelIndex();
        runGuarded([this] {
            showFolderInList(treePath());
            ShellTreeView1Change();
        });
    });

    resize(ClientWidth, ClientHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The tree starts on the desktop folder; that is what a first use shows.
    const QString start = desktopFolder();
    // Comes after the connections above, so that this first selection also fills the list and the
    // path field.
    if (isExistingFolder(start))
        setTreePath(start);
}

QString TSelectDir::desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The standard location may be empty or name a folder that was never created, so it is checked
    // before use.
    if (isExistingFolder(desktop))
        return QDir::cleanPath(desktop);
    return QDir::cleanPath(QDir::homePath());
}

QString TSelectDir::treePath() const
{
    // Single selection mode allows one row at most, so the first is the only one.
    const QModelIndexList selected = ShellTreeView1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return QString();
    return m_treeModel->filePath(selected.first());
}

void TSelectDir::setTreePath(const QString &path)
{
    const QFileInfo info(path);
    // A file must not be looked up: the model would add it to the folder tree.
    QModelIndex index;
    if (!path.isEmpty() && info.isDir())
        index = m_treeModel->index(QDir::cleanPath(info.absoluteFilePath()));
    // An empty path, a file and a folder the model does not find all end here, before the
    // selection has been touched.
    if (!index.isValid())
        throw Exception(QStringLiteral("Fehler beim Festlegen des Pfades: \"%1\"").arg(path));

    // Already selected: no selection change follows, so the list, the path field and the scroll
    // target stay as they are.
    const QModelIndexList selected = ShellTreeView1->selectionModel()->selectedRows();
    if (selected.size() == 1 && selected.first() == index)
        return;
    // Opens the folders above the chosen one, but not the chosen one itself.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ShellTreeView1->expand(parent);
    ShellTreeView1->selectionModel()->setCurrentIndex(index,
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The selection handler has dropped any older target by now. Folders above may still be
    // loading, so this scroll can miss; the handlers connected in the constructor repeat it.
    m_scrollTarget = index;
    ShellTreeView1->scrollTo(index);
}

void TSelectDir::showFolderInList(const QString &path)
{
    if (path.isEmpty()) {
        // Nothing selected: the list shows nothing rather than some other folder.
        ShellListView1->setModel(nullptr);
        return;
    }
    // The model is taken away while nothing is selected, and must be back before one of its
    // indexes can become the root.
    if (ShellListView1->model() != m_listModel)
        ShellListView1->setModel(m_listModel);
    // setRootPath starts loading the folder and returns its index; the view needs that index to
    // show this folder's items instead of the model's top level.
    ShellListView1->setRootIndex(m_listModel->setRootPath(path));
}

void TSelectDir::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only our own show; the window system's (after a minimise) is no new use.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TSelectDir::FormShow()
{
    if (!ChosenPath.isEmpty() && isExistingFolder(ChosenPath))
        setTreePath(ChosenPath);
    // Set even if the tree did not move: text typed before a cancelled use would otherwise still
    // stand here.
    Edit1->setText(treePath());
}

void TSelectDir::ShellTreeView1Change()
{
    Edit1->setText(treePath());
}

void TSelectDir::Button3Click()
{
    const QString typed = Edit1->text();
    // Text that names no existing folder is ignored without a message; the tree and the field stay
    // as they are.
    if (isExistingFolder(typed))
        setTreePath(typed);
}

void TSelectDir::Button2Click()
{
    // The tree's folder, not the field's text: a typed path counts only once
    // "Gehe zu..." has moved the tree there.
    ChosenPath = treePath();
    accept();
}

void TSelectDir::Button1Click()
{
    // ChosenPath is left alone, so the next show returns to the folder confirmed before.
    reject();
}
