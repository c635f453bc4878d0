// The source view of a listed document, the user's editor started at a
// place in it, and files and folders dropped on the file list.
#include "support/RawFiles.h"
#include "support/ui/WindowTestSupport.h"

#include "core/DocumentResult.h"
#include "core/PathCodec.h"
#include "core/SourceText.h"
#include "platform/AppPaths.h"
#include "platform/EditorLauncher.h"
#include "platform/FileSystem.h"
#include "platform/FolderSearch.h"
#include "platform/IniStore.h"
#include "ui/dialogs/TSourceView.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A window over documents of the test's own.
struct Fixture
{
    // Members are destroyed in reverse order: the window goes first, then the files, then the
    // environment. Keep the window last, so that it ends while the folder and the environment it
    // worked with still exist.
    WindowTestEnvironment env;
    Scratch files;
    std::unique_ptr<THauptfenster> window;

    Fixture()
    {
        window = std::make_unique<THauptfenster>(QStringList{QStringLiteral("velquin")});
        window->setSearchPumpInterval(0);
    }
    // Gives the full path of the new file, or an empty string when the write failed. `relative` is
    // appended straight to files.path(), so that path has to end in a slash. The folder part is
    // made first, which lets a test name "site/sub/c.HTML" without preparing the folders.
    QString write(const QString &relative, const QByteArray &content)
    {
        const QString full = files.path() + relative;
        files.mkdir(folderPart(relative));
        return RawFiles::write(full, content) ? full : QString();
    }
    // Takes the same way as a user: the paths are set as the answer of the file picker, then the
    // button that asks for files is clicked.
    void list(const QStringList &paths)
    {
        env.filesToPick = paths;
        window->SpeedButton1Click();
    }
    // Null until the first openSourceAt; after that the same view comes back for every document.
    TSourceView *view() const { return window->sourceView(); }
    // Full paths in row order, so a comparison with it checks the order and any duplicates as well
    // as the names.
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < window->fileList()->count(); ++i)
            out << window->fileList()->entry(i).fullPath().text();
        return out;
    }
    QStringList errors() const { return window->ListBox2->lines(); }
};

// Blocks count from 0, lines from 1. For a document shown in part this is the line within the
// shown part; add firstShownLine() - 1 to get the line in the document.
int cursorLine(const TSourceView *view)
{
    return view->sourceText()->textCursor().blockNumber() + 1;
}

// Counts UTF-16 units in the line, not tidy's columns. A tab is one here, however far tidy counts
// it, and a character beyond the first plane is two.
int cursorColumn(const TSourceView *view)
{
    return view->sourceText()->textCursor().positionInBlock() + 1;
}

// The caller owns the result. The URLs are built from the path's bytes, not from its text, so a
// name that is not UTF-8 comes through: the byte E9 travels as %E9. The slash is exempt from the
// encoding, as it has to go on separating folders.
QMimeData *urlData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromEncoded("file://" + encodePath(path).toPercentEncoding("/"));
    data->setUrls(urls);
    return data;
}

// Sends what a drag over the file list and a drop on it send; returns
// whether the list took the drag.
bool dragAndDrop(THauptfenster &window, const QStringList &paths)
{
    // The events keep a bare pointer to the data and do not delete it, so it has to live until
    // both have been delivered.
    std::unique_ptr<QMimeData> data(urlData(paths));
    // A scroll area gets its drag and drop events through its viewport, which is why they are sent
    // there and not to the table itself.
    QWidget *target = window.ListView1->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A list that refuses the drag would not be sent a drop on a real desktop either, so none is
    // sent here and nothing can have been added.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The command as the user would keep it in the settings file.
void setEditorCommand(const QString &command)
{
    // The tests call this with the window already built and do not load the settings again, so
    // they count on the command being looked up when an editor is started.
    IniStore store(AppPaths::settingsFilePath());
    store.writeString(QStringLiteral("Settings"), QStringLiteral("EditorCommand"), command);
    store.save();
}

// The arguments a run of record_args.sh wrote, once it wrote `count`.
QList<QByteArray> recordedArguments(const QString &file, int count)
{
    // Polls for up to 30 seconds, as the script runs on its own and nothing signals its end. When
    // the time is up, whatever was written is returned, or an empty list if there is no file; the
    // caller's comparison then fails and shows what came.
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        bytes = RawFiles::read(file);
        // Each argument ends in a zero byte, so counting those counts the finished arguments. A
        // file that does not exist yet reads as "<unreadable>" and must not be taken for content.
        if (bytes != "<unreadable>" && bytes.count('\0') >= count)
            break;
        QTest::qWait(20);
    }
    if (bytes == "<unreadable>")
        return {};
    QList<QByteArray> words = bytes.split('\0');
    // The zero byte after the last argument leaves an empty piece behind it: "-g", zero, "x", zero
    // splits into "-g", "x" and "". That piece is no argument.
    words.removeLast();
    return words;
}

} // namespace

// Takes the desktop's "open this file" in place of the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // Called by its name through QDesktopServices, so it has to stay a slot called `open` that
    // takes a QUrl.
    void open(const QUrl &url) { opened << url; }
};

