// The main window on a screen smaller than it, as a large scale factor
// makes any screen: it fits, title bar and status bar in view.
#include "support/ui/WindowTestSupport.h"

#include "ui/dialogs/TSourceView.h"
#include "ui/main_window/THauptfenster.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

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
