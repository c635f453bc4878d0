// How the main window reads under a dark desktop theme, what its tool
// buttons tell about their keys, and what the empty file list says.
#include "support/ui/WindowTestSupport.h"

#include "core/PathCodec.h"
#include "ui/dialogs/TAboutBox.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/dialogs/TSourceView.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/FileListView.h"
#include "ui/main_window/GradientInk.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/StatusPanel.h"
#include "ui/main_window/THauptfenster.h"
#include "ui/prompts/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QToolTip>

#include <memory>

namespace {

// Setting a colour by role alone writes it to the active, inactive and disabled groups at once, so
// the palette first gets its colours for all three groups and the disabled text is greyed in a
// second step.
QPalette darkPalette()
{
    QPalette dark;
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor light(240, 240, 240);
    const QColor faint(127, 127, 127);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, light);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, light);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, light);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, light);
    dark.setColor(QPalette::PlaceholderText, faint);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    // This has to come last. Run earlier, its greys would be overwritten, since setting
    // WindowText, Text or ButtonText without a group also sets the disabled one.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, faint);
    return dark;
}

// The desktop's palette for one test; the one before comes back after it.
struct DesktopPalette
{
    // The member is initialised before the constructor's body runs, so it holds the palette from
    // before the change. Two of these alive together must end in reverse order, or the wrong
    // palette stays behind.
    QPalette before = QApplication::palette();
    explicit DesktopPalette(const QPalette &palette) { QApplication::setPalette(palette); }
    ~DesktopPalette() { QApplication::setPalette(before); }
};

// The highest contrast between any two pixels of an image: the gradient
// alone, silver to white, stays far below 4.5; only readable text lifts it.
double contrastWithin(const QImage &image)
{
    // The two start swapped, so that the pixels looked at replace them: an image of one colour
    // ends with both at that colour and a ratio of 1. The image must have pixels, as without them
    // the start values remain and give 21, the ratio of black on white.
    QColor darkest = Qt::white;
    QColor lightest = Qt::black;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Contrast against black serves as a measure of brightness: it is 1 for black, 21 for
            // white and grows with the luminance between them.
            if (GradientInk::contrastRatio(c, Qt::black) < GradientInk::contrastRatio(darkest, Qt::black))
                darkest = c;
            if (GradientInk::contrastRatio(c, Qt::black) > GradientInk::contrastRatio(lightest, Qt::black))
                lightest = c;
        }
    return GradientInk::contrastRatio(darkest, lightest);
}

// The controls are named by hand, so a new label or check box over the gradient has to be added
// here to be tested. The status panels are found by type and join by themselves.
QList<QWidget *> textOverGradient(const THauptfenster &w)
{
    QList<QWidget *> widgets = {w.GroupBox1,    w.GroupBox2,           w.CheckBox1,    w.CheckBox2,
                                w.CheckBox3,    w.CheckBox4,           w.CheckBox6,    w.CheckBox7,
                                w.Label1,       w.JobsLabel,           w.RadioButton1, w.RadioButton2,
                                w.RadioButton3, w.OnlySelectedCheckBox};
    for (StatusPanel *panel : w.StatusBar1->findChildren<StatusPanel *>())
        widgets << panel;
    return widgets;
}