// QTest runs the private slots in the order declared here, each once for every row of the slot of
// the same name with _data, if there is one. Every test builds its own Fixture, so windows and
// files are not shared. Environment variables and the URL handler belong to the whole process,
// which is why tests that change them put them back through scope guards.
class TestSourceView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensAtTidysLineAndColumn_data();
    void opensAtTidysLineAndColumn();
    void decodesAsTidyReadsIt_data();
    void decodesAsTidyReadsIt();
    void oneWindowIsReused();
    void showsTheOriginalAfterAnInPlaceRun();
    void rowsThatMoveDuringARunKeepTheirOwnOriginals();
    void whatCannotBeShownSaysWhy();
    void aHugeDocumentIsShownInPart();
    void aLongLineIsShownAroundTheColumn_data();
    void aLongLineIsShownAroundTheColumn();
    void editorGetsPathLineAndColumn_data();
    void editorGetsPathLineAndColumn();
    void editorRunsDetached();
    void knownEditorIsFoundOnPath();
    void withoutEditorTheDesktopOpensTheFile();
    void desktopOpenerIsWatched_data();
    void desktopOpenerIsWatched();
    void editorThatCannotStartIsReported();
    void editorCommandIsNotWrittenUnlessSet();
    void droppedFolderIsSearchedLikeTheImport();
    void droppedFilesAndFoldersKeepTheirOrder();
    void whatCannotBeAddedGetsALineInErrors();
    void dropIsRefusedDuringARun();
};

// `line` and `column` are what tidy reports, `shownLine` and `shownColumn` where the cursor must
// stand. They differ where tidy counts otherwise than the text widget does, or where the place
// lies outside the document.
void TestSourceView::opensAtTidysLineAndColumn_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("shownLine");
    QTest::addColumn<int>("shownColumn");

    const QByteArray doc = "<html>\n<body>\n<p>one <foo>two</foo></p>\n</body>\n</html>\n";
    // "<p>one " is seven characters long, so <foo> starts at column 8.
    QTest::newRow("plain") << doc << 3 << 8 << 3 << 8;
    QTest::newRow("first line") << doc << 1 << 1 << 1 << 1;
    // tidy counts a tab to the next multiple of eight.
    QTest::newRow("tabs") << QByteArray("<p>\n\t\t<foo>\n") << 2 << 17 << 2 << 3;
    // The two letters take columns 1 and 2, the tab fills 3 to 8, and <foo> starts at column 9. In
    // the text it is the fourth character.
    QTest::newRow("text then tab") << QByteArray("<p>\nab\t<foo>\n") << 2 << 9 << 2 << 4;
    // A character is one column, however many bytes it takes.
    QTest::newRow("utf-8") << QByteArray("<p>\n\xc3\xa9\xc3\xa9<bar>\n") << 2 << 3 << 2 << 3;
    // The character takes four bytes and one column of tidy's, but two UTF-16 units in the text.
    // The tag at column 2 is therefore at cursor column 3.
    QTest::newRow("beyond the first plane") << QByteArray("<p>\n\xf0\x9f\x98\x80<b>\n") << 2 << 2 << 2 << 3;
    QTest::newRow("crlf") << QByteArray("<p>\r\n<q>\r\n<foo>\r\n") << 3 << 2 << 3 << 2;
    QTest::newRow("column past the end") << doc << 2 << 40 << 2 << 7;
    QTest::newRow("line past the end") << doc << 99 << 1 << 6 << 1;
}

void TestSourceView::opensAtTidysLineAndColumn()
{
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, shownLine);
    QFETCH(int, shownColumn);

    Fixture f;
    f.list({f.write(QStringLiteral("page.html"), content)});
    // The row counts from 0, the line and the column from 1.
    f.window->openSourceAt(0, line, column);
    TSourceView *view = f.view();
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QVERIFY(view->isWindow());
    QVERIFY(view->sourceText()->isReadOnly());
    QVERIFY(view->windowTitle().contains(QStringLiteral("page.html")));
    QCOMPARE(cursorLine(view), shownLine);
    QCOMPARE(cursorColumn(view), shownColumn);
    // The mark on the line is a selection apart from the cursor. It is checked by itself, since
    // the cursor could be right while the mark stayed elsewhere.
    const QList<QTextEdit::ExtraSelection> marks = view->sourceText()->extraSelections();
    QVERIFY(!marks.isEmpty());
    QCOMPARE(marks.first().cursor.blockNumber() + 1, shownLine);
    QVERIFY(marks.first().format.property(QTextFormat::FullWidthSelection).toBool());
}

void TestSourceView::decodesAsTidyReadsIt_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("line2");
    QTest::addColumn<QString>("encoding");

    QTest::newRow("utf-8") << QByteArray("<p>\n<b>caf\xc3\xa9</b>\n") << QStringLiteral("<b>caf\u00e9</b>")
                           << QStringLiteral("UTF-8");
    QTest::newRow("utf-8 with a mark") << QByteArray("\xef\xbb\xbf<p>\nna\xc3\xafve\n") << QStringLiteral("na\u00efve")
                                       << QStringLiteral("UTF-8");
    // A lone E9 followed by "<" is not valid UTF-8, so the text has to be read in a one-byte
    // encoding.
    QTest::newRow("latin-1") << QByteArray("<p>\n<b>caf\xe9</b>\n") << QStringLiteral("<b>caf\u00e9</b>")
                             << QStringLiteral("ISO-8859-1");
    // The bytes 93, 94 and 80 are control characters in ISO-8859-1 but quotes and the euro sign in
    // windows-1252. This row tells the two encodings apart, which the row before it cannot.
    QTest::newRow("windows-1252") << QByteArray("<p>\n\x93quoted\x94 \x80\n")
                                  << QStringLiteral("\u201cquoted\u201d \u20ac") << QStringLiteral("windows-1252");
    // The byte A4 is the euro sign in ISO-8859-15 and the currency sign in ISO-8859-1, so the text
    // is right only if the declaration is followed. The note is searched with regard to case: the
    // name is expected as the document spells it.
    QTest::newRow("declared") << QByteArray("<meta charset=\"iso-8859-15\">\n\xa4 sign\n")
                              << QStringLiteral("\u20ac sign") << QStringLiteral("iso-8859-15");
}

