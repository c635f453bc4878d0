// Cost of recording the stack at every throw: 100,000 throw-and-catch pairs
// 20 frames deep, without and with the tracking, in one run.
#include "diagnostics/ThrowTracking.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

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
    const int count = 100000;
    microsecondsPerThrow(2000); // warm the unwinder's caches
    const double plain = microsecondsPerThrow(count);
    ThrowTracking::start();
    const double tracked = microsecondsPerThrow(count);
    ThrowTracking::stop();
    std::printf("throw and catch, 20 frames, %d times\n", count);
    std::printf("  without tracking: %.3f us per throw\n", plain);
    std::printf("  with tracking:    %.3f us per throw\n", tracked);
    std::printf("  added: %.3f us per throw (target at most 5), ratio %.2f\n", tracked - plain, tracked / plain);
    return 0;
}
