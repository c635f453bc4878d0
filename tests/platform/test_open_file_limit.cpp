// The program raises its limit on open files to the hard one, and the
// programs of the user's it starts (an editor) get the limit it started
// with: some close every descriptor up to their limit.
#include "platform/EditorLauncher.h"
#include "platform/OpenFileLimit.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <sys/resource.h>

class TestOpenFileLimit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void raisedForUsLoweredForTheEditor()
    {
        struct rlimit before;
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
        if (before.rlim_max != RLIM_INFINITY && before.rlim_max <= 512)
            QSKIP("the hard limit leaves nothing to raise");
        struct rlimit low = before;
        low.rlim_cur = 512;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        const auto restore = qScopeGuard([before] { ::setrlimit(RLIMIT_NOFILE, &before); });

        QVERIFY(OpenFileLimit::raise() > 512);
        QVERIFY(OpenFileLimit::current() > 512);

        Scratch s;
        const QString record = s.path() + QStringLiteral("limit");
        const QString editor = s.write(QStringLiteral("editor"), "#!/bin/sh\nulimit -Sn > \"" + QFile::encodeName(record)
                                                                     + ".tmp\"\nmv \"" + QFile::encodeName(record)
                                                                     + ".tmp\" \"" + QFile::encodeName(record) + "\"\n");
        QVERIFY(QFile::setPermissions(editor, QFile::permissions(editor) | QFileDevice::ExeOwner));
        const Result<void> started = EditorLauncher::start(CommandLine{QString(), editor, {}});
        QVERIFY2(started.ok(), qPrintable(started.failure().text));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
        QCOMPARE(s.read(QStringLiteral("limit")).trimmed(), QByteArray("512"));
    }
};

QTEST_GUILESS_MAIN(TestOpenFileLimit)
#include "test_open_file_limit.moc"
