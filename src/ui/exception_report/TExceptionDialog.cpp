/*
 * Shows one exception, or the crash record of an earlier run, in a modal dialog with a message and
 * a details pane that folds away. ReportOnMainThread and ShowCrashOfLastRun hold the one-report
 * guard and lead to runReport, which creates the dialog, fills in message, header and stack, runs
 * it and destroys it. The details are built after the first paint, through a posted event, and
 * then go to the log if the Tag asks for it. A failure inside the dialog is kept by failReport,
 * closes it, and is thrown again by runReport, so that the callers can fall back to the plain box.
 */
#include "ui/exception_report/TExceptionDialog.h"

#include "core/CrashRecord.h"
#include "core/ReportFormat.h"
#include "diagnostics/CodeLocations.h"
#include "diagnostics/CrashHandler.h"
#include "diagnostics/ThrowTracking.h"
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/exception_report/TReportingThread.h"
#include "ui/exception_report/TSimpleExceptionLog.h"
#include "ui/prompts/Prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

#include <cxxabi.h>

TExceptionDialog *TExceptionDialog::ExceptionDialog = nullptr;
// Set through ReportGuard. While it is true, ReportOnMainThread uses the plain box and
// ShowCrashOfLastRun does nothing.
bool TExceptionDialog::ReportInProgress = false;