void TestSourceView::decodesAsTidyReadsIt()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, line2);
    QFETCH(QString, encoding);

    Fixture f;
    f.list({f.write(QStringLiteral("page.html"), content)});
    f.window->openSourceAt(0, 2, 1);
    QCOMPARE(f.view()->sourceText()->document()->findBlockByNumber(1).text(), line2);
    QVERIFY2(f.view()->noteLabel()->text().contains(encoding), qPrintable(f.view()->noteLabel()->text()));
}

void TestSourceView::oneWindowIsReused()
{
    Fixture f;
    f.list({f.write(QStringLiteral("a.html"), "<p>first\n<p>a\n"), f.write(QStringLiteral("b.html"), "<p>second\n")});
    f.window->openSourceAt(0, 2, 2);
    TSourceView *view = f.view();
    QVERIFY(view);
    // Closing must hide the view and not delete it: the pointer is used again below, and the next
    // document has to come up in the same object.
    view->close();
    QVERIFY(!view->isVisible());

    f.window->openSourceAt(1, 1, 3);
    QCOMPARE(f.view(), view);
    // The view is looked up as a child of the main window. A second one made by mistake would be
    // found here even if sourceView() still gave the first.
    QCOMPARE(f.window->findChildren<TSourceView *>().size(), 1);
    QVERIFY(view->isVisible());
    QCOMPARE(view->sourceText()->toPlainText(), QStringLiteral("<p>second\n"));
    QVERIFY(view->windowTitle().contains(QStringLiteral("b.html")));
    QCOMPARE(cursorLine(view), 1);
    QCOMPARE(cursorColumn(view), 3);

    // Rows that name no entry change nothing.
    f.window->openSourceAt(2, 1, 1);
    // With two entries, row 2 and row -1 lie just outside either end of the list.
    f.window->openSourceAt(-1, 1, 1);
    QVERIFY(view->windowTitle().contains(QStringLiteral("b.html")));

    // Closing the main window takes the view with it.
    f.window->show();
    f.window->close();
    QVERIFY(!view->isVisible());
}

void TestSourceView::showsTheOriginalAfterAnInPlaceRun()
{
    if (realTidy().isEmpty())
        QSKIP("tidy is not installed");
    Fixture f;
    // The open paragraphs and the unclosed <b> give tidy something to change. If the document came
    // out as it went in, the view could show the file on the disk and the test would not notice.
    const QByteArray original = "<html><head><title>t</title></head><body>\n<p>one\n<p>two <b>bold\n</body></html>\n";
    const QString page = f.write(QStringLiteral("site/my page.html"), original);
    const QString other = f.write(QStringLiteral("site/other.html"), original);
    f.list({page, other});
    f.window->show();
    QVERIFY(f.window->CheckBox1->isChecked());
    f.window->SpeedButton2Click();
    waitForRunEnd(*f.window);
    QVERIFY2(RawFiles::read(page) != original, "tidy did not rewrite the document");

    f.window->openSourceAt(0, 4, 5);
    TSourceView *view = f.view();
    QCOMPARE(view->sourceText()->toPlainText().toUtf8(), original);
    // The text comes from the copy kept by the run, yet the path must still be that of the
    // document, as the user knows it.
    QCOMPARE(view->documentPath().text(), page);
    QVERIFY(view->windowTitle().contains(QStringLiteral("as tidy read it")));
    QVERIFY(view->noteLabel()->text().contains(QStringLiteral("before the run replaced it")));
    QCOMPARE(cursorLine(view), 4);
    QCOMPARE(cursorColumn(view), 5);

    // Once the run is undone, the document holds that text again.
    f.window->undoLastRun();
    QCOMPARE(RawFiles::read(page), original);
    // The title is what tells the cases apart here: the text is the same whether it comes from the
    // kept copy or from the restored document.
    f.window->openSourceAt(0, 1, 1);
    QCOMPARE(view->sourceText()->toPlainText().toUtf8(), original);
    QVERIFY(!view->windowTitle().contains(QStringLiteral("as tidy read it")));

    // A row that now holds another entry shows that entry's document as
    // tidy read it, never the original of the entry deleted before it.
    f.window->SpeedButton2Click();
    waitForRunEnd(*f.window);
    QVERIFY(RawFiles::read(page) != original);
    QVERIFY(RawFiles::read(other) != original);
    f.window->ListView1->selectRow(0);
    f.window->SpeedButton5Click();
    QCOMPARE(f.listed(), QStringList{other});
    f.window->openSourceAt(0, 1, 1);
    QCOMPARE(view->documentPath().text(), other);
    // The second run rewrote this document as well, so the original text cannot come from the
    // disk; it has to be the copy kept for this entry, found although the entry has moved from row
    // 1 to row 0.
    QCOMPARE(view->sourceText()->toPlainText().toUtf8(), original);
    QVERIFY(view->windowTitle().contains(QStringLiteral("as tidy read it")));
}

