// No run damages a document: each is read in an encoding that keeps every
// character or is left alone, odd files are never opened, the check-only
// output cannot be redirected by another user, and the window keeps answering.
#include "support/ui/AutoWindow.h"
#include "support/ui/WindowTestSupport.h"

#include "platform/AppPaths.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/THauptfenster.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The extra head content goes before the title, so a charset declaration is met before any text
// that depends on it.
QByteArray page(const QByteArray &head, const QByteArray &body)
{
    return "<html><head>" + head + "<title>t</title></head><body><p>" + body + "</p></body></html>\n";
}

struct Fixture
{
    QString name;
    // The exact bytes on disk. A skipped document must still equal them after the run, which is
    // why its list of kept characters can be empty.
    QByteArray bytes;
    bool skipped;
    // Each character that must survive, as any of its acceptable forms: the
    // same bytes in the document's encoding, or an entity.
    QList<QList<QByteArray>> kept;
    // Set when the result must be decoded before it is searched; the forms in the list are then
    // UTF-8, not the document's own bytes.
    bool utf16 = false;
};

QList<Fixture> fixtures()
{
    // The bytes decide how a row must be read. 0xFF cannot occur in UTF-8, so one such byte spoils
    // an otherwise valid document. 0x93, 0x94 and 0x80 are control codes in Latin-1, but quotes
    // and the euro sign in Windows-1252. The UTF-16 row passes its length, 18, because the literal
    // holds NUL bytes and would otherwise end at the first one.
    return {
        {"ascii.html", page("", "plain text"), false, {{"plain text"}}},
        {"utf8.html",
         page("", "\xc3\xa4 \xe2\x82\xac \xe6\x97\xa5"),
         false,
         {{"\xc3\xa4", "&auml;"}, {"\xe2\x82\xac", "&euro;"}, {"\xe6\x97\xa5", "&#26085;"}}},
        {"utf8-bom.html", "\xef\xbb\xbf" + page("", "\xc3\xa4"), false, {{"\xef\xbb\xbf"}, {"\xc3\xa4", "&auml;"}}},
        {"latin1.html",
         page("", "\xc4\xd6\xdc\xdf"),
         false,
         {{"\xc4", "&Auml;"}, {"\xd6", "&Ouml;"}, {"\xdc", "&Uuml;"}, {"\xdf", "&szlig;"}}},
        {"win1252.html",
         page("", "\x93q\x94 \x80 caf\xe9"),
         false,
         {{"\x93", "&ldquo;", "&OpenCurlyDoubleQuote;"},
          {"\x94", "&rdquo;", "&CloseCurlyDoubleQuote;"},
          {"\x80", "&euro;"},
          {"caf\xe9", "caf&eacute;"}}},
        {"utf8-broken.html", page("", "caf\xc3\xa9 na\xc3\xafve \xff"), true, {}},
        {"koi8r.html", page("<meta charset=\"koi8-r\">", "\xf0\xd2\xc9\xd7\xc5\xd4"), true, {}},
        {"shiftjis.html",
         page("<meta charset=\"Shift_JIS\">", "\x93\xfa\x96\x7b\x8c\xea"),
         false,
         {{"\x93\xfa\x96\x7b\x8c\xea"}}},
        {"utf16le.html", QByteArray("\xff\xfe<\x00p\x00>\x00\xe4\x00<\x00/\x00p\x00>\x00", 18), false, {{"\xc3\xa4"}}, true},
    };
}

