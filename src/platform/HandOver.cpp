/*
 * Replaces the running process by trying two execs in turn; one that returns has failed, so
 * control falls through.
 */
#include "platform/HandOver.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int handOverToCheck(char **argv)
{
    std::string beside;
    char exe[4096];
    // readlink writes no terminator, so one byte stays free for it.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        const std::string self(exe);
        const size_t slash = self.rfind('/');
        // Keeping the slash turns "/opt/bin/velquin" into "/opt/bin/velquin-check".
        if (slash != std::string::npos)
            beside = self.substr(0, slash + 1) + "velquin-check";
    }
    argv[0] = const_cast<char *>("velquin-check");
    if (!beside.empty())
        ::execv(beside.c_str(), argv);
    ::execvp("velquin-check", argv);
    std::perror("velquin: velquin-check cannot be started");
    return 3;
}
