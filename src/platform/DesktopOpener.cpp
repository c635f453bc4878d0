#include "platform/DesktopOpener.h"

#include "platform/EditorLauncher.h"
#include "platform/FileSystem.h"
#include "platform/OpenFileLimit.h"
#include "platform/ProcessWait.h"

#include <QProcess>

#include <unistd.h>

namespace DesktopOpener {

namespace {

// xdg-open's own statuses, as its manual gives them.
QString statusText(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("it did not understand its command line");
    case 2:
        return QStringLiteral("it found no such file");
    case 3:
        return QStringLiteral("it found no application for it");
    case 4:
        return QStringLiteral("the application it started failed");
    default:
        return QStringLiteral("it ended with status %1").arg(status);
    }
}

} // namespace

QUrl fileUrl(const QString &path)
{
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + encodePath(path).toPercentEncoding("/"));
}

::Result<Outcome> open(const QString &path, QObject *owner, int waitMs)
{
    const QString program = EditorLauncher::findProgram(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return Outcome::NoOpener;

    auto *opener = new QProcess(owner);
    // Nothing of ours is handed on: in its generic mode the opener runs the
    // application itself, which may outlive us, and a pipe of ours would
    // break under it then. Its own session, as a detached start has it.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->setChildProcessModifier([] {
        ::setsid();
        OpenFileLimit::restoreInChild();
    });
    // The address is plain ASCII: the path's bytes travel percent-encoded.
    opener->start(program, {QString::fromLatin1(fileUrl(path).toEncoded())}, QIODevice::ReadOnly);
    if (!waitServed(*opener, waitMs)) {
        // Still at work: it goes when it ends.
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        return Outcome::HandedOver;
    }
    ::Result<Outcome> result = Outcome::HandedOver;
    if (opener->error() == QProcess::FailedToStart)
        result = Failure{0, QStringLiteral("xdg-open could not be started: %1").arg(opener->errorString())};
    else if (opener->exitStatus() != QProcess::NormalExit)
        result = Failure{0, QStringLiteral("xdg-open was ended by a signal")};
    else if (opener->exitCode() != 0)
        result = Failure{0, QStringLiteral("xdg-open: %1").arg(statusText(opener->exitCode()))};
    opener->deleteLater();
    return result;
}

} // namespace DesktopOpener
