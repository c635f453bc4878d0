#pragma once

#include "core/DocPath.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

// The record of one run's backups: which documents it replaced (and where
// their originals were kept), which copies it created, and whether the run
// has been undone. It is a text file of lines that the run appends as it
// goes, so a run cut short still leaves every line written before:
//
//   velquin-backups 1
//   kept <id> <backup file> <mode> <uid> <gid> <size> <sec> <nsec> <path>
//   replaced <id> <size> <sec> <nsec>
//   dropped <id>
//   created <size> <sec> <nsec> <path>
//   undone
//
// "kept" is written before a document is replaced, "replaced" after, with the
// new file's size and time; "dropped" takes back a kept original whose
// replacement failed. Paths and backup file names are percent-encoded bytes,
// so any name (blanks, newlines, bytes that are not UTF-8) round-trips and no
// field ever holds a blank. Modes are octal, everything else decimal.
namespace BackupManifest {

// What tells a file apart from its later versions: size and modification time.
struct FileStamp
{
    qint64 size = -1;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;

    bool operator==(const FileStamp &) const = default;
};

struct Entry
{
    enum class Kind { Replaced, Created };
    Kind kind = Kind::Replaced;
    // Replaced documents: the id that ties "kept" to "replaced", the backup's
    // file name in the run folder and the original's mode and owner.
    int id = -1;
    QString backupName;
    quint32 mode = 0;
    quint32 uid = 0;
    quint32 gid = 0;
    DocPath path;
    // The original as it was kept (replaced documents only).
    FileStamp original;
    // The file the run left at the path; size -1 while a kept original has no
    // "replaced" line (the run stopped between the two).
    FileStamp result;
};

struct Manifest
{
    // False when the header is missing or of another version: nothing else
    // of the text is then trusted.
    bool valid = false;
    bool undone = false;
    // In the order their first lines were written; dropped ones left out.
    QList<Entry> entries;
    // Lines that could not be read (a line cut off by a crash, foreign text).
    int unreadableLines = 0;
};

QByteArray headerLine();
QByteArray keptLine(const Entry &entry);
QByteArray replacedLine(int id, const FileStamp &result);
QByteArray droppedLine(int id);
QByteArray createdLine(const DocPath &path, const FileStamp &stamp);
QByteArray undoneLine();

Manifest parse(const QByteArray &text);

// Percent-encoding of a path's bytes (see core/PathCodec.h): letters, digits,
// "-._~/" stay, every other byte becomes %XX. Decoding is strict: `ok` is
// false for anything this encoding cannot have produced.
QByteArray escapePath(const QString &path);
QString unescapePath(const QByteArray &text, bool *ok);

// Run folders are named so that names sort by the time a run began:
// yyyyMMdd-HHmmss-zzz (UTC) - process id - sequence number within the process.
QString runId(qint64 msecsSinceEpoch, qint64 pid, int sequence);
bool isRunId(const QString &name);
// Older runs first; for runs begun in the same millisecond, by process and
// then by sequence number.
bool runIdLess(const QString &a, const QString &b);
// When the run began (UTC), read back from its id; invalid for a name that is
// not a run id or names no real time.
QDateTime runTime(const QString &id);

// The deepest folder that holds every one of the paths, ending in a
// separator: what a person would call the place where a run worked. "/" when
// they share nothing more; empty for no paths.
DocPath commonFolder(const QList<DocPath> &paths);

} // namespace BackupManifest
