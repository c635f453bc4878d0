#pragma once

#include "core/DocPath.h"
#include "core/Result.h"
#include "platform/ScopedFd.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Size in bytes of the entry that the path names (no wildcards); a folder has
// 0, and so has a link that leads nowhere (it is still an entry of its
// folder). A failure when nothing is found.
Result<quint64> sizeOf(const DocPath &path);
// The same for the window's list, where a size that cannot be taken is the
// system error the user is shown: throws EOSError with the system's code.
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

// The whole content of a regular file. Plain system calls, as it runs once
// per document of a run.
Result<QByteArray> readWholeFile(const QString &path);

// A path that a library decoded lossily, with U+FFFD standing for bytes that
// are not UTF-8 (a file dialog does this): the path of the one entry whose
// shown name fits each such part. Unchanged when the path exists as it is, or
// when no entry or more than one fits.
QString recoverLossyPath(const QString &path);

// Writes the file whole or not at all: a new file beside it, synced, then
// renamed over it, with the usual permissions for a new file. A failure
// leaves whatever stood there untouched.
Result<void> writeFileAtomically(const QString &path, const QByteArray &data);

// The system's bytes of a path and back, losslessly (see core/PathCodec.h).
QByteArray encodePath(const QString &path);
QString decodePath(const QByteArray &path);

// Building blocks of safe rewrites, on open descriptors. A failure carries
// the system's code of the call that failed.

// A hidden name beside `name` that no other file is likely to have:
// ".<name>.velquin-XXXXXX", the name cut so the whole stays a valid name.
QByteArray hiddenTempName(const QByteArray &name);
// A file made under a name of its own choosing.
struct NamedFile
{
    ScopedFd fd;
    QByteArray name;
};
// Creates a new file under such a name in the folder `dirFd` (O_EXCL, mode
// 0600, never through a link), opened for reading and writing.
Result<NamedFile> createHiddenTempFileAt(int dirFd, const QByteArray &name);
// A new file in the folder `dirFd` that has no name yet, so nobody can open,
// replace or re-point it while it is written; a failure where the file
// system or the folder does not allow one.
Result<ScopedFd> createUnnamedFileAt(int dirFd);
// Gives such a file a hidden name (as hiddenTempName) in the folder `dirFd`:
// the name it got.
Result<QByteArray> nameUnnamedFileAt(int fd, int dirFd, const QByteArray &name);
// A file in memory, for output that has no place beside its target.
Result<ScopedFd> createAnonymousFile();
// Gives `to` exactly the extended attributes of `from` (ACLs included): those
// `to` has of its own (a folder's default ACL, say) go. A failure when one
// could not be set or removed; its text lists them.
Result<void> copyExtendedAttributes(int from, int to);
// Makes a second link to `fromName` in `fromDirFd` under such a name in
// `toDirFd`, and gives the name; a failure when no link can be made there
// (other file system, no permission, too many links).
Result<QByteArray> linkHiddenTempAt(int fromDirFd, const QByteArray &fromName, int toDirFd, const QByteArray &name);
// Whether two open files hold the same bytes, read a bounded piece at a
// time. A file that cannot be read holds nothing that is known to be the
// same: false, as for files that differ.
bool sameFileContents(int fdA, int fdB);
// The same where the size of the first is known already.
bool sameFileContents(int fdA, qint64 sizeA, int fdB);
// Copies the whole content of `from` (from its start) to `to` at its current
// position; the failure of the first read or write that failed.
Result<void> copyFileContents(int from, int to);
// The process's file mode creation mask, read without changing it.
unsigned currentUmask();
// Gives the open file the owner, group and permission bits of another, as
// far as the process may (a user may only give files a group of their own).
// Set-user and set-group bits are kept only where owner and group are.
// A failure when the owner or the group could not be given.
Result<void> adoptOwnerAndMode(int fd, unsigned uid, unsigned gid, unsigned mode);
