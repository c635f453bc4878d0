#include "core/MessageSort.h"

#include <cstring>

namespace MessageSort {

namespace {

template <typename Text, typename Marker>
LineDestination sort(const Text &line, Marker marker)
{
    LineDestination to;
    to.errors = line.contains(marker("Error:")) || line.contains(marker("Document:")) || line.contains(marker("Panic:"))
                || line.contains(marker("Config:")) || line.contains(marker("HTML Tidy: unknown option:"));
    to.progress =
        line.contains(marker("Warning:")) && !line.contains(marker("Warning: <table> lacks \"summary\" attribute"));
    return to;
}

} // namespace

LineDestination destinationOf(const QString &line)
{
    return sort(line, [](const char *m) { return QLatin1String(m); });
}

LineDestination destinationOf(const QByteArray &line)
{
    // Every marker ends in a colon: one pass over the colons of the line
    // decides, where a search per marker would cost several passes. Every
    // line tidy prints goes through here.
    LineDestination to;
    const char *begin = line.constData();
    const char *end = begin + line.size();
    const auto endsAt = [begin](const char *colon, const char *word, size_t length) {
        return size_t(colon - begin) >= length && std::memcmp(colon - length, word, length) == 0;
    };
    bool warning = false;
    for (const char *colon = static_cast<const char *>(std::memchr(begin, ':', size_t(end - begin))); colon;
         colon = colon + 1 < end ? static_cast<const char *>(std::memchr(colon + 1, ':', size_t(end - colon - 1)))
                                 : nullptr) {
        if (endsAt(colon, "Error", 5) || endsAt(colon, "Document", 8) || endsAt(colon, "Panic", 5)
            || endsAt(colon, "Config", 6))
            to.errors = true;
        else if (endsAt(colon, "Warning", 7))
            warning = true;
        else if (endsAt(colon, "HTML Tidy: unknown option", 25))
            to.errors = true;
    }
    to.progress = warning && !line.contains(QByteArrayView("Warning: <table> lacks \"summary\" attribute"));
    return to;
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
