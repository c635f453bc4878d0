#pragma once

#include <QByteArray>
#include <QString>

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
    int mhz = 0; // normalised to the nominal step below
    bool mmx = false;
    bool fdivBug = false;
};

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
