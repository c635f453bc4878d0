#include "diagnostics/ThrowTracking.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <cxxabi.h>

namespace {

using RealThrow = void (*)(void *, std::type_info *, void (*)(void *));

constexpr int kMaxFrames = ThrowTracking::kMaxRecordedFrames;
// Enough for every exception still being handled plus the ones thrown and
// caught meanwhile; older entries are overwritten in turn.
constexpr int kRingSize = 128;

struct RawRecord
{
    const void *object = nullptr;
    const std::type_info *type = nullptr;
    pid_t thread = 0;
    timespec stamp{};
    int depth = 0;
    int leftOut = 0;
    quintptr frames[kMaxFrames];
};

std::atomic<bool> g_active{false};
std::atomic<RealThrow> g_realThrow{nullptr};

std::mutex g_ringLock;
RawRecord g_ring[kRingSize];
unsigned g_next = 0;
// Records of exceptions handed to another thread, kept until their report
// is done however many throws come in between.
std::vector<RawRecord> *g_kept = new std::vector<RawRecord>;

RealThrow realThrow()
{
    RealThrow real = g_realThrow.load(std::memory_order_acquire);
    if (!real) {
        real = reinterpret_cast<RealThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
        g_realThrow.store(real, std::memory_order_release);
    }
    return real;
}

struct CaptureState
{
    quintptr *frames;
    int depth; // frames seen, kept or not
    int max;   // frames kept
};

// Frames past the kept ones are only counted, so a report can say how many
// it leaves out.
_Unwind_Reason_Code collectFrame(_Unwind_Context *context, void *arg)
{
    auto *state = static_cast<CaptureState *>(arg);
    int beforeInsn = 0;
    quintptr ip = _Unwind_GetIPInfo(context, &beforeInsn);
    if (ip == 0)
        return _URC_END_OF_STACK;
    if (state->depth < state->max)
        state->frames[state->depth] = ip;
    ++state->depth;
    return _URC_NO_REASON;
}

// Asking the kernel costs a system call per throw; a thread's id never changes.
pid_t cachedThreadId()
{
    thread_local const pid_t id = static_cast<pid_t>(syscall(SYS_gettid));
    return id;
}

// Inlined into the throw entry point: one frame less for the unwinder to step over.
[[gnu::always_inline]] inline void record(void *object, std::type_info *type, quintptr throwReturn)
{
    // Captured onto the stack first so the lock is held only for the copy.
    quintptr frames[kMaxFrames + 4];
    CaptureState state{frames, 0, kMaxFrames + 4};
    _Unwind_Backtrace(collectFrame, &state);

    // Our own frames are skipped: the stack starts at the throw expression,
    // recognised by the return address into the throwing function.
    const int kept = qMin(state.depth, state.max);
    int first = 0;
    for (int i = 0; i < kept; ++i) {
        if (frames[i] == throwReturn) {
            first = i;
            break;
        }
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const pid_t tid = cachedThreadId();

    std::lock_guard<std::mutex> lock(g_ringLock);
    RawRecord &slot = g_ring[g_next % kRingSize];
    ++g_next;
    slot.object = object;
    slot.type = type;
    slot.thread = tid;
    slot.stamp = now;
    int depth = 0;
    for (int i = first; i < kept && depth < kMaxFrames; ++i)
        slot.frames[depth++] = frames[i] - 1; // into the call instruction
    slot.depth = depth;
    slot.leftOut = state.depth - first - depth;
}

} // namespace

// Stands in for the runtime's throw entry point. Defined in the executable
// and exported, it is found before the runtime's own by every module,
// including the C++ runtime and Qt themselves.
namespace __cxxabiv1 {
extern "C" [[gnu::visibility("default")]] void __cxa_throw(void *object, std::type_info *type, void (*destroy)(void *))
{
    if (g_active.load(std::memory_order_relaxed))
        record(object, type, reinterpret_cast<quintptr>(__builtin_return_address(0)));
    realThrow()(object, type, destroy);
    __builtin_unreachable();
}
} // namespace __cxxabiv1

namespace ThrowTracking {

void start()
{
    realThrow();
    g_active.store(true);
}

void stop()
{
    g_active.store(false);
    std::lock_guard<std::mutex> lock(g_ringLock);
    for (RawRecord &slot : g_ring)
        slot.object = nullptr;
    g_kept->clear();
}

bool isActive()
{
    return g_active.load();
}

const void *thrownObject(const std::exception_ptr &error)
{
    // The runtime's exception_ptr is one pointer to the thrown object, the
    // same pointer the throw entry point receives.
    static_assert(sizeof(std::exception_ptr) == sizeof(void *));
    const void *object = nullptr;
    std::memcpy(&object, static_cast<const void *>(&error), sizeof object);
    return object;
}

std::optional<StackRecord> findRecord(const std::exception_ptr &error)
{
    return findRecordForObject(thrownObject(error));
}

std::optional<StackRecord> findRecordForObject(const void *object)
{
    if (!object)
        return std::nullopt;
    RawRecord found;
    {
        std::lock_guard<std::mutex> lock(g_ringLock);
        // Newest first: an address freed and reused by a later throw belongs
        // to the later exception. A kept record's object is still alive, so
        // no later throw can have reused its address.
        bool hit = false;
        for (auto it = g_kept->rbegin(); it != g_kept->rend() && !hit; ++it) {
            if (it->object == object) {
                found = *it;
                hit = true;
            }
        }
        for (unsigned n = 0; !hit && n < kRingSize && n < g_next; ++n) {
            const RawRecord &slot = g_ring[(g_next - 1 - n) % kRingSize];
            if (slot.object == object) {
                found = slot;
                hit = true;
                break;
            }
        }
        if (!hit)
            return std::nullopt;
    }
    StackRecord result;
    result.stamp = QDateTime::fromMSecsSinceEpoch(qint64(found.stamp.tv_sec) * 1000 + found.stamp.tv_nsec / 1000000);
    result.threadId = quint64(found.thread);
    result.type = found.type;
    result.addresses.assign(found.frames, found.frames + found.depth);
    result.framesLeftOut = found.leftOut;
    return result;
}

void keep(const std::exception_ptr &error)
{
    const void *object = thrownObject(error);
    if (!object)
        return;
    std::lock_guard<std::mutex> lock(g_ringLock);
    for (unsigned n = 0; n < kRingSize && n < g_next; ++n) {
        const RawRecord &slot = g_ring[(g_next - 1 - n) % kRingSize];
        if (slot.object == object) {
            g_kept->push_back(slot);
            return;
        }
    }
}

void release(const std::exception_ptr &error)
{
    const void *object = thrownObject(error);
    std::lock_guard<std::mutex> lock(g_ringLock);
    for (auto it = g_kept->end(); it != g_kept->begin();) {
        --it;
        if (it->object == object) {
            g_kept->erase(it);
            return;
        }
    }
}

quint64 currentThreadId()
{
    return quint64(cachedThreadId());
}

} // namespace ThrowTracking
