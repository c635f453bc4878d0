#include "support/OddFiles.h"

#include "platform/FileSystem.h"

#include <chrono>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t typeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(encodePath(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

} // namespace

WatchedPipe::WatchedPipe(const QString &path, int patienceMs) : m_path(path)
{
    m_created = ::mkfifo(encodePath(path).constData(), 0600) == 0;
    if (m_created)
        m_thread = std::thread([this, patienceMs] { watch(patienceMs); });
}

WatchedPipe::~WatchedPipe()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_stop.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool WatchedPipe::isStillAPipe() const
{
    return isNamedPipe(m_path);
}

bool WatchedPipe::someoneWaited()
{
    // Asked once the test's step is over: whoever was let go by then has
    // been counted, and nobody else may be.
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_stop.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return m_someoneWaited;
}

QByteArray WatchedPipe::written()
{
    someoneWaited();
    return m_written;
}

bool WatchedPipe::stopping()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stopping;
}

void WatchedPipe::watch(int patienceMs)
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_stop.wait_for(lock, std::chrono::milliseconds(patienceMs), [this] { return m_stopping; }))
            return;
    }
    // From now on everyone who waits is let go, again and again, so that
    // a test with several waits in a row still comes to its end.
    const QByteArray path = encodePath(m_path);
    bool waited = false;
    QByteArray written;
    while (!stopping()) {
        // A reader waiting in its open: a write end that closes at once lets
        // it go and then gives it the end of the file.
        const int writeEnd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writeEnd >= 0) {
            waited = true;
            ::close(writeEnd);
        }
        // A writer waiting in its open or in a write to a full pipe: a read
        // end lets it go, and what it writes is kept until it closes its end.
        const int readEnd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        while (readEnd >= 0 && !stopping()) {
            char buffer[4096];
            const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
            if (n > 0) {
                waited = true;
                written.append(buffer, n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                break;     // no writer, or the last one is done
            waited = true; // a writer holds its end
            pollfd ready{readEnd, POLLIN, 0};
            ::poll(&ready, 1, 100);
        }
        if (readEnd >= 0)
            ::close(readEnd);
        std::unique_lock<std::mutex> lock(m_lock);
        m_stop.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopping; });
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_someoneWaited = waited;
    m_written = written;
}

bool makeSparseFile(const QString &path, qint64 size, const QByteArray &head)
{
    const int fd = ::open(encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok =
        ::write(fd, head.constData(), size_t(head.size())) == ssize_t(head.size()) && ::ftruncate(fd, off_t(size)) == 0;
    ::close(fd);
    return ok;
}

bool isNamedPipe(const QString &path)
{
    return typeOf(path) == S_IFIFO;
}

bool isFolder(const QString &path)
{
    return typeOf(path) == S_IFDIR;
}

bool isSymbolicLink(const QString &path)
{
    return typeOf(path) == S_IFLNK;
}
