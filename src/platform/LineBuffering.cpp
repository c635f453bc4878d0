#include "platform/LineBuffering.h"

#include "platform/Descriptor.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the distributions put it.
const char *const kLibraries[] = {
    "/usr/libexec/coreutils/libstdbuf.so",
    "/usr/lib/coreutils/libstdbuf.so",
    "/usr/lib64/coreutils/libstdbuf.so",
};

// A library every process of the user would run: it must be the system's,
// and its folder too, so that nobody else can have changed it.
bool ownedBySystem(const char *path, bool regularFile)
{
    struct stat status;
    return ::lstat(path, &status) == 0 && (!regularFile || S_ISREG(status.st_mode)) && status.st_uid == 0
           && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QByteArray findLibrary()
{
    for (const char *path : kLibraries) {
        const QByteArray folder = QByteArray(path).left(QByteArray(path).lastIndexOf('/'));
        if (ownedBySystem(path, true) && ownedBySystem(folder.constData(), false))
            return path;
    }
    return QByteArray();
}

// The machine an ELF file is for (its class, byte order and machine);
// empty for a file that is no ELF file, such as a script.
QByteArray machineOf(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return QByteArray();
    char header[20];
    const ssize_t n = Descriptor::readFullyAt(fd, header, sizeof header, 0);
    ::close(fd);
    static const char kMagic[] = {'\x7f', 'E', 'L', 'F'};
    if (n != ssize_t(sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return QByteArray();
    return QByteArray(header + 4, 2) + QByteArray(header + 18, 2);
}

} // namespace

QProcessEnvironment withLineBufferedErrors(QProcessEnvironment environment, const QString &program)
{
    static const QByteArray library = findLibrary();
    static const QByteArray libraryMachine = library.isEmpty() ? QByteArray() : machineOf(library);
    if (library.isEmpty() || libraryMachine.isEmpty())
        return environment;
    // The loader would complain on the child's standard error about a
    // library built for another machine than the program.
    const QByteArray programMachine = machineOf(QFile::encodeName(program));
    if (!programMachine.isEmpty() && programMachine != libraryMachine)
        return environment;
    const QString preloaded = environment.value(QStringLiteral("LD_PRELOAD"));
    const QString found = QFile::decodeName(library);
    environment.insert(QStringLiteral("LD_PRELOAD"), preloaded.isEmpty() ? found : preloaded + QLatin1Char(':') + found);
    environment.insert(QStringLiteral("_STDBUF_E"), QStringLiteral("L"));
    return environment;
}