void TestSourceView::rowsThatMoveDuringARunKeepTheirOwnOriginals()
{
    Fixture f;
    installFakeTidy(f.env);
    qputenv("FAKE_TIDY_MODE", "writer");
    // Three lines with a pause make the run on the first document last long enough for its row to
    // be deleted in the middle of it.
    qputenv("FAKE_TIDY_LINES", "3");
    qputenv("FAKE_TIDY_DELAY", "0.1");
    const auto unset = qScopeGuard([] { clearFakeTidySettings(); });
    QStringList pages;
    // Each page names itself, so the text of another page shown in its place is noticed.
    for (const char *name : {"a.html", "b.html", "c.html"})
        pages << f.write(QString::fromLatin1(name), QByteArray("<p>original of ") + name + "\n");
    f.list(pages);
    f.window->show();

    // While the first document is worked on, the first row goes: b and c
    // move up a row each.
    whenRunUnderWay(*f.window, [&] {
        f.window->ListView1->selectRow(0);
        f.window->SpeedButton5Click();
    });
    f.window->SpeedButton2Click();
    waitForRunEnd(*f.window);
    // The run went on at its second position, which c holds now.
    QCOMPARE(f.listed(), (QStringList{pages.at(1), pages.at(2)}));
    // The run was at position 0 with a. Once a is gone, b stands at position 0 and c at position
    // 1, where the run goes on. So b is passed over and keeps its text, while c is rewritten.
    QCOMPARE(RawFiles::read(pages.at(1)), QByteArray("<p>original of b.html\n"));
    QCOMPARE(RawFiles::read(pages.at(2)).left(9), QByteArray("cleaned 0"));

    // a's original stays a's: b, now in a's row, shows its own text.
    for (int row = 0; row < 2; ++row) {
        // Row 0 is b, shown from the disk as the run did not touch it; row 1 is c, shown from its
        // kept original. Had the originals been filed by row number, b would show a's text.
        f.window->openSourceAt(row, 1, 1);
        QCOMPARE(f.view()->documentPath().text(), pages.at(row + 1));
        QCOMPARE(f.view()->sourceText()->toPlainText(),
                 QStringLiteral("<p>original of %1\n").arg(namePart(pages.at(row + 1))));
    }
}

void TestSourceView::whatCannotBeShownSaysWhy()
{
    Fixture f;
    const QString gone = f.write(QStringLiteral("gone.html"), "<p>x\n");
    const QString pipe = f.files.path() + QStringLiteral("pipe.html");
    QCOMPARE(::mkfifo(encodePath(pipe).constData(), 0600), 0);
    f.list({gone, pipe});
    // Removed only after it was listed, so that the row exists and its document does not.
    QVERIFY(QFile::remove(gone));

    f.window->openSourceAt(0, 1, 1);
    TSourceView *view = f.view();
    QVERIFY(view->isVisible());
    QVERIFY(view->sourceText()->toPlainText().isEmpty());
    QVERIFY2(view->noteLabel()->text().contains(QStringLiteral("cannot be shown")),
             qPrintable(view->noteLabel()->text()));
    // The button would start an editor on a document that is not there.
    QVERIFY(!view->editorButton()->isEnabled());

    // A named pipe is never opened: the view must not wait for a writer.
    f.window->openSourceAt(1, 1, 1);
    QVERIFY2(view->noteLabel()->text().contains(QStringLiteral("not a regular file")),
             qPrintable(view->noteLabel()->text()));
}

void TestSourceView::aHugeDocumentIsShownInPart()
{
    Fixture f;
    // Lines of 100 bytes that say their own number.
    const qint64 lines = 2 * TSourceView::kShownBytes / 100 + 1000;
    QByteArray content;
    content.reserve(qsizetype(lines * 100));
    // 5 bytes for "line ", 8 digits, 86 times x and the line feed make 100. The text is plain
    // ASCII, so bytes and characters are the same number.
    for (qint64 i = 1; i <= lines; ++i)
        content += QByteArray("line ") + QByteArray::number(i).rightJustified(8, '0') + QByteArray(86, 'x') + '\n';
    f.list({f.write(QStringLiteral("big.html"), content)});
    TSourceView *view = f.view(); // none yet
    QVERIFY(!view);

    // Early, late and past the end: the view shows the part around the
    // line, numbered as in the document, whole lines only.
    for (const qint64 asked : {qint64(10), lines / 2, lines - 3, lines + 50}) {
        f.window->openSourceAt(0, int(asked), 1);
        view = f.view();
        // Qt counts the separator that ends the last block as a character too, hence the one on
        // top.
        QVERIFY(view->sourceText()->document()->characterCount() <= TSourceView::kShownBytes + 1);
        const QString text = view->sourceText()->toPlainText();
        QVERIFY(text.startsWith(QLatin1String("line ")));
        const QString note = view->noteLabel()->text();
        // The line feed at the end of the document starts one more, empty, line, which the note
        // counts.
        QVERIFY2(note.contains(QStringLiteral(" of %1 are shown").arg(lines + 1)), qPrintable(note));
        const qint64 shownLine = view->firstShownLine() + cursorLine(view) - 1;
        if (asked > lines) {
            QVERIFY2(note.contains(QStringLiteral("line %1 is not shown").arg(asked)), qPrintable(note));
            continue;
        }
        QVERIFY2(!note.contains(QStringLiteral("is not shown")), qPrintable(note));
        QCOMPARE(shownLine, asked);
        const QString atCursor = view->sourceText()->textCursor().block().text();
        QVERIFY2(atCursor.startsWith(QStringLiteral("line %1").arg(asked, 8, 10, QLatin1Char('0'))),
                 qPrintable(atCursor.left(20)));
    }
}

