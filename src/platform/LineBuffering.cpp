#include "platform/LineBuffering.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Where the distributions put it.
const char *const kLibraries[] = {
    "/usr/libexec/coreutils/libstdbuf.so",
    "/usr/lib/coreutils/libstdbuf.so",
    "/usr/lib64/coreutils/libstdbuf.so",
};

// A library every process of the user would run: it must be the system's,
// and its folder too, so that nobody else can have changed it.
bool ownedBySystem(const char *path)
{
    struct stat status;
    return ::lstat(path, &status) == 0 && status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString library()
{
    for (const char *path : kLibraries) {
        struct stat status;
        if (::lstat(path, &status) != 0 || !S_ISREG(status.st_mode) || !ownedBySystem(path))
            continue;
        const QByteArray folder = QByteArray(path).left(QByteArray(path).lastIndexOf('/'));
        if (ownedBySystem(folder.constData()))
            return QFile::decodeName(path);
    }
    return QString();
}

} // namespace

QProcessEnvironment withLineBufferedErrors(QProcessEnvironment environment)
{
    static const QString found = library();
    if (found.isEmpty())
        return environment;
    const QString preloaded = environment.value(QStringLiteral("LD_PRELOAD"));
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       preloaded.isEmpty() ? found : preloaded + QLatin1Char(':') + found);
    environment.insert(QStringLiteral("_STDBUF_E"), QStringLiteral("L"));
    return environment;
}
