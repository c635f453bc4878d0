// The folder search and the import of a folder tree into the file list.
#include "support/ui/WindowTestSupport.h"

#include "platform/FileSystem.h"
#include "platform/FolderSearch.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/THauptfenster.h"
#include "ui/prompts/Prompts.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <unistd.h>

namespace {

// Names the search must list: the bytes after the last dot begin with htm in either letter case,
// and whatever follows those three is ignored, so d.htmx and e.htm~ count. All ten stand for
// entries of the tree that makeTree builds, and searchOrderAndMatching compares its result count
// with this list's size, so a name added here also needs a file in the tree and a line in the
// expected order.
const QStringList kMatching = {"a.htm",       "b.HTML", "c.Html", "d.htmx",    "e.htm~",
                               ".hidden.htm", "x.htm",  "y.htm",  "site.html", "inner.htm"};
// Near misses, each failing in its own way: an extension that only contains htm further in
// (f.shtml, h.xhtml), one that is too short (g.ht), a page extension that is not the last one
// (page.htm.bak), and names with no dot, among them the bare word htm.
const QStringList kNotMatching = {"f.shtml", "g.ht", "h.xhtml", "page.htm.bak", "noext", "htm"};

// Builds the tree for searchOrderAndMatching: twenty entries below root, counting folders. Fifteen
// lie in root itself, two in sub, and one each in deeper, site.html and .hiddendir.
void makeTree(const Scratch &s)
{
    // The near misses lie beside the pages, so the search has to filter within one folder and not
    // merely walk it.
    for (const QString &name : QStringList{"a.htm", "b.HTML", "c.Html", "d.htmx", "e.htm~", ".hidden.htm"} + kNotMatching)
        s.write(QStringLiteral("root/") + name);
    s.write(QStringLiteral("root/sub/x.htm"));
    s.write(QStringLiteral("root/sub/deeper/y.htm"));
    // The folder's own name matches too, so both it and the page inside must turn up.
    s.write(QStringLiteral("root/site.html/inner.htm"));
    // Adds nothing to the result, but its two entries count towards the twenty pumps the search
    // test asks for.
    s.write(QStringLiteral("root/.hiddendir/skipme.txt"));
}

// Reads the full paths from the model's entries in row order, so a comparison with a search result
// checks order as well as content.
QStringList listed(const THauptfenster &w)
{
    QStringList out;
    for (int r = 0; r < w.fileList()->count(); ++r)
        out << w.fileList()->entry(r).fullPath().text();
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The first tests drive FolderSearch directly on a Scratch folder. The window tests
// set up a WindowTestEnvironment first, then the window and its TSelectDir, and install an exec
// hook that answers in place of the user: it sets ChosenPath and returns the dialog result.
// SpeedButton4 then starts the import, and the tests compare list, status texts, buttons and
// timer.
class TestFolderImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Draws on the same two lists as the search tree, so the name test alone and the whole search
    // are held to one rule.
    void extensionTest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        for (const QString &n : kMatching)
            QTest::newRow(qPrintable(n)) << n << true;
        for (const QString &n : kNotMatching)
            QTest::newRow(qPrintable(n)) << n << false;
        // The letter U+0130 comes after the three tested bytes, so it must not disturb the match,
        // whatever a case conversion would make of it.
        QTest::newRow("non-ASCII capital is not folded") << QStringLiteral("a.HTM\u0130") << true;
        // An empty extension: there is nothing after the dot to compare, and the test must answer
        // no.
        QTest::newRow("dot at the end") << "a." << false;
    }

    // Holds the overload for text and the one for bytes to the same answer. The view points into
    // the temporary made by encodePath, which lives until the whole call is done.
    void extensionTest()
    {
        QFETCH(QString, name);
        QFETCH(bool, match);
        QCOMPARE(FolderSearch::matches(name), match);
        // The search tests names as bytes, before it decodes them.
        QCOMPARE(FolderSearch::matches(QByteArrayView(encodePath(name))), match);
    }

