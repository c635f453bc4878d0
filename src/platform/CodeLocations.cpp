#include "platform/CodeLocations.h"

#include <QFileInfo>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <dwarf.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace {

// One session for the whole process: the modules it has reported keep their
// parsed symbol tables and debug information for every later report.
std::mutex g_lock;
Dwfl *g_dwfl = nullptr;

char *g_debuginfoPath = nullptr;
const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &g_debuginfoPath,
};

void reportModules()
{
    dwfl_report_begin_add(g_dwfl);
    dwfl_linux_proc_report(g_dwfl, getpid());
    dwfl_report_end(g_dwfl, nullptr, nullptr);
}

// Finds the module, reporting the process's modules afresh once when the
// address lies in none known yet (a plugin loaded since the last look).
Dwfl_Module *moduleFor(Dwarf_Addr address)
{
    if (!g_dwfl) {
        g_dwfl = dwfl_begin(&kCallbacks);
        if (!g_dwfl)
            return nullptr;
        reportModules();
    }
    Dwfl_Module *module = dwfl_addrmodule(g_dwfl, address);
    if (!module) {
        reportModules();
        module = dwfl_addrmodule(g_dwfl, address);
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

int lineAt(Dwfl_Module *module, Dwarf_Addr address, Dwarf_Addr *lineStart = nullptr, QString *file = nullptr)
{
    Dwfl_Line *row = dwfl_module_getsrc(module, address);
    if (!row)
        return 0;
    Dwarf_Addr start = 0;
    int line = 0;
    const char *source = dwfl_lineinfo(row, &start, &line, nullptr, nullptr, nullptr);
    if (lineStart)
        *lineStart = start;
    if (file)
        *file = fileNameOnly(source);
    return line;
}

} // namespace

namespace CodeLocations {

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
    std::vector<CodeLocation> frames;
    Dwfl_Module *module = moduleFor(address);
    if (!module) {
        frames.emplace_back();
        return frames;
    }

    GElf_Off symbolOffset = 0;
    GElf_Sym symbol{};
    const char *symbolName = dwfl_module_addrinfo(module, address, &symbolOffset, &symbol, nullptr, nullptr, nullptr);

    Dwarf_Addr bias = 0;
    Dwarf_Die *cu = dwfl_module_addrdie(module, address, &bias);
    if (cu && dwarf_haspc(cu, address - bias) <= 0)
        cu = nullptr; // the nearest unit, not one that holds the address
    QString unit;
    if (cu)
        unit = QFileInfo(QString::fromLocal8Bit(dwarf_diename(cu) ? dwarf_diename(cu) : "")).completeBaseName();

    // The innermost frame takes its line from the line table.
    CodeLocation inner;
    Dwarf_Addr lineStart = 0;
    inner.line = lineAt(module, address, &lineStart, &inner.sourceFile);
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
    free(scopes);

    // The real function the address lies in: the symbol table names it and
    // gives the offset from its start.
    if (symbolName) {
        current->found = true;
        current->procedureName = demangle(symbolName);
        current->procedureOffset = qint64(symbolOffset);
        current->procedureStartLine = lineAt(module, address - symbolOffset);
    } else if (haveFrame) {
        current->found = true;
    }
    if (!current->found)
        *current = CodeLocation();
    frames.push_back(*current);
    return frames;
}

} // namespace CodeLocations
