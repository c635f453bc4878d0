// The Messages tab: tidy's messages of a run by kind, with their counts and
// documents; a chosen kind shows its lines alone in Progress and Errors,
// which read as they always did; a kind muted for later runs, and unmuted.
#include "support/ui/WindowTestSupport.h"

#include "engine/TidyOptionsModel.h"
#include "ui/dialogs/TTidyOptions.h"
#include "ui/main_window/MessageKinds.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

const QByteArray kWarnings = "<p>x\n<p>y<b>z</p>\n";
const QByteArray kErrors =
    "<!DOCTYPE html><html><head><title>t</title></head><body><foo>x</foo><p>a<b>b</p></body></html>\n";

// tidy's lines that a list shows, without the announcements.
QStringList messagesIn(const OutputListBox *list)
{
    QStringList lines;
    LineListModel *model = list->lineModel();
    model->flush();
    for (int row = 0; row < model->rowCount(); ++row) {
        const int line = model->lineOfRow(row);
        if (!model->origin(line).announcement)
            lines << model->text(line);
    }
    return lines;
}

QStringList announcementsIn(const OutputListBox *list)
{
    QStringList lines;
    const LineListModel *model = list->lineModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const int line = model->lineOfRow(row);
        if (model->origin(line).announcement)
            lines << model->text(line);
    }
    return lines;
}

