/*
 * Formats the facts gathered for the exception report into lines of text, keeping no state. Most
 * lines with code addresses rest on address(), which pads to a fixed width so that columns line
 * up, and on hex() for offsets. The system, processor and display lines fill a format string that
 * the caller passes, so its markers must follow the argument order used here.
 */
#include "core/ReportFormat.h"

#include <QLocale>

namespace ReportFormat {

QString address(quintptr value)
{
    // Padding counts digits, not bytes: with 8-byte pointers 0x7f12ab becomes "00000000007F12AB".
    return QStringLiteral("%1").arg(quint64(value), kAddressDigits, 16, QLatin1Char('0')).toUpper();
}

QString hex(quint64 value)
{
    return QString::number(value, 16).toUpper();
}

QString strRepeat(const QString &text, int count)
{
    return count > 0 ? text.repeated(count) : QString();
}

QString dateTimeText(const QDateTime &stamp)
{
    const QLocale locale = QLocale::system();
    QString text = locale.toString(stamp.date(), QLocale::ShortFormat);
    if (stamp.time() != QTime(0, 0, 0))
        text += QLatin1Char(' ') + locale.toString(stamp.time(), QLocale::LongFormat);
    return text;
}

QString normaliseLineBreaks(const QString &text)
{
    QString result;
    result.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            result += QLatin1String("\r\n");
            // A LF right after the CR belongs to the same break and is skipped, or text that
            // already has CR LF would get its breaks doubled. LF CR, in that order, counts as two
            // breaks.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            result += QLatin1String("\r\n");
        } else {
            result += c;
        }
    }
    return result;
}

QString reportMessage(const QString &message)
{
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return normaliseLineBreaks(text);
}

namespace {

QString signedOffset(qint64 offset)
{
    // The sign is written apart from the digits, since a negative value cast to unsigned would
    // print as a huge number: -16 gives " - $10".
    if (offset < 0)
        return QStringLiteral(" - $") + hex(quint64(-offset));
    return QStringLiteral(" + $") + hex(quint64(offset));
}

} // namespace

QString stackLine(quintptr addr, const CodeLocation &location, quintptr moduleBase)
{
    const QString a = address(addr);
    if (!location.found)
        return QStringLiteral("(%1) [%2]").arg(address(addr - moduleBase - 0x1000), a);
    if (location.line > 0) {
        QString procedureLine;
        if (location.procedureStartLine > 0)
            procedureLine = QStringLiteral(" + %1").arg(location.line - location.procedureStartLine);
        // All texts go into one arg() call, which fills the markers in a single pass: a "%1"
        // inside a procedure or file name is left as it is.
        return QStringLiteral("[%1] %2.%3 (Line %4, \"%5\"%6)%7")
            .arg(a, location.unitName, location.procedureName, QString::number(location.line), location.sourceFile,
                 procedureLine, signedOffset(location.lineOffset));
    }
    const QString offset = QStringLiteral(" + $") + hex(quint64(location.procedureOffset));
    if (!location.unitName.isEmpty())
        return QStringLiteral("[%1] %2.%3%4").arg(a, location.unitName, location.procedureName, offset);
    return QStringLiteral("[%1] %2%3").arg(a, location.procedureName, offset);
}

QString systemLine(const QString &format, const OsFacts &facts)
{
    // The build number goes out in hexadecimal, unlike major and minor: 18 appears as "12".
    return format.arg(facts.releaseName, facts.editionName, QString::number(facts.major), QString::number(facts.minor),
                      hex(facts.build), facts.servicePack);
}

QString processorLine(const QString &format, const ProcessorFacts &facts)
{
    // The last text brings its own leading blank, so the format needs none before %5 and leaves no
    // gap when it is empty.
    return format.arg(facts.vendor, facts.name, QString::number(facts.mhz), facts.mmx ? QStringLiteral("MMX") : QString(),
                      facts.fdivBug ? QStringLiteral(" [FDIV Bug]") : QString());
}

QString displayLine(const QString &format, int width, int height, int bitsPerPixel)
{
    return format.arg(QString::number(width), QString::number(height), QString::number(bitsPerPixel));
}

QString moduleLine(quintptr base, const QString &path)
{
    return QStringLiteral("[%1] %2").arg(address(base), path);
}

QString moduleIndent(quintptr base, const std::optional<quintptr> &preferredBase)
{
    // An unknown preferred base is treated like a matching one. The bracketed form has the same
    // width as the blanks, so the version text starts in the same column either way.
    if (preferredBase && *preferredBase != base)
        return QStringLiteral("<%1> ").arg(address(*preferredBase));
    return strRepeat(QStringLiteral(" "), kModuleIndentWidth);
}

QStringList moduleVersionLines(const QString &indent, const ModuleVersion &version, const QString &noVersionText)
{
    if (!version.present)
        return {indent + noVersionText};
    QStringList lines{indent + version.fileVersion + QStringLiteral(" - ") + version.fileVersionValue};
    // The description is indented with blanks even when `indent` holds a preferred base, so the
    // base is not repeated on the second line.
    if (!version.description.isEmpty())
        lines.append(strRepeat(QStringLiteral(" "), kModuleIndentWidth) + version.description);
    return lines;
}

QString controlLine(const QString &className, const QString &name)
{
    return QStringLiteral("%1 \"%2\"").arg(className, name);
}

} // namespace ReportFormat
