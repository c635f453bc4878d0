#include "ui/main_window/THauptfenster.h"
#include "ui/main_window/WindowRunState.h"

#include "core/PathCodec.h"
#include "diagnostics/BuildInfo.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/StopRequest.h"
#include "ui/dialogs/ProgramIcon.h"
#include "ui/dialogs/TAboutBox.h"
#include "ui/dialogs/TSourceView.h"
#include "ui/dialogs/TTidyOptions.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/BusyCursor.h"
#include "ui/main_window/DropDownEscape.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/FileListView.h"
#include "ui/main_window/GradientInk.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/PaintGradient.h"
#include "ui/main_window/RunOutput.h"
#include "ui/main_window/RunProgressBar.h"
#include "ui/main_window/StatusPanel.h"
#include "ui/prompts/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSizeGrip>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// Room left beside the rightmost control when the window is scrolled to it.
constexpr int kContentMargin = 8;

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QCheckBox *makeCheckBox(QWidget *parent, const char *name, const QString &text, bool checked, int x, int y)
{
    auto *box = named(new QCheckBox(text, parent), name);
    box->setChecked(checked);
    box->move(x, y);
    box->adjustSize();
    return box;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = named(new QLabel(text, parent), name);
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

// buildControls has to come first: FormCreate may start AutoTimer, which is created there. The
// arguments are stored before either, since FormCreate looks for -auto in them.
THauptfenster::THauptfenster(const QStringList &arguments, QWidget *parent) : QWidget(parent), m_arguments(arguments)
{
    setObjectName(QStringLiteral("Hauptfenster"));
    setWindowIcon(programIcon());
    buildControls();
    FormCreate();
}

void THauptfenster::buildControls()
{
    // The controls sit at fixed places laid out for a narrow 8-point face; the
    // system's general font is wider, so its condensed cut is asked for where
    // the system has one.
    QFont formFont = QApplication::font();
    formFont.setPointSize(8);
    formFont.setStretch(QFont::Condensed);
    // A run repaints lists and panels full of text many times a second. Text
    // in scripts that need no shaping (Latin among them) is laid out from
    // the font's own tables, kerning included, instead of going through the
    // shaping engine for every line drawn; scripts that need it still get it.
    formFont.setStyleStrategy(QFont::PreferNoShaping);
    setFont(formFont);
    setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // On a screen smaller than the controls need they scroll instead of
    // being cut off. At the window's own size the area shows no bars and
    // every control stands where it stood without it.
    auto *scroll = named(new QScrollArea(this), "ContentScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = named(new QWidget, "ContentArea");
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildActions();
    buildOptions();
    layout->addWidget(GroupBox1);
    buildToolButtons();
    layout->addWidget(Panel1);
    buildLists();
    layout->addWidget(Splitter1, 1);
    scroll->setWidget(content);
    // See-through, so that the window's gradient stays behind the controls.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setFixedHeight(21);
    m_statusPanel0 = new StatusPanel(QStringLiteral("Idle"), StatusBar1);
    m_statusPanel0->setFixedWidth(200);
    m_statusPanel1 = new StatusPanel(QString(), StatusBar1);
    StatusBar1->addWidget(m_statusPanel0);
    StatusBar1->addWidget(m_statusPanel1, 1);
    // Takes room from the count only once a run has something to say.
    m_statusPanel2 = new StatusPanel(QString(), StatusBar1);
    m_statusPanel2->setObjectName(QStringLiteral("SummaryPanel"));
    m_statusPanel2->hide();
    StatusBar1->addPermanentWidget(m_statusPanel2);
    m_runProgress = new RunProgressBar(StatusBar1);
    m_runProgress->setObjectName(QStringLiteral("RunProgress"));
    m_runProgress->setFixedSize(320, 17);
    m_runProgress->hide();
    StatusBar1->addPermanentWidget(m_runProgress);
    // Below the scrolled part: always in view.
    outer->addWidget(StatusBar1);

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });
    AutoTimer = named(new QTimer(this), "AutoTimer");
    AutoTimer->setInterval(1000);
    connect(AutoTimer, &QTimer::timeout, this, [this] { runGuarded([this] { AutoTimerTimer(); }); });

    runT = named(new ProcessRunner(this), "runT");
    buildRunController();

    m_closeStopTimer = new QTimer(this);
    m_closeStopTimer->setSingleShot(true);
    m_closeStopTimer->setTimerType(Qt::PreciseTimer);
    m_closeStopTimer->setInterval(kStopAfterCloseMs);
    connect(m_closeStopTimer, &QTimer::timeout, this, [this] {
        m_stopAfterClose = true;
        stopRun();
    });
    m_autoStop = new StopRequest(this);
    buildResultControls();
    buildTidyOptions();
    buildMessagesTab();
    buildFileListMenu();
    buildShortcuts();
    setTabOrders();
    // Escape closes an open drop-down and nothing else: not the run.
    for (QComboBox *comboBox : findChildren<QComboBox *>())
        new DropDownEscape(comboBox);
    new GradientInk(this, {GroupBox1, StatusBar1, OnlySelectedCheckBox});

    placeOnScreen();
}