namespace {

// Designed client size; anchored controls keep their distance to the right
// and bottom edges of this size.
constexpr int kDesignedWidth = 432;
constexpr int kDesignedHeight = 255;

// The application-wide cursor is one setting: the hourglass or the default.
void setHourglass(bool on)
{
    if (on) {
        // Override cursors form a stack. Changing the top one, not pushing another, keeps it from
        // growing here.
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        // Empties the whole stack, including cursors that were set before the report began.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

// The type can be read only while the exception is being handled, hence the rethrow. Gives an
// empty string when the runtime knows no type for it.
QString exceptionClassName(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        return type ? CodeLocations::demangle(type->name()) : QString();
    }
}

QFont generalFont()
{
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

} // namespace

TExceptionDialog::TExceptionDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ExceptionDialog"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFont(generalFont());
    QPalette face = palette();
    // Set before the edits are made, because formColoured copies this window colour into their
    // background.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    setMinimumWidth(200);
    resize(kDesignedWidth, kDesignedHeight);

    // Both edits take the form's colour and look like labels.
    auto formColoured = [this](QPlainTextEdit *edit) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Window));
        edit->setPalette(p);
        edit->setReadOnly(true);
        edit->setTabChangesFocus(true);
    };

    TextLabel = new QPlainTextEdit(this);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setFrameShape(QFrame::NoFrame);
    TextLabel->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    TextLabel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextLabel->setPlainText(QStringLiteral("TextLabel"));
    TextLabel->setToolTip(tr("Use Ctrl+C to copy the report to the clipboard"));
    formColoured(TextLabel);

    OkBtn = new QPushButton(tr("&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

    DetailsBtn = new QPushButton(tr("&Details"), this);
    DetailsBtn->setObjectName(QStringLiteral("DetailsBtn"));
    // Stays disabled until BuildReport ends; its Finish guard enables the button even when the
    // build fails.
    DetailsBtn->setEnabled(false);
    // The hint's part after "|" is the status-bar text, empty here.
    DetailsBtn->setToolTip(tr("Show or hide additional information|").section(QLatin1Char('|'), 0, 0));
    // Caught here so that a failure does not unwind through Qt's signal code; failReport keeps it
    // and closes the dialog.
    connect(DetailsBtn, &QPushButton::clicked, this, [this] {
        try {
            DetailsBtnClick();
        } catch (...) {
            failReport(std::current_exception());
        }
    });

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    DetailsMemo = new QPlainTextEdit(this);
    DetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(8);
    DetailsMemo->setFont(fixed);
    formColoured(DetailsMemo);

    setTabOrder(TextLabel, OkBtn);
    setTabOrder(OkBtn, DetailsBtn);
    setTabOrder(DetailsBtn, DetailsMemo);

    // The form sees keys before its controls.
    for (QWidget *control : {static_cast<QWidget *>(TextLabel), static_cast<QWidget *>(OkBtn),
                             static_cast<QWidget *>(DetailsBtn), static_cast<QWidget *>(DetailsMemo)})
        control->installEventFilter(this);

    // Must come before FormCreate: the collapsed height is taken from the position of Bevel1,
    // which is set here.
    placeControls();
    OkBtn->setFocus();

    FormCreate();
    // Not moved here: when shown, the dialog centres itself on the screen
    // with the size it then has, the collapsed one.
}

TExceptionDialog::~TExceptionDialog()
{
    FormDestroy();
}

// Runs at the end of the constructor, when the controls exist and the dialog has its designed
// height of 255. Collapsing it then gives the height it is first shown with.
void TExceptionDialog::FormCreate()
{
    ReportLog = new TSimpleExceptionLog(TSimpleExceptionLog::DefaultLogFileName());
    ExpandedClientHeight = height();
    ShowDetails(false);
    setWindowTitle(tr("%1 - application error").arg(AppExceptionRoute::applicationTitle()));
}

void TExceptionDialog::FormDestroy()
{
    delete ReportLog;
    ReportLog = nullptr;
}

// Does the work of a layout by hand. rightGap is how much narrower the dialog is than designed,
// and negative when it is wider: at a width of 532 it is -100, so the message becomes 381 wide and
// the buttons move to x = 452. The qMax calls keep sizes from going below zero, as the memo's
// would in the collapsed dialog.
void TExceptionDialog::placeControls()
{
    const int w = width();
    const int h = height();
    const int rightGap = kDesignedWidth - w;
    TextLabel->setGeometry(56, 8, qMax(0, 281 - rightGap), 75);
    OkBtn->setGeometry(352 - rightGap, 4, 75, 25);
    DetailsBtn->setGeometry(352 - rightGap, 60, 75, 25);
    Bevel1->setGeometry(3, 91, qMax(0, 428 - rightGap), 9);
    DetailsMemo->setGeometry(4, 101, qMax(0, 424 - rightGap), qMax(0, h - 101 - m_memoBottomMargin));
}

void TExceptionDialog::setClientHeight(int height)
{
    resize(width(), height);
    // A hidden widget gets its resize event only when it is shown, so the controls are placed here
    // at once.
    placeControls();
}

// Switches between the collapsed and the expanded height. The height limits have to be loosened
// before a resize, since Qt clamps the new size to them, and the expanded height is saved on
// collapsing so that a size chosen by the user comes back.
void TExceptionDialog::ShowDetails(bool Show)
{
    DetailsShown = Show;
    QString base = DetailsBtn->text();
    // Strips the arrows of the previous state and keeps the translated word: "&Details >>" becomes
    // "&Details" and then "<< &Details".
    base.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    base = base.trimmed();
    QString caption;
    if (Show) {
        // With a collapsed height of 91 the expanded dialog cannot be made lower than 191.
        setMinimumHeight(CollapsedHeight + 100);
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        // Collapsing fixed the maximum at the collapsed height; without this the dialog could not
        // grow.
        setMaximumHeight(screen ? screen->geometry().height() : QWIDGETSIZE_MAX);
        caption = QStringLiteral("<< ") + base;
        setClientHeight(ExpandedClientHeight);
        // The memo keeps this distance to the bottom edge from now on.
        m_memoBottomMargin = 3;
        placeControls();
    } else {
        ExpandedClientHeight = height();
        caption = base + QStringLiteral(" >>");
        // The first collapse cuts the dialog off at the bevel, at y = 91, and remembers the height
        // that results. Later ones reuse it.
        if (CollapsedHeight == 0) {
            setMinimumHeight(0);
            setClientHeight(Bevel1->y());
            CollapsedHeight = height();
        } else {
            setMinimumHeight(0);
            setClientHeight(CollapsedHeight);
        }
        // Equal minimum and maximum fix the height while collapsed; the width can still be
        // changed.
        setMinimumHeight(CollapsedHeight);
        setMaximumHeight(CollapsedHeight);
        placeControls();
    }
    DetailsBtn->setText(caption);
    DetailsMemo->setEnabled(Show);
}

void TExceptionDialog::DetailsBtnClick()
{
    ShowDetails(!DetailsShown);
}

void TExceptionDialog::setMessageText(const QString &text)
{
    // The text is kept with its own line ends for ComposeReportText; the edit gets plain "\n".
    m_message = text;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    TextLabel->setPlainText(shown);
}

QStringList TExceptionDialog::detailLines() const
{
    const QString text = DetailsMemo->toPlainText();
    // Splitting an empty text would give one empty line, not none.
    if (text.isEmpty() && DetailsMemo->document()->blockCount() <= 1)
        return {};
    return text.split(QLatin1Char('\n'));
}

void TExceptionDialog::addDetailLines(const QStringList &lines)
{
    // Appending the empty join of no lines would still add a blank line to the memo.
    if (lines.isEmpty())
        return;
    DetailsMemo->appendPlainText(lines.join(QLatin1Char('\n')));
}

void TExceptionDialog::AddSeparatorLine()
{
    addDetailLines({ReportFormat::strRepeat(QString(SeparatorChar()), ReportLineWidth())});
}

void TExceptionDialog::AddReportDetails()
{
    AddDetailSections(AllDetailSections);
}

// Counts the rows the message takes when wrapped to the label's width and turns the vertical
// scroll bar on if they do not fit. With rows 15 pixels high, five fill the 75-pixel label exactly
// and need no bar; six need 90 and get one. Does nothing when the Tag asks to keep the bar as it
// is.
void TExceptionDialog::FitMessageScrollBar()
{
    if (Tag & TagKeepScrollBar)
        return;
    const QFontMetrics metrics(TextLabel->font());
    const int lineHeight = metrics.boundingRect(QStringLiteral("Wg")).height();
    const qreal margin = TextLabel->document()->documentMargin();
    const qreal width = TextLabel->contentsRect().width() - 2 * margin;
    int lines = 0;
    const QStringList paragraphs = TextLabel->toPlainText().split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, TextLabel->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the next line is created, as it decides where that one
            // starts. At least one pixel is used, however narrow the label.
            line.setLineWidth(qMax<qreal>(width, 1));
            ++count;
        }
        layout.endLayout();
        // An empty paragraph still takes up one row.
        lines += qMax(count, 1);
    }
    const bool needed = lines * lineHeight > TextLabel->contentsRect().height();
    TextLabel->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TExceptionDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for instance after being hidden; the report is built
    // for the first time only.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TExceptionDialog::FormShow()
{
    PrepareShow();
    QApplication::beep();
    if (RaisedOnMainThread && thread() == QCoreApplication::instance()->thread()) {
        // Posted once the dialog has really been painted: a window is shown
        // some time after it is asked to be, and a build that ran before
        // would leave a hole on the screen for as long as it takes.
        m_buildWaitsForPaint = true;
        update();
        // Builds the report even if no paint event arrives within this time.
        QTimer::singleShot(PaintWaitMs, this, [this] { postBuildReport(); });
        return;
    }
    BuildReport();
}

