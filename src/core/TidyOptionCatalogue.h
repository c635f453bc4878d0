#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One of tidy's options as the installed tidy describes it.
struct TidyOptionInfo
{
    // How the option's value is edited.
    enum class Kind {
        YesNo,     // Boolean
        YesNoAuto, // an Enum of exactly "no, yes, auto"
        Number,    // Integer
        PickList,  // any other Enum, an Encoding
        Text,      // String
        NameList,  // Tag Names, Attributes Names: names separated by blanks or commas
    };

    QString name;
    // tidy's category ("TidyMarkupRepair").
    QString category;
    // tidy's word for the type ("Boolean", "Tag Names").
    QString type;
    Kind kind = Kind::Text;
    // The default as tidy shows it ("0 (Tidy Classic)" for an Enum of numbers).
    QString defaultValue;
    // A pick list's entries as tidy shows them; empty for other kinds.
    QStringList values;
    // tidy's example of a value, for the kinds without a pick list.
    QString example;
    // The description without its markup, line breaks kept.
    QString description;
    // The description as a small rich text, for a tool tip.
    QString richDescription;
    QStringList seeAlso;
    // The short switch that does the same ("-indent"), if any.
    QString consoleSwitch;

    // The value as tidy takes it on a command line: a pick list entry
    // "1 (Priority 1 Checks)" is given as "1"; anything else as it stands.
    static QString argumentValue(const QString &shown);
    // The default as tidy takes it.
    QString defaultArgument() const { return argumentValue(defaultValue); }
    // True when `filter` (case ignored) occurs in the name or the description.
    bool matches(const QString &filter) const;
};

// Every option of the installed tidy, from what "tidy -xml-config" prints:
// a newer tidy brings its new options without a change here.
class TidyOptionCatalogue
{
public:
    // Empty, and `error` set, when the text is no such list.
    static std::optional<TidyOptionCatalogue> fromXml(const QByteArray &xml, QString *error = nullptr);

    const std::vector<TidyOptionInfo> &options() const { return m_options; }
    const TidyOptionInfo *find(const QString &name) const;
    bool isEmpty() const { return m_options.empty(); }
    // tidy's version as the list names it ("5.6.0").
    const QString &version() const { return m_version; }
    // The categories in the order of their titles.
    QStringList categories() const;
    // A category's title for people ("Markup repair" for "TidyMarkupRepair").
    static QString categoryTitle(const QString &category);

private:
    std::vector<TidyOptionInfo> m_options;
    QString m_version;
};