void TestSourceView::aLongLineIsShownAroundTheColumn_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    const int half = int(TSourceView::kLongestLine);
    // The place asked for has far more text on both sides than may be shown, then in the next rows
    // hardly any before it or hardly any after it, where the part cannot lie evenly around it.
    QTest::newRow("middle") << 5 * half << 5 * half;
    QTest::newRow("near the start") << 10 << 5 * half;
    QTest::newRow("near the end") << 5 * half << 10;
}

void TestSourceView::aLongLineIsShownAroundTheColumn()
{
    QFETCH(int, before);
    QFETCH(int, after);
    // A page written on one line: laid out whole it would freeze the view.
    Fixture f;
    const QByteArray longLine = "<p>" + QByteArray(before, 'a') + "<foo>" + QByteArray(after, 'b') + "</p>\n";
    f.list({f.write(QStringLiteral("minified.html"), "<html>\n" + longLine + longLine + "</html>\n")});
    f.window->openSourceAt(0, 3, 4 + before);
    TSourceView *view = f.view();
    const QTextBlock shown = view->sourceText()->document()->findBlockByNumber(2);
    // The line asked for may exceed the limit by two characters, while the other long line, where
    // no column was asked for, exceeds it by exactly one.
    QVERIFY(shown.text().size() <= TSourceView::kLongestLine + 2);
    QCOMPARE(view->sourceText()->document()->findBlockByNumber(1).text().size(), TSourceView::kLongestLine + 1);
    QCOMPARE(cursorLine(view), 3);
    // The cursor's column is not that of the document once text before it has been cut away. So
    // the test looks at what stands behind the cursor and not at its number.
    QCOMPARE(shown.text().mid(view->sourceText()->textCursor().positionInBlock(), 5), QStringLiteral("<foo>"));
    QVERIFY2(view->noteLabel()->text().contains(QStringLiteral("2 long lines are shortened")),
             qPrintable(view->noteLabel()->text()));
}

void TestSourceView::editorGetsPathLineAndColumn_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<QByteArray>>("expected");

    // %P stands for the document's path in the expected arguments.
    const QString code = QStringLiteral("\"%E\" -g %f:%l:%c");
    const QList<QByteArray> codeArgs = {"-g", "%P:12:5"};
    QTest::newRow("plain") << QByteArray("page.html") << code << codeArgs;
    QTest::newRow("blanks") << QByteArray("my page  2.html") << code << codeArgs;
    QTest::newRow("quotes") << QByteArray("a \"quoted\" 'name'.html") << code << codeArgs;
    // The name itself holds %f and %l. They must reach the editor as they are, so a path once put
    // in may not be searched for placeholders again.
    QTest::newRow("percent") << QByteArray("100%f%l.html") << code << codeArgs;
    // Neither byte forms valid UTF-8 here. The argument has to carry the very bytes of the name,
    // or the editor would look for another file.
    QTest::newRow("not utf-8") << QByteArray("caf\xe9 \xff.html") << code << codeArgs;
    // Here %f stands without quotes and the path holds a blank, yet it must arrive as one
    // argument: the command is split into words before the path goes in, or to the same effect.
    QTest::newRow("kate style") << QByteArray("my page.html") << QStringLiteral("\"%E\" -l %l -c %c %f")
                                << QList<QByteArray>{"-l", "12", "-c", "5", "%P"};
    QTest::newRow("line only") << QByteArray("my page.html") << QStringLiteral("\"%E\" +%l \"%f\"")
                               << QList<QByteArray>{"+12", "%P"};
}

void TestSourceView::editorGetsPathLineAndColumn()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, command);
    QFETCH(QList<QByteArray>, expected);

    Fixture f;
    // The editor itself lies where a blank must be quoted.
    const QString editor = f.write(QStringLiteral("my editor/record args.sh"),
                                   RawFiles::read(QStringLiteral(VELQUIN_TEST_SOURCE_DIR "/tools/record_args.sh")));
    QVERIFY(QFile::setPermissions(editor, QFile::permissions(editor) | QFileDevice::ExeOwner));
    const QString record = f.files.path() + QStringLiteral("args");
    // The script inherits this variable from the test's process and writes its arguments to the
    // file named there.
    qputenv("RECORD_ARGS_FILE", encodePath(record));
    const auto unset = qScopeGuard([] { qunsetenv("RECORD_ARGS_FILE"); });
    // The path is put in place of %E before the command is saved, so the blanks in "my
    // editor/record args.sh" are held together by the quotes in the saved command alone.
    setEditorCommand(QString(command).replace(QStringLiteral("%E"), editor));

    const QString document = f.files.path() + decodePath(name);
    QVERIFY(RawFiles::write(document, "<p>\n"));
    f.list({document});
    // The document has a single line of text, but the editor is expected to be told 12 and 5: it
    // gets the place that was asked for, not the one the view's cursor fell back to.
    f.window->openSourceAt(0, 12, 5);
    // The view's button starts the document itself, not a kept copy.
    QTest::mouseClick(f.view()->editorButton(), Qt::LeftButton);
    QCOMPARE(f.env.criticalBoxes, QStringList());

    QList<QByteArray> want;
    // Works on a copy of the word, as replace() changes the array it is called on.
    for (const QByteArray &word : expected)
        want << QByteArray(word).replace("%P", encodePath(document));
    QCOMPARE(recordedArguments(record, int(want.size())), want);
    ::unlink(encodePath(document).constData());
}

