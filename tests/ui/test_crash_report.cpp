// Fatal signals and std::terminate. A child run of this very program, started
// with --crash-child, fails on purpose from an event handler; the record it
// leaves is checked, then reported the way the next start reports it.
#include "core/CrashRecord.h"
#include "core/ReportFormat.h"
#include "diagnostics/CodeLocations.h"
#include "diagnostics/CrashHandler.h"
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "support/OddFiles.h"
#include "ui/exception_report/TExceptionDialog.h"
#include "ui/exception_report/TSimpleExceptionLog.h"
#include "ui/exception_report/VelquinApplication.h"
#include "ui/prompts/Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>

namespace {

// ---- the child ----

volatile quintptr g_badAddress = 16;
// Volatile keeps the operands unknown to the compiler, so 1000 / 0 is really carried out at run
// time instead of being folded or dropped as undefined.
volatile int g_zero = 0;
volatile int g_numerator = 1000;

// Kept out of line so that the function has a stack frame of its own, which the test looks up by
// name. The sanitizers are off here because they would stop the bad store with a report of their
// own. Address 16 lies in the first page, which is not mapped, and comes back as the record's
// fault address.
[[gnu::noinline]] __attribute__((no_sanitize("address", "undefined"))) void crashBySegmentationFault()
{
    *reinterpret_cast<volatile int *>(g_badAddress) = 1;
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void crashByRaisedSignal()
{
    std::raise(SIGSEGV);
    // Code after the call keeps raise() from becoming a tail call. As a tail call it would replace
    // this frame, and the recorded stack would no longer name the function.
    asm volatile("" ::: "memory");
}

// The quotient is returned and printed by crash(), so the division has a visible use and cannot be
// removed as dead code.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) int crashByDivision()
{
    const int result = g_numerator / g_zero;
    asm volatile("" ::: "memory");
    return result;
}

// The depth counts up from 0 and so does not meet -1 before the stack is used up. Volatile hides
// this from the compiler, which must take the recursion for one that can end.
volatile int g_never = -1;

// Deep enough to overflow any stack; the handler then runs on its own.
[[gnu::noinline]] int overflowTheStack(int depth)
{
    if (depth == g_never)
        return 0;
    // Each level costs at least these 512 bytes, so an 8 MiB stack is gone after fewer than 16384
    // levels, long before the depth could overflow an int.
    volatile char pad[512];
    pad[0] = char(depth);
    const int below = overflowTheStack(depth + 1);
    // Reading the pad after the call means that the frame is still needed when the call is made,
    // so the recursion cannot be turned into a loop that uses no stack.
    return below + pad[0];
}

[[gnu::noinline]] void crashByAbort()
{
    std::abort();
}

// Nothing in the thread catches this, so the C++ runtime calls std::terminate and the process ends
// with SIGABRT. The text has no full stop: the record holds it as thrown, while the report shows
// "Thread failed." with one.
[[gnu::noinline]] void throwInThread()
{
    throw EOSError(2, QStringLiteral("Thread failed"));
}

[[gnu::noinline]] void crashByThreadException()
{
    // Not joined: the main thread goes on with its event loop, which is
    // where the thread's exception is reported.
    std::thread(throwInThread).detach();
}

// Runs inside the child's event loop. An unknown mode does nothing, so the child would stay in its
// loop until the parent's wait of 60 seconds runs out and fails the test.
void crash(const QString &mode)
{
    if (mode == QLatin1String("fault"))
        crashBySegmentationFault();
    else if (mode == QLatin1String("raise"))
        crashByRaisedSignal();
    else if (mode == QLatin1String("division"))
        std::printf("%d\n", crashByDivision());
    else if (mode == QLatin1String("abort"))
        crashByAbort();
    else if (mode == QLatin1String("overflow"))
        std::printf("%d\n", overflowTheStack(0));
    else if (mode == QLatin1String("thread"))
        crashByThreadException();
}

// Starts up as the program does, then fails once the event loop runs.
int runChild(int argc, char **argv)
{
    // The arguments are the switch, the mode and the folder, in that order. main() has already
    // checked that there are at least four entries in argv, so both reads are in range.
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    // With a core size limit of zero the intended crashes do not write core files into the working
    // folder.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    CrashHandler::install();
    TExceptionDialog::InstallExceptionHandler();
    VelquinApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velquin"));
    // The parent sets the same override for itself, so both processes derive the same record file
    // name. It stands before InstallCrashReporting(), so that a path worked out there already lies
    // in the test's folder.
    AppPaths::setProgramFilePathOverride(folder + QStringLiteral("/Velquin"));
    TExceptionDialog::InstallCrashReporting();
    // Takes the place of showing the dialog: nobody is there to close it in the child. The parent
    // looks for the printed line, for example "REPORT|Thread failed.|Exception class: EOSError|1",
    // where the last field is 1 if the hook ran on the application's thread.
    Prompts::setExecHook([](QDialog *dialog) {
        auto *report = qobject_cast<TExceptionDialog *>(dialog);
        const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        std::printf("REPORT|%s|%s|%d\n", qPrintable(report->messageText()), qPrintable(report->detailLines().value(0)),
                    int(onMain));
        // Standard output is a pipe here and therefore buffered. A process that dies by a signal
        // does not flush it, so without this call the line would be lost.
        std::fflush(stdout);
        return int(QDialog::Accepted);
    });
    // A timer of zero fires once exec() is running, so the failure happens below the event loop
    // and not during start-up.
    QTimer::singleShot(0, &app, [mode] { crash(mode); });
    return app.exec();
}

// ---- the test ----

struct SeenReport
{
    // Copies of what the dialog showed, so the test can still compare them after
    // ShowCrashOfLastRun() has let go of the dialog.
    QString message;
    QStringList lines;
};

// Filled by answerReport() and emptied by init(). Its size therefore tells how many reports the
// current test row has caused.
std::vector<SeenReport> g_reports;

// Stands in for the user in the parent process. Dialogs of another type are rejected and not
// recorded, so they do not count as reports.
int answerReport(QDialog *dialog)
{
    auto *report = qobject_cast<TExceptionDialog *>(dialog);
    if (!report)
        return QDialog::Rejected;
    report->show();
    // The event loop runs during this wait, which lets the details be filled in. It ends when the
    // button is enabled or the dialog has gone. After 20 seconds there is only a warning: the
    // report is recorded as it is, and the test's comparisons show what is absent.
    if (!QTest::qWaitFor([report] { return report->DetailsBtn->isEnabled() || !report->isVisible(); }, 20000))
        qWarning("the report's details were never built");
    g_reports.push_back({report->messageText(), report->detailLines()});
    report->hide();
    return QDialog::Accepted;
}

} // namespace

class TestCrashReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Velquin"));
        TExceptionDialog::InstallExceptionHandler();
        Prompts::setExecHook(answerReport);
        // No test here expects a critical box. QFAIL returns from this lambda only, so the test
        // function goes on, but it already counts as failed.
        Prompts::setCriticalHook([](QWidget *, const QString &title, const QString &text) {
            QFAIL(qPrintable(QStringLiteral("unexpected box: %1|%2").arg(title, text)));
        });
    }

    void cleanupTestCase()
    {
        TExceptionDialog::RemoveExceptionHandler();
        Prompts::setExecHook({});
        Prompts::setCriticalHook({});
        AppPaths::setProgramFilePathOverride(QString());
    }

    // Qt Test calls this before each test function and again before each data row, so reports do
    // not carry over from one row to the next.
    void init() { g_reports.clear(); }

    // Each row gives the child's mode, the signal it must die by and the function its stack must
    // name. In the thread row the signal comes from abort(), yet the stack must still lead back to
    // throwInThread().
    void crashLeavesARecordThatTheNextStartReports_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("signalName");
        QTest::addColumn<QString>("function");
        QTest::newRow("segmentation fault") << "fault" << int(SIGSEGV) << "SIGSEGV"
                                            << "crashBySegmentationFault()";
        QTest::newRow("raised SIGSEGV") << "raise" << int(SIGSEGV) << "SIGSEGV"
                                        << "crashByRaisedSignal()";
        QTest::newRow("division by zero") << "division" << int(SIGFPE) << "SIGFPE"
                                          << "crashByDivision()";
        QTest::newRow("abort") << "abort" << int(SIGABRT) << "SIGABRT"
                               << "crashByAbort()";
        QTest::newRow("stack overflow") << "overflow" << int(SIGSEGV) << "SIGSEGV"
                                        << "overflowTheStack(int)";
        QTest::newRow("exception ends a thread") << "thread" << int(SIGABRT) << "SIGABRT"
                                                 << "throwInThread()";
    }

    void crashLeavesARecordThatTheNextStartReports()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        QFETCH(QString, signalName);
        QFETCH(QString, function);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        AppPaths::setProgramFilePathOverride(folder.filePath(QStringLiteral("Velquin")));
        const QString recordFile = TExceptionDialog::CrashRecordFileName();
        QCOMPARE(QFileInfo(recordFile).absolutePath(),
                 QFileInfo(TSimpleExceptionLog::DefaultLogFileName()).absolutePath());

        QProcess child;
        // The child is this same executable, which main() sends to runChild() before any test
        // object exists. Its frames therefore lie in a file the parent can resolve by itself.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-child"), mode, folder.path()});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput();
        const QByteArray errors = child.readAllStandardError();
        // Ended by the signal itself, as the system should see it.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // For a child killed by a signal, QProcess on Unix gives the signal's number as the exit
        // code, so the segmentation fault row yields 11 on Linux.
        QCOMPARE(child.exitCode(), signal);
        // The same record on standard error.
        QVERIFY2(errors.contains(CrashRecordFormat::kHeader), errors.constData());
        QVERIFY(errors.contains(QStringLiteral("signal: %1 %2").arg(signal).arg(signalName).toLatin1()));

        QFile file(recordFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<CrashRecord> record = CrashRecordFormat::parse(file.readAll());
        file.close();
        QVERIFY(record);
        QVERIFY(record->complete);
        QCOMPARE(record->signalNumber, signal);
        QCOMPARE(record->signalName, signalName);
        QCOMPARE(record->version, QStringLiteral("1.2.1.36"));
        // Ten minutes of tolerance leave room for a slow child while still catching a time that
        // was read in the wrong unit or time zone.
        QVERIFY(qAbs(record->time.secsTo(QDateTime::currentDateTime())) < 600);
        if (mode == QLatin1String("fault"))
            QCOMPARE(record->faultAddress, quintptr(16));
        // Far more frames than a report shows: it says how many it leaves out.
        if (mode == QLatin1String("overflow"))
            QVERIFY(record->framesLeftOut > 1000);
        QVERIFY(!record->modules.empty());
        // Raw frames that resolve: one of them is in the failing function.
        bool resolvable = false;
        // Frames are looked up by their offset within the module file, not by run-time address,
        // because the child was another process and may have been loaded elsewhere. Frames in
        // system libraries are passed over. One offset can give several locations, and a match in
        // one of them is enough.
        for (const CrashFrame &frame : record->frames) {
            if (frame.modulePath != QCoreApplication::applicationFilePath())
                continue;
            for (const CodeLocation &location : CodeLocations::resolveInFile(frame.modulePath, frame.moduleOffset))
                resolvable = resolvable || location.procedureName.contains(function);
        }
        QVERIFY(resolvable);

        QString thrownMessage;
        // Only this row has two reports: one printed by the child while it was still alive, and
        // one made by the parent from the record. The first is checked through the child's output,
        // the second through g_reports.
        if (mode == QLatin1String("thread")) {
            // Reported by the main thread before the program ended.
            QVERIFY2(output.contains("REPORT|Thread failed.|Exception class: EOSError|1"), output.constData());
            QCOMPARE(record->exceptionMessage, QStringLiteral("Thread failed"));
            thrownMessage = QStringLiteral("\r\nThread failed.");
        }

        // The next start: the report with its stack resolved now, logged
        // when the log is on, and the record gone.
        auto *dialog = new TExceptionDialog;
        // The tag turns logging on, which the check of the log file further down depends on. The
        // dialog is handed over through the static pointer and not deleted here;
        // ShowCrashOfLastRun() must leave that pointer null.
        dialog->Tag = TExceptionDialog::TagAppendToLog;
        TExceptionDialog::ExceptionDialog = dialog;
        TExceptionDialog::ShowCrashOfLastRun();
        QVERIFY(!TExceptionDialog::ExceptionDialog);
        QCOMPARE(g_reports.size(), size_t(1));
        const SeenReport &report = g_reports.front();
        // For the thread row the full text is "The program ended after SIGABRT at", the address
        // and a full stop, then a CRLF and "Thread failed." The other rows end after the first
        // sentence.
        QString expected =
            QStringLiteral("The program ended after %1 at %2.").arg(signalName, ReportFormat::address(record->faultAddress));
        expected += thrownMessage;
        QCOMPARE(report.message, expected);
        QCOMPARE(report.lines.value(0),
                 QStringLiteral("Exception class: ")
                     + (mode == QLatin1String("thread") ? QStringLiteral("EOSError") : signalName));
        QCOMPARE(report.lines.value(1),
                 QStringLiteral("Exception address: ") + ReportFormat::address(record->instructionAddress));
        const QString text = report.lines.join(QLatin1Char('\n'));
        // Looks for a line that starts with a hexadecimal address in brackets and names the
        // function later on. Excluding line breaks from the gap keeps both on one line, and the
        // escape is needed for the parentheses in the function's name.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\n\\[[0-9A-F]+\\] [^\\n]*")
                                                  + QRegularExpression::escape(function))),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("List of loaded modules:\n[")));
        if (record->framesLeftOut > 0)
            QVERIFY(text.contains(QStringLiteral("\n(%1 more frames left out)\n").arg(record->framesLeftOut)));
        QVERIFY(text.contains(QStringLiteral("] ") + QCoreApplication::applicationFilePath()));
        QVERIFY(!QFile::exists(recordFile));
        QFile log(TSimpleExceptionLog::DefaultLogFileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Cutting at the first CR leaves only the opening sentence, so the check does not depend
        // on how the log writes the line break in the thread row.
        QVERIFY(log.readAll().contains(expected.section(QLatin1Char('\r'), 0, 0).toUtf8()));

        // Reported once only.
        TExceptionDialog::ShowCrashOfLastRun();
        QCOMPARE(g_reports.size(), size_t(1));
    }

    void recordFileNameTakenAtTheCrash_data()
    {
        // The two cases fail differently. With no reader, a plain open for writing blocks. With a
        // reader it succeeds at once, so the handler has to notice in another way that this is not
        // a regular file.
        QTest::addColumn<bool>("reader");
        QTest::newRow("named pipe, nobody reading") << false;
        QTest::newRow("named pipe with a reader") << true;
    }

    void recordFileNameTakenAtTheCrash()
    {
        // A named pipe under the record's name neither holds the dying
        // program in its open nor receives the record: the record still
        // goes to standard error, and the program ends by its signal.
        QFETCH(bool, reader);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        AppPaths::setProgramFilePathOverride(folder.filePath(QStringLiteral("Velquin")));
        const QString recordFile = TExceptionDialog::CrashRecordFileName();
        WatchedPipe pipe(recordFile);
        QVERIFY(pipe.isCreated());
        int readEnd = -1;
        if (reader) {
            // O_NONBLOCK lets the read end open although no writer exists yet, and it also keeps
            // the later read from waiting.
            readEnd = ::open(encodePath(recordFile).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(readEnd >= 0);
        }

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--crash-child"), QStringLiteral("fault"), folder.path()});
        const bool ended = child.waitForFinished(60000);
        char received[64] = {};
        // The child has ended, but bytes it had written would still be in the pipe, as this end
        // stayed open. Both 0 and -1 mean that nothing arrived; without a reader the value is 0
        // from the start.
        const ssize_t got = readEnd >= 0 ? ::read(readEnd, received, sizeof received) : 0;
        if (readEnd >= 0)
            ::close(readEnd);
        // Checked before the child's end, so that a child stuck on the pipe is reported with its
        // cause. The read end is closed by now, since a failing check returns from the function.
        QVERIFY2(!pipe.someoneWaited(), "the crash handler waited on the named pipe");
        QVERIFY(ended);
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), int(SIGSEGV));
        QVERIFY(child.readAllStandardError().contains(CrashRecordFormat::kHeader));
        QVERIFY2(got <= 0, received);
        QVERIFY(pipe.isStillAPipe());
    }

    void recordsThatAreNoFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "named pipe";
        QTest::newRow("folder") << "folder";
    }

    void recordsThatAreNoFiles()
    {
        // Neither read nor waited on nor removed, and no report: the program
        // wrote none of them.
        QFETCH(QString, kind);
        QTemporaryDir folder;
        AppPaths::setProgramFilePathOverride(folder.filePath(QStringLiteral("Velquin")));
        const QString recordFile = TExceptionDialog::CrashRecordFileName();
        // Holds a pipe in one row and stays null in the other, so the checks at the end use it to
        // tell the two rows apart.
        std::unique_ptr<WatchedPipe> pipe;
        if (kind == QLatin1String("named pipe")) {
            pipe = std::make_unique<WatchedPipe>(recordFile);
            QVERIFY(pipe->isCreated());
        } else {
            QVERIFY(QDir().mkdir(recordFile));
        }
        TExceptionDialog::ShowCrashOfLastRun();
        QVERIFY(g_reports.empty());
        if (pipe) {
            QVERIFY2(!pipe->someoneWaited(), "the start waited on the named pipe");
            QVERIFY(pipe->isStillAPipe());
        } else {
            QVERIFY(isFolder(recordFile));
        }
    }

    void longRecordIsCut_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("modules"); // module lines written; the rest is a hole
        // 3 GB does not fit a signed 32-bit size. Its three module lines lie well within the first
        // MiB, so what is cut off is only part of the hole.
        QTest::newRow("3 GB, a record and then a hole") << 3LL * 1024 * 1024 * 1024 << 3;
        QTest::newRow("100 MB, module lines past the bound") << 100LL * 1024 * 1024 << 40000;
    }

    void longRecordIsCut()
    {
        // Only the first MiB is read: the report says so, shows what was
        // there up to the last whole line, and the file is removed.
        QFETCH(qint64, size);
        QFETCH(int, modules);
        QTemporaryDir folder;
        AppPaths::setProgramFilePathOverride(folder.filePath(QStringLiteral("Velquin")));
        const QString recordFile = TExceptionDialog::CrashRecordFileName();
        QByteArray text =
            QByteArray(CrashRecordFormat::kHeader)
            + "\nversion: 1.2.1.36\ntime: 1712345678\n"
              "signal: 11 SIGSEGV\naddress: 0x10\npc: 0x401000\nframe: 0x401000 0x1000 /no/such/velquin\n";
        for (int i = 0; i < modules; ++i)
            text += QStringLiteral("module: 0x7f%1 /no/such/module-%2.so\n")
                        .arg(i, 10, 16, QLatin1Char('0'))
                        .arg(i, 6, 10, QLatin1Char('0'))
                        .toLatin1();
        QVERIFY(text.size() < size);
        QVERIFY(makeSparseFile(recordFile, size, text));

        TExceptionDialog::ShowCrashOfLastRun();
        QCOMPARE(g_reports.size(), size_t(1));
        const SeenReport &report = g_reports.front();
        QCOMPARE(report.message,
                 QStringLiteral("The program ended after SIGSEGV at %1.").arg(ReportFormat::address(0x10)));
        // The note about the cut is the third line, after the exception's class and address. It is
        // given the file's full size, not the number of bytes read.
        QCOMPARE(report.lines.value(2), TExceptionDialog::recordCutLine(size));
        QVERIFY2(report.lines.value(2).contains(QStringLiteral("1 MiB")), qPrintable(report.lines.value(2)));
        qsizetype shown = 0;
        for (const QString &line : report.lines) {
            if (!line.contains(QStringLiteral("/no/such/module-")))
                continue;
            ++shown;
            // Half a line at the cut names no module.
            QVERIFY2(line.endsWith(QStringLiteral(".so")), qPrintable(line));
        }
        // Works out the expected count from the text itself: take the bytes up to the bound, go
        // back to the last line break and count the module lines left. Other lines come before the
        // first module, so each module line has a line break in front of it. The short row gives
        // 3.
        const QByteArray read = text.left(CrashRecordFormat::kMaxRecordBytes);
        QCOMPARE(shown, read.left(read.lastIndexOf('\n') + 1).count("\nmodule: "));
        QVERIFY(!QFile::exists(recordFile));
    }

    void noRecordNoReport()
    {
        QTemporaryDir folder;
        AppPaths::setProgramFilePathOverride(folder.filePath(QStringLiteral("Velquin")));
        TExceptionDialog::ShowCrashOfLastRun();
        QVERIFY(g_reports.empty());
        // Something else under that name is not a record, and is not kept.
        QFile other(TExceptionDialog::CrashRecordFileName());
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("not a record\n");
        // Closing writes the buffered text to disk; otherwise the next call could find an empty
        // file instead of one with foreign content.
        other.close();
        TExceptionDialog::ShowCrashOfLastRun();
        QVERIFY(g_reports.empty());
    }
};

int main(int argc, char **argv)
{
    // Comes before the application object and Qt Test, since runChild() creates its own
    // application and Qt Test would refuse the unknown switch.
    if (argc >= 4 && std::strcmp(argv[1], "--crash-child") == 0)
        return runChild(argc, argv);
    VelquinApplication app(argc, argv);
    TestCrashReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash_report.moc"