// Where the text of a widget is drawn, in the window's coordinates.
QRect textArea(const THauptfenster &w, const QWidget *widget)
{
    // Window coordinates and the pixels of a grabbed window coincide at a device pixel ratio of 1,
    // which is what lets a caller cut this rectangle out of such an image.
    return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size());
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which then runs once
// per row. The tests that need a window build their own, after the WindowTestEnvironment, so that
// the window is destroyed first and the environment is there for its whole life. The colour tests
// share the palettes and contrast helpers above and ask for 4.5:1 throughout.
class TestWindowLooks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textOverTheGradientReads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("changedLater");
        QTest::newRow("dark desktop at start") << true << false;
        // The widgets are built under the old palette here, so this row fails if inks are chosen
        // only once, at construction.
        QTest::newRow("desktop turns dark while the window is open") << true << true;
        QTest::newRow("light desktop") << false << false;
    }

    void textOverTheGradientReads()
    {
        QFETCH(bool, dark);
        QFETCH(bool, changedLater);
        // On a light desktop this is the palette already in force. Setting it again changes
        // nothing, and the same comparisons serve all rows.
        const QPalette desktop = dark ? darkPalette() : QApplication::palette();

        WindowTestEnvironment env;
        // A pointer, because the palette is set at one of two moments, before the window is built
        // or after it is shown. Declared ahead of the window, it also puts the old palette back
        // only once the window is gone.
        std::unique_ptr<DesktopPalette> palette;
        if (!changedLater)
            palette = std::make_unique<DesktopPalette>(desktop);
        THauptfenster w({QStringLiteral("velquin")});
        // Both texts are needed further down, where only panels with text are measured as drawn.
        w.setStatusText(1, QStringLiteral("3 Files in list"));
        w.setStatusText(2, QStringLiteral("3 files: 1 with errors"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (changedLater) {
            palette = std::make_unique<DesktopPalette>(desktop);
            // The widgets hear of the new palette from the event loop.
            QTRY_COMPARE(w.ListBox1->palette().color(QPalette::Base), desktop.color(QPalette::Base));
        }

        // Both ends of the gradient stand for all of it. Silver and white are only 1.82:1 apart,
        // so an ink that reaches 4.5 on both is darker or lighter than the whole range, and the
        // shades between give no less than the worse end.
        for (QWidget *widget : textOverGradient(w)) {
            // A group's title is window text in some styles, text in others.
            QList<QPalette::ColorRole> roles = {QPalette::WindowText};
            if (qobject_cast<QGroupBox *>(widget))
                roles << QPalette::Text;
            // Disabled text has to read as well. The dark desktop's own inks would fail: its light
            // 240 grey gives about 1.14:1 on white, and its disabled 127 grey about 4.0:1 on white
            // and 2.2:1 on silver.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                for (QPalette::ColorRole role : roles) {
                    const QColor ink = widget->palette().color(group, role);
                    for (const QColor &ground : {GradientInk::lightest(), GradientInk::darkest()}) {
                        const double ratio = GradientInk::contrastRatio(ink, ground);
                        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                              .arg(widget->objectName(), ink.name(), ground.name())
                                                              .arg(ratio, 0, 'f', 2)));
                    }
                }
        }

        // As drawn: the labels and panels that have only text on the gradient.
        const QImage shot = w.grab().toImage();
        // Check boxes and group boxes are left out, because contrastWithin takes any two pixels:
        // the outline of a box could reach the ratio while the text beside it stayed unreadable.
        QList<QWidget *> drawn = {w.Label1, w.JobsLabel};
        for (StatusPanel *panel : w.StatusBar1->findChildren<StatusPanel *>())
            if (panel->isVisible() && !panel->text().isEmpty())
                drawn << panel;
        // The two labels and at least two panels with text. Without this check the loop could pass
        // with no panel measured.
        QVERIFY(drawn.size() >= 4);
        for (QWidget *widget : drawn) {
            const double ratio = contrastWithin(shot.copy(textArea(w, widget)));
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 drawn at %2:1").arg(widget->objectName()).arg(ratio)));
        }

        // The lists, the fields and the boxes of the check boxes keep the
        // desktop's own colours.
        const QList<QWidget *> fields = {w.ListView1,   w.ListBox1,   w.ListBox2,
                                         w.JvSpinEdit1, w.Prefixedit, w.FilterComboBox};
        // Offenders are gathered with their colours and reported together, so one failing run
        // names them all.
        QStringList off;
        for (QWidget *list : fields)
            for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text})
                if (list->palette().color(role) != desktop.color(role))
                    off << list->objectName() + list->palette().color(role).name();
        QVERIFY2(off.isEmpty(), qPrintable(off.join(QLatin1Char(' '))));
        // For these the roles are split: WindowText, the ink on the gradient, was checked above
        // and may differ from the desktop's, while Text has to stay the desktop's own.
        const QList<QWidget *> boxes = {w.CheckBox1, w.RadioButton3, w.OnlySelectedCheckBox};
        for (QWidget *box : boxes)
            QVERIFY2(box->palette().color(QPalette::Text) == desktop.color(QPalette::Text),
                     qPrintable(box->objectName()));
    }

    // A run's summary is often wider than the status bar has room for.
    void summaryStaysInsideTheStatusBar_data()
    {
        QTest::addColumn<QString>("summary");
        // Whether the panel is wide enough for the full text. The long row expects that it is not,
        // which keeps the overflow case a real one.
        QTest::addColumn<bool>("whole");
        QTest::newRow("short") << QStringLiteral("3 files: 1 with errors") << true;
        QTest::newRow("long") << QStringLiteral("2501 files: 0 clean, 0 changed, 2501 with warnings, 0 with access "
                                                "findings, 0 with errors, 0 failed, in 5.6 s - 2501 replaced, Ctrl+Z "
                                                "undoes")
                              << false;
    }

    void summaryStaysInsideTheStatusBar()
    {
        QFETCH(QString, summary);
        QFETCH(bool, whole);
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        // Kept in a variable because it is also the key by which the count's panel is found below,
        // while the summary's panel has an object name.
        const QString countText = QStringLiteral("2501 Files in list");
        w.setStatusText(1, countText);
        w.setStatusText(2, summary);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto *panel = w.findChild<StatusPanel *>(QStringLiteral("SummaryPanel"));
        const StatusPanel *count = nullptr;
        for (const StatusPanel *p : w.StatusBar1->findChildren<StatusPanel *>())
            if (p->text() == countText)
                count = p;
        QVERIFY(panel && count);
        // Both panels are mapped to the status bar, so that their places can be compared with its
        // rectangle and with each other.
        const auto place = [&](const QWidget *widget) {
            return QRect(widget->mapTo(w.StatusBar1, QPoint(0, 0)), widget->size());
        };
        QVERIFY(panel->isVisible());
        QVERIFY2(w.StatusBar1->rect().contains(place(panel)), qPrintable(QString::number(place(panel).right())));
        // The count is not cut to its first digits, and nothing lies over it.
        // A panel draws its text two pixels in from either side.
        QVERIFY2(count->width() - 4 >= count->fontMetrics().horizontalAdvance(countText),
                 qPrintable(QString::number(count->width())));
        // QRect::right() is the last column inside the rectangle, so panels that touch still pass:
        // one from 0 with a width of 100 ends at 99, and its neighbour may start at 100.
        QVERIFY(place(count).right() < place(panel).left());
        // The tool tip carries the complete summary, which is how a text too long for the panel
        // can still be read.
        QCOMPARE(panel->toolTip(), summary);
        // Compared in both directions: the short summary must fit, and the long one must not. A
        // panel grown wide enough for the long text would fail here too, and the row would then
        // need a longer one.
        QCOMPARE(panel->width() - 4 >= panel->fontMetrics().horizontalAdvance(summary), whole);
    }

    void sourceViewMarksRead_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark desktop") << true;
        QTest::newRow("light desktop") << false;
    }

    void sourceViewMarksRead()
    {
        QFETCH(bool, dark);
        // Set before the window and its source view exist, and restored after both are gone.
        DesktopPalette palette(dark ? darkPalette() : QApplication::palette());
        WindowTestEnvironment env;
        Scratch files;
        files.write(QStringLiteral("page.html"), "<p>one</p>\n<p>two</p>\n<p>three</p>\n");
        THauptfenster w({QStringLiteral("velquin")});
        env.filesToPick = {files.path() + QStringLiteral("page.html")};
        w.SpeedButton1Click();
        w.openSourceAt(0, 2, 2);
        TSourceView *view = w.sourceView();
        QVERIFY(view);
        const QPalette shown = view->sourceText()->palette();
        // The view's text area must follow the desktop's palette, as its Text colour is the ink
        // for marks that bring none of their own.
        QCOMPARE(shown.color(QPalette::Base), QApplication::palette().color(QPalette::Base));
        const QList<QTextEdit::ExtraSelection> marks = view->sourceText()->extraSelections();
        // The exact number also makes sure that the loop below has something to check.
        QCOMPARE(marks.size(), 2);
        for (const QTextEdit::ExtraSelection &mark : marks) {
            // A mark without a foreground of its own leaves the text in the palette's colour, so
            // that is the ink to measure against the mark's background.
            const QColor text = mark.format.hasProperty(QTextFormat::ForegroundBrush) ? mark.format.foreground().color()
                                                                                      : shown.color(QPalette::Text);
            const double ratio = GradientInk::contrastRatio(text, mark.format.background().color());
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2 is %3:1")
                                                  .arg(text.name(), mark.format.background().color().name())
                                                  .arg(ratio)));
        }
    }

    void contrastRatioFollowsTheGuidelines_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The ratio is the lighter luminance plus 0.05 over the darker plus 0.05: 1.05 / 0.05 =
        // 21.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("the same") << QColor(192, 192, 192) << QColor(192, 192, 192) << 1.0;
        // Silver has a luminance of about 0.527, so 1.05 / 0.577 gives 1.82.
        QTest::newRow("white on silver") << QColor(Qt::white) << QColor(192, 192, 192) << 1.82;
        // A grey just short of the 4.5 the other tests ask for, so a small error in the formula
        // that let it pass would show.
        QTest::newRow("grey 777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    }

    void contrastRatioFollowsTheGuidelines()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected ratios are rounded to two decimals, hence the tolerance.
        QVERIFY2(qAbs(GradientInk::contrastRatio(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(GradientInk::contrastRatio(a, b))));
    }

    void toolTipsNameTheKeys_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("key");
        // QTest turns plain literals into QString for a column of that type, so these rows need no
        // conversion.
        QTest::newRow("add files") << "SpeedButton1"
                                   << "Add files..."
                                   << "Ctrl+O";
        QTest::newRow("add a folder") << "SpeedButton4"
                                      << "add Folders and Subfolders..."
                                      << "Ctrl+Shift+O";
        QTest::newRow("run") << "SpeedButton2"
                             << "Run HTML-Tidy..."
                             << "F5";
        QTest::newRow("clear") << "SpeedButton3"
                               << "Clear list"
                               << "Ctrl+Shift+Del";
        QTest::newRow("delete") << "SpeedButton5"
                                << "delete selected entries from list"
                                << "Del";
        QTest::newRow("about") << "SpeedButton6"
                               << "Displays a Dialog with some info about this software"
                               << "F1";
        QTest::newRow("stop") << "StopButton"
                              << "Stop the run"
                              << "Esc";
        QTest::newRow("undo") << "UndoButton"
                              << "Undo last run"
                              << "Ctrl+Z";
        QTest::newRow("save report") << "SaveReportButton"
                                     << "Save report..."
                                     << "Ctrl+S";
    }

    void toolTipsNameTheKeys()
    {
        QFETCH(QString, button);
        QFETCH(QString, hint);
        QFETCH(QString, key);
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *control = w.Panel1->findChild<QToolButton *>(button);
        QVERIFY(control);
        // The hint itself is what it always was.
        QCOMPARE(control->toolTip(), hint);
        const QPoint at = control->rect().center();
        // Sent straight to the button, which spares the test from moving a mouse and waiting for
        // the hover delay. The key is added only in the tip that is shown; the toolTip property
        // stays the bare hint.
        QHelpEvent help(QEvent::ToolTip, at, control->mapToGlobal(at));
        QCoreApplication::sendEvent(control, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), hint + QStringLiteral(" (") + key + QLatin1Char(')'));
        // The tip is shared by the whole application, so it is dismissed here rather than left
        // showing for the next row.
        QToolTip::hideText();
    }

    void keysWorkTheButtons_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Selects the check after the key press. A value other than "folder dialog" and "about
        // box" is checked as a cleared list.
        QTest::addColumn<QString>("effect");
        QTest::newRow("Ctrl+Shift+O asks for a folder")
            << int(Qt::Key_O) << int(Qt::ControlModifier | Qt::ShiftModifier) << "folder dialog";
        QTest::newRow("F1 shows the about box") << int(Qt::Key_F1) << int(Qt::NoModifier) << "about box";
        QTest::newRow("Ctrl+Shift+Del clears the list")
            << int(Qt::Key_Delete) << int(Qt::ControlModifier | Qt::ShiftModifier) << "cleared";
    }

    void keysWorkTheButtons()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, effect);
        WindowTestEnvironment env;
        Scratch files;
        files.write(QStringLiteral("a.htm"), "<p>a</p>");
        THauptfenster w({QStringLiteral("velquin")});
        // Both dialogs are children of the window but live on the stack. Declared after it, they
        // are destroyed first and leave its list of children, so the window does not delete them a
        // second time.
        TAboutBox about(&w);
        w.setAboutBox(&about);
        TSelectDir selectDir(&w);
        w.setSelectDir(&selectDir);
        QStringList asked;
        // Answers in place of a user: the dialog's name is noted and the dialog counts as
        // cancelled, so no modal dialog holds up the test.
        Prompts::setExecHook([&asked](QDialog *dialog) {
            asked << dialog->objectName();
            return int(QDialog::Rejected);
        });
        env.filesToPick = {files.path() + QStringLiteral("a.htm")};
        // The list needs an entry before the key is pressed, or the check for a cleared list would
        // hold without the key doing anything.
        w.SpeedButton1Click();
        w.show();
        w.activateWindow();
        // Shortcuts depend on the active window, so the key must not be sent before the window is
        // one.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // With the focus in the list, the keys have to work from where a user picks entries, not
        // just from the buttons.
        w.ListView1->setFocus();

        QTest::keyClick(&w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (effect == QLatin1String("folder dialog")) {
            // Comparing the whole list also fails if a second dialog was asked for.
            QCOMPARE(asked, QStringList{selectDir.objectName()});
        } else if (effect == QLatin1String("about box")) {
            QTRY_VERIFY(about.isVisible());
            about.hide();
        } else {
            QCOMPARE(w.fileList()->count(), 0);
            // With nothing left to run on, the run button has to be disabled again.
            QVERIFY(!w.SpeedButton2->isEnabled());
        }
        QVERIFY(env.exceptions.isEmpty());
    }

    // Follows one list from empty to filled, filtered and cleared. At the empty and filled stages
    // both the view's own answer and the pixels drawn are checked, so neither can be right alone.
    void emptyFileListSaysHowToFillIt()
    {
        WindowTestEnvironment env;
        Scratch files;
        files.write(QStringLiteral("a.htm"), "<p>a</p>");
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.ListView1->placeholderText(), QStringLiteral("Add files or a folder, or drop them here"));

        // Drawn in the middle of the empty list, and gone with the first entry.
        const auto inkInTheMiddle = [&w] {
            QWidget *viewport = w.ListView1->viewport();
            const QImage shot = viewport->grab().toImage();
            const QColor base = viewport->palette().color(QPalette::Base);
            // Only the middle third is looked at, for a height of 300 the rows 100 to 199. The
            // first entry is drawn above it, so ink found here comes from the placeholder.
            const QRect middle(0, shot.height() / 3, shot.width(), shot.height() / 3);
            int ink = 0;
            for (int y = middle.top(); y <= middle.bottom(); ++y)
                for (int x = middle.left(); x <= middle.right(); ++x)
                    ink += shot.pixelColor(x, y) != base;
            return ink;
        };
        QVERIFY(w.ListView1->showsPlaceholder());
        QVERIFY(inkInTheMiddle() > 0);

        env.filesToPick = {files.path() + QStringLiteral("a.htm")};
        w.SpeedButton1Click();
        QVERIFY(!w.ListView1->showsPlaceholder());
        // No pixel may differ from the base colour: the entry sits at the top, and the hint must
        // be gone completely.
        QCOMPARE(inkInTheMiddle(), 0);

        // A filter that hides every entry leaves a list that is not empty.
        w.FilterComboBox->setCurrentIndex(3);
        // Makes sure the filter really hides the entry. Otherwise the next check would only repeat
        // the one for a filled list.
        QCOMPARE(w.ListView1->model()->rowCount(), 0);
        QVERIFY(!w.ListView1->showsPlaceholder());
        w.FilterComboBox->setCurrentIndex(0);

        w.SpeedButton3Click();
        // Clearing the list has to bring the hint back, so it cannot be something shown only until
        // the first file is added.
        QVERIFY(w.ListView1->showsPlaceholder());
        QVERIFY(inkInTheMiddle() > 0);
    }
};

// Nothing has to be set before the application starts, so the standard main will do. It creates
// the QApplication that the palettes and widgets need.
QTEST_MAIN(TestWindowLooks)
#include "test_window_looks.moc"
