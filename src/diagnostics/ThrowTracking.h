#pragma once

#include "core/CrashRecord.h"

#include <QDateTime>
#include <QtGlobal>

#include <exception>
#include <optional>
#include <typeinfo>
#include <vector>

// Records the throwing thread's call stack for every C++ exception thrown in
// the process, by standing in for the runtime's throw entry point.
namespace ThrowTracking {

struct StackRecord
{
    QDateTime stamp;      // local time of the throw
    quint64 threadId = 0; // kernel thread id of the thrower
    const std::type_info *type = nullptr;
    // Code addresses, innermost first: each is a return address minus one,
    // i.e. inside the call instruction. The first is the throw itself.
    std::vector<quintptr> addresses;
    // Outer frames beyond the recorded ones, counted but not kept.
    int framesLeftOut = 0;
    // A stack of an earlier run, from its crash record: each address's
    // module file and offset, as the addresses mean nothing in this process.
    // Empty for a stack of this process.
    std::vector<CrashFrame> earlierRun;
};

// Most frames a record keeps.
inline constexpr int kMaxRecordedFrames = 64;

// Starts and stops recording; throws always work, recorded or not.
void start();
void stop();
bool isActive();

// The thrown object an exception_ptr refers to; nullptr for an empty one.
const void *thrownObject(const std::exception_ptr &error);

// The stack recorded when this very object was thrown, if it is still held.
std::optional<StackRecord> findRecord(const std::exception_ptr &error);
std::optional<StackRecord> findRecordForObject(const void *object);

// Keeps the record of this exception's throw, as long as it is still held,
// until release(): an exception handed to another thread for its report
// may wait there while many other throws overwrite the recent ones.
void keep(const std::exception_ptr &error);
void release(const std::exception_ptr &error);

// Kernel thread id of the calling thread.
quint64 currentThreadId();

} // namespace ThrowTracking
