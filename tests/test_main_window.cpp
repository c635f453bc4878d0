// The main window's file list, its buttons, caption, gradient and about box.
#include "support/TestSupport.h"

#include "dialogs/TAboutBox.h"
#include "main_window/FileListModel.h"
#include "main_window/PaintGradient.h"
#include "main_window/THauptfenster.h"
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The texts of one column from top to bottom, as the model gives them for display. A cell without
// a value becomes an empty text, so the list has one entry for each row.
QStringList column(const THauptfenster &w, int col)
{
    QStringList out;
    const FileListModel *m = w.fileList();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, col)).toString();
    return out;
}

// The middle pixel stands for the whole line; gradientBands compares both edges with it.
QRgb lineColour(const QImage &img, int y)
{
    return img.pixel(img.width() / 2, y);
}

} // namespace

// Qt Test runs the private slots one by one and feeds those with a matching _data slot row by row.
// Where a test has both, the environment is declared before the window: the overrides are in place
// when the window is built, and the window is destroyed first.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startState()
    {
        TestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        QCOMPARE(w.size(), QSize(733, 525));
        QVERIFY(!w.SpeedButton2->isEnabled());
        QCOMPARE(w.statusText(0), QStringLiteral("Idle"));
        QCOMPARE(w.statusText(1), QString());
        QVERIFY(w.CheckBox1->isChecked());
        QVERIFY(w.Prefixedit->isHidden());
        // Looked up by object name and not through the members, so a widget that lost its name
        // fails here, with that name as the message.
        for (const char *name : {"CheckBox1", "SpeedButton4", "ListView1", "Prefixedit", "StatusBar1", "PageControl1",
                                 "ListBox1", "ListBox2", "JvSpinEdit1", "AccessibilitySpinEdit"})
            QVERIFY2(w.findChild<QObject *>(QLatin1String(name)), name);
        QCOMPARE(w.SpeedButton2->toolTip(), QStringLiteral("Run HTML-Tidy..."));
    }

    void addFiles_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("picked");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("runEnabled");
        QTest::addColumn<QString>("count");
        QTest::newRow("several") << QStringList{} << QStringList{"a.htm", "sub/b.html", "c.htm"}
                                 << QStringList{"a.htm", "b.html", "c.htm"} << true << "3 Files in list";
        // The same file may stand in the list twice; adding does not drop duplicates.
        QTest::newRow("same twice") << QStringList{"a.htm"} << QStringList{"a.htm"}
                                    << QStringList{"a.htm", "a.htm"} << true << "2 Files in list";
        QTest::newRow("cancel, empty list") << QStringList{} << QStringList{} << QStringList{} << false
                                            << "0 Files in list";
        QTest::newRow("cancel, non-empty list") << QStringList{"a.htm"} << QStringList{}
                                                << QStringList{"a.htm"} << true << "1 Files in list";
    }

    void addFiles()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, picked);
        QFETCH(QStringList, names);
        QFETCH(bool, runEnabled);
        QFETCH(QString, count);

        TestEnvironment env;
        Scratch files;
        files.write(QStringLiteral("a.htm"), "12345");
        files.write(QStringLiteral("sub/b.html"), "1234567");
        files.write(QStringLiteral("c.htm"), "");
        // Turns names relative to the scratch folder into the full paths that a file dialog
        // returns.
        const auto full = [&](const QStringList &rel) {
            QStringList out;
            for (const QString &r : rel)
                out << files.path() + r;
            return out;
        };
        THauptfenster w({QStringLiteral("velquin")});
        if (!before.isEmpty()) {
            env.filesToPick = full(before);
            w.SpeedButton1Click();
            // The button was enabled by this first add; a cancel must not undo it.
            w.SpeedButton2->setEnabled(false);
        }
        // Set anew even when it is empty, since the hook would otherwise hand out the files of the
        // first add again.
        env.filesToPick = full(picked);
        w.SpeedButton1->click();

        QCOMPARE(column(w, FileListModel::FileNameColumn), names);
        // In the row "cancel, non-empty list" the button was switched off by hand and the dialog
        // returns nothing, yet it must be on afterwards: the state follows what the list holds,
        // not whether files were picked.
        QCOMPARE(w.SpeedButton2->isEnabled(), runEnabled);
        QCOMPARE(w.statusText(1), count);
        // This file was picked as sub/b.html, so it shows the split into name and folder, the
        // folder with its closing slash. Its content "1234567" gives the size 7.
        if (names.contains(QStringLiteral("b.html"))) {
            const int row = static_cast<int>(names.indexOf(QStringLiteral("b.html")));
            QCOMPARE(column(w, FileListModel::PathColumn).at(row), files.path() + QStringLiteral("sub/"));
            QCOMPARE(column(w, FileListModel::SizeColumn).at(row), QStringLiteral("7"));
        }
        QVERIFY(env.exceptions.isEmpty());
    }

    void vanishedFileKeepsEntryWithoutSizeAndStops()
    {
        TestEnvironment env;
        Scratch files;
        const QString a = files.write(QStringLiteral("a.htm"), "abc");
        const QString c = files.write(QStringLiteral("c.htm"), "abc");
        // The missing file stands between two good ones, so the test can tell stopping at it from
        // skipping it: c.htm must not appear.
        env.filesToPick = {a, files.path() + QStringLiteral("gone.htm"), c};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1->click();

        // Code 2 is ENOENT. Exactly one message is expected, since the files after the failing one
        // are not tried.
        QCOMPARE(env.exceptions, QStringList{QStringLiteral("Systemfehler.  Code: 2.\nNo such file or directory")});
        QCOMPARE(column(w, FileListModel::FileNameColumn), (QStringList{"a.htm", "gone.htm"}));
        // The entry is added before its size is known, so gone.htm stays with an empty size.
        QCOMPARE(column(w, FileListModel::SizeColumn), (QStringList{"3", ""}));
        // The handler left at the failing file: no count, no enabled button.
        QCOMPARE(w.statusText(1), QString());
        QVERIFY(!w.SpeedButton2->isEnabled());
    }

    void sizeOverFourGiB()
    {
        TestEnvironment env;
        Scratch files;
        const QString big = files.write(QStringLiteral("big.htm"), "");
        // 5 GiB and 123 bytes, that is 5368709243. Cut to 32 bits it would read 1073741947, so a
        // size that is too narrow shows up. truncate only sets the length and writes no data.
        const qint64 size = (qint64(5) << 30) + 123;
        QVERIFY(::truncate(QFile::encodeName(big).constData(), size) == 0);
        env.filesToPick = {big};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        QCOMPARE(column(w, FileListModel::SizeColumn), QStringList{QString::number(size)});
    }

    void deleteEntries_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<bool>("runEnabled");
        QTest::newRow("nothing selected") << QList<int>{} << QStringList{"a.htm", "b.htm", "c.htm"} << true;
        // Rows 0 and 2 have a gap between them. Removing row 0 first moves c.htm up to row 1, so
        // code that went on with the old number 2 would miss it.
        QTest::newRow("first and last") << QList<int>{0, 2} << QStringList{"b.htm"} << true;
        QTest::newRow("all") << QList<int>{0, 1, 2} << QStringList{} << false;
    }

    void deleteEntries()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, remaining);
        QFETCH(bool, runEnabled);
        TestEnvironment env;
        Scratch files;
        env.filesToPick = {files.write(QStringLiteral("a.htm")), files.write(QStringLiteral("b.htm")),
                           files.write(QStringLiteral("c.htm"))};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        // Select adds to what is already selected, so the rows pile up; Rows widens each index to
        // its whole line.
        for (int row : selected)
            w.ListView1->selectionModel()->select(w.fileList()->index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w.SpeedButton5->click();
        QCOMPARE(column(w, FileListModel::FileNameColumn), remaining);
        QCOMPARE(w.statusText(1), QStringLiteral("%1 Files in list").arg(remaining.size()));
        // The small first letter matters: the window starts with "Idle", while deleting writes
        // "idle", even when nothing was selected.
        QCOMPARE(w.statusText(0), QStringLiteral("idle"));
        QCOMPARE(w.SpeedButton2->isEnabled(), runEnabled);
    }

    void clearEmptiesCountAndDisablesRun()
    {
        TestEnvironment env;
        Scratch files;
        env.filesToPick = {files.write(QStringLiteral("a.htm"))};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        // A text that neither the start nor a deletion leaves there, so the check below proves
        // that clearing does not touch this panel.
        w.setStatusText(0, QStringLiteral("busy"));
        w.SpeedButton3->click();
        QCOMPARE(w.fileList()->count(), 0);
        // Clearing empties the count panel, whereas deleting the last entry leaves "0 Files in
        // list".
        QCOMPARE(w.statusText(1), QString());
        QCOMPARE(w.statusText(0), QStringLiteral("busy"));
        QVERIFY(!w.SpeedButton2->isEnabled());
    }

    void prefixFieldFollowsCheckBox1()
    {
        TestEnvironment env;
        THauptfenster w({QStringLiteral("velquin")});
        w.CheckBox1->setChecked(false);
        QVERIFY(!w.Prefixedit->isHidden());
        QVERIFY(!w.Prefixeditlabel->isHidden());
        QCOMPARE(w.Prefixedit->text(), QStringLiteral("cleaned_"));
        // Changed from the default so that the last check can tell a kept text from one that was
        // reset when the field was hidden.
        w.Prefixedit->setText(QStringLiteral("x_"));
        w.CheckBox1->setChecked(true);
        QVERIFY(w.Prefixedit->isHidden());
        QVERIFY(w.Prefixeditlabel->isHidden());
        QCOMPARE(w.Prefixedit->text(), QStringLiteral("x_"));
    }

    void caption_data()
    {
        QTest::addColumn<bool>("stamped");
        QTest::addColumn<QString>("version");
        QTest::newRow("stamped program file") << true << "1.2.1.36";
        QTest::newRow("program file without stamp") << false << "";
    }

    void caption()
    {
        QFETCH(bool, stamped);
        QFETCH(QString, version);
        TestEnvironment env;
        const QString program = env.programFile();
        if (stamped)
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        else
            env.programFolder().write(QStringLiteral("velquin"), "#!/bin/sh\n");
        // setFileTime works only on an open file. The time is set after the content is in place,
        // because writing would change it again, and before the window is built, because the
        // caption shows it.
        QFile f(program);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QDateTime stamp(QDate(2025, 12, 14), QTime(9, 30));
        QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        f.close();

        THauptfenster w({QStringLiteral("velquin")});
        // Formatted with the system's own locale, as the caption is, so the test does not depend
        // on the machine's language.
        const QString date = QLocale::system().toString(QDate(2025, 12, 14), QLocale::ShortFormat);
        QCOMPARE(w.windowTitle(), QStringLiteral("Orvander Velquin Version:") + version + QStringLiteral(" [") + date
                                      + QLatin1Char(']'));
        QString text = QStringLiteral("untouched");
        QCOMPARE(w.GetBuildInfo(text, true), stamped);
        QCOMPARE(text, stamped ? QStringLiteral("1.2.1 Build 36") : QStringLiteral("untouched"));
    }

    void gradientBands()
    {
        QImage img(733, 525, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        PaintGradient(p, img.rect(), false,
                      {QColor(192, 192, 192), Qt::white, QColor(192, 192, 192), Qt::white});
        p.end();
        const QRgb silver = qRgb(192, 192, 192);
        const QRgb white = qRgb(255, 255, 255);
        QCOMPARE(lineColour(img, 0), silver);
        QCOMPARE(lineColour(img, 175), white);
        QCOMPARE(lineColour(img, 350), silver);
        QCOMPARE(lineColour(img, 524), white);
        // Inside a band the colour only moves one way, and every line is painted edge to edge.
        for (int y = 1; y < 175; ++y)
            QVERIFY(qRed(lineColour(img, y)) >= qRed(lineColour(img, y - 1)));
        // The second band runs from white back to silver, so here the red value may only fall or
        // stay. Neighbouring lines may be equal, as 63 steps are spread over 175 lines.
        for (int y = 176; y < 350; ++y)
            QVERIFY(qRed(lineColour(img, y)) <= qRed(lineColour(img, y - 1)));
        for (int y = 0; y < 525; ++y) {
            QCOMPARE(img.pixel(0, y), lineColour(img, y));
            QCOMPARE(img.pixel(732, y), lineColour(img, y));
        }
        // Line 176 is the first of the second band past the shared boundary line.
        QCOMPARE(qRed(lineColour(img, 176)), 254);
    }

    void gradientTinyHeightsAndBadInput()
    {
        const QList<QColor> four = {Qt::gray, Qt::white, Qt::gray, Qt::white};
        // Heights below three leave fewer lines than there are bands, and 0 gives an empty
        // rectangle. No pixel is compared; the calls only have to come back, downwards and, with
        // true, across.
        for (int h = 0; h <= 6; ++h) {
            // At least one line high, since an image without height is null and cannot be painted
            // on.
            QImage img(20, qMax(h, 1), QImage::Format_RGB32);
            QPainter p(&img);
            PaintGradient(p, QRect(0, 0, 20, h), false, four);
            PaintGradient(p, QRect(0, 0, h, 1), true, four);
        }
        QImage img(4, 4, QImage::Format_RGB32);
        QPainter p(&img);
        try {
            // One colour makes no band, so an EMathError is expected. Without an exception the
            // next line is reached and fails the test.
            PaintGradient(p, img.rect(), false, {Qt::white});
            QFAIL("one colour must fail");
        } catch (const EMathError &e) {
            QCOMPARE(e.message(), QStringLiteral("Es müssen mindestens zwei Farben angegeben werden."));
        }
    }

    void aboutBoxVersionAndLicenceLink()
    {
        TestEnvironment env;
        // The version is read from the program file, so a stamped one must be there before the
        // window and the box are used.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), env.programFile()));
        THauptfenster w({QStringLiteral("velquin")});
        TAboutBox box(&w);
        w.setAboutBox(&box);
        QVERIFY(box.isHidden());
        w.SpeedButton6->click();
        QVERIFY(box.isVisible());
        // The box must not be modal, so the button can be clicked again below while it is still
        // open.
        QVERIFY(!box.isModal());
        QCOMPARE(box.Version->text(), QStringLiteral("Version: 1.2.1.36"));
        // A wrong text put in by hand shows that the second click reads the version again and does
        // not just raise the box.
        box.Version->setText(QStringLiteral("stale"));
        w.SpeedButton6->click();
        QCOMPARE(box.Version->text(), QStringLiteral("Version: 1.2.1.36"));
        QCOMPARE(w.findChildren<TAboutBox *>().size(), 1);

        // The licence is opened from the program's folder, not the working one.
        QStringList opened;
        // The hook refers to the local list, so it is taken out again right after the click,
        // before a check can leave the function.
        HyperlinkLabel::setOpenHook([&](const QString &link) { opened << link; });
        QTest::mouseClick(box.JvLabel2, Qt::LeftButton);
        HyperlinkLabel::setOpenHook({});
        QCOMPARE(opened, QStringList{env.programFolder().path() + QStringLiteral("gpl.txt")});

        box.OKButton->click();
        QVERIFY(box.isHidden());
    }

    void aboutBoxWithoutStamp()
    {
        TestEnvironment env;
        env.programFolder().write(QStringLiteral("velquin"), "no stamp");
        THauptfenster w({QStringLiteral("velquin")});
        TAboutBox box(&w);
        // Called directly, without the button: a file without a version leaves the label with its
        // prefix alone.
        box.showVersion();
        QCOMPARE(box.Version->text(), QStringLiteral("Version: "));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
