#pragma once

#include "core/ReportData.h"

#include <QByteArray>
#include <QString>

namespace SystemFacts {

// Clock frequencies are rounded to the nearest multiple of 100/3 MHz, the
// step that nominal processor clocks are made of.
int normaliseMHz(double mhz);

OsFacts parseOsRelease(const QByteArray &osRelease, OsFacts facts = {});
void parseKernelRelease(const QByteArray &release, OsFacts &facts);
ProcessorFacts parseCpuInfo(const QByteArray &cpuInfo);

// The classic floating-point division check: true when it passes.
bool divisionCheckPasses();

OsFacts osFacts();
ProcessorFacts processorFacts();

} // namespace SystemFacts
