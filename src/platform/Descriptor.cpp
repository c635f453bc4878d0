/*
 * Turns system calls that may move only part of a buffer into whole transfers. The public
 * functions differ just in the call they pass as `step`; the two loops count the bytes and repeat
 * an interrupted call at the same place.
 */
#include "platform/Descriptor.h"

#include <unistd.h>

namespace Descriptor {

namespace {

template <class Step>
ssize_t readLoop(void *buffer, size_t size, Step step)
{
    char *at = static_cast<char *>(buffer);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = retry([&] { return step(at + got, size - got, got); });
        // Bytes that earlier steps put in the buffer are not reported then.
        if (n < 0)
            return -1;
        // The file ended early: the count returned is below `size`.
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

template <class Step>
bool writeLoop(const void *data, size_t size, Step step)
{
    const char *at = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = retry([&] { return step(at + done, size - done, done); });
        if (n < 0)
            return false;
        if (n == 0) {
            // A write that returns 0 sets no errno, and callers read it after false.
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

ssize_t readFully(int fd, void *buffer, size_t size)
{
    return readLoop(buffer, size, [fd](char *at, size_t left, size_t) { return ::read(fd, at, left); });
}

ssize_t readFullyAt(int fd, void *buffer, size_t size, off_t offset)
{
    return readLoop(buffer, size, [fd, offset](char *at, size_t left, size_t got) {
        // The descriptor's position does not move, so progress is added here: from offset 100 with
        // 30 bytes in, the next read is at 130.
        return ::pread(fd, at, left, offset + static_cast<off_t>(got));
    });
}

bool writeFully(int fd, const void *data, size_t size)
{
    return writeLoop(data, size, [fd](const char *at, size_t left, size_t) { return ::write(fd, at, left); });
}

bool writeFullyAt(int fd, const void *data, size_t size, off_t offset)
{
    return writeLoop(data, size, [fd, offset](const char *at, size_t left, size_t done) {
        return ::pwrite(fd, at, left, offset + static_cast<off_t>(done));
    });
}

} // namespace Descriptor