void TestSourceView::editorRunsDetached()
{
    Fixture f;
    // Tells its process, parent, session and standard input.
    const QString editor =
        f.write(QStringLiteral("detached-editor"), "#!/bin/sh\n"
                                                   "read -r pid comm state ppid pgrp session rest < /proc/$$/stat\n"
                                                   "printf '%s\\0%s\\0%s\\0%s\\0' \"$pid\" \"$ppid\" \"$session\" "
                                                   "\"$(readlink /proc/$$/fd/0)\" > \"$RECORD_ARGS_FILE.tmp\"\n"
                                                   "mv \"$RECORD_ARGS_FILE.tmp\" \"$RECORD_ARGS_FILE\"\n");
    QVERIFY(QFile::setPermissions(editor, QFile::permissions(editor) | QFileDevice::ExeOwner));
    const QString record = f.files.path() + QStringLiteral("facts");
    qputenv("RECORD_ARGS_FILE", encodePath(record));
    const auto unset = qScopeGuard([] { qunsetenv("RECORD_ARGS_FILE"); });

    const Result<void> started = EditorLauncher::start(CommandLine{QString(), editor, {}});
    QVERIFY2(started.ok(), qPrintable(started.failure().text));
    // The script writes to a second file and renames it when done, so the four facts appear
    // together and a half-written file is not read.
    const QList<QByteArray> facts = recordedArguments(record, 4);
    QCOMPARE(facts.size(), 4);
    QVERIFY(facts.at(1).toLongLong() != QCoreApplication::applicationPid());
    // A process whose session number is its own number leads a session of its own, so the end of
    // the terminal session the program runs in does not take the editor with it.
    QCOMPARE(facts.at(2), facts.at(0));
    QCOMPARE(facts.at(3), QByteArray("/dev/null"));
}

void TestSourceView::knownEditorIsFoundOnPath()
{
    Fixture f;
    // Only the second of the known editors is there.
    const QString bin = f.files.mkdir(QStringLiteral("bin"));
    const QString kate = f.write(QStringLiteral("bin/kate"),
                                 RawFiles::read(QStringLiteral(VELQUIN_TEST_SOURCE_DIR "/tools/record_args.sh")));
    QVERIFY(QFile::setPermissions(kate, QFile::permissions(kate) | QFileDevice::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    // The test's folder comes first, so its kate is found before an installed one. The system
    // folders stay for the tools the script itself may call.
    qputenv("PATH", encodePath(bin) + ":/bin:/usr/bin");
    const QString record = f.files.path() + QStringLiteral("args");
    qputenv("RECORD_ARGS_FILE", encodePath(record));
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", oldPath);
        qunsetenv("RECORD_ARGS_FILE");
    });
    QCOMPARE(EditorLauncher::findProgram(QStringLiteral("kate")), kate);
    QCOMPARE(EditorLauncher::findProgram(QStringLiteral("code")), QString());

    const QString document = f.write(QStringLiteral("x y.html"), "<p>\n");
    f.window->openInEditor(DocPath::fromText(document), 3, 7);
    QCOMPARE(f.env.criticalBoxes, QStringList());
    // No command is set, so the arguments are those that belong to kate: line and column as
    // options, the path last.
    QCOMPARE(recordedArguments(record, 5), (QList<QByteArray>{"-l", "3", "-c", "7", encodePath(document)}));
}

void TestSourceView::withoutEditorTheDesktopOpensTheFile()
{
    Fixture f;
    const QString empty = f.files.mkdir(QStringLiteral("empty"));
    const QByteArray oldPath = qgetenv("PATH");
    // An empty folder as the whole search path means no known editor can be found, and the desktop
    // is the way left.
    qputenv("PATH", encodePath(empty));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // The guard is declared after the catcher and so runs before the catcher is destroyed; the
    // handler does not outlive the object it points to.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", oldPath);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    });

    const QString document = f.write(QStringLiteral("caf\xc3\xa9 page.html"), "<p>\n");
    f.window->openInEditor(DocPath::fromText(document), 3, 7);
    // Exactly one call: the document goes to the desktop once, and the URL carries the path but
    // neither line nor column.
    QCOMPARE(catcher.opened.size(), 1);
    QCOMPARE(catcher.opened.first().toLocalFile(), document);
    QCOMPARE(f.env.criticalBoxes, QStringList());
}

void TestSourceView::desktopOpenerIsWatched_data()
{
    QTest::addColumn<QByteArray>("opener");
    QTest::addColumn<QString>("message");
    QTest::newRow("takes it") << QByteArray("printf '%s' \"$1\" > \"$OPENER_RECORD\"\nexit 0\n") << QString();
    // As xdg-open ends where no application takes the type, or a helper of
    // its refuses a name that is not UTF-8.
    QTest::newRow("gives up") << QByteArray("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n")
                              << QStringLiteral(
                                     "the desktop could not open it (xdg-open: it found no application for it)");
    // As in its generic mode, where it waits for the application: taken as
    // handed over once the wait is up, and ended with the window.
    QTest::newRow("still at work") << QByteArray("echo $$ > \"$OPENER_RECORD\"\nexec /bin/sleep 60\n") << QString();
}

