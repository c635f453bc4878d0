#pragma once

#include <QString>
#include <QtGlobal>

// Size in bytes of the entry that the path names (no wildcards); a folder has 0.
// Throws EOSError with the system's code when nothing is found.
quint64 fileSizeOf(const QString &path);

// True when the path's attributes can be read and say it is a folder.
bool isExistingFolder(const QString &path);

// The path's last separator splits folder (separator included) and name.
QString folderPart(const QString &path);
QString namePart(const QString &path);

// The path with a separator appended unless it already ends in one.
QString withTrailingSeparator(const QString &path);

// The path made absolute against the current folder; an absolute path as it is.
QString absolutePath(const QString &path);

// The whole content of a regular file; `ok` is false when it cannot be read.
// Plain system calls, as it runs once per document of a run.
QByteArray readWholeFile(const QString &path, bool *ok);

// The system's bytes of a path and back, losslessly (see core/PathCodec.h).
QByteArray encodePath(const QString &path);
QString decodePath(const QByteArray &path);
