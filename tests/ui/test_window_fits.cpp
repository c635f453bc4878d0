// The main window on a screen smaller than it, as a large scale factor
// makes any screen: it fits, title bar and status bar in view, and what does
// not fit is reached by scrolling.
#include "support/ui/WindowTestSupport.h"

#include "ui/dialogs/TSourceView.h"
#include "ui/main_window/THauptfenster.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

class TestWindowFits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitsTheAvailableScreen()
    {
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect area = w.screen()->availableGeometry();
        QVERIFY2(area.contains(w.geometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6, needs at least %7x%8")
                                .arg(w.geometry().x())
                                .arg(w.geometry().y())
                                .arg(w.width())
                                .arg(w.height())
                                .arg(area.width())
                                .arg(area.height())
                                .arg(w.minimumSizeHint().width())
                                .arg(w.minimumSizeHint().height())));

        // The source view too stays on the screen, near the main window.
        Scratch files;
        env.filesToPick << files.write(QStringLiteral("a.html"), "<p>x\n");
        w.SpeedButton1Click();
        w.openSourceAt(0, 1, 1);
        TSourceView *view = w.sourceView();
        QVERIFY(view && view->isVisible());
        QVERIFY2(area.contains(view->geometry()), qPrintable(QStringLiteral("source view %1,%2 %3x%4")
                                                                 .arg(view->x())
                                                                 .arg(view->y())
                                                                 .arg(view->width())
                                                                 .arg(view->height())));
    }

    void controlsAreReachedByScrolling_data()
    {
        QTest::addColumn<QString>("name");
        // The right end of the options and of the tool strip, and the lists.
        for (const char *name : {"GroupBox2", "JobsSpinEdit", "CheckBox6", "FilterComboBox", "SaveReportButton",
                                 "SpeedButton1", "OnlySelectedCheckBox", "PageControl1"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void controlsAreReachedByScrolling()
    {
        QFETCH(QString, name);
        WindowTestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *scroll = w.findChild<QScrollArea *>(QStringLiteral("ContentScroll"));
        QVERIFY(scroll);
        // The screen is too narrow for the options: there is something to scroll.
        QVERIFY(scroll->horizontalScrollBar()->isVisible());
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        // The status bar is not scrolled away: it stays at the window's foot.
        QVERIFY(w.StatusBar1->isVisible());
        QCOMPARE(w.StatusBar1->geometry().bottom(), w.rect().bottom());

        auto *control = w.findChild<QWidget *>(name);
        QVERIFY(control);
        const QRect shown = scroll->viewport()->rect();
        const auto place = [&] { return QRect(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size()); };
        // The bars moved as a user drags them: until the control's far end
        // comes into view, or its near end for one larger than the view.
        const QRect inContent(control->mapTo(scroll->widget(), QPoint(0, 0)), control->size());
        const auto drag = [](QScrollBar *bar, int from, int length, int view) {
            bar->setValue(length <= view ? from + length - view : from);
        };
        drag(scroll->horizontalScrollBar(), inContent.x(), inContent.width(), shown.width());
        drag(scroll->verticalScrollBar(), inContent.y(), inContent.height(), shown.height());
        const QRect at = place();
        // A control larger than the view shows as much of itself as fits,
        // from its top left corner.
        const QRect whole(at.topLeft(), at.size().boundedTo(shown.size()));
        QVERIFY2(shown.contains(whole), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in a view of %6x%7")
                                                       .arg(name)
                                                       .arg(at.x())
                                                       .arg(at.y())
                                                       .arg(at.width())
                                                       .arg(at.height())
                                                       .arg(shown.width())
                                                       .arg(shown.height())));
    }
};

int main(int argc, char **argv)
{
    // Before the application reads it: the offscreen screen of 800 by 800
    // pixels is then 400 by 400 to the window, smaller than its own size.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestWindowFits test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_fits.moc"
