#pragma once

#include "core/ReportData.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The exception report's line formats, as pure functions of plain data.
namespace ReportFormat {

// Hexadecimal digits of an address: as wide as a pointer of this build.
constexpr int kAddressDigits = int(2 * sizeof(void *));

// "%p": an address in exactly kAddressDigits upper-case digits.
QString address(quintptr value);
// "%x": upper-case hexadecimal without leading zeros.
QString hex(quint64 value);

QString strRepeat(const QString &text, int count);

// Short date, then a blank and the long time unless it is exactly midnight.
QString dateTimeText(const QDateTime &stamp);

// The report's message: "." added unless it already ends in one, and every
// line break made CR LF.
QString reportMessage(const QString &message);
QString normaliseLineBreaks(const QString &text);

// One stack entry at code address `address`; `moduleBase` is the start of
// the module that holds it (0 when none) and is used only when nothing is
// known about the address.
QString stackLine(quintptr address, const CodeLocation &location, quintptr moduleBase);

QString systemLine(const QString &format, const OsFacts &facts);
QString processorLine(const QString &format, const ProcessorFacts &facts);
QString displayLine(const QString &format, int width, int height, int bitsPerPixel);

// Width of the prefix of a module's first line: bracket, address, bracket, blank.
constexpr int kModuleIndentWidth = kAddressDigits + 3;
QString moduleLine(quintptr base, const QString &path);
// The indent of a module's version line: blanks, or the preferred base in
// angle brackets when the module was loaded elsewhere.
QString moduleIndent(quintptr base, const std::optional<quintptr> &preferredBase);
QStringList moduleVersionLines(const QString &indent, const ModuleVersion &version, const QString &noVersionText);

QString controlLine(const QString &className, const QString &name);

} // namespace ReportFormat