    // Names given as raw bytes, since a file name on Unix need not be valid UTF-8. A lone E9 byte
    // is such a case.
    void extensionTestOnBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("match");
        // A hex escape in a C++ literal swallows every hex digit after it, so the character behind
        // it must not be one. The dot here and the m in the row below end the escape in time.
        QTest::newRow("Latin-1 before the dot") << QByteArray("caf\xE9.html") << true;
        QTest::newRow("Latin-1 in the extension") << QByteArray("a.h\xE9m") << false;
        // Four bytes follow the dot, so length alone would pass. The third one is C3 and not m,
        // and that is what decides.
        QTest::newRow("UTF-8 in the extension") << QByteArray("a.ht\xC3\xA9") << false;
        QTest::newRow("only two bytes after the dot") << QByteArray("a.ht") << false;
        // The last dot decides. Taken from the first dot, the extension would begin with y and the
        // name would be refused.
        QTest::newRow("a dot inside the kept bytes' name") << QByteArray("x\xE9.y.HTM") << true;
    }

    void extensionTestOnBytes()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, match);
        QCOMPARE(FolderSearch::matches(QByteArrayView(name)), match);
        // Decoding must not change the verdict: a byte that is not valid UTF-8 may neither vanish
        // nor turn into one of the letters looked for.
        QCOMPARE(FolderSearch::matches(decodePath(name)), match);
    }

    void searchOrderAndMatching()
    {
        Scratch s;
        makeTree(s);
        const QString root = s.path() + QStringLiteral("root");
        QStringList found;
        int pumps = 0;
        // The callback is the search's chance to let the caller serve events. Here it only counts
        // how often it is called.
        FolderSearch([&] { ++pumps; }).search(root, found);
        // Each folder's names by their upper case, depth first.
        QStringList expected;
        // Sorted by upper case, the dot comes before the letters, SITE.HTML before SUB, and within
        // sub the folder DEEPER before X.HTM, so y.htm is listed ahead of x.htm.
        for (const char *name : {"/.hidden.htm", "/a.htm", "/b.HTML", "/c.Html", "/d.htmx", "/e.htm~",
                                 "/site.html/inner.htm", "/site.html", "/sub/deeper/y.htm", "/sub/x.htm"})
            expected << root + QLatin1String(name);
        QCOMPARE(found, expected);
        QCOMPARE(found.size(), kMatching.size());
        // A folder named like a page is searched, then listed after its contents.
        QVERIFY(found.indexOf(root + "/site.html/inner.htm") < found.indexOf(root + "/site.html"));
        QVERIFY(found.contains(root + "/.hidden.htm"));
        // One call for each of the twenty entries at least, matching or not. A search that called
        // back only for pages would reach ten.
        QVERIFY(pumps >= 20);

        // With a final separator the paths read the same, never doubled.
        QStringList again;
        FolderSearch().search(root + QLatin1Char('/'), again);
        QCOMPARE(again, found);
    }

    // Symbolic links that lead back to a folder already being searched must not be walked again,
    // or the search would go round and list the same pages under ever longer paths.
    void linksBackToAnAncestorEnd()
    {
        Scratch s;
        s.write(QStringLiteral("root/a.htm"));
        s.write(QStringLiteral("root/sub/b.htm"));
        const QString root = s.path() + QStringLiteral("root");
        // QFile::link takes the target first and the name of the new link second. This link leads
        // from sub up to root, the one after it from sub to itself.
        QVERIFY(QFile::link(root, root + QStringLiteral("/sub/loop")));
        QVERIFY(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/sub/again")));
        // The target does not exist. The link's own name matches, so it is listed all the same.
        QVERIFY(QFile::link(root + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling.htm")));
        QStringList found;
        FolderSearch().search(root, found);
        QCOMPARE(found.filter(QStringLiteral("a.htm")).size(), 1);
        QCOMPARE(found.filter(QStringLiteral("b.htm")).size(), 1);
        QVERIFY(found.contains(root + QStringLiteral("/dangling.htm")));
    }

    // Sizes are taken while the search meets the entries, as the size
    // lookup by path would give them; every folder is held once.
    void sizesTakenDuringTheSearch()
    {
        Scratch s;
        s.write(QStringLiteral("root/a.htm"), "12345");
        s.write(QStringLiteral("root/sub/b.htm"), "1234567");
        s.write(QStringLiteral("root/sub/c.htm"), "");
        s.write(QStringLiteral("root/site.html/inner.htm"), "12");
        // The target's own name does not match and it lies outside root, so only the link's name
        // can bring it in, while the size must be that of the target, nine bytes.
        s.write(QStringLiteral("other/target.txt"), "123456789");
        s.write(QStringLiteral("other/deep/d.htm"), "1");
        const QString root = s.path() + QStringLiteral("root");
        QVERIFY(QFile::link(s.path() + QStringLiteral("other/target.txt"), root + QStringLiteral("/link.htm")));
        QVERIFY(QFile::link(root + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling.htm")));
        // A link to a folder, with a matching name of its own: the page behind it is listed under
        // the link's path, and the link itself as well.
        QVERIFY(QFile::link(s.path() + QStringLiteral("other/deep"), root + QStringLiteral("/linked.html")));

        FoundFileList found;
        FolderSearch().search(root, found);
        QHash<QString, FoundFile> byPath;
        for (qsizetype i = 0; i < found.size(); ++i)
            byPath.insert(found.fullPath(i), found.files[static_cast<size_t>(i)]);
        // Folders, whether real or linked, and the dangling link are expected with size 0 and no
        // error, just like the empty page sub/c.htm.
        const QList<std::pair<QString, quint64>> expected = {{"a.htm", 5},        {"sub/b.htm", 7},
                                                             {"sub/c.htm", 0},    {"site.html/inner.htm", 2},
                                                             {"site.html", 0},    {"link.htm", 9},
                                                             {"dangling.htm", 0}, {"linked.html/d.htm", 1},
                                                             {"linked.html", 0}};
        QCOMPARE(byPath.size(), expected.size());
        for (const auto &[relative, size] : expected) {
            const QString path = root + QLatin1Char('/') + relative;
            // Checked before the values are read, because value() hands back a default FoundFile
            // for an absent key, and that could pass for an entry of size 0.
            QVERIFY2(byPath.contains(path), qPrintable(path));
            QCOMPARE(byPath.value(path).error, 0);
            QCOMPARE(byPath.value(path).size, size);
            QCOMPARE(fileSizeOf(path), size);
        }
        // Works on a copy, since removeDuplicates changes the list in place. If the copy comes out
        // unchanged, no folder was held twice.
        QStringList folders = found.folders;
        folders.removeDuplicates();
        QCOMPARE(folders, found.folders);
        // The overload that fills a list of strings must give the same paths in the same order as
        // the one that also records sizes.
        QCOMPARE(found.fullPaths(), [&] {
            QStringList paths;
            FolderSearch().search(root, paths);
            return paths;
        }());
    }

    // A page that goes away before its size is taken is recorded with the
    // system's code; the search goes on and lists the rest.
    void vanishedPagesAreRecordedWithTheirError()
    {
        Scratch s;
        QStringList pages;
        for (int i = 0; i < 5; ++i)
            pages << s.write(QStringLiteral("root/p%1.htm").arg(i));
        s.write(QStringLiteral("root/sub/kept.htm"), "123");
        bool removed = false;
        FoundFileList found;
        // The first call comes before the first entry is looked at; the names
        // are read already.
        FolderSearch([&] {
            // The flag keeps the removal to the first call. Later calls find it set and leave the
            // folder alone.
            if (!removed)
                for (const QString &p : pages)
                    QFile::remove(p);
            removed = true;
        }).search(s.path() + QStringLiteral("root"), found);
        // Five vanished pages and the one in sub: a failed size lookup neither drops the entry nor
        // ends the search.
        QCOMPARE(found.size(), 6);
        for (qsizetype i = 0; i < found.size(); ++i) {
            const FoundFile &f = found.files[static_cast<size_t>(i)];
            if (f.name == QStringLiteral("kept.htm")) {
                QCOMPARE(f.error, 0);
                QCOMPARE(f.size, quint64(3));
            } else {
                QCOMPARE(f.error, ENOENT);
            }
        }
    }

    // The list shows nothing while the search and the building of the
    // entries serve events, then everything at once, in the search's order.
    void entriesShownOnceAfterTheSearch()
    {
        WindowTestEnvironment env;
        Scratch s;
        // Spreads forty pages over four folders, ten in each: page 5, for instance, goes to d1, as
        // 5 % 4 is 1.
        for (int i = 0; i < 40; ++i)
            s.write(QStringLiteral("root/d%1/p%2.htm").arg(i % 4).arg(i));
        const QString root = s.path() + QStringLiteral("root");
        QStringList order;
        FolderSearch().search(root, order);
        THauptfenster w({QStringLiteral("velquin")});
        TSelectDir dialog(&w);
        w.setSelectDir(&dialog);
        // With no minimum time between two servings, events are served at each opportunity.
        // Otherwise so small a tree could be done before the probe ever ran.
        w.setSearchPumpInterval(0);
        int served = 0;
        int shownWhileBusy = 0;
        QTimer probe;
        probe.setInterval(0);
        // Ticks that come while the status reads Idle lie outside the import and are not counted,
        // so an empty list before or after it cannot prop up the result.
        QObject::connect(&probe, &QTimer::timeout, &w, [&] {
            if (w.statusText(0) == QStringLiteral("Idle"))
                return;
            ++served;
            shownWhileBusy = qMax(shownWhileBusy, w.fileList()->rowCount());
        });
        int insertions = 0;
        QObject::connect(w.fileList(), &QAbstractItemModel::rowsInserted, &w, [&] { ++insertions; });
        probe.start();
        Prompts::setExecHook([&](QDialog *) {
            dialog.ChosenPath = root;
            return int(QDialog::Accepted);
        });
        w.SpeedButton4Click();
        probe.stop();
        // Served once per directory entry and once per built entry at least.
        QVERIFY2(served >= 40 + 40, qPrintable(QString::number(served)));
        QCOMPARE(shownWhileBusy, 0);
        // A single insertion signal for all forty rows, so a view attached to the model updates
        // once.
        QCOMPARE(insertions, 1);
        QCOMPARE(listed(w), order);
    }

    // Within a folder the list follows the names, not the order the file
    // system happens to keep them in (on many, the reverse of their making).
    void importOrder_data()
    {
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("made last to first")
            << QStringList{"p3.htm", "p2.htm", "p1.htm"} << QStringList{"p1.htm", "p2.htm", "p3.htm"};
        QTest::newRow("made first to last")
            << QStringList{"p1.htm", "p2.htm", "p3.htm"} << QStringList{"p1.htm", "p2.htm", "p3.htm"};
        // The upper-case forms are compared: A.HTM comes before A2.HTM because the dot sorts below
        // the digit 2, and b.htm before C.htm, which plain byte order would turn round.
        QTest::newRow("letter case does not count")
            << QStringList{"b.htm", "C.htm", "a2.htm", "A.htm"} << QStringList{"A.htm", "a2.htm", "b.htm", "C.htm"};
        // All three have the upper-case form PAGE.HTM, so the bytes break the tie, and capitals
        // sort below small letters. The row needs a file system that tells letter case apart, or
        // the three names would be one file.
        QTest::newRow("equal but for case, by bytes")
            << QStringList{"page.htm", "Page.htm", "PAGE.htm"} << QStringList{"PAGE.htm", "Page.htm", "page.htm"};
        // Depth first: a folder's pages where the folder stands among its
        // siblings, and a matching folder after its contents.
        QTest::newRow("folders among the pages")
            << QStringList{"z.htm", "m.htm", "K.html/inner.htm", "b/y.htm", "b/X.htm", "a.htm"}
            << QStringList{"a.htm", "b/X.htm", "b/y.htm", "K.html/inner.htm", "K.html", "m.htm", "z.htm"};
    }

    void importOrder()
    {
        QFETCH(QStringList, made);
        QFETCH(QStringList, listed);
        WindowTestEnvironment env;
        Scratch s;
        for (const QString &name : made)
            s.write(QStringLiteral("root/") + name);
        const QString root = s.path() + QStringLiteral("root/");
        THauptfenster w({QStringLiteral("velquin")});
        TSelectDir dialog(&w);
        w.setSelectDir(&dialog);
        Prompts::setExecHook([&](QDialog *) {
            dialog.ChosenPath = root;
            return int(QDialog::Accepted);
        });
        w.SpeedButton4Click();
        QStringList expected;
        for (const QString &name : listed)
            expected << root + name;
        // The fetched variable hides the helper of the same name, hence the leading colons.
        QCOMPARE(::listed(w), expected);
    }

    void unreadableFolderIsSkipped()
    {
        // The superuser passes permission checks, so the folder would be read and the test could
        // not show anything.
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        Scratch s;
        s.write(QStringLiteral("root/a.htm"));
        s.write(QStringLiteral("root/locked/b.htm"));
        QFile::setPermissions(s.path() + QStringLiteral("root/locked"), QFileDevice::WriteOwner);
        QStringList found;
        FolderSearch().search(s.path() + QStringLiteral("root"), found);
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the folder locked.
        QFile::setPermissions(s.path() + QStringLiteral("root/locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(found, QStringList{s.path() + QStringLiteral("root/a.htm")});
    }

    // Result 0 is a rejected dialog and 1 an accepted one. A cancel still refreshes the count and
    // the run button, whereas a missing folder leaves both as they were. An import brings three
    // entries, a.htm, b.htm and the folder site.html, or four with the file added before. Settings
    // are saved only in the two import rows.
    void importPaths_data()
    {
        QTest::addColumn<bool>("listBefore");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("runEnabled");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("saved");
        QTest::newRow("cancel, empty list") << false << 0 << "root" << 0 << false << "0 Files in list" << false;
        QTest::newRow("cancel, non-empty list") << true << 0 << "root" << 1 << true << "1 Files in list" << false;
        QTest::newRow("missing folder") << true << 1 << "missing" << 1 << false << "" << false;
        QTest::newRow("import") << false << 1 << "root" << 3 << true << "3 Files in list" << true;
        QTest::newRow("import after a file") << true << 1 << "root/" << 4 << true << "4 Files in list" << true;
    }

    void importPaths()
    {
        QFETCH(bool, listBefore);
        QFETCH(int, result);
        QFETCH(QString, chosen);
        QFETCH(int, entries);
        QFETCH(bool, runEnabled);
        QFETCH(QString, count);
        QFETCH(bool, saved);
        WindowTestEnvironment env;
        Scratch s;
        s.write(QStringLiteral("root/a.htm"), "12");
        s.write(QStringLiteral("root/site.html/b.htm"), "1234");
        THauptfenster w({QStringLiteral("velquin")});
        TSelectDir dialog(&w);
        w.setSelectDir(&dialog);
        if (listBefore) {
            env.filesToPick = {s.write(QStringLiteral("single.htm"))};
            w.SpeedButton1Click();
            // Adding the file has enabled the run button and filled the count. Both are put back,
            // so that what is found later is the work of the folder button alone.
            w.RunAction->setEnabled(false);
            w.setStatusText(1, QString());
        }
        // A marker no handler writes: if it is still there afterwards, the import ended before it
        // touched the status.
        w.setStatusText(0, QStringLiteral("before"));
        Prompts::setExecHook([&](QDialog *) {
            dialog.ChosenPath = s.path() + chosen;
            return result;
        });
        w.SpeedButton4->click();

        QCOMPARE(w.fileList()->count(), entries);
        QCOMPARE(w.SpeedButton2->isEnabled(), runEnabled);
        QCOMPARE(w.statusText(1), count);
        QCOMPARE(w.statusText(0), chosen == "missing" ? QStringLiteral("before") : QStringLiteral("Idle"));
        QCOMPARE(QFile::exists(env.programFolder().path() + QStringLiteral("Velquin.ini")), saved);
        // Checked for each row, cancel and missing folder included: no way out of the handler may
        // leave the wait cursor set or the spinner running.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!w.Timer1->isActive());
        if (entries >= 3) {
            const QStringList paths = listed(w);
            // No doubled separator whether or not the folder ended in one.
            QVERIFY(!paths.join(QLatin1Char('\n')).contains(QStringLiteral("//")));
            // A folder's entry holds a known size of 0, which is not the same as holding none. An
            // empty optional marks a size that could not be taken.
            QCOMPARE(w.fileList()->entry(paths.indexOf(s.path() + "root/site.html")).size, std::optional<quint64>(0));
            QCOMPARE(w.fileList()->entry(paths.indexOf(s.path() + "root/a.htm")).size, std::optional<quint64>(2));
        }
    }

    // A second import adds to the list and does not look for entries already there.
    void sameFolderTwiceListsTwice()
    {
        WindowTestEnvironment env;
        Scratch s;
        s.write(QStringLiteral("root/a.htm"));
        THauptfenster w({QStringLiteral("velquin")});
        TSelectDir dialog(&w);
        w.setSelectDir(&dialog);
        Prompts::setExecHook([&](QDialog *) {
            dialog.ChosenPath = s.path() + QStringLiteral("root");
            return int(QDialog::Accepted);
        });
        w.SpeedButton4Click();
        w.SpeedButton4Click();
        // The parentheses keep the commas of the braced list from being read as further arguments
        // of the macro.
        QCOMPARE(listed(w), (QStringList{s.path() + "root/a.htm", s.path() + "root/a.htm"}));
    }

    void spinnerFrames()
    {
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        const QStringList cycle = {"| adding files...", "/ adding files...", "- adding files...", "\\ adding files...",
                                   "| adding files..."};
        // Starts from two texts that are not frames. Either way the first tick must show the
        // upright bar, and the fifth step proves that the cycle closes.
        for (const QString &start : {QStringLiteral("Adding files, pls wait..."), QString()}) {
            w.setStatusText(0, start);
            QStringList seen;
            for (int i = 0; i < cycle.size(); ++i) {
                w.Timer1Timer();
                seen << w.statusText(0);
            }
            QCOMPARE(seen, cycle);
        }
    }

    void spinnerTurnsDuringSearch()
    {
        WindowTestEnvironment env;
        Scratch s;
        // Files that do not match give the search three hundred entries to walk and nothing to
        // list.
        for (int i = 0; i < 300; ++i)
            s.write(QStringLiteral("root/f%1.txt").arg(i), "");
        THauptfenster w({QStringLiteral("velquin")});
        TSelectDir dialog(&w);
        w.setSelectDir(&dialog);
        w.setSearchPumpInterval(0);
        w.Timer1->setInterval(0);
        QStringList frames;
        // Qt calls slots in the order of their connection, so this one reads the text that a
        // handler connected earlier has just set.
        QObject::connect(w.Timer1, &QTimer::timeout, &w, [&] { frames << w.statusText(0); });
        Prompts::setExecHook([&](QDialog *) {
            dialog.ChosenPath = s.path() + QStringLiteral("root");
            return int(QDialog::Accepted);
        });
        w.SpeedButton4Click();
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QVERIFY(!w.Timer1->isActive());
        // Asked first, as mid() quietly returns fewer items when the list is short.
        QVERIFY(frames.size() >= 4);
        QCOMPARE(frames.mid(0, 4),
                 (QStringList{"| adding files...", "/ adding files...", "- adding files...", "\\ adding files..."}));
    }

    void vanishedFileStopsTheImport()
    {
        WindowTestEnvironment env;
        Scratch s;
        QStringList pages;
        for (int i = 0; i < 20; ++i)
            pages << s.write(QStringLiteral("root/p%1.htm").arg(i));
        // Named to come between the pages, so that the search meets some
        // pages before they go.
        for (int i = 0; i < 300; ++i)
            s.write(QStringLiteral("root/p%1x.txt").arg(i));
        // Taken while all the pages still exist, as the reference for the order of the entries
        // that remain later.
        QStringList order;
        FolderSearch().search(s.path() + QStringLiteral("root"), order);
        THauptfenster w({QStringLiteral("velquin")});
        TSelectDir dialog(&w);
        w.setSelectDir(&dialog);
        w.setSearchPumpInterval(0);
        // The pages go away while the search is under way, after it met some:
        // it serves events once per entry.
        int pumps = 0;
        QTimer remover;
        remover.setInterval(0);
        QObject::connect(&remover, &QTimer::timeout, &w, [&] {
            // Acts on the fiftieth tick only. With one tick per entry, the names sorted up to
            // there hold p0, p1 and p10 to p13, so p14.htm would be the first page found gone and
            // the list would end with seven entries.
            if (++pumps == 50)
                for (const QString &p : pages)
                    QFile::remove(p);
        });
        remover.start();
        Prompts::setExecHook([&](QDialog *) {
            dialog.ChosenPath = s.path() + QStringLiteral("root");
            return int(QDialog::Accepted);
        });
        w.SpeedButton4->click();
        remover.stop();
        QCOMPARE(env.exceptions, QStringList{QStringLiteral("Systemfehler.  Code: 2.\nNo such file or directory")});
        // The pages met before stay with their sizes, the first one that was
        // gone stays without a size, and nothing after it is listed.
        const int count = w.fileList()->count();
        QVERIFY(count >= 1 && count < pages.size());
        QCOMPARE(listed(w), order.mid(0, count));
        // Stops one short of the end, since the last entry is the one without a size. Nine is the
        // length of what Scratch writes when it is given no content.
        for (int r = 0; r + 1 < count; ++r)
            QCOMPARE(w.fileList()->entry(r).size, std::optional<quint64>(9));
        QVERIFY(!w.fileList()->entry(count - 1).size);
        // The error left the handler before the count and the run button were set, but the cursor
        // and the timer have to be put back on this way out too.
        QCOMPARE(w.statusText(1), QString());
        QVERIFY(!w.SpeedButton2->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!w.Timer1->isActive());
    }
};

// Supplies main() with an application object and runs the slots. The moc output is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestFolderImport)
#include "test_folder_import.moc"