void TestSourceView::desktopOpenerIsWatched()
{
    QFETCH(QByteArray, opener);
    QFETCH(QString, message);
    // Kept outside the Fixture, as the record is read after the window and its own folder are
    // gone.
    Scratch tools;
    const QString bin = tools.mkdir(QStringLiteral("bin"));
    const QString script = tools.write(QStringLiteral("bin/xdg-open"), "#!/bin/sh\n" + opener);
    QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner));
    const QString record = tools.path() + QStringLiteral("record");
    const QByteArray oldPath = qgetenv("PATH");
    // With nothing but this folder on the path, no editor is found and xdg-open is the script. The
    // scripts therefore use what the shell has built in, or a full path such as /bin/sleep.
    qputenv("PATH", encodePath(bin));
    qputenv("OPENER_RECORD", encodePath(record));
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", oldPath);
        qunsetenv("OPENER_RECORD");
    });

    // Filled inside the block and checked behind it: the end of the block destroys the window, and
    // the last case is about what that does to the opener.
    QString document;
    QStringList boxes;
    {
        Fixture f;
        // A name that is not UTF-8 travels as its very bytes.
        document = f.write(QStringLiteral("caf") + decodePath(QByteArray("\xe9 page.html")), "<p>\n");
        QVERIFY(!document.isEmpty());
        f.window->openInEditor(DocPath::fromText(document), 3, 7);
        // Read directly after the call, without waiting, so a failure of the opener has to be
        // reported before openInEditor returns.
        boxes = f.env.criticalBoxes;
        if (QTest::currentDataTag() == QByteArray("takes it")) {
            QVERIFY(QFile::exists(record));
            const QByteArray url = RawFiles::read(record);
            QVERIFY2(url.startsWith("file://"), url.constData());
            QCOMPARE(QByteArray::fromPercentEncoding(url.mid(7)), encodePath(document));
        }
    }
    if (message.isEmpty()) {
        QCOMPARE(boxes, QStringList());
    } else {
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(message), qPrintable(boxes.first()));
    }
    if (QTest::currentDataTag() == QByteArray("still at work")) {
        // Gone with the window that owned it.
        const int pid = RawFiles::read(record).trimmed().toInt();
        // An unreadable record converts to 0, and kill() with 0 means the test's own process
        // group, which always exists; the wait below would then run out for the wrong reason.
        QVERIFY(pid > 0);
        // Signal 0 is not delivered; it only asks whether the process exists. The shell wrote its
        // number before exec, which keeps the number, so this is the sleeping process. An ended
        // process still counts until its parent has collected it, so that has to happen as well.
        QTRY_VERIFY(::kill(pid, 0) != 0);
    }
}

void TestSourceView::editorThatCannotStartIsReported()
{
    Fixture f;
    const QString document = f.write(QStringLiteral("page.html"), "<p>\n");
    setEditorCommand(QStringLiteral("/no/such/editor %f"));
    f.window->openInEditor(DocPath::fromText(document), 1, 1);
    QCOMPARE(f.env.criticalBoxes.size(), 1);
    QVERIFY2(f.env.criticalBoxes.first().contains(QStringLiteral("/no/such/editor")),
             qPrintable(f.env.criticalBoxes.first()));

    // Found and executable, yet its interpreter is missing: the start itself fails.
    const QString broken = f.write(QStringLiteral("broken-editor"), "#!/no/such/interpreter\n");
    QVERIFY(QFile::setPermissions(broken, QFile::permissions(broken) | QFileDevice::ExeOwner));
    setEditorCommand(broken + QStringLiteral(" %f"));
    f.window->openInEditor(DocPath::fromText(document), 1, 1);
    // The boxes add up over the test: the second is the one this start brought.
    QCOMPARE(f.env.criticalBoxes.size(), 2);
    QVERIFY2(f.env.criticalBoxes.last().contains(QStringLiteral("could not be started")),
             qPrintable(f.env.criticalBoxes.last()));
}

void TestSourceView::editorCommandIsNotWrittenUnlessSet()
{
    {
        Fixture f;
        f.window->SpeichereEinstellungen();
        QVERIFY(!RawFiles::read(AppPaths::settingsFilePath()).contains("EditorCommand"));
    }
    {
        Fixture f;
        const QByteArray line = "EditorCommand=gedit +%l \"%f\"\n";
        // Written as bytes and not through IniStore, so that the check below compares the user's
        // own line: its blank, its quotes and its percent signs must all come back unchanged.
        QVERIFY(RawFiles::write(AppPaths::settingsFilePath(), "[Settings]\n" + line));
        f.window->LadeEinstellungen();
        f.window->SpeichereEinstellungen();
        QVERIFY(RawFiles::read(AppPaths::settingsFilePath()).contains(line));
    }
}

