#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

class IniDocument;
struct TidyOptions;

// The user's choices for tidy's options beyond the main window's own
// controls: option name to value, as tidy takes it on a command line. Every
// mode gives them to tidy as separate arguments ("--name", "value"), so a
// value with blanks stays one argument and nothing goes through a shell.
class TidyOptionSettings
{
public:
    // Where the choices are kept in Velquin.ini: one key per option.
    static const QString kIniSection;

    // Options that the main window's own controls set for its runs
    // (indent, wrap, target format, clean, omit optional end tags): shown
    // as set there, never kept here.
    static bool isWindowOption(const QString &name);
    // Options that Velquin decides for every run, because they say where
    // the cleaned text and tidy's messages go and whether markup is written
    // at all (the write-back, the output and error files, the markup, the
    // message identifiers that the Messages tab asks for). Never kept here.
    static bool isRunOption(const QString &name);
    // A name that may be kept: tidy's spelling (lower-case letters, digits,
    // hyphens) and neither of the above.
    static bool isSettable(const QString &name);

    // Nothing happens for a name that is not settable.
    void set(const QString &name, const QString &value);
    void reset(const QString &name);
    void clear() { m_values.clear(); }
    std::optional<QString> value(const QString &name) const;
    bool isSet(const QString &name) const { return m_values.count(name) != 0; }
    bool isEmpty() const { return m_values.empty(); }
    const std::map<QString, QString> &values() const { return m_values; }

    // "--name", "value" for every choice, in name order.
    QStringList arguments() const;
    // The same without the options that `optionArguments` (a user's option
    // text, split) names in their long form, so that the text's own word
    // stands alone on the command line.
    QStringList argumentsNotNamedIn(const QStringList &optionArguments) const;

    // The message kinds muted: tidy's "mute" option, a list of its message
    // identifiers separated by commas or blanks.
    QStringList muted() const;
    bool isMuted(const QString &id) const { return muted().contains(id); }
    void setMuted(const QString &id, bool muted);

    // Reads the section; keys that are not settable are left out.
    static TidyOptionSettings fromIni(const IniDocument &ini);
    // Makes the section hold exactly these choices; every other section
    // and key stays as it is.
    void writeTo(IniDocument &ini) const;

    bool operator==(const TidyOptionSettings &other) const = default;

private:
    std::map<QString, QString> m_values;
};

namespace TidyOptionText {

// Arguments as a shell takes them: one with anything but letters, digits
// and a few safe marks in it inside single quotes, the others as they are.
QString shown(const QStringList &arguments);

// What the main window's controls set, option by option, as tidy's
// "-show-config" would name it: "indent" "auto" for "-i" and so on. The
// language is no option of tidy's list and is left out.
std::map<QString, QString> windowOptionValues(const TidyOptions &options);

} // namespace TidyOptionText
