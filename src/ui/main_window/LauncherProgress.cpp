/*
 * Sends a run's progress as a signal on the session bus and remembers in m_sent what was sent
 * last, so that small or hasty steps are dropped and hiding is sent only after a show.
 */
#include "ui/main_window/LauncherProgress.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

const char kInterface[] = "com.canonical.Unity.LauncherEntry";

} // namespace

LauncherProgress::LauncherProgress(const QString &desktopFile)
    : m_appUri(QStringLiteral("application://") + desktopFile)
{
}

LauncherProgress::~LauncherProgress()
{
    hide();
}

void LauncherProgress::show(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The first show and the end pass at once; otherwise both the step and the pause must be large
    // enough. After 0.50, a show of 0.505 is dropped, and within 200 ms so is 0.52.
    if (m_sent >= 0 && fraction < 1.0 && (std::abs(fraction - m_sent) < 0.01 || m_sinceSent.elapsed() < kLeastGapMs))
        return;
    send(true, fraction);
    m_sent = fraction;
    m_sinceSent.start();
}

void LauncherProgress::hide()
{
    if (m_sent < 0)
        return;
    send(false, 0);
    // Hidden again: the next show is sent whatever its fraction.
    m_sent = -1;
}

void LauncherProgress::send(bool visible, double fraction)
{
    // Looked at once: where no bus is, every later look would cost as much.
    static const bool haveBus = QDBusConnection::sessionBus().isConnected();
    if (!haveBus)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Listeners go by the application's address; the object path only has
    // to be ours alone.
    const QByteArray id = QCryptographicHash::hash(m_appUri.toUtf8(), QCryptographicHash::Md5).toHex();
    QDBusMessage update =
        QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/") + QString::fromLatin1(id),
                                   QLatin1String(kInterface), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress-visible"), visible);
    properties.insert(QStringLiteral("progress"), fraction);
    update << m_appUri << properties;
    bus.send(update);
}
