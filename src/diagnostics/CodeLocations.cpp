#include "diagnostics/CodeLocations.h"

#include "platform/FileSystem.h"
#include "platform/RegularFile.h"

#include <QFileInfo>

#include <cxxabi.h>
#include <dlfcn.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwelf.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <gelf.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// ---- separate debug files, from local folders only ----

quint32 crc32Update(quint32 crc, const unsigned char *data, size_t length)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

bool fileHasCrc(int fd, quint32 expected)
{
    unsigned char buffer[65536];
    quint32 crc = 0;
    if (lseek(fd, 0, SEEK_SET) != 0)
        return false;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crc = crc32Update(crc, buffer, size_t(n));
    }
    return crc == expected;
}

bool fileHasBuildId(int fd, const unsigned char *id, int length)
{
    Elf *elf = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
    if (!elf)
        return false;
    const void *found = nullptr;
    const ssize_t foundLength = dwelf_elf_gnu_build_id(elf, &found);
    const bool same = foundLength == length && std::memcmp(found, id, size_t(length)) == 0;
    elf_end(elf);
    return same;
}

// The debug link's file beside the module, in its .debug folder, and under
// the global debug folder, as the debug link convention places it.
int findByDebugLink(Dwfl_Module *module, const char *fileName, const char *debugLink, GElf_Word crc, char **debugFileName)
{
    if (!fileName || !debugLink || !*debugLink)
        return -1;
    const unsigned char *buildId = nullptr;
    GElf_Addr idAddress = 0;
    const int buildIdLength = dwfl_module_build_id(module, &buildId, &idAddress);

    std::string folder(fileName);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    const std::string candidates[] = {
        debugLink[0] == '/' ? std::string(debugLink) : folder + "/" + debugLink,
        folder + "/.debug/" + debugLink,
        "/usr/lib/debug" + folder + "/" + debugLink,
    };
    for (const std::string &candidate : candidates) {
        if (candidate == fileName)
            continue;
        // Named by a module that may come from a crash record: a named pipe
        // in its place must not hold the lookup.
        RegularFile::Opened file = RegularFile::openForReading(decodePath(QByteArray(candidate.c_str())));
        if (file.status != RegularFile::Status::Open)
            continue;
        const int fd = file.fd.get();
        // A debug file of another build gives wrong names: better none.
        const bool matches =
            buildIdLength > 0 ? fileHasBuildId(fd, buildId, buildIdLength) : crc != 0 && fileHasCrc(fd, crc);
        if (matches && lseek(fd, 0, SEEK_SET) == 0) {
            *debugFileName = strdup(candidate.c_str());
            return file.fd.release();
        }
    }
    return -1;
}

// Stands in for the library's standard search, which ends by asking the
// debug-info servers named in the environment for every module it cannot
// serve locally: with a server that never answers, one report took minutes.
int findLocalDebuginfo(Dwfl_Module *module, void **userData, const char *moduleName, GElf_Addr base,
                       const char *fileName, const char *debugLink, GElf_Word crc, char **debugFileName)
{
    errno = 0;
    const int fd =
        dwfl_build_id_find_debuginfo(module, userData, moduleName, base, fileName, debugLink, crc, debugFileName);
    if (fd >= 0)
        return fd;
    return findByDebugLink(module, fileName, debugLink, crc, debugFileName);
}

// Modules of a stack from an earlier run are reported with their file;
// there is nothing else to look for.
int noElfFile(Dwfl_Module *, void **, const char *, Dwarf_Addr, char **, Elf **)
{
    return -1;
}

char *g_debuginfoPath = nullptr;
const Dwfl_Callbacks kLiveCallbacks = {
    dwfl_linux_proc_find_elf,
    findLocalDebuginfo,
    nullptr,
    &g_debuginfoPath,
};
const Dwfl_Callbacks kOfflineCallbacks = {
    noElfFile,
    findLocalDebuginfo,
    dwfl_offline_section_address,
    &g_debuginfoPath,
};

// ---- sessions ----

// One lock for both sessions: the library's sessions are not thread-safe,
// and lookups run on helper threads.
std::mutex g_lock;

struct LoaderCounters
{
    unsigned long long adds = 0;
    unsigned long long subs = 0;
    bool operator==(const LoaderCounters &) const = default;
};

