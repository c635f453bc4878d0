// Paths a user names become entries one way, whoever asked: the window's
// drop and command line, the folder import, the check.
#include "support/TestSupport.h"

#include "engine/FileCollector.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Both tests build a small scratch tree, pass it to a temporary FileCollector and flatten the
// entries into strings joined with '|'. One QCOMPARE of the lists then checks content, order and
// count together.
class TestFileCollector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namedPathsKeepTheirOrderAndSayWhyOneIsLeftOut()
    {
        // The four pages expected back hold 5, 2, 1 and 3 bytes, so a size tied to the wrong path
        // shows. site/b.htm is written before site/a.html, so creation order cannot pass for the
        // sorted order expected from the folder.
        Scratch files;
        const QString first = files.write(QStringLiteral("first.txt"), "12345");
        files.write(QStringLiteral("site/b.htm"), "22");
        files.write(QStringLiteral("site/a.html"), "1");
        files.write(QStringLiteral("site/notes.txt"), "x");
        const QString last = files.write(QStringLiteral("last.htm"), "333");
        // The pipe is named like a page, so it has to be turned away for its type and not its
        // name.
        const QString pipe = files.path() + QStringLiteral("pipe.html");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString gone = files.path() + QStringLiteral("gone.html");

        FoundFileList found;
        QStringList rejected;
        int searches = 0;
        FileCollector().addNamed(
            {first, pipe, files.path() + QStringLiteral("site"), gone, last}, found,
            [&](const QString &path, const QString &why) { rejected << namePart(path) + QStringLiteral(": ") + why; },
            [&] { ++searches; });

        QStringList got;
        for (qsizetype i = 0; i < found.size(); ++i)
            got << found.fullPath(i) + QLatin1Char('|') + QString::number(found.files.at(size_t(i)).size);
        // first.txt is taken because it was named itself, while site/notes.txt, met inside a named
        // folder, is left out.
        QCOMPARE(got, (QStringList{first + QStringLiteral("|5"), files.path() + QStringLiteral("site/a.html|1"),
                                   files.path() + QStringLiteral("site/b.htm|2"), last + QStringLiteral("|3")}));
        QCOMPARE(rejected, (QStringList{QStringLiteral("pipe.html: not a regular file"),
                                        QStringLiteral("gone.html: No such file or directory")}));
        // Five paths were named and one of them is a folder, which gives one search.
        QCOMPARE(searches, 1);
    }

    void theCheckTakesPagesBelowAFolderNotFoldersNamedLikePages()
    {
        Scratch files;
        files.write(QStringLiteral("site/index.htm"));
        files.write(QStringLiteral("site/old.html/inner.html"));
        files.write(QStringLiteral("site/readme.txt"));
        QStringList got;
        // Each entry carries two paths: below is relative to the searched folder, and path is
        // full, so the scratch prefix is cut off before comparing.
        for (const FileCollector::Below &entry : FileCollector().documentsUnder(files.path() + QStringLiteral("site")))
            got << entry.below + QLatin1Char('|') + entry.path.mid(files.path().size());
        QCOMPARE(got, (QStringList{QStringLiteral("index.htm|site/index.htm"),
                                   QStringLiteral("old.html/inner.html|site/old.html/inner.html")}));
    }
};

QTEST_GUILESS_MAIN(TestFileCollector)
#include "test_file_collector.moc"
