#include "platform/DesktopOpener.h"

#include "platform/EditorLauncher.h"
#include "platform/FileSystem.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace DesktopOpener {

namespace {

// The last line the opener wrote, which names its reason ("no method
// available for opening ..."), kept short for a message box.
QString lastWords(const QByteArray &output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QString last = QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.last().trimmed());
    constexpr qsizetype kLongest = 300;
    if (last.size() > kLongest)
        last = last.left(kLongest) + QStringLiteral("...");
    return last;
}

} // namespace

QUrl fileUrl(const QString &path)
{
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + encodePath(path).toPercentEncoding("/"));
}

Result open(const QString &path, QObject *owner, int waitMs)
{
    const QString program = EditorLauncher::findProgram(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return {};

    auto *opener = new QProcess(owner);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(opener, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(opener, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    bound.start(waitMs);
    // The address is plain ASCII: the path's bytes travel percent-encoded.
    opener->start(program, {QString::fromLatin1(fileUrl(path).toEncoded())}, QIODevice::ReadOnly);
    if (opener->state() != QProcess::NotRunning)
        loop.exec();

    if (opener->state() != QProcess::NotRunning) {
        // Still at work: it goes when it ends, and what it says from now on
        // is let through unread.
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        QObject::connect(opener, &QProcess::readyReadStandardError, opener,
                         [opener] { opener->readAllStandardError(); });
        opener->readAllStandardError();
        return {Outcome::HandedOver, QString()};
    }
    Result result;
    if (opener->error() == QProcess::FailedToStart) {
        result = {Outcome::Failed, QStringLiteral("xdg-open could not be started: %1").arg(opener->errorString())};
    } else if (opener->exitStatus() != QProcess::NormalExit) {
        result = {Outcome::Failed, QStringLiteral("xdg-open was ended by a signal")};
    } else if (opener->exitCode() != 0) {
        const QString words = lastWords(opener->readAllStandardError());
        result = {Outcome::Failed, words.isEmpty()
                                       ? QStringLiteral("xdg-open ended with status %1").arg(opener->exitCode())
                                       : QStringLiteral("xdg-open ended with status %1: %2").arg(opener->exitCode()).arg(words)};
    } else {
        result = {Outcome::HandedOver, QString()};
    }
    opener->deleteLater();
    return result;
}

} // namespace DesktopOpener
