#include "core/TidyConfigFile.h"

#include <QStringList>

namespace TidyConfigFile {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// As tidy reads a value: one that starts with a quotation mark ends at the
// next of the same kind (or the line's end), whatever follows, and loses the
// blanks at its start, inside the marks too.
QString unquoted(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() || !isQuote(trimmed.front()))
        return trimmed;
    const qsizetype end = trimmed.indexOf(trimmed.front(), 1);
    QString inside = trimmed.mid(1, end < 0 ? -1 : end - 1);
    qsizetype blanks = 0;
    while (blanks < inside.size() && isBlank(inside.at(blanks)))
        ++blanks;
    return inside.mid(blanks);
}

// The mark a value that must be quoted goes in; none where it holds both.
QChar markFor(const QString &value)
{
    if (!value.contains(QLatin1Char('"')))
        return QLatin1Char('"');
    if (!value.contains(QLatin1Char('\'')))
        return QLatin1Char('\'');
    return QChar();
}

} // namespace

std::vector<Entry> parse(const QByteArray &text)
{
    std::vector<Entry> entries;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    // The value of the entry above, gathered over its lines.
    QString raw;
    const auto close = [&entries, &raw] {
        if (!entries.empty())
            entries.back().value = unquoted(raw);
        raw.clear();
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1String("//")))
            continue;
        if (isBlank(line.front()) && !entries.empty()) {
            raw += QLatin1Char(' ') + trimmed;
            continue;
        }
        // Only a colon ends the name: tidy takes "wrap = 70" for no option.
        const qsizetype at = line.indexOf(QLatin1Char(':'));
        close();
        if (at <= 0) {
            // A name without a value; tidy says what it thinks of it.
            entries.push_back(Entry{trimmed, QString(), int(i + 1)});
            continue;
        }
        entries.push_back(Entry{line.left(at).trimmed().toLower(), QString(), int(i + 1)});
        raw = line.mid(at + 1);
    }
    close();
    return entries;
}

QString quoted(const QString &value)
{
    const bool keepsAsIs =
        !value.isEmpty() && !isBlank(value.front()) && !isBlank(value.back()) && !isQuote(value.front());
    if (keepsAsIs)
        return value;
    const QChar mark = markFor(value);
    // A value tidy cannot read back (see keptExactly) still goes in the
    // marks it breaks least.
    return mark.isNull() ? QLatin1Char('\'') + value + QLatin1Char('\'') : mark + value + mark;
}

bool keptExactly(const QString &value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    return parse("x: " + quoted(value).toUtf8()).front().value == value;
}

QByteArray write(const std::vector<std::pair<QString, QString>> &options, const QString &heading)
{
    QString text;
    for (const QString &line : heading.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        text += QStringLiteral("# ") + line + QLatin1Char('\n');
    for (const auto &[name, value] : options) {
        // A line break would start a name of its own.
        QString oneLine = value;
        oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        text += name + QStringLiteral(": ") + quoted(oneLine) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace TidyConfigFile