void THauptfenster::placeOnScreen()
{
    // The window's own size where the screen has room for it; on a smaller
    // screen (or a large scale factor) it takes what there is, title bar and
    // status bar in view, down to the least its controls need.
    QSize size(733, 525);
    // The controls are placed by hand, so no layout knows how wide they
    // reach: the scrolled part is told, so that it scrolls to the last one.
    if (auto *content = findChild<QWidget *>(QStringLiteral("ContentArea"))) {
        int right = 0;
        for (const QWidget *part : {static_cast<QWidget *>(GroupBox1), Panel1})
            right = qMax(right, part->childrenRect().right() + 1);
        content->setMinimumWidth(right + kContentMargin);
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(size);
        return;
    }
    const QRect area = screen->availableGeometry();
    // Room for the frame the window manager adds, unknown before it is shown.
    const QSize frame(16, 40);
    size = size.boundedTo(area.size() - frame).expandedTo(minimumSizeHint());
    resize(size);
    QRect place(QPoint(), size + frame);
    place.moveCenter(area.center());
    place.moveLeft(qMax(area.left(), place.left()));
    place.moveTop(qMax(area.top(), place.top()));
    move(place.topLeft());
}

void THauptfenster::buildOptions()
{
    GroupBox1 = named(new QGroupBox(QStringLiteral("Options"), this), "GroupBox1");
    GroupBox1->setFixedHeight(129);
    QWidget *g = GroupBox1;

    CheckBox1 = makeCheckBox(g, "CheckBox1", QStringLiteral("Write output to sourcefile"), true, 16, 18);
    CheckBox2 = makeCheckBox(g, "CheckBox2", QStringLiteral("Indent element content"), true, 16, 38);
    CheckBox3 = makeCheckBox(g, "CheckBox3", QStringLiteral("Wrap Lines after"), true, 16, 58);
    CheckBox3->setToolTip(QStringLiteral("Wrap long lines after the specified line length. Default value is 64"));

    JvSpinEdit1 = named(new QSpinBox(g), "JvSpinEdit1");
    JvSpinEdit1->setRange(INT_MIN, INT_MAX);
    JvSpinEdit1->setValue(100);
    JvSpinEdit1->setGeometry(114, 56, 53, JvSpinEdit1->sizeHint().height());

    Label1 = makeLabel(g, "Label1", QStringLiteral("Chars (using default value 66 when disabled)"), 172, 62);

    CheckBox4 = makeCheckBox(g, "CheckBox4", QStringLiteral("clean"), false, 16, 78);
    CheckBox4->setToolTip(QStringLiteral("convert font-tags etc. to CSS"));

    Prefixeditlabel = makeLabel(g, "Prefixeditlabel", QStringLiteral("Targetfile-Prefix:"), 168, 20);
    // A child hidden explicitly stays hidden when its window is shown, so it takes a later
    // setVisible call, such as the one in CheckBox1Click, to bring it up.
    Prefixeditlabel->hide();
    Prefixedit = named(new QLineEdit(QStringLiteral("cleaned_"), g), "Prefixedit");
    Prefixedit->setGeometry(248, 18, 83, Prefixedit->sizeHint().height());
    Prefixedit->hide();

    CheckBox7 = makeCheckBox(g, "CheckBox7", QStringLiteral("Show only errors, no writing to disk"), false, 170, 40);
    CheckBox6 = makeCheckBox(g, "CheckBox6", QStringLiteral("Omit optional end tags"), true, 240, 76);

    Label2 = makeLabel(g, "Label2", QStringLiteral("Accessibility Checks Level:"), 16, 101);
    Label2->hide();
    AccessibilitySpinEdit = named(new QSpinBox(g), "AccessibilitySpinEdit");
    AccessibilitySpinEdit->setRange(0, 3);
    AccessibilitySpinEdit->setValue(0);
    AccessibilitySpinEdit->move(150, 99);
    AccessibilitySpinEdit->hide();

    GroupBox2 = named(new QGroupBox(QStringLiteral("Target Format"), g), "GroupBox2");
    GroupBox2->setGeometry(392, 14, 301, 77);
    RadioButton1 = named(new QRadioButton(QStringLiteral("default"), GroupBox2), "RadioButton1");
    RadioButton1->move(12, 22);
    RadioButton2 = named(new QRadioButton(QStringLiteral("HTML 4.0"), GroupBox2), "RadioButton2");
    RadioButton2->move(12, 42);
    RadioButton3 = named(new QRadioButton(QStringLiteral("XHTML 1.0"), GroupBox2), "RadioButton3");
    RadioButton3->move(134, 22);
    RadioButton3->setChecked(true);
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3})
        r->adjustSize();
    CheckBox5 = makeCheckBox(GroupBox2, "CheckBox5", QStringLiteral("Language-Code:"), false, 134, 44);
    CheckBox5->hide();
    Edit1 = named(new QLineEdit(QStringLiteral("DE"), GroupBox2), "Edit1");
    Edit1->setGeometry(240, 42, 33, Edit1->sizeHint().height());
    Edit1->hide();

    // In the group's free space, below the target formats.
    JobsLabel = makeLabel(g, "JobsLabel", QStringLiteral("Jobs:"), 392, 101);
    JobsSpinEdit = named(new QSpinBox(g), "JobsSpinEdit");
    // The upper limit follows the processor: with eight threads the range is 1 to 8. qMax keeps
    // the range valid should the count ever come back below 1.
    JobsSpinEdit->setRange(1, qMax(1, QThread::idealThreadCount()));
    JobsSpinEdit->setValue(1);
    JobsSpinEdit->setGeometry(424, 97, 45, JobsSpinEdit->sizeHint().height());
    const QString jobsHint = QStringLiteral("How many files tidy works on at once");
    JobsSpinEdit->setToolTip(jobsHint);
    JobsSpinEdit->setAccessibleName(jobsHint);
    JobsLabel->setBuddy(JobsSpinEdit);

    // Connected last, so setting the starting states above does not call the handler. The prefix
    // field and its label are therefore hidden by hand, to match the ticked box.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { runGuarded([this] { CheckBox1Click(); }); });
}

