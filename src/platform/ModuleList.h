#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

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

namespace ModuleList {

// The modules loaded in this process, in the order the loader keeps them.
// Modules without a file (the kernel's vDSO) are left out.
bool enumerate(std::vector<LoadedModule> &out);

// The base address a module's file asks to be loaded at; none for a module
// that can be placed anywhere or whose headers cannot be read.
std::optional<quintptr> preferredImageBase(const QString &path);

ModuleVersion versionOf(const QString &path);

// "libQt6Core.so.6.4.2" gives "6.4.2.0"; empty when the name ends in no
// version.
QString versionFromFileName(const QString &fileName);

} // namespace ModuleList
