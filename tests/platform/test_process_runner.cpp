// The line cutter and the process runner that feeds it.
#include "support/TestSupport.h"

#include "core/LineCutter.h"
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"
#include "platform/ProcessRunner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Delivery = QPair<QByteArray, bool>;

// Feeds the pieces in order to one cutter, so a case can put a piece boundary anywhere, even
// inside a line. The bool of a delivery tells how to read it: true opens a new line, false
// replaces the text of the line before.
QList<Delivery> cut(const QList<QByteArray> &pieces)
{
    QList<Delivery> out;
    LineCutter cutter;
    const auto collect = [&](const QByteArray &line, bool mark) { out.append({line, mark}); };
    for (const QByteArray &piece : pieces)
        cutter.feed(piece.constData(), piece.size(), collect);
    // finish gets the same collector because a last line without a line end is delivered there.
    cutter.finish(collect);
    return out;
}

// lines and marks grow together, one entry of each per delivery, so the same index belongs to
// both. exitCode stays -1 until the run is over.
struct Run
{
    QStringList lines;
    QList<bool> marks;
    int exitCode = -1;
};

// Runs the fake tool in a mode and collects what the runner delivered.
Run runFake(const QByteArray &mode, ProcessRunner &runner)
{
    // Has to come before setEnvironment below: systemEnvironment() returns a copy, and a variable
    // set after that would not be in it.
    qputenv("FAKE_TIDY_MODE", mode);
    Run run;
    runner.setLineHandler([&](const QByteArray &s, bool mark) {
        run.lines << QString::fromUtf8(s);
        run.marks << mark;
    });
    runner.setCommandLine({QString(), AppPaths::tidyProgram(), {}});
    runner.setEnvironment(QProcessEnvironment::systemEnvironment());
    runner.start();
    // The runner delivers through the event loop, so the loop must be turned here.
    // WaitForMoreEvents sleeps until something happens instead of spinning.
    while (runner.isWaiting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.exitCode = runner.exitCode();
    // The handler refers to the local run, while the caller's runner lives on and may start again,
    // so it is taken out before returning.
    runner.setLineHandler({});
    return run;
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name. The FAKE_TIDY_ variables
// are set in this process's own environment, which the tests share, so one left set is still there
// for the next test.
class TestProcessRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cutter_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<Delivery>>("expected");
        // A line end opens the next line at once, which is why a piece ending in LF leaves an
        // empty delivery behind the finished lines.
        QTest::newRow("two lines in one piece")
            << QList<QByteArray>{"one\ntwo\n"} << QList<Delivery>{{"one", true}, {"two", true}, {"", true}};
        // The text up to "ab" is delivered although its line is still open. When "cd" and the LF
        // arrive, the whole line comes again, marked false because it replaces the shorter one.
        QTest::newRow("split after the marker is delivered twice")
            << QList<QByteArray>{"x - Warning: ab", "cd\n"}
            << QList<Delivery>{{"x - Warning: ab", true}, {"x - Warning: abcd", false}, {"", true}};
        QTest::newRow("CR LF leaves no CR") << QList<QByteArray>{"abc\r\n"} << QList<Delivery>{{"abc", true}, {"", true}};
        // CR only moves the column to 0. X and Y then replace a and b, and "cdef" stays.
        QTest::newRow("lone CR overwrites from the start")
            << QList<QByteArray>{"abcdef\rXY\n"} << QList<Delivery>{{"XYcdef", true}, {"", true}};
        // The first BS has nowhere to go. After "ab" the column is 2, the second BS makes it 1,
        // and X replaces the b.
        QTest::newRow("BS at column 0 stays, later BS steps back without erasing")
            << QList<QByteArray>{"\bab\bX\n"} << QList<Delivery>{{"aX", true}, {"", true}};
        // Two BS take the column from 3 to 1, so Z replaces the b and the c after it survives.
        QTest::newRow("BS then write keeps the tail")
            << QList<QByteArray>{"abc\b\bZ\n"} << QList<Delivery>{{"aZc", true}, {"", true}};
        // The blanks do not depend on the column: after "a" a tab stop at 8 would give seven, but
        // eight are expected.
        QTest::newRow("TAB writes eight blanks")
            << QList<QByteArray>{"a\tb\n"} << QList<Delivery>{{"a        b", true}, {"", true}};
        // The eight blanks replace 0 to 7, X replaces the 8, and only the 9 is left of the old
        // text.
        QTest::newRow("TAB overwrites after CR")
            << QList<QByteArray>{"0123456789\r\tX\n"} << QList<Delivery>{{"        X9", true}, {"", true}};
        // The length is given because QByteArray would otherwise end the text at the NUL. The six
        // bytes are a, NUL, b, BEL, c and LF.
        QTest::newRow("NUL and BEL print as blanks")
            << QList<QByteArray>{QByteArray("a\0b\ac\n", 6)} << QList<Delivery>{{"a b c", true}, {"", true}};
        // The same text comes twice: once as a new line, then once more marked false, since no LF
        // ever closed it.
        QTest::newRow("last line without line end is delivered at the end")
            << QList<QByteArray>{"Error: tail"} << QList<Delivery>{{"Error: tail", true}, {"Error: tail", false}};
        // After "a" the new, still empty line is delivered at the end of the piece. "b" then fills
        // that line, so it replaces the empty delivery and is marked false.
        QTest::newRow("piece ending in LF, next piece a new line marked no")
            << QList<QByteArray>{"a\n", "b\n"} << QList<Delivery>{{"a", true}, {"", true}, {"b", false}, {"", true}};
        QTest::newRow("empty output delivers nothing at the end") << QList<QByteArray>{} << QList<Delivery>{};
    }

    void cutter()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<Delivery>, expected);
        QCOMPARE(cut(pieces), expected);
    }

    // A refused start must throw and leave the first child running. The loop at the end lets that
    // child finish before the runner goes out of scope.
    void startRefusedWhileWaiting()
    {
        TestEnvironment env;
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", "slow");
        qputenv("FAKE_TIDY_LINES", "3");
        ProcessRunner runner;
        runner.setCommandLine({QString(), AppPaths::tidyProgram(), {}});
        runner.start();
        QVERIFY(runner.isWaiting());
        try {
            runner.start();
            QFAIL("second start must be refused");
        } catch (const EInvalidOperation &e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot perform this operation when process is running"));
        }
        while (runner.isWaiting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        qunsetenv("FAKE_TIDY_LINES");
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("code");
        // On Linux 2 is ENOENT and 13 is EACCES. The folder "tmp" needs no preparation here,
        // because TestEnvironment creates it in the program folder.
        QTest::newRow("missing") << "missing-tool" << 2;
        QTest::newRow("not executable") << "plain.txt" << 13;
        QTest::newRow("a folder") << "tmp" << 13;
    }

    // A program that cannot be executed has to be reported by start() itself, as an exception with
    // the system's error number, and not later through an exit code.
    void startFailures()
    {
        QFETCH(QString, program);
        QFETCH(int, code);
        TestEnvironment env;
        // Written without an execute bit, which is what makes the "not executable" row fail with
        // 13.
        env.programFolder().write(QStringLiteral("plain.txt"), "text");
        ProcessRunner runner;
        runner.setCommandLine({QString(), env.programFolder().path() + program, {}});
        try {
            runner.start();
            QFAIL("start must fail");
        } catch (const EOSError &e) {
            QCOMPARE(e.code(), code);
            QVERIFY(e.message().startsWith(QStringLiteral("Systemfehler.  Code: %1.\n").arg(code)));
        }
        // A runner still waiting after a failed start would keep every loop on isWaiting() turning
        // without end.
        QVERIFY(!runner.isWaiting());
    }

    void outputShapes()
    {
        TestEnvironment env;
        installFakeTidy(env);
        ProcessRunner runner;

        // One runner serves all the modes in turn, so anything a run left behind would show up in
        // the next.
        const Run flood = runFake("flood", runner);
        // Every line arrives whole at least once, in order; a delivery marked
        // as not starting a new line repeats the one before it, longer.
        const QRegularExpression wholeLine(QStringLiteral("^line (\\d+) column 1 - Warning: flooding the output$"));
        // The number the next line must carry. A repeated delivery does not match and is passed
        // over, while a lost line stops the count for good: 0, 1, 1, 3 leaves it at 2.
        int next = 0;
        for (const QString &line : flood.lines) {
            const auto match = wholeLine.match(line);
            if (match.hasMatch() && match.captured(1).toInt() == next)
                ++next;
        }
        QCOMPARE(next, 30000);
        // Starts at 1 because the first delivery has nothing before it to repeat.
        for (qsizetype i = 1; i < flood.lines.size(); ++i) {
            if (!flood.marks.at(i))
                QVERIFY(flood.lines.at(i).startsWith(flood.lines.at(i - 1)));
        }

        const Run longLine = runFake("longline", runner);
        // 7 is the length of "Error: ", the rest is the run of x.
        QCOMPARE(longLine.lines.last().size(), 7 + 102400);
        QVERIFY(longLine.lines.last().startsWith(QLatin1String("Error: xxx")));
        // Its growth is shown, but not once per piece: a line of any length
        // costs time in proportion to its length.
        QVERIFY2(longLine.lines.size() >= 2 && longLine.lines.size() <= 40,
                 qPrintable(QString::number(longLine.lines.size())));

        // One longer than a list row shows, once shown, waits for its end
        // however slowly it grows: every delivery is decoded whole. Its
        // twelve pieces come a tenth of a second apart; a busy machine may
        // see the first few gathered differently, never one per piece.
        const Run slowLong = runFake("slowlongline", runner);
        // Twelve pieces of 32768 bytes behind the 7 of "Error: " make 393223 characters, so
        // nothing was lost between the pieces.
        QCOMPARE(slowLong.lines.last().size(), 7 + 12 * 32768);
        QVERIFY2(slowLong.lines.size() >= 2 && slowLong.lines.size() <= 5,
                 qPrintable(QString::number(slowLong.lines.size())));

        // The same blanks for control bytes that the cutter cases expect, now through a real
        // child.
        const Run nul = runFake("nul", runner);
        QCOMPARE(nul.lines.first(), QStringLiteral("a b c - Warning: bells"));

        const Run input = runFake("stdin", runner);
        QVERIFY(input.lines.contains(QStringLiteral("Warning: input closed")));
    }

    void argumentsOfEachStartReachTheChild()
    {
        // One runner for a whole run keeps what it can from start to start;
        // each child must still get exactly its own command line.
        struct Start
        {
            QString program;
            QStringList arguments;
        };
        // Both programs print the arguments they were given, so their output shows the command
        // line as it reached the child.
        const QString echo = QStringLiteral("/bin/echo");
        const QString printf = QStringLiteral("/usr/bin/printf");
        // Neighbouring rows differ in the last argument, in a middle one, in the count (three down
        // to one, then up to four) and in the program. An argument kept from the start before
        // would be printed and break the comparison.
        const QList<Start> starts = {
            {echo, {"-o", "/tmp/a b.htm", "first.htm"}},
            {echo, {"-o", "/tmp/a b.htm", "second.htm"}},
            {echo, {"-o", "/tmp/other.htm", "second.htm"}},
            {echo, {"-o"}},
            {echo, {"-o", "/tmp/a b.htm", "third.htm", "caf\u00e9.htm"}},
            {printf, {"%s;", "-o", "x"}},
            {echo, {}},
            {echo, {"again"}},
        };
        ProcessRunner runner;
        for (const Start &start : starts) {
            // New for each start, so the handler, which holds a reference to it, has to be set
            // again in each round.
            QStringList lines;
            // A delivery that does not start a new line is the last one again, longer.
            runner.setLineHandler([&lines](const QByteArray &line, bool startsOnNewLine) {
                if (!startsOnNewLine && !lines.isEmpty())
                    lines.last() = QString::fromUtf8(line);
                else
                    lines << QString::fromUtf8(line);
            });
            runner.setCommandLine({QString(), start.program, start.arguments});
            runner.start();
            while (runner.isWaiting())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // printf repeats its format for each argument left: "%s;" with "-o" and "x" prints
            // "-o;x;". That is the arguments after the format joined by semicolons, plus one at
            // the end. echo puts single blanks between its arguments.
            const QString expected = start.program == printf
                                         ? start.arguments.mid(1).join(QLatin1Char(';')) + QLatin1Char(';')
                                         : start.arguments.join(QLatin1Char(' '));
            QCOMPARE(lines.join(QLatin1Char('\n')), expected);
        }
    }

    void documentChannel_data()
    {
        QTest::addColumn<QString>("script"); // $1 is the file it is handed, $2 a big one
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // Must stay the same bytes that documentChannel() writes to doc.html, since the rows
        // compare against it.
        const QByteArray document = "<p>the document as opened</p>\n";
        QByteArray big;
        // The numbers make each line different, so a block lost, doubled or moved changes the text
        // and not just its length.
        for (int i = 0; big.size() < 5 * 1024 * 1024; ++i)
            big += "<p>line " + QByteArray::number(i) + "</p>\n";
        QTest::newRow("reads what it was handed")
            << "cat \"$1\"; echo 'Warning: read' >&2" << document << "Warning: read";
        // Far more than a pipe holds, written at once, with nothing said
        // meanwhile: the child must not wait for room forever.
        QTest::newRow("more than the pipe holds, in silence") << "cat \"$2\"" << big << "";
        // A child that says nothing for a while has not ended; both copies must still arrive.
        QTest::newRow("text after a pause in silence")
            << "sleep 0.3; cat \"$1\"; cat \"$1\"" << document + document << "";
        QTest::newRow("messages and text mixed")
            << "echo 'Warning: one' >&2; cat \"$1\"; echo 'Warning: two' >&2" << document << "Warning: two";
        // The channel may stay empty: outputComplete() has to be true here as well, with nothing
        // received.
        QTest::newRow("no text") << "echo 'Warning: none' >&2" << QByteArray() << "Warning: none";
    }

    // The child gets an open file through kInputPath. What it writes to standard output goes to
    // the output handler as raw bytes, and what it writes to standard error still becomes lines.
    void documentChannel()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        Scratch dir;
        const QString doc = dir.write(QStringLiteral("doc.html"), "<p>the document as opened</p>\n");
        // Only the row with the big text fills this file. The small texts stay under the limit of
        // one megabyte and leave it empty, as their scripts never read $2.
        const QString big = dir.write(QStringLiteral("big"), text.size() > 1024 * 1024 ? text : QByteArray());
        // With O_CLOEXEC the child cannot inherit this descriptor by accident; it has the file
        // only if the runner hands it over.
        const int fd = ::open(QFile::encodeName(doc).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // Whatever the name leads to once the child runs, it reads the file
        // that was opened.
        QVERIFY(QFile::remove(doc));
        // As the name was removed first, this makes a new file. Writing over the old one would
        // have changed the very file that fd refers to.
        dir.write(QStringLiteral("doc.html"), "<p>planted</p>\n");

        ProcessRunner runner;
        QStringList lines;
        QByteArray received;
        runner.setLineHandler([&lines](const QByteArray &line, bool) { lines << QString::fromUtf8(line); });
        runner.setInputFile(fd);
        runner.setOutputHandler([&received](const char *data, qint64 size) { received.append(data, size); });
        // After -c and the script, sh takes the next argument as $0, so kInputPath becomes $1 and
        // the big file $2.
        runner.setCommandLine(
            {QString(),
             QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), script, QStringLiteral("sh"), QLatin1String(ProcessRunner::kInputPath), big}});
        // The test closes its descriptor right after this call, so the runner must not need that
        // number once start() has returned.
        runner.start();
        ::close(fd);
        while (runner.isWaiting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCOMPARE(runner.exitCode(), 0);
        QVERIFY(runner.outputComplete());
        // The sizes come first because a mismatch then prints two numbers; the comparison below
        // prints none of the megabytes.
        QCOMPARE(received.size(), text.size());
        QVERIFY(received == text);
        // The text never reaches the lines.
        QVERIFY(lines.filter(QStringLiteral("<p>")).isEmpty());
        if (!message.isEmpty())
            QVERIFY2(lines.contains(message), qPrintable(lines.join('\n')));

        // The next start without them has neither: its output is lines again.
        lines.clear();
        received.clear();
        // No handler is set again: the line handler must still work for this start, while the
        // output handler must no longer be called.
        runner.setCommandLine({QString(), QStringLiteral("/bin/echo"), {QStringLiteral("plain")}});
        runner.start();
        while (runner.isWaiting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCOMPARE(lines, QStringList{QStringLiteral("plain")});
        QVERIFY(received.isEmpty());
    }

    // The stop falls into the 30 seconds of sleep, when "part" is written and "rest" is not. Bytes
    // already in the pipe must still be delivered after it.
    void stoppedChildGivesWhatItWrote()
    {
        ProcessRunner runner;
        QByteArray received;
        runner.setOutputHandler([&received](const char *data, qint64 size) { received.append(data, size); });
        runner.setCommandLine({QString(),
                               QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("echo part; sleep 30; echo rest")}});
        runner.start();
        // With the runner as its context the call is dropped if the runner is gone before the 200
        // ms are over.
        QTimer::singleShot(200, &runner, [&runner] { runner.stop(); });
        while (runner.isWaiting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QVERIFY(runner.wasStopped());
        QVERIFY(received.startsWith("part"));
        QVERIFY(!received.contains("rest"));
    }

    // The timer can only tick while the event loop has control, so its ticks measure whether
    // reading a slow child ever blocks the loop.
    void slowOutputKeepsEventLoopServed()
    {
        TestEnvironment env;
        installFakeTidy(env);
        // Set before runFake(), which copies the environment for the child.
        qputenv("FAKE_TIDY_LINES", "10");
        ProcessRunner runner;
        int ticks = 0;
        qint64 longestGap = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // restart() returns the time since the tick before and begins the next measurement in
            // one step.
            longestGap = qMax(longestGap, sinceTick.restart());
            ++ticks;
        });
        timer.start();
        const Run slow = runFake("slow", runner);
        timer.stop();
        qunsetenv("FAKE_TIDY_LINES");
        // At least ten, not exactly ten, because a line delivered again while it grows is counted
        // again.
        QCOMPARE(slow.lines.filter(QStringLiteral("Warning: slow")).size() >= 10, true);
        // About a second of output: the timer kept ticking all along.
        QVERIFY2(ticks > 30, qPrintable(QString::number(ticks)));
        // The count alone would also pass with the ticks bunched together; the longest gap shows a
        // loop that stood still for half a second.
        QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestProcessRunner)
#include "test_process_runner.moc"
