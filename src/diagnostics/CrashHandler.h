#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>

// The last word of a process that can no longer go on: on a fatal signal
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or in std::terminate a crash
// record (see core/CrashRecord.h) goes to standard error and into the record
// file, and the process then ends by the signal's default action, so that
// the system still sees the crash. The next start reports the record.
namespace CrashHandler {

// Installs the handlers: the signals' on an alternate stack of the calling
// thread, and std::terminate's. Call it first thing in main; once is enough.
void install();
bool isInstalled();

// The file that receives the record besides standard error; an empty path
// leaves standard error alone. Its folder is made when it is missing.
void setRecordFile(const QString &path);
QString recordFile();

// Runs in std::terminate on a thread other than the main one, with the
// exception that ended it (or none), before the record is written: it may
// hand the exception over for a report and wait until that is done.
using TerminateReporter = std::function<void(std::exception_ptr)>;
void setTerminateReporter(TerminateReporter reporter);

// What the record file held when it was taken.
struct TakenRecord
{
    // At most CrashRecordFormat::kMaxRecordBytes; a cut record ends with
    // the last whole line within them.
    QByteArray text;
    bool cut = false;    // the file held more than was read
    qint64 fileSize = 0; // the file's size when it was read
};

// The record file's content, and the file removed; empty when there is none.
// A folder, a named pipe or anything else that is not a regular file under
// the name is neither read nor removed.
TakenRecord takeRecordFile(const QString &path);

} // namespace CrashHandler
