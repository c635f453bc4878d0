#include "diagnostics/CrashHandler.h"

#include "core/CrashRecord.h"
#include "platform/Descriptor.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

// Everything the handlers use lives in static storage: a process in a fatal
// signal may hold the allocator's lock or have a broken heap, so from the
// signal onwards nothing allocates and only async-signal-safe calls are made.
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Room for the handler on a stack that has overflowed.
constexpr size_t kAltStackSize = 256 * 1024;
alignas(64) char g_altStack[kAltStackSize];

std::atomic<bool> g_installed{false};
// Two buffers, so a new path is written while the handler may read the old.
char g_pathBuffers[2][PATH_MAX];
std::atomic<const char *> g_recordPath{nullptr};
std::atomic<int> g_nextPathBuffer{0};
char g_version[64];

// The thread that is writing the record, 0 while none is.
std::atomic<long> g_handlingThread{0};

std::atomic<CrashHandler::TerminateReporter *> g_terminateReporter{nullptr};

// The process's file mappings, read from the kernel when the record is made.
char g_maps[1 << 20];
struct Mapping
{
    uintptr_t start;
    uintptr_t end;
    const char *path;
    size_t pathLength;
    bool executable;
};
constexpr size_t kMaxMappings = 8192;
Mapping g_mappings[kMaxMappings];
size_t g_mappingCount = 0;

// The raw stack as the unwinder walks it.
struct RawFrame
{
    uintptr_t ip;
    bool exact; // the interrupted instruction itself, not a return address
};
constexpr int kScanFrames = 512;
RawFrame g_scan[kScanFrames];
constexpr int kMaxFramesWritten = 64;

char g_lines[16 * 1024];
char g_exceptionType[512];
char g_exceptionMessage[2048];

