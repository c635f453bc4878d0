#pragma once

#include <QByteArray>
#include <QString>

// A file opened only to append to it, by one writer at a time while readers
// may look on. Handles are the system's own; -1 means none.
namespace AppendFile {

// Opens or creates the file for appending and takes the single-writer lock.
// Returns -1 when either fails (no access, another writer holds it);
// `endOffset` receives the file's size at opening.
int open(const QString &path, qint64 *endOffset);
// Writes the bytes at the end; a failed or short write is not reported.
void write(int handle, const QByteArray &bytes);
// Closes the handle, which also gives up the lock.
void close(int handle);

} // namespace AppendFile
