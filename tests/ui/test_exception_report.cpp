// The exception route end to end: handlers that throw, the report dialog and
// what it shows, the recorded stacks and the thread route.
#include "core/ReportFormat.h"
#include "diagnostics/CodeLocations.h"
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/exception_report/TExceptionDialog.h"
#include "ui/exception_report/TReportingThread.h"
#include "ui/exception_report/VelquinApplication.h"
#include "ui/prompts/Prompts.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QException>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Snapshot of one report dialog. answerReport copies title, message and detail lines out of the
// dialog while it still exists, because the tests do most of their checks after the route has
// finished and the dialog is gone.
struct SeenReport
{
    QString title;
    QString message;
    QStringList lines;
};

// One message box from the default route, the one that takes over when a report can't be shown.
// The critical hook set in initTestCase fills it.
struct SeenBox
{
    QString title;
    QString text;
};

// Both lists start empty in a test because init clears them, so their sizes tell how many reports
// and boxes that test caused. An exact size of 1 also rules out a second report about the same
// exception.
std::vector<SeenReport> g_reports;
std::vector<SeenBox> g_boxes;
// Runs while the dialog is open and its details are built.
std::function<void(TExceptionDialog *)> g_whileOpen;

// Stands in for the modal exec of a dialog, as the exec hook. It shows the dialog, waits up to 20
// seconds for the Details button to be enabled, lets the test act through g_whileOpen, then takes
// the snapshot and hides the dialog. A dialog of another type is turned down at once and leaves no
// entry.
int answerReport(QDialog *dialog)
{
    auto *report = qobject_cast<TExceptionDialog *>(dialog);
    if (!report)
        return QDialog::Rejected;
    report->show();
    // Built, or closed because the report itself failed.
    if (!QTest::qWaitFor([report] { return report->DetailsBtn->isEnabled() || !report->isVisible(); }, 20000))
        qWarning("the report's details were never built");
    if (g_whileOpen)
        g_whileOpen(report);
    // Taken after g_whileOpen, so a nested exception raised there has been dealt with before this
    // entry is added. The entry is also added when the wait ended because the dialog closed
    // itself, so a failed report can still leave a snapshot, perhaps with incomplete lines.
    g_reports.push_back({report->windowTitle(), report->messageText(), report->detailLines()});
    report->hide();
    return QDialog::Accepted;
}

// Source line of the throw for kind 0. realReportDetails compares it with the line number printed
// in the top stack entry, so the expectation moves along when this file is edited.
int g_throwLine = 0;

// Kept out of line and followed by code, so the throw is neither inlined nor
// a tail call and its recorded line is this one.
[[gnu::noinline]] void throwingClick(int kind)
{
    switch (kind) {
    // The assignment stores its own line plus one, so the throw has to stay directly below it.
    // Even a comment or blank line put between the two would make realReportDetails expect the
    // wrong line.
    case 0:
        // The throw stands on the next line.
        g_throwLine = __LINE__ + 1;
        throw EInvalidOperation(QStringLiteral("Clicked wrongly"));
    case 1:
        throw std::runtime_error("standard failure");
    // Index 5 in a vector of size 0 makes at() throw std::out_of_range. The throw statement then
    // lies inside the standard library and not in this function, which checks that throws made by
    // library code are recorded too.
    case 2: {
        std::vector<int> empty;
        (void)empty.at(5);
        break;
    }
    case 3:
        QException().raise();
        break;
    case 4:
        // An int has no what() text to show. The report is expected to name the class as int and
        // to use the message "Unknown exception." instead.
        throw 42;
    case 5:
        throw EAbort();
    }
    asm volatile("" ::: "memory");
}

// The window whose handlers fail, in two ways: the button's click runs through runGuarded, while
// timerEvent throws straight into the event dispatch. The class has no Q_OBJECT, so its
// meta-object gives the name QWidget, and that is the name realReportDetails expects in the
// controls list.
class ExcTestWindow : public QWidget
{
public:
    ExcTestWindow()
    {
        // The object names here and below are part of the expected report text, as in QLineEdit
        // "NameEdit" and QWidget "TestWindow". Renaming one means changing realReportDetails as
        // well.
        setObjectName(QStringLiteral("TestWindow"));
        auto *layout = new QVBoxLayout(this);
        NameEdit = new QLineEdit(this);
        NameEdit->setObjectName(QStringLiteral("NameEdit"));
        ThrowBtn = new QPushButton(QStringLiteral("Throw"), this);
        ThrowBtn->setObjectName(QStringLiteral("ThrowBtn"));
        // The edit keeps the focus while the button is clicked.
        ThrowBtn->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(NameEdit);
        layout->addWidget(ThrowBtn);
        // The lambda reads kind when the click arrives and not when the connection is made, so
        // clickThrowing can pick another exception before each click.
        connect(ThrowBtn, &QPushButton::clicked, this, [this] { runGuarded([this] { throwingClick(kind); }); });
    }
    int kind = 0;
    QLineEdit *NameEdit;
    QPushButton *ThrowBtn;

protected:
    void timerEvent(QTimerEvent *event) override
    {
        // The timer has to go before the throw, since nothing after the throw runs. A timer of 0
        // ms left alive would fire on each pass of the event loop and raise one report after
        // another, where the test expects exactly one.
        killTimer(event->timerId());
        throw EMathError(QStringLiteral("Timer went wrong"));
    }
};

// Hands back the exception itself, kept alive by the exception_ptr after the catch block has
// ended. That lets a test look up its recorded stack later. Not inlined, so that the function's
// own name stands in the stack.
[[gnu::noinline]] std::exception_ptr throwFirst()
{
    try {
        throw EOSError(5, QStringLiteral("first"));
    } catch (...) {
        return std::current_exception();
    }
}

// Throws again on the same thread and swallows it. If the route kept just the stack of the latest
// throw, a report about throwFirst's exception would show this function instead.
[[gnu::noinline]] void throwAndCatchSecond()
{
    try {
        throw std::logic_error("second");
    } catch (const std::exception &) {
    }
}

