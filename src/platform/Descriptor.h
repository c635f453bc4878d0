#pragma once

#include <cerrno>
#include <cstddef>

#include <sys/types.h>

// Reading and writing whole buffers on descriptors, and the one place where
// a call that a signal interrupted is tried again. Each keeps errno of the
// call that failed. Only system calls that may be made from a signal handler
// are used, so the crash handler takes them too.
namespace Descriptor {

// Repeats `call` while it fails with EINTR (a signal came before it did
// anything); returns its last result.
template <class Call>
auto retry(Call call) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

// Reads until `size` bytes are in or the file ends; the count, or -1 on an
// error. With an offset the file position is left alone.
ssize_t readFully(int fd, void *buffer, size_t size);
ssize_t readFullyAt(int fd, void *buffer, size_t size, off_t offset);

// Writes every byte; false on an error. A write that takes nothing counts
// as EIO, so a full device never loops.
bool writeFully(int fd, const void *data, size_t size);
bool writeFullyAt(int fd, const void *data, size_t size, off_t offset);

} // namespace Descriptor
