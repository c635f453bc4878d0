/*
 * Drives a TSelectDir dialog against two temporary folders, one standing in for the home folder
 * and one holding a small tree of folders, files and a dangling link. The tests set the tree, the
 * text field or ChosenPath, then show the dialog or run it modally through runModal(), and compare
 * the tree, field, file list and result. The folder tree is built once and shared by the tests, so
 * one that changes it has to leave it fit for the others. Messages from the exception route are
 * gathered during each test and make it fail at its end.
 */
#include "platform/Exceptions.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/prompts/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

// Creates an empty file, or empties an existing one. A failed QVERIFY2 returns from this helper
// alone: the test is marked failed, but the caller still runs on.
void makeFile(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Runs the dialog modally, as the folder import does, and lets `during`
// act on it from inside its event loop.
int runModal(TSelectDir &dialog, const std::function<void()> &during)
{
    // A zero timer fires only once an event loop runs, so `during` starts after Prompts::exec has
    // been entered.
    QTimer::singleShot(0, &dialog, during);
    // Ends the loop when `during` leaves the dialog open, for instance because a QCOMPARE inside
    // it failed and returned before the click. The result -1 is neither Accepted (1) nor Rejected
    // (0), so the caller's check of the result fails instead of the test hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&dialog] {
        qWarning("dialog still open, cancelled by the test");
        dialog.done(-1);
    });
    guard.start(10000);
    return Prompts::exec(&dialog);
}

// Reads the names below the view's root index in the model's own row order. Nothing is sorted
// here, so comparing the result checks the order as well. The model fills in the background, which
// is why callers poll this with QTRY_COMPARE.
QStringList listedNames(const TSelectDir &dialog)
{
    QStringList names;
    const QListView *view = dialog.ShellListView1;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        names << model->index(row, 0, view->rootIndex()).data().toString();
    return names;
}

} // namespace

class TestSelectDir : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void controls();
    void firstUseShowsDesktop_data();
    void firstUseShowsDesktop();
    void showUsesChosenPath_data();
    void showUsesChosenPath();
    void goTo_data();
    void goTo();
    void okTakesTreeFolderNotTypedText();
    void okWithNothingSelected();
    void cancelKeepsChosenPath_data();
    void cancelKeepsChosenPath();
    void setTreePathFailure();
    void listShowsNonFolderItems();
    void listRenamesInPlace();

private:
    // Gives the absolute path in clean form, without "." parts or a trailing slash, so that it can
    // be compared directly with treePath() and ChosenPath.
    QString path(const QString &relative) const { return QDir::cleanPath(m_root.filePath(relative)); }

    QTemporaryDir m_home;
    QTemporaryDir m_root;
    // Messages gathered by the handler set in initTestCase(); emptied by init() and checked by
    // cleanup().
    QStringList m_reported;
};

void TestSelectDir::initTestCase()
{
    QVERIFY(m_home.isValid() && m_root.isValid());
    // The desktop is looked up below HOME; no user-dirs file moves it elsewhere.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    QVERIFY(QDir(m_home.path()).mkdir(QStringLiteral("Desktop")));

    QDir root(m_root.path());
    QVERIFY(root.mkpath(QStringLiteral("a/sub")));
    QVERIFY(root.mkpath(QStringLiteral("b")));
    makeFile(path(QStringLiteral("a/b.txt")));
    makeFile(path(QStringLiteral("a/.hidden")));
    makeFile(path(QStringLiteral("a/a.htm")));
    makeFile(path(QStringLiteral("file.txt")));
    // The link's target is never created. Other tests use the same name "gone" as their missing
    // folder, so nothing may create it.
    QVERIFY(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("a/dangling"))));

    AppExceptionRoute::setHandler([this](std::exception_ptr error) { m_reported << AppExceptionRoute::messageOf(error); });
}

void TestSelectDir::init()
{
    m_reported.clear();
}

// Runs after every test function and data row, so a test whose own checks passed still fails if an
// exception reached the route meanwhile.
void TestSelectDir::cleanup()
{
    QVERIFY2(m_reported.isEmpty(), qPrintable(m_reported.join(QLatin1Char('\n'))));
}

