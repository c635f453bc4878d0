#include "core/MessageSort.h"

#include <cstring>

namespace MessageSort {

namespace {

template <typename Text, typename Marker>
bool isMuteNoticeOf(const Text &line, Marker marker)
{
    return line.startsWith(marker("Config: messages of type ")) && line.contains(marker(" will not be output"));
}

template <typename Text, typename Marker>
LineDestination sort(const Text &line, Marker marker)
{
    LineDestination to;
    if (isMuteNoticeOf(line, marker))
        return to;
    to.errors = line.contains(marker("Error:")) || line.contains(marker("Document:")) || line.contains(marker("Panic:"))
                || line.contains(marker("Config:")) || line.contains(marker("HTML Tidy: unknown option:"));
    to.access = line.contains(marker("Access:"));
    to.progress =
        (line.contains(marker("Warning:")) && !line.contains(marker("Warning: <table> lacks \"summary\" attribute")))
        || to.access;
    return to;
}

} // namespace

bool isMuteNotice(QStringView line)
{
    return isMuteNoticeOf(line, [](const char *m) { return QLatin1String(m); });
}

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
    if (isMuteNoticeOf(line, [](const char *m) { return QByteArrayView(m); }))
        return to;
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
        else if (endsAt(colon, "Access", 6))
            to.access = true;
        else if (endsAt(colon, "HTML Tidy: unknown option", 25))
            to.errors = true;
    }
    to.progress =
        (warning && !line.contains(QByteArrayView("Warning: <table> lacks \"summary\" attribute"))) || to.access;
    return to;
}

namespace {

constexpr qint64 kLargestNumber = 1000000000;

// The number that ends `text` (at most kLargestNumber), or -1; `text` loses it.
int takeTrailingNumber(QStringView &text)
{
    qsizetype start = text.size();
    while (start > 0 && text.at(start - 1) >= QLatin1Char('0') && text.at(start - 1) <= QLatin1Char('9'))
        --start;
    if (start == text.size() || text.size() - start > 10)
        return -1;
    qint64 value = 0;
    for (qsizetype i = start; i < text.size(); ++i)
        value = value * 10 + text.at(i).digitValue();
    text.truncate(start);
    return value <= kLargestNumber ? int(value) : -1;
}

// "path:12:5: Warning: x": the place is the two numbers just before the
// marker, whatever the path holds. The marker is looked for only as far as a
// path can reach: a line that tidy's output delivers in many pieces is looked
// at again after each, and must not cost its whole length every time.
SourcePosition gnuEmacsPositionOf(const QString &line)
{
    constexpr qsizetype kLongestHead = 4096 + 64;
    const QStringView head = QStringView(line).first(qMin(line.size(), kLongestHead));
    SourcePosition position;
    for (qsizetype at = head.indexOf(QLatin1String(": ")); at > 0; at = head.indexOf(QLatin1String(": "), at + 1)) {
        const QStringView rest = QStringView(line).sliced(at + 2);
        if (!rest.startsWith(QLatin1String("Warning:")) && !rest.startsWith(QLatin1String("Error:"))
            && !rest.startsWith(QLatin1String("Access:")))
            continue;
        QStringView place = QStringView(line).first(at);
        const int column = takeTrailingNumber(place);
        if (column < 0 || !place.endsWith(QLatin1Char(':')))
            continue;
        place.chop(1);
        const int lineNumber = takeTrailingNumber(place);
        // A path of at least one character before the numbers.
        if (lineNumber <= 0 || place.size() < 2 || !place.endsWith(QLatin1Char(':')))
            continue;
        position.line = lineNumber;
        position.column = column;
        return position;
    }
    return position;
}

} // namespace

SourcePosition positionOf(const QString &line)
{
    // "line 12 column 5 - Warning: ..."; otherwise tidy's --gnu-emacs form.
    if (!line.startsWith(QLatin1String("line ")))
        return gnuEmacsPositionOf(line);
    qsizetype i = 5;
    const auto number = [&line, &i]() {
        qint64 value = 0;
        const qsizetype start = i;
        while (i < line.size() && line.at(i).isDigit() && value <= kLargestNumber)
            value = value * 10 + line.at(i++).digitValue();
        return i > start && value <= kLargestNumber ? int(value) : -1;
    };
    const int lineNumber = number();
    if (lineNumber <= 0 || !QStringView(line).sliced(i).startsWith(QLatin1String(" column ")))
        return gnuEmacsPositionOf(line);
    i += 8;
    const int column = number();
    if (column < 0)
        return gnuEmacsPositionOf(line);
    SourcePosition position;
    position.line = lineNumber;
    position.column = column;
    return position;
}

QString severityOf(const LineDestination &destination)
{
    if (destination.errors)
        return QStringLiteral("error");
    if (destination.access)
        return QStringLiteral("access");
    if (destination.progress)
        return QStringLiteral("warning");
    return QString();
}

} // namespace MessageSort