int readCounters(dl_phdr_info *info, size_t size, void *data)
{
    auto *counters = static_cast<LoaderCounters *>(data);
    if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
        counters->adds = info->dlpi_adds;
        counters->subs = info->dlpi_subs;
    }
    return 1;
}

LoaderCounters loaderCounters()
{
    LoaderCounters counters;
    dl_iterate_phdr(readCounters, &counters);
    return counters;
}

// The running process. Addresses looked up once are kept, and so are the
// modules that have neither symbols nor debug information: nothing of them
// is asked for again until the loader's module list changes.
struct LiveSession
{
    Dwfl *dwfl = nullptr;
    LoaderCounters reported;
    std::unordered_map<quintptr, std::vector<CodeLocation>> known;
    std::unordered_set<Dwfl_Module *> failed;
};

// Module files of earlier runs, each reported once.
struct OfflineSession
{
    Dwfl *dwfl = nullptr;
    std::map<QString, Dwfl_Module *> modules; // null: the file cannot be read
    std::map<std::pair<QString, quintptr>, std::vector<CodeLocation>> known;
};

// Never destroyed: a helper thread may still be looking up when the
// program ends.
LiveSession &live()
{
    static LiveSession *session = new LiveSession;
    return *session;
}

OfflineSession &offline()
{
    static OfflineSession *session = new OfflineSession;
    return *session;
}

void reportLiveModules(LiveSession &session, bool fromScratch)
{
    session.reported = loaderCounters();
    if (fromScratch) {
        // Modules that went away take their addresses with them.
        session.known.clear();
        session.failed.clear();
        dwfl_report_begin(session.dwfl);
    } else {
        dwfl_report_begin_add(session.dwfl);
    }
    dwfl_linux_proc_report(session.dwfl, getpid());
    dwfl_report_end(session.dwfl, nullptr, nullptr);
}

// Finds the module, reporting the process's modules afresh only when the
// loader's list has changed since the last look.
Dwfl_Module *liveModuleFor(LiveSession &session, Dwarf_Addr address)
{
    if (!session.dwfl) {
        session.dwfl = dwfl_begin(&kLiveCallbacks);
        if (!session.dwfl)
            return nullptr;
        reportLiveModules(session, true);
    }
    Dwfl_Module *module = dwfl_addrmodule(session.dwfl, address);
    if (!module) {
        const LoaderCounters now = loaderCounters();
        if (!(now == session.reported)) {
            reportLiveModules(session, now.subs != session.reported.subs);
            module = dwfl_addrmodule(session.dwfl, address);
        }
    }
    return module;
}

QString fileNameOnly(const char *path)
{
    return path ? QFileInfo(QString::fromLocal8Bit(path)).fileName() : QString();
}

// Name of a function's DIE, preferring the linkage name so that the scope and
// the parameters come out as in the symbol table.
QString functionName(Dwarf_Die *die)
{
    Dwarf_Attribute attr;
    for (int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
        if (dwarf_attr_integrate(die, name, &attr)) {
            if (const char *text = dwarf_formstring(&attr))
                return CodeLocations::demangle(text);
        }
    }
    if (dwarf_attr_integrate(die, DW_AT_name, &attr)) {
        if (const char *text = dwarf_formstring(&attr))
            return QString::fromLocal8Bit(text);
    }
    return QString();
}

// The line table's row for an address: through the module's lookup, or,
// where that finds no unit (see unitAt), through the unit's own table.
int lineAt(Dwfl_Module *module, Dwarf_Addr address, Dwarf_Addr *lineStart = nullptr, QString *file = nullptr,
           Dwarf_Die *unit = nullptr, Dwarf_Addr bias = 0)
{
    Dwarf_Addr start = 0;
    int line = 0;
    const char *source = nullptr;
    if (Dwfl_Line *row = dwfl_module_getsrc(module, address)) {
        source = dwfl_lineinfo(row, &start, &line, nullptr, nullptr, nullptr);
    } else if (Dwarf_Line *own = unit ? dwarf_getsrc_die(unit, address - bias) : nullptr) {
        if (dwarf_lineno(own, &line) != 0 || dwarf_lineaddr(own, &start) != 0)
            return 0;
        start += bias;
        source = dwarf_linesrc(own, nullptr, nullptr);
    } else {
        return 0;
    }
    if (lineStart)
        *lineStart = start;
    if (file)
        *file = fileNameOnly(source);
    return line;
}

