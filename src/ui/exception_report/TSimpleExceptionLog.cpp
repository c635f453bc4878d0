/*
 * Appends framed, dated reports to a text log through one file handle, which is -1 while the log
 * is closed. WriteHeader opens the file itself, so it comes first; WriteText then adds the body,
 * and Close or the destructor ends the session. A failed open shows only as a log that stays
 * closed, and the writes after it do nothing.
 */
#include "ui/exception_report/TSimpleExceptionLog.h"

#include "core/ReportFormat.h"
#include "platform/AppPaths.h"
#include "platform/AppendFile.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QFileInfo>


TSimpleExceptionLog::TSimpleExceptionLog(const QString &fileName)
    : FileName(fileName.isEmpty() ? DefaultLogFileName() : fileName)
{
}

TSimpleExceptionLog::~TSimpleExceptionLog()
{
    Close();
}

QString TSimpleExceptionLog::DefaultLogFileName()
{
    const QString program = AppPaths::programFilePath();
    const QFileInfo info(program);
    QString stem = info.fileName();
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    // Above 0, so that a name whose only dot comes first, such as ".tool", is not cut to nothing;
    // "app.v2.exe" gives "app.v2".
    if (dot > 0)
        stem.truncate(dot);
    return AppPaths::logDir() + stem + QStringLiteral("_Err.log");
}

void TSimpleExceptionLog::Open()
{
    if (IsOpen()) {
        // The open log may already hold text, so the next header must put a blank line before
        // itself.
        StartedEmpty = false;
        return;
    }
    const Result<AppendFile::Opened> opened = AppendFile::open(FileName);
    if (!opened)
        return;
    FileHandle = opened->handle;
    StartedEmpty = opened->endOffset == 0;
}

void TSimpleExceptionLog::Close()
{
    if (IsOpen())
        AppendFile::close(FileHandle); // releases the lock as well
    FileHandle = -1;
    StartedEmpty = false;
}

void TSimpleExceptionLog::WriteText(const QString &Text, int Indent)
{
    if (!IsOpen())
        return;
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF is one break, while a lone CR or LF ends a line too: "a\r\n\nb" gives "a", an
            // empty line and "b".
            if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lines.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        lines.append(current);

    const QString indent(qMax(Indent, 0), QLatin1Char(' '));
    for (QString line : lines) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1) <= QLatin1Char(' '))
            --end;
        line.truncate(end);
        const QByteArray bytes = (indent + line + QStringLiteral("\r\n")).toLocal8Bit();
        // A short or failed write leaves the log as it is; nothing to report.
        AppendFile::write(FileHandle, bytes);
    }
}

QString TSimpleExceptionLog::stampLine(const QString &stamp, int width)
{
    // The frame takes 4 characters, so width 20 pads the stamp to 16; a longer stamp is not cut
    // and widens the line.
    return QStringLiteral("= ") + stamp.leftJustified(qMax(width - 4, 0)) + QStringLiteral(" =");
}

void TSimpleExceptionLog::WriteHeader(int Width)
{
    if (Width == 0)
        Width = 100;
    if (Width <= 20)
        Width = 20;
    Open();
    if (!StartedEmpty)
        WriteText(QStringLiteral("\r\n"), 0);
    const QString rule(Width, QLatin1Char('='));
    WriteText(rule, 0);
    WriteText(stampLine(ReportFormat::dateTimeText(QDateTime::currentDateTime()), Width), 0);
    WriteText(rule, 0);
}