void TExceptionDialog::postBuildReport()
{
    // Both paintEvent and the timer call this; whichever comes first posts the event, so the
    // report is built once.
    if (m_buildPosted)
        return;
    m_buildPosted = true;
    QCoreApplication::postEvent(this, new QEvent(MSG_BUILD_REPORT));
}

void TExceptionDialog::customEvent(QEvent *event)
{
    if (event->type() == MSG_BUILD_REPORT) {
        HandleBuildReportMessage();
        return;
    }
    QDialog::customEvent(event);
}

void TExceptionDialog::HandleBuildReportMessage()
{
    // Paints at once, because no paint events are handled while BuildReport keeps this thread
    // busy.
    repaint();
    BuildReport();
}

// Fills the memo, writes the log and then scrolls back to the top. The order matters:
// AppendReportToLog composes its text from the memo, so the details must be there first. An
// exception passes through Finish and reaches event(), which hands it to failReport.
void TExceptionDialog::BuildReport()
{
    m_building = true;
    m_buildDeadline = QDeadlineTimer(BuildBudgetMs);
    setHourglass(true);
    // Spares a repaint for every block of lines added; Finish turns painting on again.
    DetailsMemo->setUpdatesEnabled(false);
    // However the details end, the dialog is left usable.
    struct Finish
    {
        TExceptionDialog *dialog;
        ~Finish()
        {
            dialog->m_building = false;
            dialog->DetailsMemo->setUpdatesEnabled(true);
            dialog->OkBtn->setEnabled(true);
            dialog->DetailsBtn->setEnabled(true);
            dialog->OkBtn->setFocus();
            setHourglass(false);
        }
    } finish{this};

    AddReportDetails();
    AppendReportToLog();
    QTextCursor start = DetailsMemo->textCursor();
    start.movePosition(QTextCursor::Start);
    DetailsMemo->setTextCursor(start);
    DetailsMemo->ensureCursorVisible();
    ReportDetailsAdded();
}

