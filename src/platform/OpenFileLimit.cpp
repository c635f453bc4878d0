/*
 * Lifts the process's soft descriptor limit and keeps the earlier limits in file-level variables,
 * which a forked child inherits and can set again.
 */
#include "platform/OpenFileLimit.h"

#include <algorithm>
#include <sys/resource.h>

namespace OpenFileLimit {

namespace {

// The kernel's usual ceiling for one process (fs.nr_open).
constexpr rlim_t kCeiling = 1048576;

// The limit the program started with, once it was raised.
struct rlimit g_started = {};
bool g_raised = false;

} // namespace

long raise()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kCeiling : std::min(limit.rlim_max, kCeiling);
    // With 1024 soft and 524288 hard, 524288 is set; a soft limit already that high is skipped, so
    // repeating the call keeps the saved start values.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        struct rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            g_started = limit;
            g_raised = true;
            limit = raised;
        }
    }
    return current();
}

void restoreInChild()
{
    // Without a successful raise the saved limits are still zero and must not be applied.
    if (g_raised)
        ::setrlimit(RLIMIT_NOFILE, &g_started);
}

long current()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    return limit.rlim_cur == RLIM_INFINITY ? long(kCeiling) : long(std::min(limit.rlim_cur, kCeiling));
}

} // namespace OpenFileLimit
