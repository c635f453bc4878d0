#pragma once

#include <QElapsedTimer>
#include <QString>

// A run's progress on the desktop's task bar or dock, for a user who works
// in another window meanwhile. It is said on the session bus the way
// launchers listen for it (com.canonical.Unity.LauncherEntry, read by the
// task managers and docks of several desktops); where no bus or no listener
// is, nothing happens.
class LauncherProgress
{
public:
    explicit LauncherProgress(const QString &desktopFile = QStringLiteral("velquin.desktop"));
    // The launcher is not left showing a run that is over.
    ~LauncherProgress();
    LauncherProgress(const LauncherProgress &) = delete;
    LauncherProgress &operator=(const LauncherProgress &) = delete;

    // 0 to 1. Sent when it moved by a percent or more, at most five times a
    // second, so a run of thousands of short documents does not flood the
    // bus; the end of a run is always sent.
    void show(double fraction);
    void hide();

private:
    void send(bool visible, double fraction);

    QString m_appUri;
    double m_sent = -1; // the fraction last sent; -1 while hidden
    QElapsedTimer m_sinceSent;
    static constexpr qint64 kLeastGapMs = 200;
};
