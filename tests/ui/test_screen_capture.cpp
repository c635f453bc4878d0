// The windows the main window opens, as the screen shows them: on a real X
// display, with no window manager, the about box, a tool button's tip and
// the filter's drop-down must appear on the screen as they draw themselves,
// idle and while a run keeps the window busy.
// The test starts an X server of its own and runs itself there as a child,
// on the xcb platform, since the offscreen platform has no screen to read.
#include "support/ui/WindowTestSupport.h"

#include "ui/dialogs/TAboutBox.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/main_window/ProgramStart.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const char kChildSwitch[] = "--capture-child";
const char kDuringRun[] = "during a run";

// Pixels the widget leaves see-through. Without a compositor, as on plain X,
// the screen shows black there, and the screen and the widget's own picture
// would agree on a black rectangle.
qint64 seeThrough(const QImage &drawn)
{
    if (!drawn.hasAlphaChannel())
        return 0;
    const QImage argb = drawn.convertToFormat(QImage::Format_ARGB32);
    qint64 count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(line[x]) < 255;
    }
    return count;
}

// Share of the pixels that differ between what the widget draws and what the
// screen shows where it stands; 1 when the sizes differ or when the widget
// draws see-through.
double mismatch(QWidget *widget, QImage *screenShot = nullptr, QImage *ownShot = nullptr)
{
    const QImage drawn = widget->grab().toImage();
    if (seeThrough(drawn) > 0) {
        if (ownShot)
            *ownShot = drawn;
        return 1.0;
    }
    const QImage own = drawn.convertToFormat(QImage::Format_RGB32);
    const QRect place(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QImage screen = widget->screen()
                              ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    if (screenShot)
        *screenShot = screen;
    if (ownShot)
        *ownShot = own;
    if (own.isNull() || own.size() != screen.size())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < own.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(own.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < own.width(); ++x)
            differing += qAbs(qRed(a[x]) - qRed(b[x])) > 8 || qAbs(qGreen(a[x]) - qGreen(b[x])) > 8
                         || qAbs(qBlue(a[x]) - qBlue(b[x])) > 8;
    }
    return double(differing) / double(qint64(own.width()) * own.height());
}

QWidget *visibleTip()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    return nullptr;
}

// Shows what `what` names and gives the window that shows it.
QWidget *open(const QString &what, THauptfenster &window, TAboutBox &about, TSelectDir &selectDir)
{
    if (what == QLatin1String("main window"))
        return &window;
    if (what == QLatin1String("about box")) {
        window.SpeedButton6Click();
        return &about;
    }
    if (what == QLatin1String("folder dialog")) {
        selectDir.show();
        return &selectDir;
    }
    if (what == QLatin1String("tool tip")) {
        QToolButton *button = window.SpeedButton1;
        const QPoint at = button->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, button->mapToGlobal(at));
        QCoreApplication::sendEvent(button, &help);
        return visibleTip();
    }
    if (what == QLatin1String("filter drop-down")) {
        window.FilterComboBox->showPopup();
        return window.FilterComboBox->view()->window();
    }
    return nullptr;
}