void THauptfenster::setUpFileListColumns()
{
    // The sections exist only once the view has its model, so buildLists calls this after
    // setModel. Name and path share the width that size and result leave over; the user can drag
    // only the result column.
    QHeaderView *header = ListView1->horizontalHeader();
    header->setSectionResizeMode(FileListModel::FileNameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FileListModel::PathColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FileListModel::SizeColumn, QHeaderView::Fixed);
    header->resizeSection(FileListModel::SizeColumn, 100);
    header->setSectionResizeMode(FileListModel::ResultColumn, QHeaderView::Interactive);
    header->resizeSection(FileListModel::ResultColumn, 140);
    header->setHighlightSections(false);
}

void THauptfenster::buildToolButtons()
{
    Panel1 = named(new QWidget(this), "Panel1");
    Panel1->setFixedHeight(50);

    SpeedButton1 = toolButtonFor(AddFilesAction, "SpeedButton1", 12);
    SpeedButton4 = toolButtonFor(AddFolderAction, "SpeedButton4", 40);
    SpeedButton2 = toolButtonFor(RunAction, "SpeedButton2", 68);
    SpeedButton3 = toolButtonFor(ClearAction, "SpeedButton3", 94);
    SpeedButton5 = toolButtonFor(DeleteAction, "SpeedButton5", 122);
    SpeedButton6 = toolButtonFor(AboutAction, "SpeedButton6", 150);
    // Beside the six buttons, in the strip's free space.
    StopButton = toolButtonFor(StopAction, "StopButton", 184);
    buildUndoButton();
    PreviewButton = toolButtonFor(PreviewAction, "PreviewButton", 418);
}