// Fails in Execute to drive the thread route. The two constructor texts return in the report's
// thread line, as [Worker] "Imports files".
class FailingWorker : public TReportingThread
{
public:
    FailingWorker() : TReportingThread(QStringLiteral("Worker"), QStringLiteral("Imports files")) {}

protected:
    void Execute() override { throw EOSError(2, QStringLiteral("Die Datei fehlt")); }
};

// A debug-info server that takes every connection and never answers, as a
// server that hangs would. Counts who came.
class SilentDebugInfoServer
{
public:
    // Listens on the loopback address and starts the accepting thread. If a socket call fails it
    // returns early, with the port still 0 and no thread running; initTestCase checks the port and
    // stops the run there.
    SilentDebugInfoServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port passed to bind is 0 and the system picks a free one. getsockname
        // then overwrites the structure with the real port, which is read from it below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || listen(m_socket, 64) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                pollfd ready{m_socket, POLLIN, 0};
                // The wait ends after 100 ms even when nobody connects, so the loop gets to look
                // at m_stop again. With a plain blocking accept the join in the destructor could
                // wait forever.
                if (poll(&ready, 1, 100) <= 0)
                    continue;
                const int client = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    m_clients.push_back(client); // held open, never answered
                    ++m_connections;
                }
            }
        });
    }
    // The order matters: ask the thread to stop, wait for it, then close the descriptors. Closing
    // the listening socket first would leave the thread polling a descriptor that is closed or
    // already reused.
    ~SilentDebugInfoServer()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        for (const int client : m_clients)
            close(client);
        if (m_socket >= 0)
            close(m_socket);
    }
    quint16 port() const { return m_port; }
    int connections() const { return m_connections.load(); }

private:
    int m_socket = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Atomic because the tests read it on the main thread while the server thread may be counting.
    std::atomic<int> m_connections{0};
    // Needs no lock: the server thread fills it, and the destructor reads it after joining that
    // thread.
    std::vector<int> m_clients;
};

// Points to the server that lives in main. It is set before the tests start, and the server
// outlasts them, so the slots may use it throughout.
SilentDebugInfoServer *g_debugInfoServer = nullptr;

// The text already ends with a full stop and has two blanks in the middle. The test expects it
// back unchanged, so neither a second stop may be added nor the blanks be merged.
[[gnu::noinline]] void workerThrow()
{
    throw EOSError(2, QStringLiteral("Systemfehler.  Code: 2."));
    asm volatile("" ::: "memory");
}

// Lives in a thread with its own event loop; its timer handler fails.
class ThrowingWorker : public QObject
{
public:
    // Belongs to the test and has to be set before the timer is started, because the queued call
    // below uses it without a check. It is released once, after the later throws are done.
    QSemaphore *otherThrowsDone = nullptr;

protected:
    // Queues the batch of later throws first and then fails. The queued call can't run until this
    // handler has been left by the exception and the worker's event loop has gone on, so the 300
    // throws come after the one to be reported.
    void timerEvent(QTimerEvent *event) override
    {
        killTimer(event->timerId());
        // Many throws on this thread after the failing one, before the main
        // thread gets to its report.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Pushes 300 further throws through the same thread's tracking. The record of
                // workerThrow's exception has to survive them, or the report would show the wrong
                // stack or none.
                for (int i = 0; i < 300; ++i) {
                    try {
                        throw std::logic_error("later");
                    } catch (const std::logic_error &) {
                    }
                }
                otherThrowsDone->release();
            },
            Qt::QueuedConnection);
        workerThrow();
    }
};

// Builds a deep stack by recursion: a depth of 100 gives 101 frames of this function, since depth
// 0 is a call as well. The deepest call throws and catches, and the pointer is passed back up. The
// statement after the recursive call keeps it from becoming a tail call, which would fold the
// frames into one.
[[gnu::noinline]] std::exception_ptr throwFromDepth(int depth)
{
    if (depth == 0) {
        try {
            throw EInvalidOperation(QStringLiteral("deep"));
        } catch (...) {
            return std::current_exception();
        }
    }
    std::exception_ptr error = throwFromDepth(depth - 1);
    asm volatile("" ::: "memory");
    return error;
}

// A report that fails on the way, the way an exhausted heap would make it.
class FailingDialog : public TExceptionDialog
{
public:
    // InBuild lets the dialog fail while module versions are being read, WhenShown makes it fail
    // in PrepareShow. Both throw std::bad_alloc, so the route has to cope with an exception that
    // comes from its own dialog.
    enum Where { InBuild, WhenShown };
    explicit FailingDialog(Where where) : m_where(where) {}

protected:
    void PrepareShow() override
    {
        if (m_where == WhenShown)
            throw std::bad_alloc();
    }
    ModuleVersion VersionOf(const QString &path) override
    {
        // The counter moves just for InBuild, because && stops at the first false part. The first
        // two calls reach the base class and the third throws, so the failure comes with part of
        // the work already done. A fourth call would succeed again.
        if (m_where == InBuild && ++m_versions == 3)
            throw std::bad_alloc();
        return TExceptionDialog::VersionOf(path);
    }

private:
    Where m_where;
    int m_versions = 0;
};

QStringList g_messages;

// Message handler that keeps warnings and worse and drops debug and info output. The worker test
// requires the list to stay empty, so a warning from Qt, such as one about using objects from the
// wrong thread, fails it.
void collectMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The offscreen platform's own remark about size hints says nothing
    // about the program.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("propagateSizeHints")))
        g_messages << message;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init before each test