// The compilation unit that holds an address. The quick lookup reads the
// address table that gcc writes; clang writes none unless asked, and then
// only a walk over the units finds the one whose ranges hold the address.
Dwarf_Die *unitAt(Dwfl_Module *module, Dwarf_Addr address, Dwarf_Addr *bias)
{
    Dwarf_Die *cu = dwfl_module_addrdie(module, address, bias);
    if (cu && dwarf_haspc(cu, address - *bias) > 0)
        return cu; // not merely the nearest unit
    Dwarf_Addr unitBias = 0;
    for (Dwarf_Die *unit = dwfl_module_nextcu(module, nullptr, &unitBias); unit;
         unit = dwfl_module_nextcu(module, unit, &unitBias)) {
        if (dwarf_haspc(unit, address - unitBias) > 0) {
            *bias = unitBias;
            return unit;
        }
    }
    return nullptr;
}

// The frames at an address of a module, innermost first.
std::vector<CodeLocation> locate(Dwfl_Module *module, Dwarf_Addr address)
{
    std::vector<CodeLocation> frames;
    GElf_Off symbolOffset = 0;
    GElf_Sym symbol{};
    const char *symbolName = dwfl_module_addrinfo(module, address, &symbolOffset, &symbol, nullptr, nullptr, nullptr);

    Dwarf_Addr bias = 0;
    Dwarf_Die *cu = unitAt(module, address, &bias);
    QString unit;
    if (cu)
        unit = QFileInfo(QString::fromLocal8Bit(dwarf_diename(cu) ? dwarf_diename(cu) : "")).completeBaseName();

    // The innermost frame takes its line from the line table.
    CodeLocation inner;
    Dwarf_Addr lineStart = 0;
    inner.line = lineAt(module, address, &lineStart, &inner.sourceFile, cu, bias);
    inner.lineOffset = inner.line > 0 ? qint64(address - lineStart) : 0;
    inner.unitName = unit;

    // The innermost function scope; its concrete containing scopes then
    // give the chain of functions it was inlined into.
    Dwarf_Die *scopes = nullptr;
    int scopeCount = cu ? dwarf_getscopes(cu, address - bias, &scopes) : 0;
    int innermost = -1;
    for (int i = 0; i < scopeCount; ++i) {
        const int tag = dwarf_tag(&scopes[i]);
        if (tag == DW_TAG_inlined_subroutine || tag == DW_TAG_subprogram) {
            innermost = i;
            break;
        }
    }
    if (innermost >= 0 && dwarf_tag(&scopes[innermost]) == DW_TAG_inlined_subroutine) {
        Dwarf_Die instance = scopes[innermost];
        free(scopes);
        scopes = nullptr;
        scopeCount = dwarf_getscopes_die(&instance, &scopes);
        innermost = scopeCount > 0 ? 0 : -1;
    }
    // Freed however the rest ends.
    const std::unique_ptr<Dwarf_Die, decltype(&free)> ownedScopes(scopes, &free);

    // Each inlined instance is a frame of its own; the function it sits in
    // is called from the instance's call line.
    CodeLocation *current = &inner;
    bool haveFrame = false;
    for (int i = innermost < 0 ? scopeCount : innermost; i < scopeCount; ++i) {
        Dwarf_Die *scope = &scopes[i];
        const int tag = dwarf_tag(scope);
        if (tag != DW_TAG_inlined_subroutine && tag != DW_TAG_subprogram)
            continue;
        current->found = true;
        if (tag == DW_TAG_subprogram)
            break;
        // An inlined instance: its own name, entry and declaration line, and
        // the call site that the next outer frame is at.
        current->procedureName = functionName(scope);
        Dwarf_Addr entry = 0;
        if (dwarf_entrypc(scope, &entry) == 0)
            current->procedureOffset = qint64(address - (entry + bias));
        int declLine = 0;
        if (dwarf_decl_line(scope, &declLine) == 0)
            current->procedureStartLine = declLine;
        CodeLocation caller;
        caller.unitName = unit;
        Dwarf_Attribute attr;
        Dwarf_Word value = 0;
        if (dwarf_attr_integrate(scope, DW_AT_call_line, &attr) && dwarf_formudata(&attr, &value) == 0)
            caller.line = int(value);
        if (dwarf_attr_integrate(scope, DW_AT_call_file, &attr) && dwarf_formudata(&attr, &value) == 0) {
            Dwarf_Files *files = nullptr;
            size_t fileCount = 0;
            if (dwarf_getsrcfiles(cu, &files, &fileCount) == 0 && value < fileCount)
                caller.sourceFile = fileNameOnly(dwarf_filesrc(files, value, nullptr, nullptr));
        }
        // The call site's code begins where the inlined body was entered.
        caller.lineOffset = qint64(address - (entry + bias));
        frames.push_back(*current);
        haveFrame = true;
        inner = caller;
        current = &inner;
    }

    // The real function the address lies in: the symbol table names it and
    // gives the offset from its start.
    if (symbolName) {
        current->found = true;
        current->procedureName = CodeLocations::demangle(symbolName);
        current->procedureOffset = qint64(symbolOffset);
        current->procedureStartLine = lineAt(module, address - symbolOffset, nullptr, nullptr, cu, bias);
    } else if (haveFrame) {
        current->found = true;
    }
    if (!current->found)
        *current = CodeLocation();
    frames.push_back(*current);
    return frames;
}

