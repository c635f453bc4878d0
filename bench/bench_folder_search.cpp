// How the headless check finds the pages of a folder tree, against find over
// the same tree, alternated over several rounds: the wall time and the CPU
// of each side. Both list the same pages (the run stops when they do not):
// the check into the list of documents it hands to tidy, find into a file.
//   bench_folder_search [rounds]
#include "BenchSupport.h"
#include "support/TestSupport.h"

#include "engine/FileCollector.h"
#include "platform/FileSystem.h"
#include "platform/FolderSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Tree
{
    int folders = 0;
    int files = 0;
    int pages = 0;
};

// 8 x 8 x 6 leaf folders of 20 files under two levels of folders, the
// second of which holds a few files of its own: 7936 files, half of them
// pages. Every name has the same answer from find's pattern as from the
// check's extension test, so both sides have the same pages to find.
Tree makeTree(const QString &root)
{
    Tree tree;
    static const char *const kinds[] = {".htm", ".txt", ".html", ".css"};
    const auto file = [&](const QString &folder, int i) {
        const char *ext = kinds[i % 4];
        ++tree.files;
        tree.pages += (i % 2 == 0);
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/f%1").arg(i)) + ext;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            qFatal("cannot write %s", path.constData());
        [[maybe_unused]] const ssize_t n = ::write(fd, "<p>x</p>\n", 9);
        ::close(fd);
    };
    for (int g = 0; g < 8; ++g) {
        ++tree.folders;
        for (int s = 0; s < 8; ++s) {
            ++tree.folders;
            const QString middle = root + QStringLiteral("/g%1/s%2").arg(g).arg(s);
            for (int d = 0; d < 6; ++d) {
                const QString leaf = middle + QStringLiteral("/d%1").arg(d);
                ++tree.folders;
                if (!QDir().mkpath(leaf))
                    qFatal("cannot make %s", qPrintable(leaf));
                for (int i = 0; i < 20; ++i)
                    file(leaf, i);
            }
            for (int i = 0; i < 4; ++i)
                file(middle, i);
        }
    }
    return tree;
}

struct Sample
{
    double wallSeconds = 0;
    double cpuSeconds = 0;
    qsizetype found = 0;
};

// The steps of velquin --check for a folder it is given, without excludes:
// the documents it collects under the folder (folders named like pages
// left out).
Sample checkSearch(const QString &root)
{
    Sample s;
    const double cpu = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    QStringList documents;
    if (isExistingFolder(root)) {
        for (const FileCollector::Below &entry : FileCollector().documentsUnder(root))
            documents << entry.path;
    }
    s.wallSeconds = wall.nsecsElapsed() / 1e9;
    s.cpuSeconds = cpuSeconds(RUSAGE_SELF) - cpu;
    s.found = documents.size();
    return s;
}

Sample findSearch(const QString &root, const QString &listFile)
{
    Sample s;
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    QProcess find;
    find.setStandardOutputFile(listFile);
    find.start(QStringLiteral("find"), {root, QStringLiteral("-name"), QStringLiteral("*.htm*")});
    if (!find.waitForFinished(-1) || find.exitCode() != 0)
        qFatal("find failed");
    s.wallSeconds = wall.nsecsElapsed() / 1e9;
    s.cpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(listFile));
    s.found = list.readAll().count('\n');
    return s;
}

struct Side
{
    const char *name;
    bench::Stats wall;
    bench::Stats cpu;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 9;
    Scratch scratch;
    const QString root = scratch.mkdir(QStringLiteral("tree"));
    const QString listFile = scratch.path() + QStringLiteral("found.txt");
    const Tree tree = makeTree(root);

    // Once each before the rounds, so that both find the tree's folders in
    // the cache.
    checkSearch(root);
    findSearch(root, listFile);

    Side check{"check's search", {}, {}};
    Side find{"find -name '*.htm*'", {}, {}};
    for (int r = 0; r < rounds; ++r) {
        // Each side goes first in every other round.
        for (int k = 0; k < 2; ++k) {
            const bool checkNow = (k == 0) == (r % 2 == 0);
            const Sample s = checkNow ? checkSearch(root) : findSearch(root, listFile);
            if (s.found != tree.pages)
                qFatal("%s found %lld of %d pages", checkNow ? check.name : find.name, static_cast<long long>(s.found),
                       tree.pages);
            Side &side = checkNow ? check : find;
            side.wall.add(s.wallSeconds * 1000);
            side.cpu.add(s.cpuSeconds * 1000);
        }
    }

    std::printf("a tree of %d files in %d folders, %d of them pages; %d rounds alternated\n", tree.files, tree.folders,
                tree.pages, rounds);
    for (const Side *side : {&check, &find})
        std::printf("  %-20s wall min %.2f ms median %.2f ms; cpu min %.2f ms median %.2f ms\n", side->name,
                    side->wall.min(), side->wall.median(), side->cpu.min(), side->cpu.median());
    std::printf("folder search, cpu against find (median): %.2f\n", check.cpu.median() / find.cpu.median());
    std::printf("folder search, wall time against find (median): %.2f (target <= 1.2)\n",
                check.wall.median() / find.wall.median());
    return 0;
}