void TestSelectDir::controls()
{
    TSelectDir dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Directory..."));
    QVERIFY(dialog.ChosenPath.isEmpty());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    const struct
    {
        QWidget *widget;
        const char *name;
    } expected[] = {{dialog.Panel1, "Panel1"},       {dialog.Button1, "Button1"},
                    {dialog.Button2, "Button2"},     {dialog.Edit1, "Edit1"},
                    {dialog.Button3, "Button3"},     {dialog.ShellTreeView1, "ShellTreeView1"},
                    {dialog.Splitter1, "Splitter1"}, {dialog.ShellListView1, "ShellListView1"}};
    // Looks each control up by object name and compares pointers, so both the name and the public
    // member must lead to the same widget.
    for (const auto &entry : expected)
        QCOMPARE(dialog.findChild<QWidget *>(QLatin1String(entry.name)), entry.widget);
    QCOMPARE(dialog.Button3->text(), QStringLiteral("Gehe zu..."));
    QCOMPARE(dialog.Button2->text(), QStringLiteral("&O.K."));
    QCOMPARE(dialog.Button1->text(), QStringLiteral("&Abbrechen"));
    QVERIFY(dialog.Button2->isDefault());
    QCOMPARE(dialog.Panel1->height(), 66);
}

void TestSelectDir::firstUseShowsDesktop_data()
{
    QTest::addColumn<bool>("hasDesktop");
    QTest::newRow("desktop folder") << true;
    QTest::newRow("no desktop folder: home") << false;
}

// ChosenPath is empty in a new dialog, so the folder it opens on is its own choice: the desktop,
// or the home folder once the desktop has been removed.
void TestSelectDir::firstUseShowsDesktop()
{
    QFETCH(bool, hasDesktop);
    const QString desktop = m_home.filePath(QStringLiteral("Desktop"));
    if (!hasDesktop)
        QVERIFY(QDir(desktop).removeRecursively());
    const QString expected = QDir::cleanPath(hasDesktop ? desktop : m_home.path());

    TSelectDir dialog;
    const int result = runModal(dialog, [&] {
        QCOMPARE(dialog.Edit1->text(), expected);
        dialog.Button2->click(); // O.K. at once chooses it
    });
    // Restored before the comparisons below, since a failing QCOMPARE returns at once and would
    // leave later tests without a desktop folder.
    if (!hasDesktop)
        QVERIFY(QDir(m_home.path()).mkdir(QStringLiteral("Desktop")));
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.ChosenPath, expected);
}

void TestSelectDir::showUsesChosenPath_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expectedTree");
    const QString start = path(QStringLiteral("b"));
    QTest::newRow("existing folder") << path(QStringLiteral("a/sub")) << path(QStringLiteral("a/sub"));
    QTest::newRow("unclean form of a folder")
        << path(QStringLiteral("a")) + QStringLiteral("/./sub/") << path(QStringLiteral("a/sub"));
    QTest::newRow("missing folder ignored") << path(QStringLiteral("gone")) << start;
    QTest::newRow("file ignored") << path(QStringLiteral("file.txt")) << start;
    QTest::newRow("shell name ignored") << QStringLiteral("::{network}") << start;
    QTest::newRow("empty keeps tree") << QString() << start;
}

// The tree starts at "b", so a ChosenPath that is ignored shows up as "b". The text "stale" proves
// that showing the dialog rewrites the field even when the tree stays put. ChosenPath itself must
// remain as given: "a/./sub/" moves the tree to "a/sub" but is not cleaned.
void TestSelectDir::showUsesChosenPath()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expectedTree);
    TSelectDir dialog;
    dialog.setTreePath(path(QStringLiteral("b")));
    dialog.Edit1->setText(QStringLiteral("stale"));
    dialog.ChosenPath = chosen;
    dialog.show();
    QCOMPARE(dialog.treePath(), expectedTree);
    QCOMPARE(dialog.Edit1->text(), expectedTree);
    QCOMPARE(dialog.ChosenPath, chosen);
    dialog.hide();
}