// Joins the message, a blank line and the details with "\r\n". The message "Boom" with the details
// "A" and "B" gives "Boom\r\n\r\nA\r\nB\r\n"; a message that already ends in "\r\n" gets no second
// one before the blank line.
QString TExceptionDialog::ComposeReportText() const
{
    QString text = m_message;
    if (!text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
    for (const QString &line : detailLines())
        text += line + QStringLiteral("\r\n");
    return text;
}

void TExceptionDialog::PutReportOnClipboard()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(ComposeReportText());
}

void TExceptionDialog::AppendReportToLog()
{
    if (!(Tag & TagAppendToLog))
        return;
    ReportLog->WriteHeader(ReportLineWidth());
    // Made once the header is written, so the log is closed even when composing or writing the
    // text throws.
    struct CloseLog
    {
        TSimpleExceptionLog *log;
        ~CloseLog() { log->Close(); }
    } closeLog{ReportLog};
    ReportLog->WriteText(ComposeReportText(), 0);
}

// Ctrl+C copies the whole report, not a selection, and beeps to confirm it. Called from
// eventFilter, so it works whichever of the four controls has the focus.
void TExceptionDialog::FormKeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
        PutReportOnClipboard();
        QApplication::beep();
    }
}

bool TExceptionDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        try {
            FormKeyDown(static_cast<QKeyEvent *>(event));
        } catch (...) {
            failReport(std::current_exception());
        }
    }
    // Never consumed: the focused control gets the key as well.
    return QDialog::eventFilter(watched, event);
}

bool TExceptionDialog::event(QEvent *event)
{
    // What fails in the report's own handlers ends the report, never the
    // program, and never replaces the report by one about the failure.
    try {
        return QDialog::event(event);
    } catch (...) {
        failReport(std::current_exception());
        // The event counts as handled; the exception must not travel on into Qt's event loop.
        return true;
    }
}

// Keeps the first failure, which runReport throws again after the dialog has closed; later ones
// are dropped. If the close cannot be queued, it is tried directly.
void TExceptionDialog::failReport(std::exception_ptr error) noexcept
{
    if (!m_failure)
        m_failure = error;
    // Closed from the event loop: the modal loop may not be running yet.
    try {
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    } catch (...) {
        try {
            done(QDialog::Rejected);
        } catch (...) {
        }
    }
}

void TExceptionDialog::keyPressEvent(QKeyEvent *event)
{
    // OK, Enter and the close box end the report; Esc is not one of them.
    if (event->matches(QKeySequence::Cancel)) {
        // Accepted without further action; QDialog's own handler would close the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TExceptionDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The form leaves room for the system's 32-pixel icon left of the
    // message. The icon is placed by the size it comes in, which may fall
    // short of the size asked for: placed by the style's own message-box
    // size instead, a larger one would start left of the window's edge.
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
    const QPixmap pixmap = icon.pixmap(QSize(ErrorIconSize, ErrorIconSize), devicePixelRatioF());
    const QSizeF shown = pixmap.deviceIndependentSize();
    // A 32-pixel icon lands at x = 56 - 32 - 15 = 9. The size is in device-independent pixels, so
    // this also holds on scaled screens.
    painter.drawPixmap(QPointF(TextLabel->x() - shown.width() - 15, TextLabel->y()), pixmap);
    if (m_buildWaitsForPaint)
        postBuildReport();
}

void TExceptionDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
    // Comes after the controls are placed, since a new label width changes how the message wraps.
    FitMessageScrollBar();
}