long currentThreadId()
{
    return long(syscall(SYS_gettid));
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void writeAll(int fd, const char *data, size_t size)
{
    // Nothing more can be done about a record that cannot be written.
    [[maybe_unused]] const bool written = Descriptor::writeFully(fd, data, size);
}

struct Outputs
{
    int file = -1;
    void flush(CrashRecordWriter &writer)
    {
        writeAll(STDERR_FILENO, writer.data(), writer.size());
        if (file >= 0)
            writeAll(file, writer.data(), writer.size());
        writer.clear();
    }
};

// Opens the record file only when it is, or becomes, a regular file: a
// named pipe under its name would hold the dying process in the open until
// someone reads, and then hand the record to whoever that is.
int openRegularRecordFile(const char *path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EEXIST; // something else has the name: no folders to make
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The record file, with its folders made when they are missing.
int openRecordFile()
{
    const char *path = g_recordPath.load();
    if (!path || !*path)
        return -1;
    int fd = openRegularRecordFile(path);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    char folders[PATH_MAX];
    size_t length = 0;
    while (path[length] && length + 1 < sizeof folders) {
        folders[length] = path[length];
        ++length;
    }
    folders[length] = '\0';
    for (size_t i = 1; i < length; ++i) {
        if (folders[i] == '/') {
            folders[i] = '\0';
            mkdir(folders, 0700);
            folders[i] = '/';
        }
    }
    return openRegularRecordFile(path);
}

bool parseHex(const char *&p, const char *end, uintptr_t *value)
{
    uintptr_t result = 0;
    const char *begin = p;
    for (; p < end; ++p) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        result = (result << 4) | uintptr_t(digit);
    }
    *value = result;
    return p != begin;
}

void skipField(const char *&p, const char *end)
{
    while (p < end && *p != ' ')
        ++p;
    while (p < end && *p == ' ')
        ++p;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
void parseMapping(const char *p, const char *end)
{
    if (g_mappingCount == kMaxMappings)
        return;
    Mapping mapping{};
    if (!parseHex(p, end, &mapping.start) || p == end || *p++ != '-' || !parseHex(p, end, &mapping.end))
        return;
    while (p < end && *p == ' ')
        ++p;
    if (end - p < 4)
        return;
    mapping.executable = p[2] == 'x';
    skipField(p, end); // perms
    skipField(p, end); // offset
    skipField(p, end); // device
    skipField(p, end); // inode
    if (p == end || *p != '/')
        return; // anonymous memory, the stack, the vDSO
    mapping.path = p;
    mapping.pathLength = size_t(end - p);
    g_mappings[g_mappingCount++] = mapping;
}

void readMappings()
{
    g_mappingCount = 0;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t got = Descriptor::readFully(fd, g_maps, sizeof g_maps);
    const size_t size = got > 0 ? size_t(got) : 0;
    close(fd);
    const char *line = g_maps;
    const char *end = g_maps + size;
    while (line < end) {
        const char *newline = line;
        while (newline < end && *newline != '\n')
            ++newline;
        if (newline == end)
            break; // cut off by a full buffer
        parseMapping(line, newline);
        line = newline + 1;
    }
}

bool samePath(const Mapping &a, const Mapping &b)
{
    return a.pathLength == b.pathLength && std::memcmp(a.path, b.path, a.pathLength) == 0;
}

// Start of the module that a mapping belongs to: its file's lowest mapping.
uintptr_t moduleStart(const Mapping &mapping)
{
    uintptr_t start = mapping.start;
    for (size_t i = 0; i < g_mappingCount; ++i) {
        if (g_mappings[i].start < start && samePath(g_mappings[i], mapping))
            start = g_mappings[i].start;
    }
    return start;
}

const Mapping *mappingAt(uintptr_t address)
{
    for (size_t i = 0; i < g_mappingCount; ++i) {
        if (address >= g_mappings[i].start && address < g_mappings[i].end)
            return &g_mappings[i];
    }
    return nullptr;
}

struct ScanState
{
    int kept = 0;
    long total = 0;
};

_Unwind_Reason_Code scanFrame(_Unwind_Context *context, void *arg)
{
    auto *state = static_cast<ScanState *>(arg);
    int beforeInsn = 0;
    const uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInsn);
    if (ip == 0)
        return _URC_END_OF_STACK;
    if (state->kept < kScanFrames)
        g_scan[state->kept++] = {ip, beforeInsn != 0};
    ++state->total;
    // A stack smashed into a loop would otherwise be walked for ever.
    return state->total < 10000000 ? _URC_NO_REASON : _URC_END_OF_STACK;
}

// The whole record, written out a few lines at a time, so that a handler
// that dies on the way still leaves what it had.
[[gnu::noinline]] void writeRecord(int sig, uintptr_t address, uintptr_t pc, uintptr_t firstFrame,
                                   const char *exceptionType, const char *exceptionMessage)
{
    Outputs out;
    out.file = openRecordFile();
    CrashRecordWriter writer(g_lines, sizeof g_lines);
    writer.header();
    writer.text("version", g_version);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    writer.number("time", std::uint64_t(now.tv_sec));
    writer.number("thread", std::uint64_t(currentThreadId()));
    writer.signal(sig, signalName(sig));
    writer.address("address", address);
    writer.address("pc", pc);
    if (exceptionType && *exceptionType)
        writer.text("exception-type", exceptionType);
    if (exceptionMessage && *exceptionMessage)
        writer.text("exception-message", exceptionMessage);
    out.flush(writer);

    readMappings();
    ScanState scan;
    _Unwind_Backtrace(scanFrame, &scan);
    // The handler's own frames are left out: the stack starts where the
    // program was interrupted.
    int first = 0;
    for (int i = 0; i < scan.kept; ++i) {
        if (g_scan[i].ip == firstFrame) {
            first = i;
            break;
        }
    }
    int written = 0;
    for (int i = first; i < scan.kept && written < kMaxFramesWritten; ++i, ++written) {
        // A return address points after its call; the call is what ran.
        const uintptr_t frame = g_scan[i].exact ? g_scan[i].ip : g_scan[i].ip - 1;
        const Mapping *mapping = mappingAt(frame);
        if (mapping) {
            const uintptr_t start = moduleStart(*mapping);
            writer.frame(frame, frame - start, mapping->path, mapping->pathLength);
        } else {
            writer.frame(frame, 0, "", 0);
        }
        out.flush(writer);
    }
    const long leftOut = scan.total - first - written;
    if (leftOut > 0)
        writer.number("frames-left-out", std::uint64_t(leftOut));

    for (size_t i = 0; i < g_mappingCount; ++i) {
        const Mapping &mapping = g_mappings[i];
        if (!mapping.executable)
            continue;
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j)
            seen = g_mappings[j].executable && samePath(g_mappings[j], mapping);
        if (!seen) {
            writer.module(moduleStart(mapping), mapping.path, mapping.pathLength);
            out.flush(writer);
        }
    }
    writer.end();
    out.flush(writer);
    if (out.file >= 0)
        close(out.file);
}