// On success the field takes the tree's form of the path, so "a/../a/sub/" becomes "a/sub". When
// the target is no folder, the tree stays at "b" and the typed text is left in the field.
void TestSelectDir::goTo_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedTree");
    QTest::addColumn<QString>("expectedField");
    const QString start = path(QStringLiteral("b"));
    QTest::newRow("folder") << path(QStringLiteral("a")) << path(QStringLiteral("a")) << path(QStringLiteral("a"));
    QTest::newRow("tree's own form") << path(QStringLiteral("a")) + QStringLiteral("/../a/sub/")
                                     << path(QStringLiteral("a/sub")) << path(QStringLiteral("a/sub"));
    QTest::newRow("hidden folder") << path(QStringLiteral("a/.dot")) << path(QStringLiteral("a/.dot"))
                                   << path(QStringLiteral("a/.dot"));
    QTest::newRow("file does nothing") << path(QStringLiteral("file.txt")) << start << path(QStringLiteral("file.txt"));
    QTest::newRow("missing folder does nothing") << path(QStringLiteral("gone")) << start << path(QStringLiteral("gone"));
    QTest::newRow("empty does nothing") << QString() << start << QString();
}

void TestSelectDir::goTo()
{
    QFETCH(QString, typed);
    QFETCH(QString, expectedTree);
    QFETCH(QString, expectedField);
    // Needed by the hidden folder row. mkpath also succeeds when the folder exists, so each row
    // can repeat it.
    QDir(m_root.path()).mkpath(QStringLiteral("a/.dot"));
    TSelectDir dialog;
    dialog.show();
    dialog.setTreePath(path(QStringLiteral("b")));
    dialog.Edit1->setText(typed);
    dialog.Button3->click();
    QCOMPARE(dialog.treePath(), expectedTree);
    QCOMPARE(dialog.Edit1->text(), expectedField);
    QVERIFY(dialog.isVisible());
    dialog.hide();
}