// ---- unit-level entry points ----

void TExceptionDialog::InstallExceptionHandler()
{
    ThreadList::instance().setSyncExceptionHandler([](TReportingThread *thread) { HandleThreadException(thread); });
    ThrowTracking::start();
    AppExceptionRoute::setHandler([](std::exception_ptr error) { HandleAppException(nullptr, error); });
}

void TExceptionDialog::RemoveExceptionHandler()
{
    AppExceptionRoute::setHandler({});
    ThreadList::instance().setSyncExceptionHandler({});
    ThrowTracking::stop();
}

namespace {

// Clears the re-entry guard however the report ends.
struct ReportGuard
{
    ReportGuard() { TExceptionDialog::ReportInProgress = true; }
    ~ReportGuard() { TExceptionDialog::ReportInProgress = false; }
    ReportGuard(const ReportGuard &) = delete;
    ReportGuard &operator=(const ReportGuard &) = delete;
};

} // namespace

// Both routes end here: one report at a time, on the main thread, and the
// exception still shown when its report fails.
void TExceptionDialog::ReportOnMainThread(std::exception_ptr E, TReportingThread *Thread)
{
    // No widget is ever made off the main thread.
    if (!AppExceptionRoute::onMainThread()) {
        // Thread is not passed on. The exception returns through the application route, so its
        // report names an address in place of the thread.
        AppExceptionRoute::handOver(E);
        return;
    }
    // The open dialog runs an event loop, so another exception can arrive during a report. It gets
    // the plain box, and the dialog on screen is left alone.
    if (ReportInProgress) {
        AppExceptionRoute::showDefaultOrPrint(E);
        return;
    }
    ReportGuard guard;
    try {
        ShowReport(E, Thread);
    } catch (...) {
        // The report failed; the exception it was about is still shown.
        AppExceptionRoute::showDefaultOrPrint(E);
    }
}

void TExceptionDialog::HandleAppException(QObject *, std::exception_ptr E)
{
    ReportOnMainThread(E, nullptr);
}

void TExceptionDialog::HandleThreadException(TReportingThread *Thread)
{
    if (!Thread)
        return;
    ReportOnMainThread(Thread->pendingException(), Thread);
}

// Collects what is known of a live exception. The second header line names the thread for a
// thread's exception; otherwise it gives the first recorded address, or 0 when no stack was
// recorded.
void TExceptionDialog::ShowReport(std::exception_ptr E, TReportingThread *Thread)
{
    const QString message = ReportFormat::reportMessage(AppExceptionRoute::messageOf(E));
    std::optional<ThrowTracking::StackRecord> record = ThrowTracking::findRecord(E);
    QStringList header{tr("Exception class: %1").arg(exceptionClassName(E))};
    if (Thread) {
        header.append(tr("Thread: %1").arg(ThreadList::instance().describe(Thread->threadId())));
    } else {
        const quintptr where = record && !record->addresses.empty() ? record->addresses.front() : 0;
        header.append(tr("Exception address: %1").arg(ReportFormat::address(where)));
    }
    // The record is moved away here, so the header has to be complete before this call.
    runReport(message, header, std::move(record), std::nullopt);
}

