#pragma once

#include "core/ReportData.h"

#include <QDeadlineTimer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

// Code locations come from the files on this machine only: the modules'
// own symbol tables and debug information, and separate debug files found by
// build ID or debug link in the local debug folders. Nothing is ever asked
// of a debug-info server, whatever the environment says.
namespace CodeLocations {

// A frame to look up: a live code address of this process, or, for a stack
// recorded by an earlier run, the module's file and the offset from the
// module's start (the address itself then means nothing here any more).
struct Frame
{
    quintptr address = 0;
    bool fromEarlierRun = false;
    QString modulePath; // earlier run: the module's file, empty when in none
    quintptr moduleOffset = 0;
};

struct ResolvedFrame
{
    std::vector<CodeLocation> locations; // never empty
    quintptr moduleBase = 0;             // start of the module holding it, 0 when none
    bool lookedUp = false;               // false: the deadline came first
};

// Looks the frames up in order on a helper thread and waits for it at most
// until the deadline. A frame not looked up by then comes back as a single
// not-found location, so the caller never waits longer than it allowed.
std::vector<ResolvedFrame> resolveStack(const std::vector<Frame> &frames, const QDeadlineTimer &deadline);

// The frames at one code address, innermost first: a function inlined there
// comes before the functions it was inlined into, each with the line of its
// call. Never empty; a single not-found entry when nothing is known.
std::vector<CodeLocation> resolve(quintptr address);

// The same for an offset from the start of a module file that is not (or no
// longer) loaded at a known place.
std::vector<CodeLocation> resolveInFile(const QString &path, quintptr offsetFromStart);

// Start of the loaded module that holds the address, or 0.
quintptr moduleBaseOf(quintptr address);

// The demangled form of a symbol or type name; the name itself when it is
// not mangled.
QString demangle(const char *name);

// Runs on the lookup thread just before the file of an earlier run's module
// is first opened, so that a test can stand in for a file system that never
// answers. An empty function removes it.
using ModuleFileHook = std::function<void(const QString &path)>;
void setModuleFileHook(ModuleFileHook hook);

} // namespace CodeLocations
