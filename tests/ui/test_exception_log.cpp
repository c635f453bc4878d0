// The exception log: block layout, header widths, line splitting, and the
// cases where nothing may be written.
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"
#include "ui/exception_report/TExceptionDialog.h"
#include "ui/exception_report/TSimpleExceptionLog.h"
#include "ui/prompts/Prompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a test that cares
// about the difference has to ask for the file's existence. Opened without text mode, which keeps
// CR LF visible to the checks.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Splits at LF and takes one CR off each line. The piece after the final line break is no line and
// is dropped, but only that one, so an empty line at the end of the log still counts.
QList<QByteArray> linesOf(const QByteArray &content)
{
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

} // namespace

// All tests share one temporary folder, and the log appends to what it finds, so each test and
// each table row needs a file name of its own.
class TestExceptionLog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // If this fails, Qt Test runs none of the other tests, so they can rely on the folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Runs after every test and every row, even a failed one, so that no override of the program
    // path or of the folder check reaches the next.
    void cleanup()
    {
        AppPaths::setProgramFilePathOverride(QString());
        AppPaths::setWritableCheckOverride({});
    }

    void defaultFileName_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("log");
        QTest::newRow("no extension") << "/opt/velquin/Velquin"
                                      << "/opt/velquin/Velquin_Err.log";
        QTest::newRow("with extension") << "/opt/velquin/Velquin.exe"
                                        << "/opt/velquin/Velquin_Err.log";
        // Only the last extension is removed: my.tool.bin becomes my.tool and not my.
        QTest::newRow("dotted name") << "/opt/v/my.tool.bin"
                                     << "/opt/v/my.tool_Err.log";
    }

    void defaultFileName()
    {
        QFETCH(QString, program);
        QFETCH(QString, log);
        AppPaths::setProgramFilePathOverride(program);
        // A program folder that can be written keeps the log beside the program.
        AppPaths::setWritableCheckOverride([](const QString &) { return true; });
        QCOMPARE(TSimpleExceptionLog::DefaultLogFileName(), log);
        // An empty name passed to the constructor stands for the default name.
        QCOMPARE(TSimpleExceptionLog(QString()).fileName(), log);
    }

    void blocksAreSeparatedByOneEmptyLine()
    {
        const QString file = path(QStringLiteral("blocks.log"));
        // Each report gets its own log object, as two separate errors would, so the empty line
        // between the blocks depends on what is in the file and not on what the object remembers.
        for (const char *report : {"first report\r\n", "second report\r\n"}) {
            TSimpleExceptionLog log(file);
            log.WriteHeader(100);
            log.WriteText(QString::fromLatin1(report), 0);
            log.Close();
        }
        const QByteArray content = readAll(file);
        QVERIFY(content.startsWith(QByteArray(100, '=') + "\r\n"));
        const QList<QByteArray> lines = linesOf(content);
        // Each block has three header lines and one line of text; with the empty line between them
        // that makes 4 + 1 + 4 = 9. The second block thus starts at index 5 and its text is at
        // index 8.
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines[3], QByteArray("first report"));
        QCOMPARE(lines[4], QByteArray());
        QCOMPARE(lines[5], QByteArray(100, '='));
        QCOMPARE(lines[8], QByteArray("second report"));
        // Appended, never truncated, and every line ends in CR LF.
        QCOMPARE(content.count("\r\n"), 9);
        // As many LF as CR LF pairs means that no bare LF was written.
        QCOMPARE(content.count('\n'), 9);
    }

    void startedEmpty()
    {
        const QString file = path(QStringLiteral("started.log"));
        TSimpleExceptionLog log(file);
        QVERIFY(!log.IsOpen());
        QVERIFY(!log.startedEmpty());
        log.Open();
        QVERIFY(log.IsOpen());
        QVERIFY(log.startedEmpty());
        log.WriteText(QStringLiteral("x"), 0);
        // Opening an open log keeps it open but looks at the file again, so the text just written
        // turns the answer to false.
        log.Open(); // already open
        QVERIFY(!log.startedEmpty());
        log.Close();
        QVERIFY(!log.IsOpen());
        log.Open();
        QVERIFY(!log.startedEmpty());
    }

    // Zero selects the default of 100; other widths below 20, negative ones included, are raised
    // to 20.
    void headerWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("ruleLength");
        QTest::newRow("0 means 100") << 0 << 100;
        QTest::newRow("5 becomes 20") << 5 << 20;
        QTest::newRow("-3 becomes 20") << -3 << 20;
        QTest::newRow("20") << 20 << 20;
        QTest::newRow("21") << 21 << 21;
        QTest::newRow("100") << 100 << 100;
    }

    void headerWidth()
    {
        QFETCH(int, width);
        QFETCH(int, ruleLength);
        const QString file = path(QStringLiteral("width%1.log").arg(width));
        TSimpleExceptionLog log(file);
        log.WriteHeader(width);
        QVERIFY(log.IsOpen()); // stays open for the report
        log.Close();
        const QList<QByteArray> lines = linesOf(readAll(file));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QByteArray(ruleLength, '='));
        QCOMPARE(lines[2], QByteArray(ruleLength, '='));
        QVERIFY(lines[1].startsWith("= "));
        QVERIFY(lines[1].endsWith(" ="));
        // The length of the stamp line is checked only here, since a stamp that does not fit a
        // narrow header makes its line longer than the rule.
        if (ruleLength == 100)
            QCOMPARE(lines[1].size(), 100);
    }

    void stampLine()
    {
        // The 17 characters of the stamp are padded to 26, the width less two for each edge, which
        // gives a line of exactly 30.
        QCOMPARE(TSimpleExceptionLog::stampLine(QStringLiteral("05.03.24 10:11:12"), 30),
                 QStringLiteral("= 05.03.24 10:11:12          ="));
        // Too long a stamp is not cut.
        QCOMPARE(TSimpleExceptionLog::stampLine(QStringLiteral("0123456789ABCDEFGHIJ"), 20),
                 QStringLiteral("= 0123456789ABCDEFGHIJ ="));
    }

    // CR LF, a lone LF and a lone CR each count as one break. LF followed by CR is not a pair and
    // therefore leaves an empty line in between.
    void writeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("indent");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("CR LF") << "a\r\nb" << 0 << QByteArray("a\r\nb\r\n");
        QTest::newRow("bare LF") << "a\nb" << 0 << QByteArray("a\r\nb\r\n");
        QTest::newRow("bare CR") << "a\rb" << 0 << QByteArray("a\r\nb\r\n");
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << 0 << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("final break adds no line") << "a\r\n" << 0 << QByteArray("a\r\n");
        QTest::newRow("break alone is one empty line") << "\r\n" << 0 << QByteArray("\r\n");
        QTest::newRow("empty text is no line") << "" << 0 << QByteArray();
        // Blanks and tabs are removed at the end of a line only; those at its start belong to the
        // text.
        QTest::newRow("trailing blanks and tabs") << "a \t \r\n\t b\t" << 0 << QByteArray("a\r\n\t b\r\n");
        // The indent is added after the trimming, so an empty line keeps its two blanks.
        QTest::newRow("indent 2, empty lines too") << "a\r\n\r\nb" << 2 << QByteArray("  a\r\n  \r\n  b\r\n");
    }

    void writeText()
    {
        QFETCH(QString, text);
        QFETCH(int, indent);
        QFETCH(QByteArray, written);
        const QString file = path(QStringLiteral("text-%1.log").arg(QTest::currentDataTag()));
        TSimpleExceptionLog log(file);
        log.Open();
        log.WriteText(text, indent);
        log.Close();
        QCOMPARE(readAll(file), written);
    }

    void unwritableFolderGivesNoFileAndNoError()
    {
        const QString folder = path(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        // Without write permission on the folder no file can be created in it.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QString target = folder + QStringLiteral("/Velquin_Err.log");
        // A superuser writes anywhere; a folder in /proc refuses even them.
        if (::access(folder.toLocal8Bit().constData(), W_OK) == 0)
            target = QStringLiteral("/proc/velquin-no-such/Velquin_Err.log");
        TSimpleExceptionLog log(target);
        // WriteHeader opens the log itself. When that fails the log stays closed, and the
        // WriteText and Close that follow must pass without an error.
        log.WriteHeader(100);
        QVERIFY(!log.IsOpen());
        log.WriteText(QStringLiteral("report"), 0);
        log.Close();
        QVERIFY(!QFile::exists(target));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void secondWriterMakesTheReportWriteNothing()
    {
        const QString file = path(QStringLiteral("locked.log"));
        // Stands for another program. A flock belongs to the opened file and not to the process,
        // so this second opening conflicts with the log's although both are in one process.
        const int other = ::open(file.toLocal8Bit().constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(other != -1);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        {
            // The inner block ends the life of this log before the file is read, so anything
            // written as late as its destruction would be noticed.
            TSimpleExceptionLog log(file);
            log.WriteHeader(100);
            QVERIFY(!log.IsOpen());
            log.WriteText(QStringLiteral("report"), 0);
        }
        QCOMPARE(readAll(file), QByteArray());
        // A reader is not kept out while the report is written.
        ::close(other);
        TSimpleExceptionLog log(file);
        log.WriteHeader(100);
        QVERIFY(log.IsOpen());
        QFile reader(file);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        // The log is still open at this point, so the header has already reached the file and is
        // not waiting in a buffer for Close.
        QVERIFY(reader.readAll().startsWith("===="));
    }

    void dialogLogsOnlyWithTagBit0()
    {
        AppPaths::setProgramFilePathOverride(path(QStringLiteral("tagged/Velquin")));
        // The log goes beside the program, and this test does not override the check for a
        // writable folder, so the folder has to exist. Otherwise a missing log would prove nothing
        // about the tag.
        QVERIFY(QDir().mkpath(path(QStringLiteral("tagged"))));
        const QString logFile = path(QStringLiteral("tagged/Velquin_Err.log"));

        // Tag 0: a whole report creates no file.
        TExceptionDialog::InstallExceptionHandler();
        // Takes the place of the modal dialog loop, which would wait for a user. It shows the
        // dialog and processes events until the details button is enabled, so the report is
        // complete before the dialog is accepted.
        Prompts::setExecHook([](QDialog *dialog) {
            dialog->show();
            return QTest::qWaitFor(
                       [dialog] { return dialog->findChild<QWidget *>(QStringLiteral("DetailsBtn"))->isEnabled(); })
                       ? QDialog::Accepted
                       : QDialog::Rejected;
        });
        TExceptionDialog::HandleAppException(nullptr, std::make_exception_ptr(EInvalidOperation(QStringLiteral("x"))));
        Prompts::setExecHook({});
        // The hook and the handler are both taken back before the check, as a failing check would
        // leave the function and keep them in place.
        TExceptionDialog::RemoveExceptionHandler();
        QVERIFY(!QFile::exists(logFile));

        // Bit 0: header, then the composed report.
        TExceptionDialog dialog;
        dialog.Tag = TExceptionDialog::TagAppendToLog;
        dialog.setMessageText(QStringLiteral("Something failed."));
        dialog.addDetailLines({QStringLiteral("Exception class: EOSError  "), QString(100, QLatin1Char('-'))});
        dialog.AppendReportToLog();
        QVERIFY(!dialog.ReportLog->IsOpen());
        const QList<QByteArray> lines = linesOf(readAll(logFile));
        // Three header lines, the message, one empty line and the two detail lines.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QByteArray(100, '='));
        QCOMPARE(lines[1].size(), 100);
        QCOMPARE(lines[3], QByteArray("Something failed."));
        QCOMPARE(lines[4], QByteArray());
        QCOMPARE(lines[5], QByteArray("Exception class: EOSError"));
        QCOMPARE(lines[6], QByteArray(100, '-'));
    }
};

// The last test shows a real dialog, which needs the application object created here.
QTEST_MAIN(TestExceptionLog)
#include "test_exception_log.moc"