void THauptfenster::buildLists()
{
    Splitter1 = named(new QSplitter(Qt::Vertical, this), "Splitter1");
    Splitter1->setHandleWidth(3);
    Splitter1->setOpaqueResize(true);
    Splitter1->setChildrenCollapsible(false);

    m_fileList = new FileListModel(this);
    ListView1 = named(new FileListView(Splitter1), "ListView1");
    ListView1->setModel(m_fileList);
    ListView1->setListModel(m_fileList);
    ListView1->setPlaceholderText(QStringLiteral("Add files or a folder, or drop them here"));
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setShowGrid(true);
    ListView1->setWordWrap(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
    setUpFileListColumns();

    PageControl1 = named(new QTabWidget(Splitter1), "PageControl1");
    // The pages are made without a parent; addTab below hands them to the tab control, which then
    // owns them.
    TabSheet1 = named(new QWidget, "TabSheet1");
    TabSheet2 = named(new QWidget, "TabSheet2");
    ListBox1 = named(new OutputListBox(TabSheet1), "ListBox1");
    ListBox2 = named(new OutputListBox(TabSheet2), "ListBox2");
    for (auto [sheet, list] : {std::pair{TabSheet1, ListBox1}, std::pair{TabSheet2, ListBox2}}) {
        auto *sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        sheetLayout->addWidget(list);
    }
    PageControl1->addTab(TabSheet1, QStringLiteral("Progress"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Errors"));
    PageControl1->setCurrentIndex(0);

    installFileDrop();
    // Fixes the order: index 0 is the file list above, index 1 the output pages below. The stretch
    // factors and sizes that follow count on it, and handle(1), the bar in front of the second
    // widget, exists only after both are added.
    Splitter1->addWidget(ListView1);
    Splitter1->addWidget(PageControl1);
    // Grey by its palette: a style sheet would cut the file list and the
    // output pages off from the window's font.
    QSplitterHandle *handle = Splitter1->handle(1);
    QPalette grey = handle->palette();
    grey.setColor(QPalette::Window, Qt::gray);
    handle->setPalette(grey);
    handle->setAutoFillBackground(true);
    // When the window grows, the file list takes the extra height and the output pages keep
    // theirs. At the starting size, 525 - 129 - 50 - 21 - 3 - 113 leaves 209 for the file list.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // Window 525 high: options 129, buttons 50, status 21, splitter handle 3.
    Splitter1->setSizes({525 - 129 - 50 - 21 - 3 - 113, 113});
}

void THauptfenster::FormCreate()
{
    QString version;
    GetBuildInfo(version, false);
    const QDateTime modified = QFileInfo(AppPaths::programFilePath()).lastModified();
    const QString date = QLocale::system().toString(modified.date(), QLocale::ShortFormat);
    // arg applies to the last piece only, so a percent sign in the version text is never taken as
    // a place for the date.
    setWindowTitle(QStringLiteral("Orvander Velquin Version:") + version + QStringLiteral(" [%1]").arg(date));
    // Entry 0 is the program's own name, so the switch counts just as the first real argument. The
    // automatic mode begins with the timer's first timeout, a second later and once the event loop
    // runs.
    if (m_arguments.size() > 1 && m_arguments.at(1) == QLatin1String("-auto"))
        AutoTimer->start();
}

bool THauptfenster::GetBuildInfo(QString &text, bool longForm) const
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::GetBuildInfo(text, longForm);
}

void THauptfenster::FormShow()
{
    LadeEinstellungen();
}

void THauptfenster::FormClose()
{
    SpeichereEinstellungen();
}

void THauptfenster::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown again, the window is in use again: its runs are not cut short.
    m_closeStopTimer->stop();
    m_stopAfterClose = false;
    // FormShow runs for the first show only, so bringing the window back does not load the
    // settings over the ones in use.
    if (!m_shownOnce) {
        m_shownOnce = true;
        runGuarded([this] { FormShow(); });
    }
}

void THauptfenster::closeEvent(QCloseEvent *event)
{
    // A failed save is reported, and the window closes all the same: the user
    // must always be able to end the program.
    runGuarded([this] { FormClose(); });
    event->accept();
    // A run goes on to its end, but the program must not outlive its window
    // by long: what still runs after a while is stopped. Counted from the
    // close even when no run goes yet: the automatic mode may still be
    // searching its folder or asking tidy, and its run begins later.
    if (!m_closeStopTimer->isActive())
        m_closeStopTimer->start();
    // The main window's close ends the program; dialogs it opened go with it.
    if (m_aboutBox)
        m_aboutBox->hide();
    if (m_sourceView)
        m_sourceView->hide();
    if (m_tidyOptionsWindow)
        m_tidyOptionsWindow->hide();
}

void THauptfenster::paintEvent(QPaintEvent *event)
{
    // The gradient is drawn once per size; every paint copies the part it
    // needs, so a status text changing per file costs no full redraw.
    const qreal ratio = devicePixelRatioF();
    // The pixmap is measured in device pixels: at a ratio of 2, a window of 733 by 525 needs 1466
    // by 1050. A new window size or a move to a screen with another scale makes the sizes differ,
    // and the gradient is drawn anew.
    if (m_background.isNull() || m_background.size() != size() * ratio) {
        static const QList<QColor> colors = {QColor(192, 192, 192), QColor(255, 255, 255), QColor(192, 192, 192),
                                             QColor(255, 255, 255)};
        m_background = QPixmap(size() * ratio);
        // Set before the painter opens, so that the gradient is drawn in window coordinates and
        // rect() covers the whole pixmap. Four colours make three bands from top to bottom, about
        // 175 lines each in a window 525 high.
        m_background.setDevicePixelRatio(ratio);
        QPainter gradientPainter(&m_background);
        PaintGradient(gradientPainter, rect(), false, colors);
    }
    QPainter painter(this);
    const QRect exposed = event->rect();
    // The target is in window coordinates, but the source rectangle counts the pixmap's own
    // pixels, hence the factor: at a ratio of 2, an exposed area of 100 by 30 at (10, 20) is
    // copied from 200 by 60 at (20, 40).
    painter.drawPixmap(exposed, m_background,
                       QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio).toRect());
}

