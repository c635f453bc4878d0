#pragma once

#include "core/ReportData.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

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
