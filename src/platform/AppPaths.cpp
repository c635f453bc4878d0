#include "platform/AppPaths.h"

#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

// The data and documentation folders of an install, seen from the folder the
// program is installed to; the build passes both.
#ifndef VELQUIN_DATADIR_FROM_BINDIR
#define VELQUIN_DATADIR_FROM_BINDIR "../share"
#endif
#ifndef VELQUIN_DOCDIR_FROM_BINDIR
#define VELQUIN_DOCDIR_FROM_BINDIR "../share/doc/velquin"
#endif

namespace {
QString g_programFileOverride;
QString g_tempDirOverride;
QString g_tidySearchPath; // null: use PATH
bool g_tidySearchPathOverridden = false;
QString g_userStateDirOverride;
AppPaths::WritableCheck g_writableCheck;

bool isWritable(const QString &path)
{
    if (g_writableCheck)
        return g_writableCheck(path);
    const QByteArray bytes = encodePath(path);
    struct stat st
    {
    };
    if (::stat(bytes.constData(), &st) != 0)
        return false;
    // A folder takes new files only when it can be both written and entered.
    if (S_ISDIR(st.st_mode))
        return ::access(bytes.constData(), W_OK | X_OK) == 0;
    return S_ISREG(st.st_mode) && ::access(bytes.constData(), W_OK) == 0;
}

bool isRegularFile(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(encodePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Something lies under the name that can hold no file of ours: a folder, a
// named pipe, a device, a link that leads nowhere or round in a circle.
bool takenByOtherThanAFile(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(encodePath(path).constData(), &st) == 0 && !isRegularFile(path);
}

// Creates the folder and its missing parents, each readable by the user
// alone, as the base directory rules ask. A failure shows later, when the
// file in it cannot be written.
void makeUserFolder(const QString &dir)
{
    if (isExistingFolder(dir))
        return;
    const QByteArray bytes = encodePath(dir);
    for (qsizetype end = 1; end <= bytes.size(); ++end) {
        if (end < bytes.size() && bytes.at(end) != '/')
            continue;
        if (::mkdir(bytes.left(end).constData(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

// One of the base directory variables, or its default below the home
// folder; only an absolute value counts, as the rules say.
QString baseDirectory(const char *variable, const QString &defaultBelowHome)
{
    const QString value = decodePath(qgetenv(variable));
    if (value.startsWith(QLatin1Char('/')))
        return withTrailingSeparator(value);
    QString home = decodePath(qgetenv("HOME"));
    if (!home.startsWith(QLatin1Char('/')))
        home = QDir::homePath();
    return withTrailingSeparator(home) + defaultBelowHome;
}

// A folder of the install, given relative to the program's folder.
QString installedFolder(const char *fromProgramDir)
{
    return QDir::cleanPath(AppPaths::programDir() + QLatin1String(fromProgramDir)) + QLatin1Char('/');
}

// The program runs from where an install put it: the menu entry that the
// install lays down beside it says so, whatever the prefix was.
bool isInstalledCopy()
{
    return isRegularFile(installedFolder(VELQUIN_DATADIR_FROM_BINDIR) + QStringLiteral("applications/velquin.desktop"));
}

} // namespace

namespace AppPaths {

QString programFilePath()
{
    if (!g_programFileOverride.isEmpty())
        return g_programFileOverride;
    return QCoreApplication::applicationFilePath();
}

QString programDir()
{
    return folderPart(programFilePath());
}

QString tempDir()
{
    if (!g_tempDirOverride.isEmpty())
        return withTrailingSeparator(g_tempDirOverride);
    return withTrailingSeparator(QDir::tempPath());
}

QString tidyFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("tidy.exe");
#else
    return QStringLiteral("tidy");
#endif
}

QString tidyProgram()
{
    const QString local = programDir() + tidyFileName();
    const QFileInfo info(local);
    if (info.isFile() && info.isExecutable())
        return local;
    QString found;
    if (g_tidySearchPathOverridden) {
        if (!g_tidySearchPath.isEmpty())
            found = QStandardPaths::findExecutable(tidyFileName(), g_tidySearchPath.split(QDir::listSeparator()));
    } else {
        found = QStandardPaths::findExecutable(tidyFileName());
    }
    return found.isEmpty() ? local : found;
}

QString tidyMissingText()
{
    const QFileInfo program(tidyProgram());
    if (program.isFile() && program.isExecutable())
        return {};
    return QStringLiteral("tidy was not found beside the program nor on PATH (install the package 'tidy')");
}

bool keptBesideProgram(const QString &fileName)
{
    const QString dir = programDir();
    // An installed copy shares its folder with other programs: nothing of
    // the user's goes there, whoever runs it, root included.
    if (isInstalledCopy())
        return false;
    // The file could be neither read nor replaced there; the user's own
    // folder serves as it does for a program folder that takes no file.
    if (!fileName.isEmpty() && takenByOtherThanAFile(dir + fileName))
        return false;
    if (isWritable(dir))
        return true;
    return !fileName.isEmpty() && isWritable(dir + fileName);
}

QString settingsFilePath()
{
    const QString name = QStringLiteral("Velquin.ini");
    if (keptBesideProgram(name))
        return programDir() + name;
    const QString dir = userConfigDir();
    makeUserFolder(dir);
    return dir + name;
}

QString logDir()
{
    if (keptBesideProgram())
        return programDir();
    const QString dir = userStateDir();
    makeUserFolder(dir);
    return dir;
}

QString userConfigDir()
{
    return baseDirectory("XDG_CONFIG_HOME", QStringLiteral(".config/")) + QStringLiteral("velquin/");
}

namespace {

// Removes the scratch folder and the files in it when the program ends.
struct ScratchFolder
{
    QByteArray path;
    ~ScratchFolder()
    {
        if (path.isEmpty())
            return;
        if (DIR *dir = ::opendir(path.constData())) {
            while (const dirent *entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..")
                    ::unlinkat(::dirfd(dir), name.constData(), 0);
            }
            ::closedir(dir);
        }
        ::rmdir(path.constData());
    }
};

ScratchFolder g_scratch;

bool isPrivateFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
           && (st.st_mode & 077) == 0;
}

// A shared folder in memory, sticky so that no other user can move what we
// make in it.
bool isSharedMemoryFolder(const QByteArray &path)
{
    struct statfs fs;
    struct stat st;
    return ::statfs(path.constData(), &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::lstat(path.constData(), &st) == 0
           && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
}

} // namespace

QString privateScratchDir()
{
    if (!g_scratch.path.isEmpty() && isPrivateFolder(g_scratch.path))
        return decodePath(g_scratch.path) + QLatin1Char('/');
    QStringList bases;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && isPrivateFolder(encodePath(runtime)))
        bases << runtime;
    // Without a runtime folder, memory is still preferred to the disk: tidy's
    // output is written and emptied there for every document checked, and on
    // a disk's file system each emptying costs more than the rest of the
    // document's turn.
    if (isSharedMemoryFolder(QByteArrayLiteral("/dev/shm")))
        bases << QStringLiteral("/dev/shm");
    bases << tempDir();
    for (const QString &base : bases) {
        // mkdtemp makes the folder with mode 0700 under a fresh name, so no
        // other user can have placed it, or a link in its stead.
        QByteArray pattern = encodePath(withTrailingSeparator(base) + QStringLiteral("velquin-XXXXXX"));
        if (::mkdtemp(pattern.data())) {
            g_scratch.path = pattern;
            return decodePath(pattern) + QLatin1Char('/');
        }
    }
    return QString();
}

QString userStateDir()
{
    if (!g_userStateDirOverride.isEmpty())
        return withTrailingSeparator(g_userStateDirOverride);
    return baseDirectory("XDG_STATE_HOME", QStringLiteral(".local/state/")) + QStringLiteral("velquin/");
}

QString licenceFilePath()
{
    const QString beside = programDir() + QStringLiteral("gpl.txt");
    if (isRegularFile(beside))
        return beside;
    const QString installed = installedFolder(VELQUIN_DOCDIR_FROM_BINDIR) + QStringLiteral("gpl.txt");
    if (isRegularFile(installed))
        return installed;
    return beside;
}

QString absolutePath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    QByteArray buffer(4096, '\0');
    while (::getcwd(buffer.data(), size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE)
            return path;
        buffer.resize(buffer.size() * 2);
    }
    const QString current = withTrailingSeparator(decodePath(QByteArray(buffer.constData())));
    // Only "." is dropped: ".." after a link leads elsewhere than the text says.
    QStringView rest(path);
    while (rest.startsWith(QLatin1String("./")))
        rest = rest.sliced(2);
    if (rest == QLatin1String("."))
        rest = QStringView();
    return current + rest.toString();
}

void setWritableCheckOverride(WritableCheck check)
{
    g_writableCheck = std::move(check);
}

void setUserStateDirOverride(const QString &dir)
{
    g_userStateDirOverride = dir;
}

void setProgramFilePathOverride(const QString &path)
{
    g_programFileOverride = path;
}

void setTempDirOverride(const QString &dir)
{
    g_tempDirOverride = dir;
}

void setTidySearchPathOverride(const QString &searchPath)
{
    g_tidySearchPathOverridden = !searchPath.isNull();
    g_tidySearchPath = searchPath;
}

} // namespace AppPaths