// function and each data row. One window and one set of hooks serve the whole run, so a test that
// replaces a hook has to put it back. reportNeverWaitsForADebugInfoServer has to stay first,
// because it measures the process's first report.
class TestExceptionReport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ExcTestWindow *m_window = nullptr;

    // Returns after the whole route has run: the click, the throw, the dialog answered by
    // answerReport and the clean-up. That is why the tests can look at g_reports on the next line
    // without waiting. The function's name is also looked for in the stack by realReportDetails.
    void clickThrowing(int kind)
    {
        m_window->kind = kind;
        QTest::mouseClick(m_window->ThrowBtn, Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Before anything is looked up: the environment of a desktop that
        // names a debug-info server, here one that never answers.
        QVERIFY(g_debugInfoServer && g_debugInfoServer->port() != 0);
        qputenv("DEBUGINFOD_URLS", QByteArray("http://127.0.0.1:") + QByteArray::number(g_debugInfoServer->port()));
        // A fresh folder of its own, so that no answer cached by an earlier run can take the place
        // of a request and hide it from the connection count.
        qputenv("DEBUGINFOD_CACHE_PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("debuginfod-cache"))));
        // The report's log would go beside the program: keep it in a scratch folder.
        AppPaths::setProgramFilePathOverride(m_dir.filePath(QStringLiteral("Velquin")));
        QCoreApplication::setApplicationName(QStringLiteral("Velquin"));
        TExceptionDialog::InstallExceptionHandler();
        Prompts::setExecHook(answerReport);
        Prompts::setCriticalHook([](QWidget *, const QString &title, const QString &text) {
            g_boxes.push_back({title, text});
        });
        m_window = new ExcTestWindow;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        // No report of the whole run ever asked the server.
        QCOMPARE(g_debugInfoServer->connections(), 0);
        delete m_window;
        TExceptionDialog::RemoveExceptionHandler();
        Prompts::setExecHook({});
        Prompts::setCriticalHook({});
    }

    void init()
    {
        g_reports.clear();
        g_boxes.clear();
        // The callbacks capture locals of their test by reference. One left over from the previous
        // test would write to variables that no longer exist, so it is dropped before anything can
        // open a dialog.
        g_whileOpen = {};
        // A widget gets the keyboard focus just while its window is active. The list of active
        // controls in the report starts from the focused widget, so the focus has to be settled
        // before a test throws.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_window->NameEdit->setFocus();
    }

    // The process's first report, with the stack through Qt's libraries whose
    // debug information is not on this machine.
    void reportNeverWaitsForADebugInfoServer()
    {
        // The time covers everything from the click to the closed dialog. A request to the silent
        // server would show in two ways, as a long wait and as a counted connection; the second
        // catches a request that was given up quickly.
        QElapsedTimer timer;
        timer.start();
        clickThrowing(0);
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(g_reports.size(), size_t(1));
        QVERIFY2(elapsed < 3000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        QCOMPARE(g_debugInfoServer->connections(), 0);
        // Local symbols still name the throwing function.
        QVERIFY(g_reports.front().lines.join(QLatin1Char('\n')).contains(QStringLiteral("throwingClick(int)")));
    }

    void buildStartsAfterFirstPaint()
    {
        // Event filter that notes the order of events. A filter sees an event before the dialog
        // handles it, so the line count is taken just before the first paint and the build flag
        // just before the build starts.
        struct PaintOrder : QObject
        {
            TExceptionDialog *dialog = nullptr;
            bool painted = false;
            bool built = false;
            bool builtAfterPaint = false;
            qsizetype linesAtFirstPaint = -1;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (watched == dialog && event->type() == QEvent::Paint && !painted) {
                    painted = true;
                    linesAtFirstPaint = dialog->detailLines().size();
                }
                if (watched == dialog && event->type() == TExceptionDialog::MSG_BUILD_REPORT) {
                    built = true;
                    // Keeps the state of this moment. Looking at painted after the test would tell
                    // nothing, as it is true by then in either order.
                    builtAfterPaint = painted;
                }
                return false;
            }
        } order;
        // The filter goes on before answerReport shows the dialog, so the first paint can't slip
        // past it. The hook holds a reference to a local, which is why the usual one is put back
        // right after the click.
        Prompts::setExecHook([&order](QDialog *dialog) {
            order.dialog = qobject_cast<TExceptionDialog *>(dialog);
            dialog->installEventFilter(&order);
            return answerReport(dialog);
        });
        clickThrowing(0);
        Prompts::setExecHook(answerReport);
        QCOMPARE(g_reports.size(), size_t(1));
        QVERIFY(order.built);
        QVERIFY(order.builtAfterPaint);
        // Painted with the header only: message, class, address, separator.
        QCOMPARE(order.linesAtFirstPaint, qsizetype(3));
        QVERIFY(g_reports.front().lines.size() > 3);
    }

    void workerExceptionIsReportedOnTheMainThread()
    {
        QThread thread;
        ThrowingWorker worker;
        QSemaphore otherThrowsDone;
        worker.otherThrowsDone = &otherThrowsDone;
        worker.moveToThread(&thread);
        thread.start();
        bool reportedOnMain = false;
        bool dialogOnMain = false;
        g_whileOpen = [&](TExceptionDialog *dialog) {
            reportedOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            dialogOnMain = dialog->thread() == QCoreApplication::instance()->thread();
        };
        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
        // Qt lets a timer be started just from the thread its object lives in. The call is
        // therefore queued to the worker's own event loop instead of being made here.
        QMetaObject::invokeMethod(
            &worker, [&worker] { worker.startTimer(0); }, Qt::QueuedConnection);
        // The main thread takes the report only after the worker has thrown
        // many more exceptions.
        QVERIFY(otherThrowsDone.tryAcquire(1, 20000));
        // Up to this point the main thread was blocked in the semaphore and handled no events, so
        // the report had to wait behind the 300 later throws. This loop now runs events and lets
        // it through.
        QTRY_COMPARE_WITH_TIMEOUT(g_reports.size(), size_t(1), 20000);
        // The thread has to be finished before the locals go out of scope: destroying a running
        // QThread ends the program, and the worker must not be destroyed while its thread may
        // still use it.
        thread.quit();
        QVERIFY(thread.wait(20000));
        qInstallMessageHandler(previous);

        QVERIFY(reportedOnMain);
        QVERIFY(dialogOnMain);
        QCOMPARE(g_messages, QStringList());
        const SeenReport &report = g_reports.front();
        QCOMPARE(report.message, QStringLiteral("Systemfehler.  Code: 2."));
        QCOMPARE(report.lines.value(0), QStringLiteral("Exception class: EOSError"));
        QVERIFY(report.lines.value(1) != QStringLiteral("Exception address: ") + ReportFormat::address(0));
        // The stack recorded on the worker at its throw.
        QVERIFY2(report.lines.join(QLatin1Char('\n')).contains(QStringLiteral("workerThrow()")),
                 qPrintable(report.lines.join(QLatin1Char('\n'))));
        QVERIFY(g_boxes.empty());
    }

    void reportFailureKeepsTheOriginalMessage_data()
    {
        QTest::addColumn<int>("where");
        QTest::addColumn<bool>("defaultBoxFails");
        QTest::newRow("allocation fails in the build") << int(FailingDialog::InBuild) << false;
        QTest::newRow("allocation fails when shown") << int(FailingDialog::WhenShown) << false;
        QTest::newRow("the default box fails as well") << int(FailingDialog::InBuild) << true;
    }

    void reportFailureKeepsTheOriginalMessage()
    {
        QFETCH(int, where);
        QFETCH(bool, defaultBoxFails);
        bool boxFailed = false;
        if (defaultBoxFails) {
            Prompts::setCriticalHook([&boxFailed](QWidget *, const QString &title, const QString &text) {
                // Fails on the first call and records a later one. An empty g_boxes at the end
                // therefore shows that the default box was not tried a second time.
                if (!boxFailed) {
                    boxFailed = true;
                    throw std::bad_alloc();
                }
                g_boxes.push_back({title, text});
            });
        }
        // Puts the failing dialog where the route looks for its current one, so the next report
        // uses it instead of a normal dialog. The checks after the click require the place to be
        // empty again.
        TExceptionDialog::ExceptionDialog = new FailingDialog(FailingDialog::Where(where));
        clickThrowing(0);
        // Comes before the first check on purpose. A failed QVERIFY returns from the function at
        // once and would leave a hook behind that refers to the local boxFailed.
        Prompts::setCriticalHook([](QWidget *, const QString &title, const QString &text) {
            g_boxes.push_back({title, text});
        });

        QVERIFY(!TExceptionDialog::ExceptionDialog);
        QVERIFY(!TExceptionDialog::ReportInProgress);
        // Never a report about the failure itself.
        for (const SeenReport &report : g_reports)
            QCOMPARE(report.message, QStringLiteral("Clicked wrongly."));
        if (defaultBoxFails) {
            QVERIFY(boxFailed);
            QVERIFY(g_boxes.empty());
        } else {
            QCOMPARE(g_boxes.size(), size_t(1));
            QCOMPARE(g_boxes.front().title, QStringLiteral("Velquin"));
            QCOMPARE(g_boxes.front().text, QStringLiteral("Clicked wrongly."));
        }
        // Nothing escaped: the program goes on with the next event.
        bool ranNext = false;
        QTimer::singleShot(0, m_window, [&] { ranNext = true; });
        QTRY_VERIFY(ranNext);
        // With the failing dialog gone, this click has to produce an ordinary report again. It is
        // the last entry in g_reports, which may or may not hold one from the failed attempt.
        clickThrowing(0);
        QCOMPARE(g_reports.back().message, QStringLiteral("Clicked wrongly."));
    }

    void longStackEndsWithTheFramesLeftOut()
    {
        const std::exception_ptr error = throwFromDepth(100);
        const auto record = ThrowTracking::findRecord(error);
        QVERIFY(record);
        QCOMPARE(record->addresses.size(), size_t(ThrowTracking::kMaxRecordedFrames));
        // The recursion alone gives 101 frames and the test's callers add more. Less the recorded
        // ones, more than 100 minus the limit must be left over.
        QVERIFY(record->framesLeftOut > 100 - ThrowTracking::kMaxRecordedFrames);
        AppExceptionRoute::raise(error);
        QCOMPARE(g_reports.size(), size_t(1));
        const QStringList lines = g_reports.front().lines;
        const qsizetype heading = lines.indexOf(QRegularExpression(QStringLiteral("^Stack list, generated .+")));
        QVERIFY(heading > 0);
        // The search starts at the heading, because the same line of 100 dashes already stands at
        // index 2, below the class and address. The line just before the separator found here is
        // the last of the stack list.
        const qsizetype separator = lines.indexOf(QString(100, QLatin1Char('-')), heading);
        QVERIFY(separator > heading);
        QCOMPARE(lines.value(separator - 1), QStringLiteral("(%1 more frames left out)").arg(record->framesLeftOut));
    }

    void collapsedDialogIsCentredAndEscDoesNotCloseIt()
    {
        bool stillOpenAfterEsc = false;
        bool closedByEnter = false;
        QRect geometry;
        QRect frame;
        QRect available;
        g_whileOpen = [&](TExceptionDialog *dialog) {
            // The positions are read first, since the Return key below closes the dialog.
            geometry = dialog->geometry();
            frame = dialog->frameGeometry();
            available = dialog->screen()->availableGeometry();
            bool rejected = false;
            bool accepted = false;
            const QMetaObject::Connection onReject =
                QObject::connect(dialog, &QDialog::rejected, dialog, [&rejected] { rejected = true; });
            const QMetaObject::Connection onAccept =
                QObject::connect(dialog, &QDialog::accepted, dialog, [&accepted] { accepted = true; });
            // Sent to the button, as the user's key would be with the focus there. By default a
            // QDialog rejects itself on Esc, so this dialog has to hold that back; both the
            // visibility and the signal are checked.
            QTest::keyClick(dialog->OkBtn, Qt::Key_Escape);
            stillOpenAfterEsc = dialog->isVisible() && !rejected;
            QTest::keyClick(dialog->OkBtn, Qt::Key_Return);
            closedByEnter = !dialog->isVisible() && accepted;
            // The two slots write to locals of this callback, while the dialog lives on and is
            // hidden by answerReport afterwards. They have to be gone before the callback returns.
            QObject::disconnect(onReject);
            QObject::disconnect(onAccept);
        };
        clickThrowing(0);
        QCOMPARE(g_reports.size(), size_t(1));
        QCOMPARE(geometry.height(), 91);
        // Measured with the window frame, as the title bar belongs to what the user sees centred.
        // One pixel of difference is allowed for rounding, for example with the odd height of 91.
        QVERIFY2(qAbs(frame.center().y() - available.center().y()) <= 1,
                 qPrintable(QStringLiteral("%1 in %2").arg(geometry.center().y()).arg(available.center().y())));
        QVERIFY(qAbs(frame.center().x() - available.center().x()) <= 1);
        QVERIFY(stillOpenAfterEsc);
        QVERIFY(closedByEnter);
    }

    void handlerExceptionsReachTheReport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("message");
        QTest::newRow("ours") << 0 << "EInvalidOperation"
                              << "Clicked wrongly.";
        QTest::newRow("standard library") << 1 << "std::runtime_error"
                                          << "standard failure.";
        QTest::newRow("inside libstdc++") << 2 << "std::out_of_range"
                                          << "";
        QTest::newRow("inside Qt") << 3 << "QException"
                                   << "";
        QTest::newRow("not an exception class") << 4 << "int"
                                                << "Unknown exception.";
    }

    void handlerExceptionsReachTheReport()
    {
        QFETCH(int, kind);
        QFETCH(QString, className);
        QFETCH(QString, message);
        clickThrowing(kind);
        QCOMPARE(g_reports.size(), size_t(1));
        const SeenReport &report = g_reports.front();
        QCOMPARE(report.title, QStringLiteral("Velquin - application error"));
        // An empty message in the table means that the wording belongs to the library and may
        // differ between versions. In that case the full stop at the end is all that is checked.
        if (!message.isEmpty())
            QCOMPARE(report.message, message);
        QVERIFY(report.message.endsWith(QLatin1Char('.')));
        QCOMPARE(report.lines.value(0), QStringLiteral("Exception class: ") + className);
        // The throw was recorded, even one made inside a library.
        const QString addressLine = report.lines.value(1);
        QVERIFY2(addressLine.startsWith(QStringLiteral("Exception address: ")), qPrintable(addressLine));
        // 19 is the length of "Exception address: " with its blank, so the rest has to be exactly
        // the fixed number of address digits.
        QCOMPARE(addressLine.size(), 19 + ReportFormat::kAddressDigits);
        QVERIFY2(addressLine != QStringLiteral("Exception address: ") + ReportFormat::address(0),
                 qPrintable(addressLine));
        QCOMPARE(report.lines.value(2), QString(100, QLatin1Char('-')));
        QVERIFY(!TExceptionDialog::ReportInProgress);
        QVERIFY(!TExceptionDialog::ExceptionDialog);
        QVERIFY(g_boxes.empty());

        // The program goes on with the next event.
        bool ranNext = false;
        QTimer::singleShot(0, m_window, [&] { ranNext = true; });
        QTRY_VERIFY(ranNext);
    }

    void timerHandlerExceptionReachesTheReport()
    {
        // The timer fires from the event loop that the next line runs. Unlike a click it doesn't
        // pass through runGuarded, so the exception has to be caught where the application
        // delivers events.
        m_window->startTimer(0);
        QTRY_COMPARE(g_reports.size(), size_t(1));
        QCOMPARE(g_reports.front().message, QStringLiteral("Timer went wrong."));
        QCOMPARE(g_reports.front().lines.value(0), QStringLiteral("Exception class: EMathError"));
        bool ranNext = false;
        QTimer::singleShot(0, m_window, [&] { ranNext = true; });
        QTRY_VERIFY(ranNext);
    }

    void abortIsSilent()
    {
        clickThrowing(5);
        QVERIFY(g_reports.empty());
        QVERIFY(g_boxes.empty());
    }

    void exceptionDuringReportGoesToDefaultBox()
    {
        TExceptionDialog *first = nullptr;
        g_whileOpen = [&](TExceptionDialog *dialog) {
            first = dialog;
            // The second exception comes while the first dialog is still open. It must neither
            // open another dialog nor replace the current one, so one report and one box are
            // expected in the end.
            clickThrowing(1);
            // Inside a lambda a failed QCOMPARE returns from the lambda and not from the test. The
            // failure is recorded, but the lines after the click still run.
            QCOMPARE(TExceptionDialog::ExceptionDialog, first);
        };
        clickThrowing(0);
        QCOMPARE(g_reports.size(), size_t(1));
        QCOMPARE(g_boxes.size(), size_t(1));
        QCOMPARE(g_boxes.front().title, QStringLiteral("Velquin"));
        QCOMPARE(g_boxes.front().text, QStringLiteral("standard failure."));
        QVERIFY(first);
    }

    void defaultBoxFullStop_data()
    {
        // The default box adds a full stop after a letter, but leaves a text alone that ends with
        // a dot, an exclamation mark, a parenthesis or a blank, or that is empty. The report's
        // rule is different, as the rows of reportMessage_data show: there "Oops!" becomes
        // "Oops!." and an empty text becomes ".".
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Fehler"
                                << "Fehler.";
        QTest::newRow("dot") << "Fehler."
                             << "Fehler.";
        QTest::newRow("exclamation") << "Fehler!"
                                     << "Fehler!";
        QTest::newRow("parenthesis") << "Fehler (2)"
                                     << "Fehler (2)";
        QTest::newRow("blank") << "Fehler "
                               << "Fehler ";
        QTest::newRow("empty") << ""
                               << "";
    }

    void defaultBoxFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The click below is just there to have a report open. The message under test is raised
        // meanwhile, and that sends it to the default box.
        g_whileOpen = [&](TExceptionDialog *) {
            AppExceptionRoute::raise(std::make_exception_ptr(EInvalidOperation(message)));
        };
        clickThrowing(0);
        QCOMPARE(g_boxes.size(), size_t(1));
        QCOMPARE(g_boxes.front().text, shown);
    }

    void reportMessage_data()
    {
        // Line breaks come out as CR LF. A pair of CR LF counts as one break, a single CR or LF as
        // one too, so in "one\n\rtwo" the LF gives the first break and the CR, followed by a
        // letter, the second.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ends with dot") << "Done."
                                       << "Done.";
        QTest::newRow("no dot") << "Oops"
                                << "Oops.";
        QTest::newRow("exclamation gets a dot") << "Oops!"
                                                << "Oops!.";
        QTest::newRow("empty") << ""
                               << ".";
        QTest::newRow("bare LF") << "one\ntwo"
                                 << "one\r\ntwo.";
        QTest::newRow("bare CR") << "one\rtwo"
                                 << "one\r\ntwo.";
        QTest::newRow("CR LF kept") << "one\r\ntwo"
                                    << "one\r\ntwo.";
        QTest::newRow("LF CR is two breaks") << "one\n\rtwo"
                                             << "one\r\n\r\ntwo.";
    }

    void reportMessage()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        g_whileOpen = [&](TExceptionDialog *dialog) {
            QString expectedLabel = shown;
            // A QPlainTextEdit returns its text with plain LF between the lines, whatever was put
            // in, while messageText keeps CR LF.
            expectedLabel.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QCOMPARE(dialog->TextLabel->toPlainText(), expectedLabel);
        };
        AppExceptionRoute::raise(std::make_exception_ptr(EInvalidOperation(message)));
        QCOMPARE(g_reports.size(), size_t(1));
        QCOMPARE(g_reports.front().message, shown);
    }

    void messageScrollBar()
    {
        TExceptionDialog dialog;
        // Shown first because a hidden widget puts off its resize event until it is shown. The
        // checks after resize() below rely on the event having been handled already, as they don't
        // call FitMessageScrollBar themselves.
        dialog.show();
        dialog.setMessageText(QStringLiteral("Short."));
        dialog.FitMessageScrollBar();
        QCOMPARE(dialog.TextLabel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        QStringList lines;
        for (int i = 0; i < 20; ++i)
            lines << QStringLiteral("Line %1").arg(i);
        dialog.setMessageText(lines.join(QStringLiteral("\r\n")));
        dialog.FitMessageScrollBar();
        QCOMPARE(dialog.TextLabel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        // One long paragraph fits the wide label but not a narrow one.
        dialog.setMessageText(QString(30, QLatin1Char('W')).append(QLatin1Char(' ')).repeated(2));
        // The text is two runs of 30 letters with a blank after each, so it can wrap between them.
        // By the margins in formLayout the label is 151 narrower than the dialog: 1049 pixels at a
        // width of 1200, but just 49 at 200.
        dialog.resize(1200, dialog.height());
        QCOMPARE(dialog.TextLabel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        dialog.resize(200, dialog.height());
        QCOMPARE(dialog.TextLabel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        // Tag bit 1 leaves the scroll bar as it is.
        dialog.Tag = TExceptionDialog::TagKeepScrollBar;
        // This text fits without a scroll bar, as the first check showed. The policy stays on from
        // the narrow width above, which proves that the tag holds back the change.
        dialog.setMessageText(QStringLiteral("Short."));
        dialog.FitMessageScrollBar();
        QCOMPARE(dialog.TextLabel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    void formLayout()
    {
        TExceptionDialog dialog;
        // The button stays disabled until the details have been built. answerReport relies on this
        // as its sign that a report is complete.
        QVERIFY(!dialog.DetailsBtn->isEnabled());
        dialog.show();
        QCOMPARE(dialog.objectName(), QStringLiteral("ExceptionDialog"));
        QCOMPARE(dialog.width(), 432);
        QCOMPARE(dialog.minimumWidth(), 200);
        QCOMPARE(dialog.TextLabel->geometry(), QRect(56, 8, 281, 75));
        QCOMPARE(dialog.OkBtn->geometry(), QRect(352, 4, 75, 25));
        QCOMPARE(dialog.DetailsBtn->geometry(), QRect(352, 60, 75, 25));
        QCOMPARE(dialog.OkBtn->text(), QStringLiteral("&OK"));
        QVERIFY(dialog.OkBtn->isDefault());
        QVERIFY(dialog.TextLabel->isReadOnly());
        QVERIFY(dialog.DetailsMemo->isReadOnly());
        QCOMPARE(dialog.DetailsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(dialog.TextLabel->toolTip(), QStringLiteral("Use Ctrl+C to copy the report to the clipboard"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        // Right-anchored controls follow the right edge.
        dialog.resize(532, dialog.height());
        // The dialog grew by 100, from 432 to 532. The label takes this up in its width, from 281
        // to 381, while the button keeps its size and moves from 352 to 452.
        QCOMPARE(dialog.TextLabel->geometry(), QRect(56, 8, 381, 75));
        QCOMPARE(dialog.OkBtn->geometry().topLeft(), QPoint(452, 4));
        QCOMPARE(dialog.DetailsMemo->width(), 524);
    }

    // The system's error icon stands whole left of the message, its
    // top-left corner at (9, 8), and nothing of it left of that.
    void errorIconDrawnWhole()
    {
        TExceptionDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Converted to the format of the expected image, since QImage counts images of different
        // formats as different even when they look the same.
        const QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QColor background = dialog.palette().color(QPalette::Window);
        QImage expected(32, 32, QImage::Format_ARGB32_Premultiplied);
        expected.fill(background);
        {
            // The block ends the painter before the image is compared. The background is filled in
            // first because the icon may have transparent parts, which show the window colour in
            // the dialog too.
            QPainter painter(&expected);
            const QIcon icon = dialog.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &dialog);
            painter.drawPixmap(0, 0, icon.pixmap(32, 32));
        }
        // Guards against an empty pass: with a style that has no icon, the expected image would be
        // plain background, and a dialog that draws nothing would match it.
        QImage plain(32, 32, QImage::Format_ARGB32_Premultiplied);
        plain.fill(background);
        QVERIFY2(expected != plain, "the style has no error icon to draw");
        QCOMPARE(shot.copy(9, 8, 32, 32), expected);
        // The strip of 9 pixels left of the icon, down to row 47. The icon covers rows 8 to 39, so
        // a part of it drawn too far left would be found here.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 9; ++x)
                QCOMPARE(QColor(shot.pixel(x, y)), background);
    }

    void expandAndCollapse()
    {
        g_whileOpen = [](TExceptionDialog *dialog) {
            const int screenHeight = dialog->screen()->geometry().height();
            // Opens collapsed at the bevel.
            QCOMPARE(dialog->DetailsBtn->text(), QStringLiteral("&Details >>"));
            QCOMPARE(dialog->height(), 91);
            QCOMPARE(dialog->CollapsedHeight, 91);
            // Equal minimum and maximum fix the height, so the user can't pull the collapsed
            // dialog open without the button.
            QCOMPARE(dialog->minimumHeight(), 91);
            QCOMPARE(dialog->maximumHeight(), 91);
            QVERIFY(!dialog->DetailsMemo->isEnabled());
            QVERIFY(dialog->OkBtn->hasFocus());

            QTest::mouseClick(dialog->DetailsBtn, Qt::LeftButton);
            QCOMPARE(dialog->DetailsBtn->text(), QStringLiteral("<< &Details"));
            QCOMPARE(dialog->height(), 255);
            QCOMPARE(dialog->DetailsMemo->height(), 151);
            QCOMPARE(dialog->minimumHeight(), 191);
            QCOMPARE(dialog->maximumHeight(), screenHeight);
            QVERIFY(dialog->DetailsMemo->isEnabled());

            // The user enlarges it; collapsing and expanding brings that back.
            dialog->resize(dialog->width(), 400);
            // The details box is 104 pixels lower than the dialog: 255 gives the 151 seen above,
            // and 400 gives 296.
            QCOMPARE(dialog->DetailsMemo->height(), 400 - 101 - 3);
            QTest::mouseClick(dialog->DetailsBtn, Qt::LeftButton);
            QCOMPARE(dialog->DetailsBtn->text(), QStringLiteral("&Details >>"));
            QCOMPARE(dialog->height(), 91);
            QTest::mouseClick(dialog->DetailsBtn, Qt::LeftButton);
            // Back at the user's 400 and not at the initial 255, so collapsing has to remember the
            // height before it sets 91.
            QCOMPARE(dialog->height(), 400);
            QCOMPARE(dialog->DetailsMemo->height(), 400 - 101 - 3);
        };
        clickThrowing(0);
        QCOMPARE(g_reports.size(), size_t(1));
    }

    void ctrlCCopiesTheReport_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+C") << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift+C") << int(Qt::ControlModifier | Qt::ShiftModifier);
    }

    void ctrlCCopiesTheReport()
    {
        QFETCH(int, modifiers);
        QString copied;
        QString composed;
        g_whileOpen = [&](TExceptionDialog *dialog) {
            QVERIFY(!dialog->DetailsShown);
            // Emptied first, so that text left by an earlier test can't pass for a fresh copy.
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(dialog->OkBtn, Qt::Key_C, Qt::KeyboardModifiers(modifiers));
            copied = QGuiApplication::clipboard()->text();
            composed = dialog->ComposeReportText();
        };
        clickThrowing(0);
        QCOMPARE(copied, composed);
        // The text is the message, an empty line and the details, with a break after the last
        // line, so the split ends in one empty part. With 3 details there are 6 parts, and mid(2,
        // 3) below gives exactly the details.
        const QStringList lines = copied.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0), QStringLiteral("Clicked wrongly."));
        QCOMPARE(lines.value(1), QString());
        QCOMPARE(lines.value(2), QStringLiteral("Exception class: EInvalidOperation"));
        // Every detail line, collapsed or not, and nothing after the last break.
        QCOMPARE(lines.mid(2, lines.size() - 3), g_reports.front().lines);
        QVERIFY(copied.endsWith(QStringLiteral("\r\n")));
        QVERIFY(!copied.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    }

    void recordedStackBelongsToTheCaughtException()
    {
        // The order is the point of this test: the first exception is kept, a second is thrown and
        // swallowed, and then the record is looked up for the first one. It has to be found by the
        // exception and not by the time of the throw.
        const std::exception_ptr first = throwFirst();
        throwAndCatchSecond();
        const auto record = ThrowTracking::findRecord(first);
        QVERIFY(record);
        QVERIFY(!record->addresses.empty());
        const std::vector<CodeLocation> where = CodeLocations::resolve(record->addresses.front());
        QVERIFY(!where.empty());
        // One address may resolve to several entries. The last one is taken here and has to name
        // the function that threw.
        QVERIFY2(where.back().procedureName.contains(QStringLiteral("throwFirst")),
                 qPrintable(where.back().procedureName));

        TExceptionDialog::HandleAppException(nullptr, first);
        QCOMPARE(g_reports.size(), size_t(1));
        const QStringList lines = g_reports.front().lines;
        QCOMPARE(lines.value(0), QStringLiteral("Exception class: EOSError"));
        QCOMPARE(lines.value(1),
                 QStringLiteral("Exception address: ") + ReportFormat::address(record->addresses.front()));
        const QString stack = lines.join(QLatin1Char('\n'));
        QVERIFY(stack.contains(QStringLiteral("throwFirst")));
        QVERIFY(!stack.contains(QStringLiteral("throwAndCatchSecond")));
    }

    void threadRoute()
    {
        FailingWorker worker;
        worker.start();
        QTRY_COMPARE_WITH_TIMEOUT(g_reports.size(), size_t(1), 20000);
        // The report can be shown before the worker has finished. Waiting for its end is needed
        // for the last check, which expects the thread to be off the list.
        QVERIFY(worker.wait(20000));
        const SeenReport &report = g_reports.front();
        QCOMPARE(report.message, QStringLiteral("Die Datei fehlt."));
        QCOMPARE(report.lines.value(0), QStringLiteral("Exception class: EOSError"));
        // Builds the id as the report prints it, in hexadecimal with at least 8 digits and capital
        // letters: 48879 becomes 0000BEEF.
        const QString id = QStringLiteral("%1").arg(worker.threadId(), 8, 16, QLatin1Char('0')).toUpper();
        QCOMPARE(report.lines.value(1), QStringLiteral("Thread: %1 [Worker] \"Imports files\"").arg(id));
        // Its stack is the worker's, recorded at its throw.
        QVERIFY(report.lines.join(QLatin1Char('\n')).contains(QStringLiteral("FailingWorker::Execute")));
        // Once it has ended, the thread is no longer listed.
        QCOMPARE(ThreadList::instance().describe(worker.threadId()), QString());
    }

    void realReportDetails()
    {
        g_whileOpen = [](TExceptionDialog *dialog) { QVERIFY(dialog->ControlAtException); };
        m_window->NameEdit->setFocus();
        clickThrowing(0);
        QCOMPARE(g_reports.size(), size_t(1));
        const QStringList lines = g_reports.front().lines;
        const QString separator(100, QLatin1Char('-'));

        // Stack: the heading, then the throwing function at the recorded line.
        const qsizetype heading = lines.indexOf(QRegularExpression(QStringLiteral("^Stack list, generated .+")));
        // The header takes the indices 0 to 2, that is class, address and separator, so the stack
        // heading has to be at 3 and the throwing function at 4.
        QVERIFY2(heading == 3, qPrintable(lines.join(QLatin1Char('\n'))));
        const QString top = lines.value(4);
        // The captures are the address, the source line, the line offset and the hexadecimal byte
        // offset. The first has to equal the address in the header and the second g_throwLine,
        // which ties the top stack entry to the actual throw.
        const QRegularExpression form(
            QStringLiteral("^\\[([0-9A-F]{%1})\\] test_exception_report\\.\\(anonymous "
                           "namespace\\)::throwingClick\\(int\\) \\(Line (\\d+), "
                           "\"test_exception_report\\.cpp\" \\+ (\\d+)\\) \\+ \\$([0-9A-F]+)$")
                .arg(ReportFormat::kAddressDigits));
        const QRegularExpressionMatch match = form.match(top);
        QVERIFY2(match.hasMatch(), qPrintable(top));
        QCOMPARE(match.captured(2).toInt(), g_throwLine);
        QVERIFY(match.captured(3).toInt() > 0);
        QCOMPARE(lines.value(1), QStringLiteral("Exception address: ") + match.captured(1));
        QVERIFY(lines.join(QLatin1Char('\n')).contains(QStringLiteral("TestExceptionReport::clickThrowing(int)")));

        // System.
        const qsizetype system = lines.indexOf(QRegularExpression(QStringLiteral("^System   : .*")));
        QVERIFY(system > heading);
        QCOMPARE(lines.value(system - 1), separator);
        QVERIFY(lines.value(system + 1).startsWith(QStringLiteral("Processor: ")));
        QVERIFY(lines.value(system + 2).startsWith(QStringLiteral("Display  : ")));
        QVERIFY(lines.value(system + 2).endsWith(QStringLiteral(" bpp")));
        QCOMPARE(lines.value(system + 3), separator);

        // Modules, lowest base first, our executable with its version.
        QCOMPARE(lines.value(system + 4), QStringLiteral("List of loaded modules:"));
        // Matches the line that opens a module, with its base address and full path. Other lines
        // in this block must be indented version lines or start with an angle bracket, so a line
        // of unknown form fails the test.
        const QRegularExpression moduleLine(
            QStringLiteral("^\\[([0-9A-F]{%1})\\] (/.*)$").arg(ReportFormat::kAddressDigits));
        quint64 previous = 0;
        int modules = 0;
        qsizetype at = system + 5;
        bool sawSelf = false;
        for (; at < lines.size() && lines.at(at) != separator; ++at) {
            const QRegularExpressionMatch m = moduleLine.match(lines.at(at));
            if (!m.hasMatch()) {
                QVERIFY2(lines.at(at).startsWith(QString(ReportFormat::kModuleIndentWidth, QLatin1Char(' ')))
                             || lines.at(at).startsWith(QLatin1Char('<')),
                         qPrintable(lines.at(at)));
                continue;
            }
            const quint64 base = m.captured(1).toULongLong(nullptr, 16);
            QVERIFY(base >= previous);
            previous = base;
            ++modules;
            if (m.captured(2) == QCoreApplication::applicationFilePath()) {
                sawSelf = true;
                // The version of the test program itself, on the line below its path. The number
                // has to be changed here together with the one the program is built with.
                QCOMPARE(lines.value(at + 1).trimmed(), QStringLiteral("1.2.1.36 - 1.2.1.36"));
            }
        }
        QVERIFY(sawSelf);
        QVERIFY(modules > 5);
        QVERIFY(lines.join(QLatin1Char('\n'))
                    .contains(QRegularExpression(QStringLiteral("libQt6Core\\.so[^\\n]*\\n +6\\.\\d+\\.\\d+\\.0 - "))));

        // Active controls, from the focused edit out to the window.
        QCOMPARE(lines.value(at + 1), QStringLiteral("Active Controls hierarchy:"));
        QCOMPARE(lines.value(at + 2), QStringLiteral("QLineEdit \"NameEdit\""));
        QCOMPARE(lines.value(at + 3), QStringLiteral("QWidget \"TestWindow\""));
        QCOMPARE(lines.value(at + 4), separator);
        QCOMPARE(lines.size(), at + 5);
    }

    void controlDestroyedDuringReportIsNotTouched()
    {
        // A child of the window, but deleted by the hook below. Qt takes a deleted child off its
        // parent, so the window doesn't delete it a second time.
        auto *edit = new QLineEdit(m_window);
        edit->show();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        g_whileOpen = [](TExceptionDialog *) {};
        // The dialog's exec hook runs before the details; destroy the
        // control before they are built.
        Prompts::setExecHook([edit](QDialog *dialog) mutable {
            // At this point the exception has been caught and the focused control noted, but the
            // details are not built yet. The report must notice that the control is gone and leave
            // out its whole block.
            delete edit;
            return answerReport(dialog);
        });
        clickThrowing(0);
        // The replaced hook still holds the pointer to the deleted edit. Another dialog going
        // through it would delete the control twice.
        Prompts::setExecHook(answerReport);
        QCOMPARE(g_reports.size(), size_t(1));
        QVERIFY(!g_reports.front().lines.contains(QStringLiteral("Active Controls hierarchy:")));
    }
};

int main(int argc, char **argv)
{
    // The application object of the program, so exceptions take its route.
    VelquinApplication app(argc, argv);
    // Created before the tests run, since initTestCase puts its port into the environment. Its
    // destructor runs after qExec has returned and stops the thread.
    SilentDebugInfoServer server;
    g_debugInfoServer = &server;
    TestExceptionReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_exception_report.moc"
