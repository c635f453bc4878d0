#include "platform/AppPaths.h"

#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString g_programFileOverride;
QString g_tempDirOverride;
QString g_tidySearchPath; // null: use PATH
bool g_tidySearchPathOverridden = false;
QString g_userStateDirOverride;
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

QString settingsFilePath()
{
    return programDir() + QStringLiteral("Velquin.ini");
}

QString logDir()
{
    return programDir();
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

} // namespace

QString privateScratchDir()
{
    if (!g_scratch.path.isEmpty() && isPrivateFolder(g_scratch.path))
        return decodePath(g_scratch.path) + QLatin1Char('/');
    QStringList bases;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && isPrivateFolder(encodePath(runtime)))
        bases << runtime;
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
    // Only an absolute XDG_STATE_HOME counts, as the base directory rules say.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!base.startsWith(QLatin1Char('/')))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return withTrailingSeparator(base) + QStringLiteral("velquin/");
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