// Shared by the window's run and the automatic one, which differ only in the folder and the window
// the messages come from. A failing check returns from this helper alone, so callers use it as
// their last step.
void checkFixtures(const Scratch &files, const QString &folder, const QStringList &errors)
{
    for (const Fixture &f : fixtures()) {
        const QString path = files.path() + folder + f.name;
        const QByteArray after = files.read(folder + f.name);
        const QString skippedLine = path + QStringLiteral(": skipped, its encoding cannot be read without loss");
        // filter() matches part of a line, so a message that goes on with a reason in parentheses
        // is found as well.
        const bool skipped = !errors.filter(skippedLine).isEmpty();
        QVERIFY2(skipped == f.skipped, qPrintable(f.name));
        if (f.skipped) {
            QVERIFY2(after == f.bytes, qPrintable(f.name));
            continue;
        }
        // An untouched file would pass all the checks below without tidy having worked on it, so a
        // changed content is required first.
        QVERIFY2(after != f.bytes, qPrintable(f.name + QStringLiteral(" was not rewritten")));
        QByteArray text = after;
        if (f.utf16) {
            QVERIFY2(after.startsWith("\xff\xfe"), qPrintable(f.name));
            // The two bytes of the byte order mark are dropped before decoding. The character
            // stored as E4 00 becomes C3 A4 in UTF-8, which is the form the fixture lists.
            text = QString(QStringDecoder(QStringDecoder::Utf16LE)(after.mid(2))).toUtf8();
        }
        // Every character needs just one of its forms: the euro sign passes as E2 82 AC or as
        // "&euro;". The message shows the lost one in hexadecimal, as the raw bytes may not be
        // printable.
        for (const QList<QByteArray> &forms : f.kept) {
            const bool found =
                std::any_of(forms.begin(), forms.end(), [&](const QByteArray &form) { return text.contains(form); });
            QVERIFY2(found, qPrintable(f.name + QStringLiteral(" lost ") + QString::fromLatin1(forms.first().toHex())
                                       + QStringLiteral(":\n") + QString::fromLatin1(text)));
        }
    }
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm counts resident pages. With pages of 4096 bytes, 25600 of them are
    // 100 MiB. If the file cannot be read the result is 0, and a memory bound then holds without
    // saying anything.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer adds shadow memory and holds back freed blocks, so resident memory says little
// about the program itself and its bound is not checked in such builds.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Longest wait of a 10 ms timer, and the most memory seen, while `work` runs.
struct Ticker
{
    QTimer timer;
    QElapsedTimer since;
    qint64 longestGap = 0;
    qint64 mostResident = 0;
    // The timer runs in the window's own event loop, so a handler that blocks for 300 ms shows up
    // as a gap of about 300 ms at the next tick. Memory is sampled at the same ticks, so a short
    // peak between two of them is missed. The connection captures this, so the object must stay
    // where it was made.
    Ticker()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestGap = qMax(longestGap, since.restart());
            mostResident = qMax(mostResident, residentBytes());
        });
        // Started before the timer, because restart() must not be called on an elapsed timer that
        // was never started.
        since.start();
        timer.start();
    }
};

} // namespace

class TestDocumentSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hugeDocumentIsCheckedWithoutStalling()
    {
        WindowTestEnvironment env;
        installFakeTidy(env);
        Scratch files;
        const QString huge = files.write(QStringLiteral("huge.html"), "<html>");
        {
            QFile file(huge);
            // Growing the file leaves a hole that reads as NUL bytes, so the document is 3 GiB
            // long but takes hardly any disk space.
            QVERIFY(file.resize(qint64(3) * 1024 * 1024 * 1024));
        }
        env.filesToPick = {huge};
        THauptfenster w({QStringLiteral("velquin")});
        w.show();
        w.SpeedButton1Click();
        w.CheckBox7->setChecked(true);
        // Taken after the window is up and the file is listed, so that the bound covers what the
        // run adds. The ticker also starts only now, which keeps start-up out of the longest gap.
        const qint64 before = residentBytes();
        Ticker ticker;
        w.SpeedButton2Click();
        waitForRunEnd(w);
        // The window kept answering throughout; how well is measured by
        // bench_runner, away from the noise of a shared machine. The bound
        // only tells a loop that was served from one that was not, with room
        // for a machine busy with another build.
        QVERIFY2(ticker.longestGap < 5000, qPrintable(QString::number(ticker.longestGap)));
        // The limit is 100 MiB or 30 MiB above the starting point, whichever is larger: a start at
        // 60 MiB gives 100, a start at 90 gives 120. Loading the 3 GiB document whole would go far
        // beyond either.
        if (!kSanitized)
            QVERIFY2(ticker.mostResident < qMax<qint64>(100 << 20, before + (30 << 20)),
                     qPrintable(QString::number(ticker.mostResident >> 20)));
        // Read to its end: a document of NUL bytes is one tidy would lose.
        QVERIFY2(w.ListBox2->lines().contains(huge
                                              + QStringLiteral(": skipped, its encoding cannot be read without "
                                                               "loss (it holds NUL bytes, which tidy drops)")),
                 qPrintable(w.ListBox2->lines().join('\n')));
    }

    void encodingsInTheWindowsRun()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        for (const Fixture &f : fixtures())
            env.filesToPick << files.write(QStringLiteral("w/") + f.name, f.bytes);
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        // The results are looked for in the documents themselves, which relies on this box being
        // on from the start.
        QVERIFY(w.CheckBox1->isChecked());
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));
        checkFixtures(files, QStringLiteral("w/"), w.ListBox2->lines());
    }

    void encodingsInTheAutomaticMode()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        for (const Fixture &f : fixtures())
            files.write(QStringLiteral("a/") + f.name, f.bytes);
        AutoWindow aw({QStringLiteral("-auto"), files.path() + QStringLiteral("a"), QStringLiteral("-m ")});
        // Called directly, so the automatic run begins at once and the test need not wait for the
        // timer.
        aw.window.AutoTimerTimer();
        waitForRunEnd(aw.window);
        QVERIFY2(env.exceptions.isEmpty(), qPrintable(env.exceptions.join('\n')));
        checkFixtures(files, QStringLiteral("a/"), aw.window.ListBox2->lines());
    }

    void userEncodingIsTakenAsGiven()
    {
        // Whoever names an encoding gets exactly it: no switch is added.
        WindowTestEnvironment env;
        installFakeTidy(env);
        Scratch files;
        files.write(QStringLiteral("u/doc.html"), page("", "caf\xc3\xa9"));
        AutoWindow aw({QStringLiteral("-auto"), files.path() + QStringLiteral("u"), QStringLiteral("-latin1 -q")});
        aw.window.AutoTimerTimer();
        waitForRunEnd(aw.window);
        const QStringList args = aw.window.ListBox1->lines().filter(QStringLiteral("Warning: arg"));
        QCOMPARE(args.size(), 3);
        QVERIFY(args.at(0).endsWith(QStringLiteral("[-latin1]")));
    }

    void namedPipesAreNeverOpened()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        const QString good = files.write(QStringLiteral("site/good.html"), page("", "x"));
        const QString pipe = files.path() + QStringLiteral("site/pipe.html");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // The link has a document's extension and leads to the pipe, so the kind of file has to be
        // judged by the link's target.
        const QString link = files.path() + QStringLiteral("site/link.htm");
        QVERIFY(QFile::link(pipe, link));

        AutoWindow aw({QStringLiteral("-auto"), files.path() + QStringLiteral("site"), QStringLiteral("-m ")});
        Ticker ticker;
        aw.window.AutoTimerTimer();
        waitForRunEnd(aw.window);
        QStringList errors = aw.window.ListBox2->lines();
        QVERIFY(errors.contains(pipe + QStringLiteral(": skipped, it is not a regular file")));
        QVERIFY(errors.contains(link + QStringLiteral(": skipped, it is not a regular file")));
        // The added doctype shows that tidy did rewrite the ordinary document, so the two odd
        // entries did not end the run early.
        QVERIFY(files.read(QStringLiteral("site/good.html")).contains("<!DOCTYPE"));
        // Opening a pipe that has no writer would block. If that happened on the window's thread,
        // the ticker would show it as a long gap.
        QVERIFY2(ticker.longestGap < 2000, qPrintable(QString::number(ticker.longestGap)));

        // The window's own run, over the same entries.
        aw.window.SpeedButton2Click();
        waitForRunEnd(aw.window);
        errors = aw.window.ListBox2->lines();
        QVERIFY(errors.contains(pipe + QStringLiteral(": skipped, it is not a regular file")));
        // Skipping an entry does not take it off the list: the document, the pipe and the link are
        // all still there after both runs.
        QCOMPARE(aw.window.fileList()->count(), 3);
        QVERIFY(QFileInfo(pipe).isFile() == false);
        Q_UNUSED(good);
    }

    void plantedLinksAreNotFollowed()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        // The links below point here, so output written through one of those names would replace
        // this text.
        const QString victim = files.write(QStringLiteral("victim.txt"), "precious\n");
        // Where the scratch file used to be, and other names in the shared folder.
        for (const QString &name : {QStringLiteral("tidy.htm"), QStringLiteral("tidy-1.htm")})
            QVERIFY(QFile::link(victim, AppPaths::tempDir() + name));
        env.filesToPick = {files.write(QStringLiteral("doc.html"), page("", "x"))};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        w.CheckBox7->setChecked(true);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QCOMPARE(files.read(QStringLiteral("victim.txt")), QByteArray("precious\n"));
        // Proves that the run produced output. Without it, an unchanged victim could simply mean
        // that nothing had been done.
        QVERIFY(w.ListBox1->lines().size() >= 2);
        const QString scratch = AppPaths::privateScratchDir();
        QVERIFY(!scratch.startsWith(AppPaths::tempDir() + QStringLiteral("tidy")));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(scratch).constData(), &st), 0);
        // The mask leaves the permission bits only. 0700 gives access to the owner alone, and the
        // next check makes sure that the owner is the user running the test.
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(st.st_uid, ::getuid());
    }

    void prefixWithSeparatorIsRefused_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("parent") << "../";
        QTest::newRow("sub folder") << "sub/";
        QTest::newRow("absolute") << "/tmp/x";
    }

    void prefixWithSeparatorIsRefused()
    {
        QFETCH(QString, prefix);
        WindowTestEnvironment env;
        installFakeTidy(env);
        Scratch files;
        env.filesToPick = {files.write(QStringLiteral("in/index.html"), page("", "x"))};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        // With this box off the output goes to a new file named with the prefix, so a separator in
        // the prefix could lead it into another folder.
        w.CheckBox1->setChecked(false);
        w.Prefixedit->setText(prefix);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        // One box stands for the whole refusal, and the empty output list shows that tidy was not
        // run on the document.
        QCOMPARE(env.criticalBoxes.size(), 1);
        QVERIFY(env.criticalBoxes.first().contains(QStringLiteral("path separator")));
        QVERIFY(w.ListBox1->lines().isEmpty());
        // Only checking writes nothing beside the document: no refusal then.
        w.CheckBox7->setChecked(true);
        w.SpeedButton2Click();
        waitForRunEnd(w);
        // The count covers both runs, so a total of still 1 means that the second run raised no
        // box.
        QCOMPARE(env.criticalBoxes.size(), 1);
        QVERIFY(!w.ListBox1->lines().isEmpty());
    }

    // The document has bare text directly in its body, which must come back inside a paragraph.
    void bodyTextIsEnclosed()
    {
        if (realTidy().isEmpty())
            QSKIP("tidy is not installed");
        WindowTestEnvironment env;
        Scratch files;
        env.filesToPick = {
            files.write(QStringLiteral("bare.html"), "<html><head><title>t</title></head><body>hello</body></html>\n")};
        THauptfenster w({QStringLiteral("velquin")});
        w.SpeedButton1Click();
        w.SpeedButton2Click();
        waitForRunEnd(w);
        QVERIFY2(files.read(QStringLiteral("bare.html")).contains("<p>hello</p>"),
                 files.read(QStringLiteral("bare.html")).constData());
        // tidy starts complaints about its options with "Config:", so an empty result means that
        // the installed tidy accepted the options it was given.
        QVERIFY(w.ListBox2->lines().filter(QStringLiteral("Config:")).isEmpty());
    }
};

QTEST_MAIN(TestDocumentSafety)
#include "test_document_safety.moc"
