#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

// A file opened only to append to it, by one writer at a time while readers
// may look on. Handles are the system's own; -1 means none.
namespace AppendFile {

struct Opened
{
    int handle = -1;
    // The file's size at opening.
    qint64 endOffset = 0;
};

// Opens or creates the file for appending and takes the single-writer lock;
// fails when either fails (no access, not a regular file, another writer
// holds it).
Result<Opened> open(const QString &path);
// Writes the bytes at the end; a failed or short write is not reported.
void write(int handle, const QByteArray &bytes);
// Closes the handle, which also gives up the lock.
void close(int handle);

} // namespace AppendFile
