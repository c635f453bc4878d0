#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

// Where a code address lies in the program's source, from its debug
// information.
struct CodeLocation
{
    bool found = false;
    QString unitName;      // the compile unit's source file stem
    QString procedureName; // demangled
    QString sourceFile;    // file name without folder
    int line = 0;          // 0 when no line is known
    qint64 procedureOffset = 0; // address minus the procedure's start
    qint64 lineOffset = 0;      // address minus the start of its line's code
    int procedureStartLine = 0; // line of the procedure's start; 0 unknown
};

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
