/*
 * Gives tests temporary folders and points the program's paths into one of them. TestEnvironment
 * sets the overrides and clears them when it goes, and installFakeTidy() puts a script named tidy
 * into its program folder. The scripts are steered by environment variables, which belong to the
 * whole process and outlast a TestEnvironment, so they are cleared separately.
 */
#include "support/TestSupport.h"

#include "platform/AppPaths.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

Scratch::Scratch()
{
    QVERIFY2(m_dir.isValid(), "temporary folder");
}

QString Scratch::write(const QString &relative, const QByteArray &content) const
{
    const QString full = path() + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    // qFatal ends the whole test program, so callers need not check the returned path.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(full));
    f.write(content);
    return full;
}

QString Scratch::mkdir(const QString &relative) const
{
    const QString full = path() + relative;
    QDir().mkpath(full);
    return full;
}

QByteArray Scratch::read(const QString &relative) const
{
    // An absolute path is taken as it is. A file that cannot be opened reads as empty.
    QFile f(relative.startsWith(QLatin1Char('/')) ? relative : path() + relative);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

TestEnvironment::TestEnvironment()
{
    AppPaths::setProgramFilePathOverride(programFile());
    AppPaths::setTempDirOverride(m_program.mkdir(QStringLiteral("tmp")));
    // Backups and other state of a test never reach the real home folder.
    AppPaths::setUserStateDirOverride(m_program.mkdir(QStringLiteral("state")));
}

TestEnvironment::~TestEnvironment()
{
    AppPaths::setProgramFilePathOverride(QString());
    AppPaths::setTempDirOverride(QString());
    AppPaths::setUserStateDirOverride(QString());
    // Not set by the constructor, but a test may have done so, and it must not reach the next one.
    AppPaths::setTidySearchPathOverride(QString());
}

QString TestEnvironment::programFile() const
{
    return m_program.path() + QStringLiteral("velquin");
}

void installFakeTidy(TestEnvironment &env, const QString &scriptName)
{
    const QString source = QStringLiteral(VELQUIN_TEST_SOURCE_DIR "/tools/") + scriptName;
    const QString target = env.programFolder().path() + QStringLiteral("tidy");
    // QFile::copy does not overwrite, so a second install would fail without this.
    QFile::remove(target);
    QVERIFY(QFile::copy(source, target));
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

void recordArgumentsIn(TestEnvironment &env, const QString &file)
{
    installFakeTidy(env, QStringLiteral("record_args.sh"));
    qputenv("RECORD_ARGS_FILE", QFile::encodeName(file));
}

QList<QByteArray> recordedArguments(const QString &file)
{
    QByteArray all = readWholeFile(file).valueOr(QByteArray());
    // Each argument ends in a NUL; without the chop, split would add an empty one: "a\0b\0" gives
    // a and b.
    if (all.endsWith('\0'))
        all.chop(1);
    return all.isEmpty() ? QList<QByteArray>{} : all.split('\0');
}

void clearFakeTidySettings()
{
    // Read from the environment as it is now, so no variable the stand-in
    // learns later can be forgotten here.
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys()) {
        if (name.startsWith(QLatin1String("FAKE_TIDY_")))
            qunsetenv(name.toLatin1().constData());
    }
}

QString realTidy()
{
    // Empty when the search path holds no tidy.
    return QStandardPaths::findExecutable(QStringLiteral("tidy"));
}
