#pragma once

#include <QString>

// Appends exception reports to a text file beside the program. Opened just
// for one report and closed again; any failure is silent.
class TSimpleExceptionLog
{
public:
    // An empty name stands for DefaultLogFileName().
    explicit TSimpleExceptionLog(const QString &fileName = QString());
    ~TSimpleExceptionLog();
    TSimpleExceptionLog(const TSimpleExceptionLog &) = delete;
    TSimpleExceptionLog &operator=(const TSimpleExceptionLog &) = delete;

    // The program's folder, its file name without extension, "_Err.log".
    static QString DefaultLogFileName();

    bool IsOpen() const { return FileHandle != -1; }
    void Open();
    void Close();
    void WriteText(const QString &Text, int Indent);
    void WriteHeader(int Width);

    const QString &fileName() const { return FileName; }
    bool startedEmpty() const { return StartedEmpty; }

    // The stamp of a header written at `now`, kept apart for tests.
    static QString stampLine(const QString &stamp, int width);

private:
    int FileHandle = -1;
    QString FileName;
    bool StartedEmpty = false;
};
