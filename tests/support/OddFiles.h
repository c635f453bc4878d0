#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// A named pipe at `path` with a watchdog: whoever waits on it once
// `patienceMs` have passed (a reader or a writer in its open, a reader in a
// read) is let go, and the pipe remembers that it had to. A test that takes a wait
// for a failure so ends with a message instead of hanging for ever; the
// patience is wide, so a machine busy with other work never trips it.
class WatchedPipe
{
public:
    explicit WatchedPipe(const QString &path, int patienceMs = 15000);
    ~WatchedPipe();
    WatchedPipe(const WatchedPipe &) = delete;
    WatchedPipe &operator=(const WatchedPipe &) = delete;

    bool isCreated() const { return m_created; }
    // Still a named pipe under its name.
    bool isStillAPipe() const;
    // Someone waited on the pipe until the watchdog let them go.
    bool someoneWaited();
    // What a writer put into the pipe before the watchdog let it go.
    QByteArray written();

private:
    void watch(int patienceMs);
    bool stopping();

    QString m_path;
    bool m_created = false;
    std::mutex m_lock;
    std::condition_variable m_stop;
    bool m_stopping = false;
    bool m_someoneWaited = false;
    QByteArray m_written;
    std::thread m_thread;
};

// A file of `size` bytes that starts with `head`; the rest is a hole that
// takes no room on the disk. False when the file system cannot make it.
bool makeSparseFile(const QString &path, qint64 size, const QByteArray &head = QByteArray());

// Whether something under `path` is a named pipe, a folder, a symbolic link.
bool isNamedPipe(const QString &path);
bool isFolder(const QString &path);
bool isSymbolicLink(const QString &path);