// True when the module can tell nothing about any of its addresses.
bool knowsNothing(Dwfl_Module *module)
{
    Dwarf_Addr bias = 0;
    return dwfl_module_getsymtab(module) <= 0 && !dwfl_module_getdwarf(module, &bias);
}

std::vector<CodeLocation> notFound()
{
    return {CodeLocation()};
}

std::vector<CodeLocation> resolveLiveLocked(quintptr address)
{
    LiveSession &session = live();
    Dwfl_Module *module = liveModuleFor(session, address);
    if (!module || session.failed.count(module))
        return notFound();
    const auto it = session.known.find(address);
    if (it != session.known.end())
        return it->second;
    std::vector<CodeLocation> frames = locate(module, address);
    if (!frames.front().found && knowsNothing(module))
        session.failed.insert(module);
    session.known.emplace(address, frames);
    return frames;
}

// Start of the module's image as the loader places it: its lowest loadable
// segment, rounded down to a page.
bool lowestSegment(Elf *elf, GElf_Addr *lowest)
{
    size_t count = 0;
    if (elf_getphdrnum(elf, &count) != 0)
        return false;
    GElf_Addr result = ~GElf_Addr(0);
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr header;
        if (gelf_getphdr(elf, int(i), &header) && header.p_type == PT_LOAD && header.p_vaddr < result)
            result = header.p_vaddr;
    }
    if (result == ~GElf_Addr(0))
        return false;
    const GElf_Addr page = GElf_Addr(sysconf(_SC_PAGESIZE));
    *lowest = result & ~(page - 1);
    return true;
}

std::mutex g_hookLock;
CodeLocations::ModuleFileHook g_moduleFileHook;

// An earlier run's module, read through a descriptor of our own: its path
// comes from a crash record and may name a named pipe or a device, which
// the library would open and wait on for as long as nobody writes.
Dwfl_Module *reportModuleFile(Dwfl *dwfl, const QString &path)
{
    CodeLocations::ModuleFileHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_moduleFileHook;
    }
    if (hook)
        hook(path);
    RegularFile::Opened file = RegularFile::openForReading(path);
    if (file.status != RegularFile::Status::Open)
        return nullptr;
    const QByteArray name = encodePath(path);
    dwfl_report_begin_add(dwfl);
    Dwfl_Module *module = dwfl_report_offline(dwfl, name.constData(), name.constData(), file.fd.get());
    dwfl_report_end(dwfl, nullptr, nullptr);
    // The library keeps the descriptor only of a module it made.
    if (module)
        file.fd.release();
    return module;
}

std::vector<CodeLocation> resolveInFileLocked(const QString &path, quintptr offset)
{
    OfflineSession &session = offline();
    const auto knownIt = session.known.find({path, offset});
    if (knownIt != session.known.end())
        return knownIt->second;
    if (!session.dwfl) {
        session.dwfl = dwfl_begin(&kOfflineCallbacks);
        if (!session.dwfl)
            return notFound();
    }
    auto moduleIt = session.modules.find(path);
    if (moduleIt == session.modules.end())
        moduleIt = session.modules.emplace(path, reportModuleFile(session.dwfl, path)).first;
    Dwfl_Module *module = moduleIt->second;
    std::vector<CodeLocation> frames = notFound();
    GElf_Addr bias = 0;
    Elf *elf = module ? dwfl_module_getelf(module, &bias) : nullptr;
    GElf_Addr start = 0;
    if (elf && lowestSegment(elf, &start))
        frames = locate(module, bias + start + offset);
    session.known.emplace(std::make_pair(path, offset), frames);
    return frames;
}

