// The check's lean search (no sizes, no look at a page its folder lists as a
// regular file, other files passed over) finds exactly what the full search
// finds, in the same order and of the same kinds.
#include "platform/FileSystem.h"
#include "platform/FolderSearch.h"
#include "support/TestSupport.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestFolderSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesOnlyFindsWhatTheFullSearchFinds()
    {
        Scratch dir;
        dir.write(QStringLiteral("site/b.html"));
        dir.write(QStringLiteral("site/A.HTM"));
        dir.write(QStringLiteral("site/notes.txt"));
        dir.write(QStringLiteral("site/sub/c.htm"));
        dir.write(QStringLiteral("site/sub/readme"));
        dir.write(QStringLiteral("site/page.html/inner.htm"));
        const QByteArray site = encodePath(dir.path() + QStringLiteral("site/"));
        QCOMPARE(::symlink("b.html", (site + "link.html").constData()), 0);
        QCOMPARE(::symlink("sub", (site + "linked folder").constData()), 0);
        QCOMPARE(::symlink("gone.html", (site + "broken.html").constData()), 0);
        QCOMPARE(::mkfifo((site + "pipe.html").constData(), 0600), 0);

        const auto search = [&dir](bool pagesOnly) {
            FolderSearch search;
            search.setPagesOnly(pagesOnly);
            FoundFileList found;
            search.search(dir.path() + QStringLiteral("site"), found);
            QStringList seen;
            for (qsizetype i = 0; i < found.size(); ++i)
                seen << QStringLiteral("%1 %2").arg(found.fullPath(i)).arg(int(found.files[size_t(i)].kind));
            return seen;
        };
        const QStringList full = search(false);
        QCOMPARE(search(true), full);
        // The kinds tell what the check takes: pages that are files, not the
        // folder named like one, nor the pipe.
        const auto kindOf = [&full](const QString &name) {
            for (const QString &entry : full) {
                if (entry.section(QLatin1Char(' '), 0, -2).endsWith(QLatin1Char('/') + name))
                    return FoundFile::Kind(entry.section(QLatin1Char(' '), -1).toInt());
            }
            return FoundFile::Kind(-1);
        };
        QCOMPARE(kindOf(QStringLiteral("b.html")), FoundFile::Kind::Regular);
        QCOMPARE(kindOf(QStringLiteral("link.html")), FoundFile::Kind::Regular);
        QCOMPARE(kindOf(QStringLiteral("page.html")), FoundFile::Kind::Folder);
        QCOMPARE(kindOf(QStringLiteral("pipe.html")), FoundFile::Kind::Other);
        QCOMPARE(kindOf(QStringLiteral("broken.html")), FoundFile::Kind::Unknown);
        // The linked folder is the same folder: entered once.
        QCOMPARE(full.filter(QStringLiteral("c.htm")).size(), 1);
        QVERIFY(full.filter(QStringLiteral("notes")).isEmpty());
    }
};

QTEST_MAIN(TestFolderSearch)
#include "test_folder_search.moc"
