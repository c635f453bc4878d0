// Cost of recording the stack at every throw: throw-and-catch pairs 20
// frames deep, without and with the tracking, in alternated rounds.
#include "BenchSupport.h"
#include "diagnostics/ThrowTracking.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

[[gnu::noinline]] int descend(int depth)
{
    if (depth == 0)
        throw std::runtime_error("bottom");
    const int result = descend(depth - 1);
    asm volatile("" ::: "memory"); // no tail call: every frame stays
    return result + 1;
}

double microsecondsPerThrow(int count)
{
    const auto start = std::chrono::steady_clock::now();
    int caught = 0;
    for (int i = 0; i < count; ++i) {
        try {
            descend(19); // with the caller, 20 frames
        } catch (const std::runtime_error &) {
            ++caught;
        }
    }
    const auto end = std::chrono::steady_clock::now();
    if (caught != count)
        std::fprintf(stderr, "lost exceptions\n");
    return std::chrono::duration<double, std::micro>(end - start).count() / count;
}

} // namespace

int main()
{
    // Alternated rounds, so that a load that comes and goes falls on both
    // sides alike.
    const int count = 20000;
    const int rounds = 6;
    microsecondsPerThrow(2000); // warm the unwinder's caches
    std::vector<double> plain;
    std::vector<double> tracked;
    std::vector<double> added;
    const auto withTracking = [&] {
        ThrowTracking::start();
        tracked.push_back(microsecondsPerThrow(count));
        ThrowTracking::stop();
    };
    for (int round = 0; round < rounds; ++round) {
        // Each side goes first in every other round, so that neither always
        // finds the caches as the other left them.
        if (round % 2) {
            withTracking();
            plain.push_back(microsecondsPerThrow(count));
        } else {
            plain.push_back(microsecondsPerThrow(count));
            withTracking();
        }
        added.push_back(tracked.back() - plain.back());
    }
    std::printf("throw and catch, 20 frames, %d times per round, %d rounds alternated\n", count, rounds);
    std::printf("  without tracking: min %.3f us, median %.3f us per throw\n", bench::minimum(plain),
                bench::median(plain));
    std::printf("  with tracking:    min %.3f us, median %.3f us per throw\n", bench::minimum(tracked),
                bench::median(tracked));
    std::printf("throw_tracking_added_us: %.3f (target <= 5)\n", bench::median(added));
    return 0;
}