// The child: the main window as the program starts it (its crash handler,
// exception route and dialogs included), then the one thing to look at.
// Exit code 0 when the screen shows it as it draws itself.
int childMain(int argc, char **argv, const QString &what, bool duringRun)
{
    std::optional<WindowTestEnvironment> env;
    ProgramStart start(argc, argv, [&env] { env.emplace(); });
    ProgramWindows windows({QStringLiteral("velquin")});
    THauptfenster &window = windows.main;
    TAboutBox &about = windows.about;
    TSelectDir &selectDir = windows.selectDir;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the main window was never shown\n");
        return 2;
    }
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window, 2000);
    Scratch files;
    if (duringRun) {
        // Lines come all the time and the run outlasts the test: the window
        // repaints its lists, panels and bar throughout.
        installFakeTidy(*env);
        qputenv("FAKE_TIDY_MODE", "slow");
        qputenv("FAKE_TIDY_LINES", "100000");
        qputenv("FAKE_TIDY_DELAY", "0.01");
        for (int i = 0; i < 3; ++i)
            env->filesToPick << files.write(QStringLiteral("d%1.htm").arg(i));
        window.SpeedButton1Click();
        window.CheckBox7->setChecked(true);
        window.SpeedButton2Click();
        QTest::qWait(300);
        if (!window.isRunning()) {
            std::fprintf(stderr, "the run did not go on\n");
            return 2;
        }
    }
    struct StopAtEnd
    {
        THauptfenster &window;
        ~StopAtEnd()
        {
            if (window.isRunning()) {
                window.stopRun();
                waitForRunEnd(window);
            }
        }
    } stopAtEnd{window};

    // However slow the machine, the windows settle in the end; only a screen
    // that never shows them fails.
    const QDeadlineTimer deadline(45000);
    double last = 1.0;
    QImage screenShot, ownShot;
    while (!deadline.hasExpired()) {
        QWidget *shown = visibleTip() && what == QLatin1String("tool tip") ? visibleTip() : nullptr;
        if (!shown)
            shown = open(what, window, about, selectDir);
        if (shown && shown->isVisible() && QTest::qWaitForWindowExposed(shown, 1000)) {
            QTest::qWait(100);
            last = mismatch(shown, &screenShot, &ownShot);
            if (last <= 0.01) {
                std::printf("%s matches\n", qPrintable(what));
                return 0;
            }
        }
        QTest::qWait(200);
    }
    const QString folder = qEnvironmentVariable("VELQUIN_CAPTURE_FOLDER");
    if (!folder.isEmpty()) {
        screenShot.save(folder + QStringLiteral("/screen.png"));
        ownShot.save(folder + QStringLiteral("/own.png"));
    }
    std::printf("%s: %.1f %% of the pixels on the screen differ from the window's own, %lld of its own "
                "pixels are see-through\n",
                qPrintable(what), last * 100.0, static_cast<long long>(seeThrough(ownShot)));
    return 1;
}

} // namespace

class TestScreenCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty())
            QSKIP("Xvfb is not installed");
        // The server picks a free display and writes its number to our pipe.
        m_server.setProgram(server);
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.start();
        QVERIFY2(m_server.waitForStarted(30000), qPrintable(m_server.errorString()));
        QByteArray number;
        const QDeadlineTimer deadline(60000);
        while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(1000);
            number += m_server.readAllStandardOutput();
        }
        QVERIFY2(number.contains('\n'), "Xvfb gave no display number");
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }

    void cleanupTestCase()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(30000))
                m_server.kill();
        }
    }

    void screenShowsWhatTheWindowDraws_data()
    {
        QTest::addColumn<QString>("what");
        // The main window first: when even that differs, the display is at fault.
        QTest::addColumn<bool>("duringRun");
        for (const char *what : {"main window", "about box", "folder dialog", "tool tip", "filter drop-down"})
            QTest::newRow(what) << QString::fromLatin1(what) << false;
        // The main window itself changes between its picture and the screen's.
        for (const char *what : {"about box", "tool tip", "filter drop-down"})
            QTest::addRow("%s, %s", what, kDuringRun) << QString::fromLatin1(what) << true;
    }

    void screenShowsWhatTheWindowDraws()
    {
        QFETCH(QString, what);
        QFETCH(bool, duringRun);
        QTemporaryDir shots;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("VELQUIN_CAPTURE_FOLDER"), shots.path());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        child.setProcessEnvironment(environment);
        QStringList arguments = {QLatin1String(kChildSwitch), what};
        if (duringRun)
            arguments << QLatin1String(kDuringRun);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
        QVERIFY2(child.waitForFinished(240000), "the child did not end");
        // Kept for a look when the screen differed.
        shots.setAutoRemove(child.exitCode() == 0);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        if (err.contains(QLatin1String("Could not load the Qt platform plugin"))
            || err.contains(QLatin1String("could not connect to display")))
            QSKIP(qPrintable(QStringLiteral("no xcb platform here: ") + err.left(300)));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(out + err.left(2000) + QStringLiteral(" (shots kept in ") + shots.path() + QLatin1Char(')')));
        QVERIFY(out.contains(QStringLiteral("matches")));
    }

private:
    QProcess m_server;
    QString m_display;
};

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], kChildSwitch) == 0) {
        const QString what = QString::fromLocal8Bit(argv[2]);
        const bool duringRun = argc >= 4 && std::strcmp(argv[3], kDuringRun) == 0;
        return childMain(argc, argv, what, duringRun);
    }
    QApplication app(argc, argv);
    TestScreenCapture test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_capture.moc"
