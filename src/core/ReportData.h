#pragma once

#include <QString>
#include <QtGlobal>

// Plain data that the exception report prints, gathered from the system by
// the platform layer and formatted by ReportFormat.

// Where a code address lies in the program's source, from its debug
// information.
struct CodeLocation
{
    bool found = false;
    QString unitName;           // the compile unit's source file stem
    QString procedureName;      // demangled
    QString sourceFile;         // file name without folder
    int line = 0;               // 0 when no line is known
    qint64 procedureOffset = 0; // address minus the procedure's start
    qint64 lineOffset = 0;      // address minus the start of its line's code
    int procedureStartLine = 0; // line of the procedure's start; 0 unknown
};

struct LoadedModule
{
    QString path;
    quintptr base = 0; // lowest mapped address of the module
};

// What a module says about its version: our own stamp, or the numbers that
// end a shared library's file name.
struct ModuleVersion
{
    bool present = false;
    QString fileVersion;      // four numbers, "6.4.2.0"
    QString fileVersionValue; // the FileVersion text
    QString description;      // the FileDescription text, may be empty
};

// The operating system's facts in the shape the exception report prints.
//   releaseName  NAME from /etc/os-release ("Debian GNU/Linux")
//   editionName  VERSION from /etc/os-release ("12 (bookworm)")
//   major.minor  the kernel's release numbers ("6.1" of "6.1.0-18-amd64")
//   build        the kernel's patch level (the third number, 0 above)
//   servicePack  the kernel's version string (uname's version field)
struct OsFacts
{
    QString releaseName;
    QString editionName;
    int major = 0;
    int minor = 0;
    quint32 build = 0;
    QString servicePack;
};

struct ProcessorFacts
{
    QString vendor = QStringLiteral("Unknown");
    QString name = QStringLiteral("Unknown");
    int mhz = 0; // normalised to a nominal clock step
    bool mmx = false;
    bool fdivBug = false;
};