uintptr_t interruptedInstruction(void *context)
{
    const auto *uc = static_cast<const ucontext_t *>(context);
    if (!uc)
        return 0;
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

void restoreDefault(int sig)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void onFatalSignal(int sig, siginfo_t *info, void *context)
{
    const long self = currentThreadId();
    long expected = 0;
    if (!g_handlingThread.compare_exchange_strong(expected, self)) {
        if (expected != self) {
            // Another thread is writing its record and will end the process.
            timespec pause{0, 100 * 1000 * 1000};
            for (int i = 0; i < 100; ++i)
                nanosleep(&pause, nullptr);
        }
        restoreDefault(sig);
        raise(sig);
        return;
    }
    const uintptr_t pc = interruptedInstruction(context);
    // Faults name the address that failed; a signal sent by a process
    // (abort, kill) has none, so the place it was raised stands in.
    const bool fault = info && info->si_code > 0 && sig != SIGABRT;
    const uintptr_t address = fault ? reinterpret_cast<uintptr_t>(info->si_addr) : pc;
    writeRecord(sig, address, pc, pc, nullptr, nullptr);
    restoreDefault(sig);
    // Pending until the handler returns, then ends the process the way the
    // signal would have without us.
    raise(sig);
}

void copyText(char *target, size_t capacity, const char *text)
{
    size_t i = 0;
    for (; text && text[i] && i + 1 < capacity; ++i)
        target[i] = text[i];
    target[i] = '\0';
}

bool onMainThread()
{
    return currentThreadId() == long(getpid());
}

[[noreturn]] void onTerminate()
{
    // The return address into std::terminate's code; the call before it is
    // where the program was when it ended.
    const uintptr_t caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    std::exception_ptr error = std::current_exception();
    if (error && !onMainThread()) {
        if (CrashHandler::TerminateReporter *reporter = g_terminateReporter.load()) {
            try {
                (*reporter)(error);
            } catch (...) {
            }
        }
    }
    g_exceptionType[0] = '\0';
    g_exceptionMessage[0] = '\0';
    if (error) {
        if (const std::type_info *type = abi::__cxa_current_exception_type())
            copyText(g_exceptionType, sizeof g_exceptionType, type->name());
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            copyText(g_exceptionMessage, sizeof g_exceptionMessage, e.what());
        } catch (...) {
        }
    }
    error = nullptr;

    long expected = 0;
    if (g_handlingThread.compare_exchange_strong(expected, currentThreadId()))
        writeRecord(SIGABRT, caller - 1, caller - 1, caller, g_exceptionType, g_exceptionMessage);
    // The record is written: the abort must not write another.
    restoreDefault(SIGABRT);
    std::abort();
}

} // namespace

namespace CrashHandler {

void install()
{
    if (g_installed.exchange(true))
        return;
    copyText(g_version, sizeof g_version,
             QStringLiteral("%1.%2.%3.%4")
                 .arg(VELQUIN_VERSION_MAJOR)
                 .arg(VELQUIN_VERSION_MINOR)
                 .arg(VELQUIN_VERSION_PATCH)
                 .arg(VELQUIN_VERSION_TWEAK)
                 .toLatin1()
                 .constData());

    // The unwinder loads its pieces on first use, which must not happen
    // inside a signal handler for the first time.
    ScanState warmUp;
    _Unwind_Backtrace(scanFrame, &warmUp);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int sig : kFatalSignals)
        sigaction(sig, &action, nullptr);
    std::set_terminate(onTerminate);
}

bool isInstalled()
{
    return g_installed.load();
}

void setRecordFile(const QString &path)
{
    if (path.isEmpty()) {
        g_recordPath.store(nullptr);
        return;
    }
    const QByteArray bytes = encodePath(path);
    if (bytes.size() >= PATH_MAX)
        return;
    char *buffer = g_pathBuffers[g_nextPathBuffer.fetch_xor(1) & 1];
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
    g_recordPath.store(buffer);
}

QString recordFile()
{
    const char *path = g_recordPath.load();
    return path ? decodePath(QByteArray(path)) : QString();
}

void setTerminateReporter(TerminateReporter reporter)
{
    // The old one is never freed: a terminating thread may be calling it.
    g_terminateReporter.store(reporter ? new TerminateReporter(std::move(reporter)) : nullptr);
}

TakenRecord takeRecordFile(const QString &path)
{
    // Whatever lies there is read without waiting and only so far: the
    // record is read at the start, which nothing under its name may hold up.
    RegularFile::Content content = RegularFile::read(path, CrashRecordFormat::kMaxRecordBytes);
    // Not a file we could have written: left where it is.
    if (content.status != RegularFile::Status::Open)
        return {};
    unlink(encodePath(path).constData());
    TakenRecord taken;
    taken.cut = content.cut;
    taken.fileSize = content.size;
    if (content.cut) {
        // The last line stops somewhere in the middle; half a module path
        // would name a file that was never loaded.
        const qsizetype lastEnd = content.bytes.lastIndexOf('\n');
        content.bytes.truncate(lastEnd + 1);
    }
    taken.text = std::move(content.bytes);
    return taken;
}

} // namespace CrashHandler
