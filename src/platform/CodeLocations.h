#pragma once

#include "core/ReportData.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace CodeLocations {

// The frames at one code address, innermost first: a function inlined there
// comes before the functions it was inlined into, each with the line of its
// call. Never empty; a single not-found entry when nothing is known.
std::vector<CodeLocation> resolve(quintptr address);

// Start of the loaded module that holds the address, or 0.
quintptr moduleBaseOf(quintptr address);

// The demangled form of a symbol or type name; the name itself when it is
// not mangled.
QString demangle(const char *name);

} // namespace CodeLocations