// Chooses the kind in the tab as a click on its row would.
void choose(THauptfenster &w, const QString &id)
{
    const QAbstractItemModel *shown = w.MessagesView->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        if (shown->index(row, MessageKinds::KindColumn).data().toString() == id) {
            w.MessagesView->selectionModel()->select(shown->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no kind ") + id));
}

quint32 kindNamed(const MessageKinds &kinds, const QString &id)
{
    for (int row = 0; row < kinds.kinds(); ++row) {
        if (kinds.idOf(kinds.kindAtRow(row)) == id)
            return kinds.kindAtRow(row);
    }
    return 0;
}

} // namespace

class TestMessagesTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
    }

    // A kind chosen while a run goes: the entries whose lines of it come
    // afterwards, in later batches of the list or once a line is whole,
    // still show their announcement above them.
    void kindChosenWhileLinesComeIn()
    {
        OutputListBox list;
        LineListModel *model = list.lineModel();
        const auto add = [model](const char *text, quint32 entry, quint32 kind, bool announcement = false) {
            LineListModel::Origin origin;
            origin.entry = entry;
            origin.kind = kind;
            origin.announcement = announcement;
            model->append(QLatin1String(text), origin);
        };
        add("Processing file a", 1, 0, true);
        add("a: other", 1, 2);
        add("a: wanted", 1, 7);
        model->setKindFilter(7);
        add("Processing file b", 2, 0, true);
        model->flush();
        add("b: other", 2, 2);
        model->flush();
        add("b: wanted", 2, 7);
        add("Processing file c", 3, 0, true);
        add("c: other", 3, 2);
        model->flush();
        model->setText(model->count() - 1, QStringLiteral("c: wanted"), {}, 7);
        add("Processing file d", 4, 0, true);
        add("d: other", 4, 2);
        model->flush();
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->data(model->index(row)).toString();
        QCOMPARE(shown, (QStringList{"Processing file a", "a: wanted", "Processing file b", "b: wanted",
                                     "Processing file c", "c: wanted"}));
    }

    void kindsOfARun_data()
    {
        QTest::addColumn<bool>("checkOnly");
        QTest::newRow("written") << false;
        // Checks go to tidy in batches, with their messages shared out.
        QTest::newRow("checked") << true;
    }

    void kindsOfARun()
    {
        QFETCH(bool, checkOnly);
        WindowTestEnvironment env;
        Scratch s;
        const QString warnings = s.write(QStringLiteral("warnings.html"), kWarnings);
        const QString errors = s.write(QStringLiteral("errors.html"), kErrors);
        env.filesToPick = {warnings, errors};
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        w.SpeedButton1Click();
        w.CheckBox7->setChecked(checkOnly);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));

        // The two tabs keep their places, the third comes after them.
        QCOMPARE(w.PageControl1->count(), 3);
        QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("Progress"));
        QCOMPARE(w.PageControl1->tabText(1), QStringLiteral("Errors"));
        QCOMPARE(w.PageControl1->tabText(2), QStringLiteral("Messages"));
        QCOMPARE(w.PageControl1->widget(2), w.TabSheet3);

        // The lists read as tidy's lines without identifiers.
        const QStringList progress = messagesIn(w.ListBox1);
        const QStringList errorLines = messagesIn(w.ListBox2);
        QVERIFY(progress.contains(QStringLiteral("line 2 column 5 - Warning: missing </b> before </p>")));
        QCOMPARE(errorLines, QStringList{"line 1 column 57 - Error: <foo> is not recognized!"});
        static const QRegularExpression id(QStringLiteral(" \\([A-Z][A-Z0-9_]*\\)$"));
        for (const QString &line : progress + errorLines)
            QVERIFY2(!id.match(line).hasMatch(), qPrintable(line));

        const MessageKinds &kinds = *w.messageKinds();
        // Every line counted once, under its kind.
        QCOMPARE(kinds.total(), progress.size() + errorLines.size());
        const quint32 endTag = kindNamed(kinds, QStringLiteral("MISSING_ENDTAG_BEFORE"));
        QCOMPARE(kinds.countOf(endTag), 2);
        QCOMPARE(kinds.documentsOf(endTag), (QList<DocPath>{DocPath::fromText(warnings), DocPath::fromText(errors)}));
        const quint32 discarding = kindNamed(kinds, QStringLiteral("DISCARDING_UNEXPECTED"));
        QCOMPARE(kinds.countOf(discarding), 2);
        QCOMPARE(kinds.documentsOf(discarding), QList<DocPath>{DocPath::fromText(errors)});
        QCOMPARE(kinds.countOf(kindNamed(kinds, QStringLiteral("UNKNOWN_ELEMENT"))), 1);
        // Most frequent first.
        QTRY_COMPARE(w.MessagesView->model()->index(0, MessageKinds::CountColumn).data().toInt(), 2);

        // A kind chosen: its lines alone, as many as it counts.
        int shownInAll = 0;
        for (int row = 0; row < kinds.kinds(); ++row) {
            const quint32 kind = kinds.kindAtRow(row);
            choose(w, kinds.idOf(kind));
            const int shown = int(messagesIn(w.ListBox1).size() + messagesIn(w.ListBox2).size());
            QCOMPARE(shown, kinds.countOf(kind));
            // Each document with them announced above them, in the list
            // that shows them.
            for (OutputListBox *list : {w.ListBox1, w.ListBox2}) {
                QStringList expected;
                QString announcement;
                LineListModel *model = list->lineModel();
                for (int row = 0; row < model->rowCount(); ++row) {
                    const int line = model->lineOfRow(row);
                    if (model->origin(line).announcement) {
                        announcement = model->text(line);
                        continue;
                    }
                    QVERIFY2(!announcement.isEmpty(), qPrintable(model->text(line)));
                    if (!expected.contains(announcement))
                        expected << announcement;
                }
                QCOMPARE(announcementsIn(list), expected);
            }
            shownInAll += shown;
        }
        QCOMPARE(shownInAll, kinds.total());
        choose(w, QStringLiteral("UNKNOWN_ELEMENT"));
        QCOMPARE(messagesIn(w.ListBox2), errorLines);
        QCOMPARE(messagesIn(w.ListBox1), QStringList{});
        // Cleared, every line again.
        QVERIFY(w.AllKindsButton->isEnabled());
        w.AllKindsButton->click();
        QCOMPARE(messagesIn(w.ListBox1), progress);
        QCOMPARE(messagesIn(w.ListBox2), errorLines);
        QVERIFY(!w.MuteButton->isEnabled());
    }

    void muteAndUnmute()
    {
        WindowTestEnvironment env;
        Scratch s;
        env.filesToPick = {s.write(QStringLiteral("warnings.html"), kWarnings)};
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        w.SpeedButton1Click();
        w.CheckBox7->setChecked(true);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        choose(w, QStringLiteral("MISSING_ENDTAG_BEFORE"));
        QCOMPARE(w.MuteButton->text(), QStringLiteral("Mute this kind"));
        w.MuteButton->click();
        QCOMPARE(w.MuteButton->text(), QStringLiteral("Unmute"));
        QCOMPARE(w.tidyOptions()->arguments(), (QStringList{"--mute", "MISSING_ENDTAG_BEFORE"}));
        // Shown in the options window, where it can be taken out again.
        w.showTidyOptions();
        auto *mute = qobject_cast<QLineEdit *>(w.tidyOptionsWindow()->editorFor(QStringLiteral("mute")));
        QVERIFY(mute);
        QCOMPARE(mute->text(), QStringLiteral("MISSING_ENDTAG_BEFORE"));
        QVERIFY(
            w.tidyOptionsWindow()->commandLineEdit()->text().contains(QStringLiteral("--mute MISSING_ENDTAG_BEFORE")));

        // The next run leaves it out.
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY(!messagesIn(w.ListBox1).isEmpty());
        for (const QString &line : messagesIn(w.ListBox1))
            QVERIFY2(!line.contains(QStringLiteral("missing </b>")), qPrintable(line));
        QCOMPARE(kindNamed(*w.messageKinds(), QStringLiteral("MISSING_ENDTAG_BEFORE")), 0u);
        // What tidy says of the muted kind is no error of the document's.
        QCOMPARE(messagesIn(w.ListBox2), QStringList{});
        QVERIFY(!w.fileList()
                     ->data(w.fileList()->index(0, FileListModel::ResultColumn))
                     .toString()
                     .contains(QStringLiteral("rror")));

        mute->selectAll();
        QTest::keyClick(mute, Qt::Key_Delete);
        QVERIFY(w.tidyOptions()->arguments().isEmpty());
        w.SpeedButton2Click();
        waitForRunEnd(w);
        choose(w, QStringLiteral("MISSING_ENDTAG_BEFORE"));
        QCOMPARE(w.MuteButton->text(), QStringLiteral("Mute this kind"));
        // Muted and unmuted from the tab alone.
        w.MuteButton->click();
        w.MuteButton->click();
        QCOMPARE(w.MuteButton->text(), QStringLiteral("Mute this kind"));
        QVERIFY(w.tidyOptions()->settings().isEmpty());
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));
    }
};

QTEST_MAIN(TestMessagesTab)
#include "test_messages_tab.moc"