// Typing alone does not move the tree; only Button3 does that. With "b" selected and the path of
// "a" typed, Enter therefore accepts "b".
void TestSelectDir::okTakesTreeFolderNotTypedText()
{
    TSelectDir dialog;
    dialog.ChosenPath = path(QStringLiteral("b"));
    const int result = runModal(dialog, [&] {
        QTest::keyClicks(dialog.Edit1, path(QStringLiteral("a")));
        QTest::keyClick(dialog.Edit1, Qt::Key_Return); // Enter is O.K.
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.ChosenPath, path(QStringLiteral("b")));
}

// Clearing the selection empties the field, and O.K. still accepts. The earlier ChosenPath "a" is
// replaced by an empty one, so a caller can get Accepted together with an empty path.
void TestSelectDir::okWithNothingSelected()
{
    TSelectDir dialog;
    dialog.ChosenPath = path(QStringLiteral("a"));
    const int result = runModal(dialog, [&] {
        dialog.ShellTreeView1->clearSelection();
        QCOMPARE(dialog.Edit1->text(), QString());
        dialog.Button2->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.ChosenPath, QString());
}

void TestSelectDir::cancelKeepsChosenPath_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Abbrechen") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void TestSelectDir::cancelKeepsChosenPath()
{
    QFETCH(QString, how);
    TSelectDir dialog;
    // A missing folder is chosen on purpose: the second show() below ignores it and leaves the
    // tree at "a". An existing folder would move the tree back to itself.
    const QString missing = path(QStringLiteral("gone"));
    dialog.ChosenPath = missing;
    const int result = runModal(dialog, [&] {
        dialog.setTreePath(path(QStringLiteral("a")));
        if (how == QLatin1String("button"))
            dialog.Button1->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(dialog.ChosenPath, missing);

    // The tree keeps where the user went for the next use.
    dialog.show();
    QCOMPARE(dialog.Edit1->text(), path(QStringLiteral("a")));
    dialog.hide();
}

void TestSelectDir::setTreePathFailure()
{
    TSelectDir dialog;
    const QString before = dialog.treePath();
    for (const QString &bad : {path(QStringLiteral("gone")), path(QStringLiteral("file.txt")), QString()}) {
        // Fresh for each path, so it stays empty and the comparison fails if setTreePath() does
        // not throw.
        QString message;
        try {
            dialog.setTreePath(bad);
        } catch (const Exception &e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("Fehler beim Festlegen des Pfades: \"%1\"").arg(bad));
        QCOMPARE(dialog.treePath(), before);
    }
    // A file looked up by mistake must not show up among the folders.
    const QModelIndex root = dialog.treeModel()->index(m_root.path());
    for (int row = 0; row < dialog.treeModel()->rowCount(root); ++row)
        QVERIFY(dialog.treeModel()->isDir(dialog.treeModel()->index(row, 0, root)));
}

void TestSelectDir::listShowsNonFolderItems()
{
    TSelectDir dialog;
    dialog.show();
    dialog.setTreePath(path(QStringLiteral("a")));
    const QStringList expected = {QStringLiteral(".hidden"), QStringLiteral("a.htm"), QStringLiteral("b.txt"),
                                  QStringLiteral("dangling")};
    // The subfolder "sub" must be absent, while the dotted file and the link without a target are
    // listed.
    QTRY_COMPARE(listedNames(dialog), expected);

    // The tree below the folder holds folders only.
    QFileSystemModel *tree = dialog.treeModel();
    const QModelIndex folder = tree->index(path(QStringLiteral("a")));
    dialog.ShellTreeView1->expand(folder);
    // Only a lower bound, because goTo() adds the folder "a/.dot" beside "a/sub" and the number of
    // rows depends on which tests ran before.
    QTRY_VERIFY(tree->rowCount(folder) >= 1);
    for (int row = 0; row < tree->rowCount(folder); ++row)
        QVERIFY(tree->isDir(tree->index(row, 0, folder)));

    // Both follow the file system.
    makeFile(path(QStringLiteral("a/c.txt")));
    QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("a/new")));
    QTRY_COMPARE(listedNames(dialog),
                 (QStringList{QStringLiteral(".hidden"), QStringLiteral("a.htm"), QStringLiteral("b.txt"),
                              QStringLiteral("c.txt"), QStringLiteral("dangling")}));
    QTRY_VERIFY(tree->index(path(QStringLiteral("a/new"))).isValid());
    // Removing the new file and folder checks that the list follows deletions, and also puts "a"
    // back as the other tests expect it.
    QVERIFY(QFile::remove(path(QStringLiteral("a/c.txt"))));
    QTRY_COMPARE(listedNames(dialog), expected);
    QVERIFY(QDir(m_root.path()).rmdir(QStringLiteral("a/new")));
    dialog.hide();
}

// Expects "old.txt" to be the only file in "b", so other tests must leave no files there; the
// renamed file is removed at the end for the same reason.
void TestSelectDir::listRenamesInPlace()
{
    makeFile(path(QStringLiteral("b/old.txt")));
    TSelectDir dialog;
    dialog.show();
    dialog.setTreePath(path(QStringLiteral("b")));
    QTRY_COMPARE(listedNames(dialog), QStringList{QStringLiteral("old.txt")});
    const QModelIndex item = dialog.listModel()->index(path(QStringLiteral("b/old.txt")));
    QVERIFY(dialog.listModel()->flags(item) & Qt::ItemIsEditable);
    QVERIFY(dialog.ShellListView1->editTriggers() != QAbstractItemView::NoEditTriggers);
    // Renames through the model, as the view does when an edit is committed. The file system model
    // renames on disk within the call, so the checks below need no waiting.
    QVERIFY(dialog.listModel()->setData(item, QStringLiteral("new.txt")));
    QVERIFY(QFile::exists(path(QStringLiteral("b/new.txt"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("b/old.txt"))));
    QVERIFY(QFile::remove(path(QStringLiteral("b/new.txt"))));
    dialog.hide();
}

// The test class is declared in a source file rather than a header, so the generated .moc has to
// be included after it.
QTEST_MAIN(TestSelectDir)
#include "test_select_dir.moc"
