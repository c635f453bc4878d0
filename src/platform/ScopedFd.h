/*
 * Owns one descriptor number and closes it once: moving hands it over and leaves -1 behind, and
 * copying is ruled out.
 */
#pragma once

#include <unistd.h>

#include <utility>

// A file descriptor closed when it goes out of scope; -1 holds nothing.
class ScopedFd
{
public:
    ScopedFd() = default;
    explicit ScopedFd(int fd) : m_fd(fd) {}
    ~ScopedFd() { reset(); }
    ScopedFd(ScopedFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    ScopedFd &operator=(ScopedFd &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ScopedFd(const ScopedFd &) = delete;
    ScopedFd &operator=(const ScopedFd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // The caller must close the returned descriptor.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the held descriptor first, so fd must be a different one.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};
