// The run's progress as the desktop's launcher hears it, on a session bus of
// the test's own.
#include "support/ui/StandInRun.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

namespace {

// One Update signal, cut down to the two properties the test judges. A property missing from the
// map reads as false or 0.0, because an invalid QVariant converts to those.
struct Heard
{
    bool visible = false;
    double progress = 0;
};

} // namespace

// A dbus-daemon of the test's own runs for the whole class, and update() appends the signals to
// heard in the order they arrive.
class TestLauncherProgress : public QObject
{
    Q_OBJECT

public:
    std::vector<Heard> heard;
    QString appUri;

public Q_SLOTS:
    void update(const QString &uri, const QVariantMap &properties)
    {
        appUri = uri;
        heard.push_back({properties.value(QStringLiteral("progress-visible")).toBool(),
                         properties.value(QStringLiteral("progress")).toDouble()});
    }

private:
    QProcess m_bus;

private Q_SLOTS:
    void initTestCase()
    {
        // Before the program's first look at the bus, which takes the
        // address once.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        m_bus.start(daemon,
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 60000);
        // The daemon writes its address as one line to descriptor 1. The line break must go, or it
        // would become part of the address.
        const QByteArray address = m_bus.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection listener = QDBusConnection::sessionBus();
        QVERIFY(listener.isConnected());
        // An empty service and path match any sender and object, so only the interface and the
        // signal name select what is heard.
        QVERIFY(listener.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), this, SLOT(update(QString, QVariantMap))));
    }

    void cleanupTestCase()
    {
        // With --nofork the daemon is the direct child of this process, so the kill reaches the
        // daemon itself.
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // The bar appears with the run, grows to full and goes with the run.
    void runShownAndTakenBack()
    {
        StandInRun run("args", 5);
        run.w().SpeedButton2Click();
        waitForRunEnd(run.w());
        // Signals are delivered by the event loop and can trail the end of the run, hence the wait
        // for a last one that hides the bar.
        QTRY_VERIFY_WITH_TIMEOUT(!heard.empty() && !heard.back().visible, 60000);
        QCOMPARE(appUri, QStringLiteral("application://velquin.desktop"));
        QVERIFY(heard.front().visible);
        QCOMPARE(heard.front().progress, 0.0);
        QVERIFY(heard.size() >= 3);
        // The last signal hides the bar, so the one before it must show it full. The size check
        // above keeps this index from wrapping.
        const Heard &full = heard[heard.size() - 2];
        QVERIFY(full.visible);
        QCOMPARE(full.progress, 1.0);
        // The loop leaves out the hiding signal, whose progress may fall back. With five signals
        // it compares 1 to 3 with their predecessors.
        for (size_t i = 1; i + 1 < heard.size(); ++i)
            QVERIFY(heard[i].progress >= heard[i - 1].progress);
    }
};

QTEST_MAIN(TestLauncherProgress)
#include "test_launcher_progress.moc"
