#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// Files made and looked at by their system bytes, so that tests can use
// names that are not UTF-8, hold newlines or blanks.
namespace RawFiles {

// Creates or truncates the file (the same file stays, as tidy's own write
// does) and writes the bytes; `mode` counts only for a new file.
bool write(const QString &path, const QByteArray &bytes, mode_t mode = 0644);
// The file's bytes, or "<unreadable>".
QByteArray read(const QString &path);
// Every name in the folder, hidden ones included, sorted.
QStringList entries(const QString &folder);
// stat / lstat; st_mode 0 when the call fails.
struct stat statOf(const QString &path);
struct stat lstatOf(const QString &path);
bool setMtime(const QString &path, qint64 sec, long nsec = 0);

} // namespace RawFiles

// Makes a file or folder impossible to write for this process while it
// lives: permission bits for a plain user, the immutable attribute for the
// superuser (whom permission bits do not stop). isActive() is false where
// neither works; the test should then skip.
class Unwritable
{
public:
    explicit Unwritable(const QString &path);
    ~Unwritable();
    Unwritable(const Unwritable &) = delete;
    Unwritable &operator=(const Unwritable &) = delete;
    bool isActive() const { return m_active; }

private:
    QString m_path;
    mode_t m_mode = 0;
    bool m_immutable = false;
    bool m_active = false;
};
