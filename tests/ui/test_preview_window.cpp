// The preview window over the real tidy: opened from the strip or Ctrl+P
// over the selected entries or all, it lists what tidy would do, shows the
// difference with the changed parts marked, and applies only the accepted
// documents, as a run whose results the main window shows and Undo takes
// back; a document touched since it was previewed is refused.
#include "support/RawFiles.h"
#include "support/ui/WindowTestSupport.h"

#include "engine/DocumentPreview.h"
#include "engine/TidyOptionsModel.h"
#include "ui/dialogs/TPreview.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

const QByteArray kPage = "<html><head><title>Sample</title></head><body><P>One paragraph<P>Second <B>bold</B> text\n"
                         "<a href=x.html>link</a></body></html>\n";
const QByteArray kOther = "<html><head><title>Other</title></head><body><p>other</body></html>\n";
const QByteArray kBroken = "<html><head><title>t</title></head><body><unknownelement>x</body></html>\n";

struct Fixture
{
    WindowTestEnvironment env;
    Scratch files;
    std::unique_ptr<THauptfenster> window;

    THauptfenster &open(const QList<QPair<QString, QByteArray>> &documents)
    {
        for (const auto &[name, bytes] : documents)
            env.filesToPick << files.write(name, bytes);
        window = std::make_unique<THauptfenster>(QStringList{QStringLiteral("velquin")});
        window->show();
        window->SpeedButton1Click();
        return *window;
    }

    // Opens the preview and waits until tidy is done with every document.
    TPreview *preview()
    {
        window->PreviewAction->trigger();
        TPreview *shown = window->previewWindow();
        if (shown && shown->preview() && !QTest::qWaitFor([shown] { return !shown->preview()->isRunning(); }, 60000))
            qWarning("the preview did not end");
        return shown;
    }

    QString changesOf(TPreview *preview, int row) const { return preview->documentList()->topLevelItem(row)->text(1); }
};

// Whether some part of a line in the view is marked apart from its line.
bool hasMarkedPart(QPlainTextEdit *view)
{
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().background().style() != Qt::NoBrush)
                return true;
        }
    }
    return false;
}

} // namespace

class TestPreviewWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
    }

    // Options tidy does not take are said before anything is previewed,
    // not once for every document.
    void optionsTidyRefusesStopItFirst()
    {
        Fixture f;
        const QString config = f.files.write(QStringLiteral("bad.conf"), "indnet: 2\n");
        qputenv("HTML_TIDY", QFile::encodeName(config));
        const auto unset = qScopeGuard([] { qunsetenv("HTML_TIDY"); });
        THauptfenster &w = f.open({{"page.html", kPage}});
        w.PreviewAction->trigger();
        QCOMPARE(f.env.criticalBoxes.size(), qsizetype(1));
        QVERIFY2(f.env.criticalBoxes.front().contains(QStringLiteral("indnet")), qPrintable(f.env.criticalBoxes.front()));
        QVERIFY(!w.previewWindow() || !w.previewWindow()->isVisible());
        QCOMPARE(RawFiles::read(f.files.path() + QStringLiteral("page.html")), kPage);
    }

    void buttonAndKey()
    {
        Fixture f;
        THauptfenster &w = f.open({{"page.html", kPage}});
        QVERIFY(w.PreviewButton);
        QCOMPARE(w.PreviewButton->geometry(), QRect(418, 18, 23, 22));
        QCOMPARE(w.PreviewAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        QCOMPARE(w.PreviewButton->defaultAction(), w.PreviewAction);
    }

    void listsAndAppliesTheAccepted()
    {
        Fixture f;
        THauptfenster &w = f.open({{"page.html", kPage}, {"other.html", kOther}, {"broken.html", kBroken}});
        TPreview *preview = f.preview();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        // Nothing is selected in the list: every entry is previewed, and
        // nothing is written.
        QCOMPARE(preview->documentList()->topLevelItemCount(), 3);
        QCOMPARE(f.files.read("page.html"), kPage);
        QVERIFY2(f.changesOf(preview, 0).contains(QRegularExpression("^\\d+ changed lines$")),
                 qPrintable(f.changesOf(preview, 0)));
        QVERIFY(f.changesOf(preview, 2).startsWith(QStringLiteral("failed: ")));
        QVERIFY(f.changesOf(preview, 2).contains(QStringLiteral("unknownelement")));
        QCOMPARE(preview->statusLabel()->text(), QStringLiteral("3 documents: 2 with changes, 0 without, 1 failed"));
        QVERIFY(preview->messagesView()->toPlainText().contains(QStringLiteral("Warning: missing <!DOCTYPE>")));

        // The first document's difference, one way and the other.
        QVERIFY(preview->unifiedView()->toPlainText().contains(QStringLiteral("+   <p>One paragraph</p>")));
        preview->sideBySideBox()->setChecked(true);
        QVERIFY(preview->oldView()->toPlainText().contains(QStringLiteral("<P>One paragraph<P>Second")));
        QVERIFY(preview->newView()->toPlainText().contains(QStringLiteral("<!DOCTYPE html>")));

        bool ok = false;
        const QByteArray previewed = preview->preview()->store().outputBytes(0, &ok);
        QVERIFY(ok);
        // The second one is rejected; the failed one cannot be accepted.
        QTreeWidget *list = preview->documentList();
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Checked);
        QVERIFY(!(list->topLevelItem(2)->flags() & Qt::ItemIsUserCheckable));
        preview->rejectAll();
        QVERIFY(preview->acceptedItems().empty());
        QVERIFY(!preview->applyButton()->isEnabled());
        preview->acceptAll();
        QCOMPARE(preview->acceptedItems(), (std::vector<int>{0, 1}));
        QCOMPARE(list->topLevelItem(2)->checkState(0), Qt::Unchecked);
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(preview->acceptedItems(), std::vector<int>{0});
        QVERIFY(preview->applyButton()->isEnabled());
        preview->applyButton()->click();
        waitForRunEnd(w);
        QVERIFY2(f.env.exceptions.isEmpty(), qPrintable(f.env.exceptions.join('\n')));
        QCOMPARE(f.files.read("page.html"), previewed);
        QCOMPARE(f.files.read("other.html"), kOther);
        QCOMPARE(f.files.read("broken.html"), kBroken);
        // The main window shows it as a run of that one document.
        const DocumentResult *result = w.fileList()->result(0);
        QVERIFY(result);
        QVERIFY(result->changed);
        QVERIFY(!result->checkOnly);
        QVERIFY(!result->written.isEmpty());
        QVERIFY(!w.fileList()->result(1));
        QVERIFY(w.statusText(2).endsWith(QStringLiteral(" - 1 replaced, Ctrl+Z undoes")));
        w.UndoButton->click();
        QCOMPARE(f.files.read("page.html"), kPage);

        // Closing the window takes its scratch files with it.
        const QString folder = preview->preview()->store().folder();
        QVERIFY(QFileInfo::exists(folder));
        preview->close();
        QVERIFY(!QFileInfo::exists(folder));
    }

    void touchedDocumentIsRefused()
    {
        Fixture f;
        THauptfenster &w = f.open({{"page.html", kPage}});
        TPreview *preview = f.preview();
        const QByteArray edited = kPage + "<!-- mine -->\n";
        f.files.write("page.html", edited);
        preview->applyButton()->click();
        waitForRunEnd(w);
        QCOMPARE(f.files.read("page.html"), edited);
        const QStringList refused = w.ListBox2->lines().filter(QStringLiteral("not applied"));
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused[0].startsWith(f.files.path() + QStringLiteral("page.html: not applied: it changed since")),
                 qPrintable(refused[0]));
        QVERIFY(w.fileList()->result(0)->failed);
    }

    // Marks within a changed line: one line whose tags tidy writes in lower
    // case, the rest as tidy writes it already.
    void changedPartsAreMarked()
    {
        Fixture f;
        THauptfenster &w = f.open({{"page.html", kPage}});
        TPreview *preview = f.preview();
        bool ok = false;
        QByteArray clean = preview->preview()->store().outputBytes(0, &ok);
        QVERIFY(ok);
        QVERIFY(clean.contains("<p>One paragraph</p>"));
        clean.replace("<p>One paragraph</p>", "<P>One paragraph</P>");
        f.files.write("page.html", clean);
        preview = f.preview();
        QCOMPARE(f.changesOf(preview, 0), QStringLiteral("1 changed line"));
        QVERIFY(hasMarkedPart(preview->unifiedView()));
        preview->sideBySideBox()->setChecked(true);
        QVERIFY(hasMarkedPart(preview->oldView()));
        QVERIFY(hasMarkedPart(preview->newView()));
        (void)w;
    }

    // A UTF-16 document has no lines of bytes: its difference still shows
    // its text, not its bytes one by one.
    void utf16DocumentShowsItsText()
    {
        Fixture f;
        QByteArray page("\xFF\xFE");
        for (const QChar c :
             QStringLiteral("<html><head><title>t</title></head><body><p>caf\u00e9 one<p>two</body></html>\n"))
            page.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        THauptfenster &w = f.open({{"utf16.html", page}});
        TPreview *preview = f.preview();
        const QString shown = preview->unifiedView()->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("caf\u00e9 one")), qPrintable(shown));
        QVERIFY2(!shown.contains(QChar(0)), qPrintable(shown));
        (void)w;
    }

    void onlyTheSelectedEntries()
    {
        Fixture f;
        THauptfenster &w = f.open({{"page.html", kPage}, {"other.html", kOther}, {"broken.html", kBroken}});
        w.ListView1->selectionModel()->select(w.ListView1->model()->index(1, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The click returns with tidy still at work: the window is served
        // while the preview runs.
        w.PreviewAction->trigger();
        QVERIFY(w.previewWindow()->preview()->isRunning());
        QCOMPARE(w.previewWindow()->documentList()->topLevelItem(0)->text(1), QStringLiteral("previewing\u2026"));
        QVERIFY(QTest::qWaitFor([&w] { return !w.previewWindow()->preview()->isRunning(); }, 60000));
        TPreview *preview = w.previewWindow();
        QCOMPARE(preview->documentList()->topLevelItemCount(), 1);
        QCOMPARE(preview->documentList()->topLevelItem(0)->text(0), QStringLiteral("other.html"));
    }

    // An option changed in the main window shows in the difference of the
    // document selected in the preview, without opening it again.
    void differenceFollowsTheOptions()
    {
        Fixture f;
        THauptfenster &w = f.open({{"page.html", kPage}});
        TPreview *preview = f.preview();
        QVERIFY(preview->unifiedView()->toPlainText().contains(QStringLiteral("+   <p>One paragraph</p>")));
        w.CheckBox2->setChecked(false); // no indenting
        QTRY_VERIFY_WITH_TIMEOUT(!preview->unifiedView()->toPlainText().contains(QStringLiteral("+   <p>One")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(preview->unifiedView()->toPlainText().contains(
                                     QStringLiteral("+ <p>One paragraph</p>")),
                                 60000);
        // A choice made in the options window, the same way.
        w.CheckBox2->setChecked(true);
        w.tidyOptions()->setValue(QStringLiteral("indent-spaces"), QStringLiteral("6"));
        QTRY_VERIFY_WITH_TIMEOUT(preview->unifiedView()->toPlainText().contains(
                                     QStringLiteral("+       <p>One paragraph</p>")),
                                 60000);
        QCOMPARE(f.files.read("page.html"), kPage);
    }
};

QTEST_MAIN(TestPreviewWindow)
#include "test_preview_window.moc"
