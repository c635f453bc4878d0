/*
 * Holds tidy options as a sorted name-to-value map, fills it from an INI section, writes it back,
 * and turns it into command-line words. Loading and muting both go through set(), whose name check
 * keeps options owned by the window or by the run out of the map. The mute list has no storage of
 * its own: it is one comma-joined entry, split and rebuilt on each change. The TidyOptionText
 * functions work only on what they are passed and never touch the map.
 */
#include "core/TidyOptionSettings.h"

#include "core/IniDocument.h"
#include "core/TidyCommand.h"

#include <QRegularExpression>

const QString TidyOptionSettings::kIniSection = QStringLiteral("TidyOptions");

namespace {

// Passes isSettable(), as the run list holds only "mute-id", so the list is saved and sent like
// any other option.
constexpr QLatin1String kMute("mute");

} // namespace

bool TidyOptionSettings::isWindowOption(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("indent"),       QStringLiteral("wrap"),  QStringLiteral("output-html"),
        QStringLiteral("output-xhtml"), QStringLiteral("clean"), QStringLiteral("omit-optional-tags"),
    };
    // The match is case-sensitive. "Wrap" is not found here, but isSettable() still refuses it
    // because its pattern allows no capitals.
    return names.contains(name);
}

bool TidyOptionSettings::isRunOption(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("write-back"), QStringLiteral("output-file"), QStringLiteral("error-file"),
        QStringLiteral("markup"),     QStringLiteral("mute-id"),
    };
    return names.contains(name);
}

bool TidyOptionSettings::isSettable(const QString &name)
{
    // Each hyphen must stand between letters or digits, so "-wrap" and "a--b" fail, as does an
    // empty name.
    static const QRegularExpression spelling(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    return spelling.match(name).hasMatch() && !isWindowOption(name) && !isRunOption(name);
}

void TidyOptionSettings::set(const QString &name, const QString &value)
{
    if (!isSettable(name))
        return;
    // A line break would end the INI line and the option with it.
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_values[name] = oneLine;
}

void TidyOptionSettings::reset(const QString &name)
{
    m_values.erase(name);
}

std::optional<QString> TidyOptionSettings::value(const QString &name) const
{
    const auto found = m_values.find(name);
    // A missing entry gives nullopt, which keeps it distinct from an option set to an empty value.
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

QStringList TidyOptionSettings::arguments() const
{
    return argumentsNotNamedIn({});
}

QStringList TidyOptionSettings::argumentsNotNamedIn(const QStringList &optionArguments) const
{
    QStringList named;
    for (const QString &argument : optionArguments) {
        if (!argument.startsWith(QLatin1String("--")))
            continue;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // For "--wrap=80" the sign is at 6, so 4 characters from position 2 give "wrap"; without a
        // sign, -1 takes the whole rest.
        named << argument.mid(2, equals < 0 ? -1 : equals - 2);
    }
    QStringList result;
    for (const auto &[name, value] : m_values) {
        if (named.contains(name))
            continue;
        result << QStringLiteral("--") + name << value;
    }
    return result;
}

QStringList TidyOptionSettings::muted() const
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // An unset option splits into an empty list, and "a, b,,c" gives three ids.
    return value(kMute).value_or(QString()).split(separators, Qt::SkipEmptyParts);
}

void TidyOptionSettings::setMuted(const QString &id, bool mute)
{
    QStringList ids = muted();
    if (mute == ids.contains(id))
        return;
    // An empty id takes the removal branch, where it matches nothing, so it never joins the list.
    if (mute && !id.isEmpty())
        ids << id;
    else
        ids.removeAll(id);
    // Dropping the entry keeps arguments() from passing "--mute" with an empty value.
    if (ids.isEmpty())
        reset(kMute);
    else
        set(kMute, ids.join(QLatin1Char(',')));
}

TidyOptionSettings TidyOptionSettings::fromIni(const IniDocument &ini)
{
    TidyOptionSettings settings;
    for (const QString &key : ini.keys(kIniSection)) {
        // Keys match without regard to case, as every key of the file does;
        // tidy's names are lower-case.
        const QString name = key.toLower();
        settings.set(name, ini.readString(kIniSection, key, QString()));
    }
    return settings;
}

void TidyOptionSettings::writeTo(IniDocument &ini) const
{
    for (const QString &key : ini.keys(kIniSection)) {
        // This also removes keys that fromIni() refused, such as "indent", since they never reach
        // the map.
        if (!isSet(key.toLower()))
            ini.removeKey(kIniSection, key);
    }
    for (const auto &[name, value] : m_values)
        ini.writeString(kIniSection, name, value);
}

namespace TidyOptionText {

QString shown(const QStringList &arguments)
{
    // Quoted as a POSIX shell reads it, so that the copied line runs as shown.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    QStringList parts;
    for (const QString &argument : arguments) {
        // The pattern needs at least one character, so an empty argument is quoted and shows as ''
        // instead of vanishing.
        if (plain.match(argument).hasMatch()) {
            parts << argument;
            continue;
        }
        QString quoted = argument;
        // A single quote cannot occur inside single quotes, so it closes them, adds an escaped
        // quote and reopens: it's becomes 'it'\''s'.
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        parts << QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    return parts.join(QLatin1Char(' '));
}

std::map<QString, QString> windowOptionValues(const TidyOptions &options)
{
    const QString yes = QStringLiteral("yes");
    const QString no = QStringLiteral("no");
    return {
        // "-i" asks for tidy's automatic indenting.
        {QStringLiteral("indent"), options.indent ? QStringLiteral("auto") : no},
        // Unticked, tidy wraps at its own default.
        {QStringLiteral("wrap"), options.wrap ? QString::number(options.wrapWidth) : QString()},
        {QStringLiteral("output-html"), options.targetFormat == 2 ? yes : no},
        {QStringLiteral("output-xhtml"), options.targetFormat == 3 ? yes : no},
        {QStringLiteral("clean"), options.clean ? yes : no},
        {QStringLiteral("omit-optional-tags"), options.omitOptionalEndTags ? yes : no},
    };
}

} // namespace TidyOptionText
