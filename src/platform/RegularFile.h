#pragma once

#include "platform/ScopedFd.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The program's own files (its settings, the crash record, the modules a
// crash record names) are whatever lies under their names when the program
// starts: a named pipe, a folder, a device or a file of gigabytes as well as
// the file it wrote. None of these may hold up the start or the end, so such
// a file is opened without waiting, taken only when the open descriptor is a
// regular file, and read only up to a bound.
namespace RegularFile {

enum class Status {
    Open,       // a regular file, opened
    Missing,    // nothing under the name, or a link that leads nowhere
    NotRegular, // a folder, a named pipe, a device, a socket
    Unreadable, // there, but refused (no permission, a link loop, a lease)
};

struct Opened
{
    Status status = Status::Missing;
    ScopedFd fd;     // close-on-exec and blocking again; only when Open
    qint64 size = 0; // the file's size when it was opened
    int error = 0;   // the system's error when the open failed
};

// Opens an existing file, links followed. Never waits for a writer or a
// reader on a pipe, never becomes the controlling terminal; the kind is
// taken from the descriptor, so nothing can be swapped in after a look.
Opened openForReading(const QString &path);
Opened openForWriting(const QString &path);

struct Content
{
    Status status = Status::Missing; // Open when read
    QByteArray bytes;                // at most the bound
    bool cut = false;                // the file holds more than the bound
    qint64 size = 0;                 // the file's size when it was opened
};

// Reads at most `limit` bytes from the start of the file; `cut` tells
// whether there was more. A read that fails on the way counts as Unreadable.
Content read(const QString &path, qint64 limit);

} // namespace RegularFile
