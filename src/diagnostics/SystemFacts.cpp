/*
 * Gathers facts about the operating system and the processor from /etc/os-release, uname and
 * /proc/cpuinfo. The parsers work on bytes passed in and touch no files; osFacts and
 * processorFacts read the sources and feed them. A source that cannot be read arrives as empty
 * bytes, so its fields keep their defaults.
 */
#include "diagnostics/SystemFacts.h"

#include <QFile>
#include <QList>

#include <cmath>
#include <sys/utsname.h>

namespace {

QByteArray readSmallFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Files in /proc report size 0; read until the end.
    return file.readAll();
}

QString unquote(QByteArray value)
{
    value = value.trimmed();
    // The size check keeps a lone quote character from matching itself as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value);
}

} // namespace

namespace SystemFacts {

int normaliseMHz(double mhz)
{
    // Written as a negation so that NaN gives 0 as well.
    if (!(mhz > 0))
        return 0;
    const double step = 100.0 / 3.0;
    // 2660 / 33.33 is 79.8, which rounds to 80 steps, or 2667 MHz.
    return int(std::lround(std::round(mhz / step) * step));
}

OsFacts parseOsRelease(const QByteArray &osRelease, OsFacts facts)
{
    for (const QByteArray &line : osRelease.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        // Keys must match whole, so VERSION_ID is not taken for VERSION. A repeated key overwrites
        // the earlier value, and a missing one leaves what the caller passed in.
        if (key == "NAME")
            facts.releaseName = unquote(line.mid(eq + 1));
        else if (key == "VERSION")
            facts.editionName = unquote(line.mid(eq + 1));
    }
    return facts;
}

void parseKernelRelease(const QByteArray &release, OsFacts &facts)
{
    // "6.1.0-18-amd64": the numbers before the first non-digit part.
    QList<int> numbers;
    QByteArray digits;
    // The added zero byte acts as a final non-digit; without it the last number of "6.1.0" would
    // never be appended.
    for (char c : release + '\0') {
        if (c >= '0' && c <= '9') {
            digits += c;
            continue;
        }
        if (!digits.isEmpty())
            numbers.append(digits.toInt());
        digits.clear();
        if (c != '.' || numbers.size() >= 3)
            break;
    }
    // value() gives 0 for a missing position, so "6.8-rc1" becomes 6, 8, 0.
    facts.major = numbers.value(0);
    facts.minor = numbers.value(1);
    facts.build = quint32(numbers.value(2));
}

ProcessorFacts parseCpuInfo(const QByteArray &cpuInfo)
{
    ProcessorFacts facts;
    // /proc/cpuinfo repeats its keys for each logical processor; these flags make the first
    // occurrence count, even when its value is empty.
    bool haveVendor = false, haveName = false, haveMHz = false, haveFlags = false;
    for (const QByteArray &line : cpuInfo.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (key == "vendor_id" && !haveVendor) {
            haveVendor = true;
            if (!value.isEmpty())
                facts.vendor = QString::fromUtf8(value);
        } else if (key == "model name" && !haveName) {
            haveName = true;
            if (!value.isEmpty())
                facts.name = QString::fromUtf8(value);
        } else if (key == "cpu MHz" && !haveMHz) {
            haveMHz = true;
            facts.mhz = normaliseMHz(value.toDouble());
        } else if (key == "flags" && !haveFlags) {
            haveFlags = true;
            // Split into words, so that a longer flag such as mmxext does not count as mmx.
            facts.mmx = value.split(' ').contains("mmx");
        }
    }
    return facts;
}

bool divisionCheckPasses()
{
    // Volatile so the compiler cannot fold the division away.
    volatile double x = 4195835.0;
    volatile double y = 3145727.0;
    const double z = x - (x / y) * y;
    // A correct division leaves a remainder near 0, while the flawed Pentium divider leaves 256
    // for this pair.
    return std::fabs(z) < 1.0;
}

OsFacts osFacts()
{
    OsFacts facts = parseOsRelease(readSmallFile("/etc/os-release"));
    utsname names{};
    // If uname fails, the os-release values are still returned and the kernel fields stay as they
    // were.
    if (uname(&names) == 0) {
        parseKernelRelease(QByteArray(names.release), facts);
        facts.servicePack = QString::fromLocal8Bit(names.version);
    }
    return facts;
}

ProcessorFacts processorFacts()
{
    ProcessorFacts facts = parseCpuInfo(readSmallFile("/proc/cpuinfo"));
    facts.fdivBug = !divisionCheckPasses();
    return facts;
}

} // namespace SystemFacts
