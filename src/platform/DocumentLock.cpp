#include "platform/DocumentLock.h"

#include "platform/Descriptor.h"
#include "platform/FileSystem.h"
#include "platform/ScopedFd.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path replaced this often while one caller waited is being rewritten in a
// loop by someone else; tryAcquire then reports it busy rather than chase it.
constexpr int kMaxAttempts = 100;

} // namespace

DocumentLock::DocumentLock(const DocPath &path) : m_path(path)
{
}

DocumentLock::~DocumentLock()
{
    release();
}

DocumentLock::State DocumentLock::tryAcquire()
{
    return take(false);
}

DocumentLock::State DocumentLock::acquire()
{
    return take(true);
}

void DocumentLock::release()
{
    if (m_fd >= 0) {
        // Closing the only descriptor of the open file gives the lock up.
        ::close(m_fd);
        m_fd = -1;
    }
    m_state = State::Unlocked;
}

DocumentLock::State DocumentLock::take(bool wait)
{
    if (m_state == State::Held)
        return m_state;
    m_error.clear();
    const QByteArray &path = m_path.bytes();
    for (int attempt = 0; wait || attempt < kMaxAttempts; ++attempt) {
        // Links are followed: the file that gets rewritten is what is locked.
        // O_NONBLOCK, so that a FIFO put at the path cannot stall the open.
        ScopedFd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat locked;
        if (!fd.isValid() || ::fstat(fd.get(), &locked) != 0) {
            m_error = systemErrorText(errno);
            return m_state = State::Failed;
        }
        if (!S_ISREG(locked.st_mode)) {
            m_error = QStringLiteral("not a regular file");
            return m_state = State::Failed;
        }
        const int rc = Descriptor::retry([&] { return ::flock(fd.get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB); });
        if (rc != 0) {
            if (errno == EWOULDBLOCK)
                return m_state = State::Busy;
            m_error = systemErrorText(errno);
            return m_state = State::Failed;
        }
        struct stat named;
        if (::stat(path.constData(), &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            m_fd = fd.release();
            return m_state = State::Held;
        }
        // The holder before us replaced the document: this lock guards a
        // file that no longer has the name. Start over with the new one.
    }
    return m_state = State::Busy;
}