void TestSourceView::droppedFolderIsSearchedLikeTheImport()
{
    Fixture f;
    for (const char *name : {"site/b.html", "site/a.htm", "site/sub/c.HTML", "site/sub/deeper/d.html", "site/z.html",
                             "site/notes.txt", "site/e.htmx"})
        f.write(QString::fromLatin1(name), "<p>\n");
    const QString site = f.files.path() + QStringLiteral("site");
    QStringList expected;
    // The expected order is taken from the search itself, so the test asks for the same result as
    // the import without fixing an order of its own.
    FolderSearch().search(site + QLatin1Char('/'), expected);
    // Seven files were written and six are expected: c.HTML counts in spite of its capitals and
    // e.htmx in spite of its longer ending, while notes.txt stays out.
    QCOMPARE(expected.size(), 6);

    int insertions = 0;
    QObject::connect(f.window->fileList(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QVERIFY(dragAndDrop(*f.window, {site}));
    QCOMPARE(f.listed(), expected);
    // All six rows must arrive in one insertion; a view told of every file by itself would do its
    // work again for each.
    QCOMPARE(insertions, 1);
    QCOMPARE(f.window->statusText(1), QStringLiteral("6 Files in list"));
    QCOMPARE(f.window->statusText(0), QStringLiteral("Idle"));
    QVERIFY(f.window->SpeedButton2->isEnabled());
    for (int i = 0; i < f.window->fileList()->count(); ++i)
        QVERIFY(f.window->fileList()->entry(i).size.has_value());
}

void TestSourceView::droppedFilesAndFoldersKeepTheirOrder()
{
    Fixture f;
    // The ending counts only for what is found in a folder. A file dropped by itself is taken
    // whatever it is called.
    const QString first = f.write(QStringLiteral("one/first.txt"), "not html, but dropped\n");
    const QString inside = f.write(QStringLiteral("two/inside.html"), "<p>\n");
    const QString last = f.write(QStringLiteral("one/last file.htm"), "<p>12345\n");
    // A name that is not UTF-8 keeps its bytes.
    const QString raw = f.files.path() + decodePath("one/caf\xe9.html");
    QVERIFY(RawFiles::write(raw, "<p>\n"));
    f.list({first});

    QVERIFY(dragAndDrop(*f.window, {first, f.files.path() + QStringLiteral("two/"), last, raw}));
    // The first document was listed already and comes in again: duplicates are kept. The folder is
    // replaced by its contents at the place it had among the dropped paths.
    QCOMPARE(f.listed(), (QStringList{first, first, inside, last, raw}));
    QCOMPARE(f.window->fileList()->entry(3).fileName.display(), QStringLiteral("last file.htm"));
    // "<p>" is 3 bytes, the digits 5 and the line feed 1.
    QCOMPARE(f.window->fileList()->entry(3).size, std::optional<quint64>(9));
    QCOMPARE(f.errors(), QStringList());
    ::unlink(encodePath(raw).constData());

    // Nothing local, nothing taken.
    std::unique_ptr<QMimeData> web(new QMimeData);
    web->setUrls({QUrl(QStringLiteral("https://example.org/page.html"))});
    QVERIFY(!f.window->acceptsDrop(*web));
    std::unique_ptr<QMimeData> text(new QMimeData);
    text->setText(first);
    // A path given as text is not a dropped file, even if the file exists; URLs are what counts.
    QVERIFY(!f.window->acceptsDrop(*text));
}

void TestSourceView::whatCannotBeAddedGetsALineInErrors()
{
    Fixture f;
    const QString good = f.write(QStringLiteral("good.html"), "<p>\n");
    const QString missing = f.files.path() + QStringLiteral("missing.html");
    const QString pipe = f.files.path() + QStringLiteral("pipe.html");
    QCOMPARE(::mkfifo(encodePath(pipe).constData(), 0600), 0);

    // The two that fail come first, so the good one is added only if a failure does not end the
    // work on the rest. The drop as a whole still counts as taken.
    QVERIFY(dragAndDrop(*f.window, {missing, pipe, good}));
    QCOMPARE(f.listed(), QStringList{good});
    const QStringList errors = f.errors();
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors.at(0).startsWith(missing) && errors.at(0).endsWith(QStringLiteral("not added")),
             qPrintable(errors.at(0)));
    QVERIFY2(errors.at(1).contains(QStringLiteral("not a regular file")), qPrintable(errors.at(1)));
    QCOMPARE(f.env.exceptions, QStringList());
}

void TestSourceView::dropIsRefusedDuringARun()
{
    Fixture f;
    installFakeTidy(f.env);
    qputenv("FAKE_TIDY_MODE", "slow");
    qputenv("FAKE_TIDY_LINES", "3");
    const auto unset = qScopeGuard([] {
        qunsetenv("FAKE_TIDY_MODE");
        qunsetenv("FAKE_TIDY_LINES");
    });
    const QString page = f.write(QStringLiteral("page.html"), "<p>\n");
    const QString dropped = f.write(QStringLiteral("dropped.html"), "<p>\n");
    f.list({page});
    f.window->CheckBox7->setChecked(true);

    // Both start with the value that fails the test, so a timer that never fired cannot pass for a
    // refused drop.
    bool takenDuringRun = true;
    bool sawRun = false;
    // Set before the click, so that it fires from the event loop while the run is at work.
    // `sawRun` records that this was so; a run already over would make the refusal mean nothing.
    QTimer::singleShot(50, f.window.get(), [&] {
        sawRun = f.window->isRunning();
        takenDuringRun = dragAndDrop(*f.window, {dropped});
    });
    f.window->SpeedButton2Click();
    waitForRunEnd(*f.window);
    QVERIFY(sawRun);
    QVERIFY(!takenDuringRun);
    QCOMPARE(f.listed(), QStringList{page});

    // The same file is taken once the run has ended, so it was the run and not the file that
    // caused the refusal.
    QVERIFY(dragAndDrop(*f.window, {dropped}));
    QCOMPARE(f.listed(), (QStringList{page, dropped}));
}

QTEST_MAIN(TestSourceView)
#include "test_source_view.moc"
