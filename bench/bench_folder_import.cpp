// Import of a large generated tree through the window against find, with the
// memory per listed entry and the longest stall of a 10 ms timer.
#include "support/TestSupport.h"

#include "dialogs/TSelectDir.h"
#include "exception_report/VelquinApplication.h"
#include "main_window/FileListModel.h"
#include "main_window/THauptfenster.h"
#include "platform/widgets/Prompts.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

long statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return 0;
}

void resetPeak()
{
    // Writing 5 to clear_refs resets the peak resident size.
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, "5", 1);
        ::close(fd);
    }
}

void makeTree(const QString &root, int folders, int files)
{
    const QByteArray page = "<p>x</p>\n";
    int made = 0;
    for (int d = 0; d < folders; ++d) {
        // Folders nest a few levels deep, so the search really recurses.
        const QString folder = root + QStringLiteral("/g%1/d%2").arg(d % 50).arg(d);
        QDir().mkpath(folder);
        const int here = files / folders;
        for (int i = 0; i < here; ++i, ++made) {
            const char *ext = (made % 4 == 0) ? ".htm" : ".txt";
            const QByteArray path = QFile::encodeName(folder + QStringLiteral("/f%1").arg(i)) + ext;
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            [[maybe_unused]] const ssize_t n = ::write(fd, page.constData(), page.size());
            ::close(fd);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelquinApplication app(argc, argv);
    TestEnvironment env;
    Scratch s;
    const QString root = s.path() + QStringLiteral("tree");
    makeTree(root, 5000, 100000);

    // Warm the directory cache for both sides alike.
    QProcess warm;
    warm.start(QStringLiteral("find"), {root});
    warm.waitForFinished(-1);

    QElapsedTimer t;
    t.start();
    QProcess find;
    find.setStandardOutputFile(QStringLiteral("/dev/null"));
    find.start(QStringLiteral("find"), {root, QStringLiteral("-iname"), QStringLiteral("*.htm*"),
                                        QStringLiteral("-printf"), QStringLiteral("%s\\n")});
    find.waitForFinished(-1);
    const double findSeconds = t.elapsed() / 1000.0;

    THauptfenster w({QStringLiteral("velquin")});
    TSelectDir dialog(&w);
    w.setSelectDir(&dialog);
    w.show();
    Prompts::setExecHook([&](QDialog *) {
        dialog.ChosenPath = root;
        return int(QDialog::Accepted);
    });
    QTimer ticker;
    ticker.setInterval(10);
    QElapsedTimer since;
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = qMax(longest, since.restart()); });

    QCoreApplication::processEvents();
    resetPeak();
    const long rssBefore = statusKiB("VmRSS:");
    since.start();
    ticker.start();
    t.restart();
    w.SpeedButton4Click();
    const double importSeconds = t.elapsed() / 1000.0;
    ticker.stop();
    const long peak = statusKiB("VmHWM:");
    const int entries = w.fileList()->count();

    std::printf("folder import: %d entries in %.3f s, find %.3f s, ratio %.2f (target <= 3)\n", entries, importSeconds,
                findSeconds, importSeconds / findSeconds);
    std::printf("memory: peak grew by %ld KiB, %.0f bytes per listed entry\n", peak - rssBefore,
                entries ? (peak - rssBefore) * 1024.0 / entries : 0.0);
    std::printf("responsiveness: longest gap between 10 ms ticks %lld ms (target <= 50)\n",
                static_cast<long long>(longest));
    return 0;
}
