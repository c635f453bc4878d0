#include "core/MessageSort.h"

namespace MessageSort {

namespace {

template <typename Text, typename Marker>
LineDestination sort(const Text &line, Marker marker)
{
    LineDestination to;
    to.errors = line.contains(marker("Error:")) || line.contains(marker("Document:")) || line.contains(marker("Panic:"))
             || line.contains(marker("Config:")) || line.contains(marker("HTML Tidy: unknown option:"));
    to.progress = line.contains(marker("Warning:")) && !line.contains(marker("Warning: <table> lacks \"summary\" attribute"));
    return to;
}

} // namespace

LineDestination destinationOf(const QString &line)
{
    return sort(line, [](const char *m) { return QLatin1String(m); });
}

LineDestination destinationOf(const QByteArray &line)
{
    return sort(line, [](const char *m) { return QByteArrayView(m); });
}

SourcePosition positionOf(const QString &line)
{
    // "line 12 column 5 - Warning: ..."; anything else names no place.
    SourcePosition position;
    if (!line.startsWith(QLatin1String("line ")))
        return position;
    qsizetype i = 5;
    const auto number = [&line, &i]() {
        qint64 value = 0;
        const qsizetype start = i;
        while (i < line.size() && line.at(i).isDigit() && value <= 1000000000)
            value = value * 10 + line.at(i++).digitValue();
        return i > start && value <= 1000000000 ? int(value) : -1;
    };
    const int lineNumber = number();
    if (lineNumber <= 0 || !QStringView(line).sliced(i).startsWith(QLatin1String(" column ")))
        return position;
    i += 8;
    const int column = number();
    if (column < 0)
        return position;
    position.line = lineNumber;
    position.column = column;
    return position;
}

QString severityOf(const LineDestination &destination)
{
    if (destination.errors)
        return QStringLiteral("error");
    if (destination.progress)
        return QStringLiteral("warning");
    return QString();
}

} // namespace MessageSort