void THauptfenster::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_statusPanel2->isVisibleTo(this))
        fitSummary();
    m_background = QPixmap();
    update();
}

QString THauptfenster::statusText(int panel) const
{
    return (panel == 0 ? m_statusPanel0 : panel == 1 ? m_statusPanel1 : m_statusPanel2)->text();
}

void THauptfenster::fitSummary()
{
    StatusPanel *summary = m_statusPanel2;
    const StatusPanel *count = m_statusPanel1;
    const QStatusBar *bar = StatusBar1;
    // What the bar puts around and between its panels: a margin at either
    // end, the spacing between panels, and its size grip where it has one.
    constexpr int kSpacing = 6;
    constexpr int kEnds = 2 + 2;
    int furniture = kEnds + 3 * kSpacing;
    // The grip is counted even before the bar shows it, and when a
    // maximised window hides it.
    if (const auto *grip = bar->findChild<QSizeGrip *>(); grip && bar->isSizeGripEnabled())
        furniture += grip->sizeHint().width();
    // A panel draws its text two pixels in from either side.
    const int wanted = summary->fontMetrics().horizontalAdvance(summary->text()) + 8;
    const int countRoom = count->fontMetrics().horizontalAdvance(count->text()) + 8;
    const int room = width() - m_statusPanel0->width() - countRoom - furniture;
    summary->setFixedWidth(qMax(0, qMin(wanted, room)));
}

void THauptfenster::setStatusText(int panel, const QString &text)
{
    if (panel == 2) {
        m_statusPanel2->setText(text);
        m_statusPanel2->setToolTip(text);
        fitSummary();
        m_statusPanel2->setVisible(!text.isEmpty());
        return;
    }
    (panel == 0 ? m_statusPanel0 : m_statusPanel1)->setText(text);
    if (panel == 1 && m_statusPanel2->isVisibleTo(this))
        fitSummary();
}

void THauptfenster::writeCountText()
{
    setStatusText(1, QString::number(m_fileList->count()) + QStringLiteral(" Files in list"));
}

void THauptfenster::appendFileEntry(const QString &fullPath)
{
    const int row = m_fileList->append(DocPath::fromText(fullPath));
    m_fileList->setSize(row, fileSizeOf(fullPath));
}

void THauptfenster::SpeedButton1Click()
{
    const QStringList picked =
        Prompts::openFiles(this, {QStringLiteral("Add files..."), QStringLiteral("HTML-Dateien (*.htm *.html)")});
    // The dialog shows names that are not UTF-8 with U+FFFD in place of their
    // bytes; each picked file is listed under its own name all the same.
    for (const QString &path : picked)
        appendFileEntry(recoverLossyPath(path));
    writeCountText();
    if (m_fileList->count() > 0)
        RunAction->setEnabled(true);
}

void THauptfenster::SpeedButton3Click()
{
    m_fileList->clear();
    setStatusText(1, QString());
    RunAction->setEnabled(false);
}

void THauptfenster::SpeedButton5Click()
{
    setStatusText(0, QStringLiteral("deleting..."));
    // Range by range: asking for the selected rows one by one costs time in
    // proportion to rows times ranges, seconds for a scattered selection.
    m_fileList->removeRowRanges(selectedRowRanges());
    writeCountText();
    setStatusText(0, QStringLiteral("idle"));
    if (m_fileList->count() == 0)
        RunAction->setEnabled(false);
}

void THauptfenster::SpeedButton6Click()
{
    if (m_aboutBox)
        m_aboutBox->showVersion();
}

void THauptfenster::CheckBox1Click()
{
    // Connected to the toggled signal, so this also runs when code changes the box and not only on
    // a click. The prefix for target files is offered only while the output does not go back into
    // the source file.
    const bool showPrefix = !CheckBox1->isChecked();
    Prefixedit->setVisible(showPrefix);
    Prefixeditlabel->setVisible(showPrefix);
}