// Shared by live exceptions and crash records, and returns when the dialog is closed. A live
// exception passes no modules; a crash record passes those it was stored with. Throws if building
// or handling the report failed, so callers need a fallback.
void TExceptionDialog::runReport(const QString &message, const QStringList &header,
                                 std::optional<ThrowTracking::StackRecord> stack,
                                 std::optional<std::vector<LoadedModule>> modules)
{
    if (!ExceptionDialog)
        ExceptionDialog = new TExceptionDialog(nullptr);
    // Deletes the dialog on every way out, also when the kept failure is thrown below, so the next
    // report starts with a fresh one.
    struct Destroy
    {
        ~Destroy()
        {
            delete ExceptionDialog;
            ExceptionDialog = nullptr;
        }
    } destroy;
    TExceptionDialog *dialog = ExceptionDialog;

    dialog->RaisedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // Read before the dialog opens, as it takes the focus for itself.
    dialog->ControlAtException = QApplication::focusWidget();
    dialog->setMessageText(message);
    dialog->FitMessageScrollBar();
    dialog->addDetailLines(header);
    dialog->AddSeparatorLine();
    dialog->setStackRecord(std::move(stack));
    dialog->m_recordedModules = std::move(modules);

    // Everything above must be set by now: showing the dialog starts the build, and FormShow
    // already reads RaisedOnMainThread.
    Prompts::exec(dialog);
    if (dialog->m_failure)
        std::rethrow_exception(dialog->m_failure);
}

// ---- crashes of an earlier run ----

QString TExceptionDialog::CrashRecordFileName()
{
    return AppPaths::logDir() + QStringLiteral("Velquin_Crash.txt");
}

// Sets where a crash is recorded and lets a terminating thread wait for its report.
// ShowCrashOfLastRun reads the same file name at a later start.
void TExceptionDialog::InstallCrashReporting()
{
    CrashHandler::setRecordFile(CrashRecordFileName());
    CrashHandler::setTerminateReporter(&AppExceptionRoute::reportBeforeEnd);
}

void TExceptionDialog::ShowCrashOfLastRun()
{
    if (!AppExceptionRoute::onMainThread() || ReportInProgress)
        return;
    // Taken away before it is shown: a report that fails in turn must not
    // come back at every start.
    const CrashHandler::TakenRecord taken = CrashHandler::takeRecordFile(CrashRecordFileName());
    if (taken.text.isEmpty())
        return;
    std::optional<CrashRecord> record = CrashRecordFormat::parse(taken.text);
    // A record that cannot be parsed is dropped without a message; it has already been taken away.
    if (!record)
        return;
    if (taken.cut)
        record->cutFromSize = taken.fileSize;
    ReportGuard guard;
    try {
        ShowCrashReport(*record);
    } catch (...) {
        // The record holds no live exception, so one is made from its message for the plain box.
        AppExceptionRoute::showDefaultOrPrint(std::make_exception_ptr(Exception(CrashRecordFormat::message(*record))));
    }
}

QString TExceptionDialog::recordCutLine(qint64 fileSize)
{
    // Written with a binary unit and no decimals: a bound of 1048576 would read "1 MiB".
    const QString bound =
        QLocale::c().formattedDataSize(CrashRecordFormat::kMaxRecordBytes, 0, QLocale::DataSizeIecFormat);
    return tr("(The crash record was cut at %1; the rest of its %2 bytes is left out.)").arg(bound).arg(fileSize);
}

void TExceptionDialog::ShowCrashReport(const CrashRecord &record)
{
    // A crash that came from a signal has no exception type, so the signal's name stands in for
    // the class.
    const QString className = record.exceptionType.isEmpty()
                                  ? record.signalName
                                  : CodeLocations::demangle(record.exceptionType.toLocal8Bit().constData());
    QStringList header{tr("Exception class: %1").arg(className),
                       tr("Exception address: %1").arg(ReportFormat::address(record.instructionAddress))};
    // The stack and the modules below are only as far as the record was read.
    if (record.cutFromSize)
        header.append(recordCutLine(*record.cutFromSize));
    // Rebuilds a stack record from the stored values, so that runReport takes it like a live one.
    // The frames are kept whole in earlierRun, and their addresses are listed again in the same
    // order.
    ThrowTracking::StackRecord stack;
    stack.stamp = record.time;
    stack.threadId = record.threadId;
    stack.framesLeftOut = record.framesLeftOut;
    stack.earlierRun = record.frames;
    for (const CrashFrame &frame : record.frames)
        stack.addresses.push_back(frame.address);
    runReport(ReportFormat::reportMessage(CrashRecordFormat::message(record)), header, std::move(stack), record.modules);
}