quintptr moduleBaseFor(const CodeLocations::Frame &frame)
{
    if (!frame.fromEarlierRun)
        return CodeLocations::moduleBaseOf(frame.address);
    return frame.modulePath.isEmpty() ? 0 : frame.address - frame.moduleOffset;
}

CodeLocations::ResolvedFrame lookUp(const CodeLocations::Frame &frame)
{
    CodeLocations::ResolvedFrame result;
    result.lookedUp = true;
    result.moduleBase = moduleBaseFor(frame);
    if (frame.fromEarlierRun && frame.modulePath.isEmpty()) {
        result.locations = notFound();
        return result;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    result.locations = frame.fromEarlierRun ? resolveInFileLocked(frame.modulePath, frame.moduleOffset)
                                            : resolveLiveLocked(frame.address);
    return result;
}

CodeLocations::ResolvedFrame notLookedUp(const CodeLocations::Frame &frame)
{
    CodeLocations::ResolvedFrame result;
    result.locations = notFound();
    result.moduleBase = moduleBaseFor(frame);
    return result;
}

// One stack's lookups, shared by the waiting caller and the helper thread:
// whichever is left holds it last.
struct StackJob
{
    std::mutex lock;
    std::condition_variable progressed;
    std::vector<CodeLocations::Frame> frames;
    std::vector<CodeLocations::ResolvedFrame> results;
    size_t done = 0;
    bool cancelled = false;
};

void runStackJob(const std::shared_ptr<StackJob> &job)
{
    for (size_t i = 0; i < job->frames.size(); ++i) {
        {
            std::lock_guard<std::mutex> lock(job->lock);
            if (job->cancelled)
                return;
        }
        CodeLocations::ResolvedFrame result;
        try {
            result = lookUp(job->frames[i]);
        } catch (...) {
            // Out of memory on the way: the frame stays unknown.
            result = CodeLocations::ResolvedFrame();
        }
        {
            std::lock_guard<std::mutex> lock(job->lock);
            if (!result.locations.empty())
                job->results[i] = std::move(result);
            job->done = i + 1;
        }
        job->progressed.notify_all();
    }
}

} // namespace

namespace CodeLocations {

void setModuleFileHook(ModuleFileHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_moduleFileHook = std::move(hook);
}

QString demangle(const char *name)
{
    if (!name)
        return QString();
    int status = 0;
    char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && plain) {
        QString result = QString::fromLocal8Bit(plain);
        std::free(plain);
        return result;
    }
    std::free(plain);
    return QString::fromLocal8Bit(name);
}

quintptr moduleBaseOf(quintptr address)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(address), &info) && info.dli_fbase)
        return reinterpret_cast<quintptr>(info.dli_fbase);
    return 0;
}

std::vector<CodeLocation> resolve(quintptr address)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return resolveLiveLocked(address);
}

std::vector<CodeLocation> resolveInFile(const QString &path, quintptr offsetFromStart)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return resolveInFileLocked(path, offsetFromStart);
}

std::vector<ResolvedFrame> resolveStack(const std::vector<Frame> &frames, const QDeadlineTimer &deadline)
{
    auto job = std::make_shared<StackJob>();
    job->frames = frames;
    job->results.resize(frames.size());
    if (!frames.empty() && !deadline.hasExpired()) {
        try {
            std::thread([job] { runStackJob(job); }).detach();
            std::unique_lock<std::mutex> lock(job->lock);
            const auto finished = [&] { return job->done == job->frames.size(); };
            if (deadline.isForever()) {
                job->progressed.wait(lock, finished);
            } else {
                const auto until = std::chrono::steady_clock::now()
                                   + std::chrono::nanoseconds(qMax<qint64>(deadline.remainingTimeNSecs(), 0));
                job->progressed.wait_until(lock, until, finished);
            }
            job->cancelled = true;
        } catch (const std::system_error &) {
            // No thread to spare: every frame shows its addresses only.
            std::lock_guard<std::mutex> lock(job->lock);
            job->cancelled = true;
        }
    }
    std::vector<ResolvedFrame> results;
    {
        std::lock_guard<std::mutex> lock(job->lock);
        results = job->results;
    }
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i].locations.empty())
            results[i] = notLookedUp(frames[i]);
    }
    return results;
}

} // namespace CodeLocations
