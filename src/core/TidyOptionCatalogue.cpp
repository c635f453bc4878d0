/*
 * Turns tidy's XML list of options into a catalogue sorted by name. One stream reader makes a
 * single pass: fromXml hands it to readOption at an option element, and that hands it to
 * readDescription for the description. Each helper has to leave the reader on the end tag of the
 * element it was given, or the caller's loop over the siblings loses its place. Any error gives no
 * catalogue at all rather than a partial one. find relies on the order set up at the end of
 * fromXml.
 */
#include "core/TidyOptionCatalogue.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// The description is a little HTML: line breaks, code, variables, links.
// Its text is kept once plain, for searching, and once as rich text with
// the same few marks, for a tool tip.
void readDescription(QXmlStreamReader &xml, QString &plain, QString &rich)
{
    // The reader already stands on the description's start tag, which counts as the first level.
    // For "<description>Use <code>x</code></description>" the depth goes 1, 2, 1, 0, and the loop
    // stops on the outer end tag.
    int depth = 1;
    // Broken XML also puts the reader at its end, so the loop cannot hang; fromXml reports the
    // error afterwards.
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView tag = xml.name();
            if (tag == QLatin1String("br")) {
                plain += QLatin1Char('\n');
                rich += QLatin1String("<br>");
            } else if (tag == QLatin1String("code") || tag == QLatin1String("var") || tag == QLatin1String("em")
                       || tag == QLatin1String("strong")) {
                // Only the bare tag is written, without attributes, and var becomes italics. Tags
                // not named here, links among them, are dropped while their text still arrives as
                // characters.
                rich += QLatin1Char('<') + (tag == QLatin1String("var") ? QStringLiteral("i") : tag.toString())
                        + QLatin1Char('>');
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            --depth;
            const QStringView tag = xml.name();
            if (depth > 0
                && (tag == QLatin1String("code") || tag == QLatin1String("var") || tag == QLatin1String("em")
                    || tag == QLatin1String("strong")))
                rich += QLatin1String("</") + (tag == QLatin1String("var") ? QStringLiteral("i") : tag.toString())
                        + QLatin1Char('>');
            break;
        }
        case QXmlStreamReader::Characters:
            plain += xml.text();
            // The reader has already decoded the entities, so "&lt;br&gt;" arrives as "<br>" and
            // would turn into markup unless escaped again.
            rich += xml.text().toString().toHtmlEscaped();
            break;
        default:
            break;
        }
    }
    // Blanks from the source's layout go, the breaks stay.
    QStringList lines = plain.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.simplified();
    // Empty lines go as well, so several breaks in a row leave just one.
    lines.removeAll(QString());
    plain = lines.join(QLatin1Char('\n'));
    // The rich text can be collapsed as a whole, since its breaks are "<br>" marks and not line
    // ends.
    rich = rich.simplified();
}

// Expects the values already split and trimmed, as the three-way choice is recognised by them and
// not by the type.
TidyOptionInfo::Kind kindOf(const QString &type, const QStringList &values)
{
    if (type == QLatin1String("Boolean"))
        return TidyOptionInfo::Kind::YesNo;
    if (type == QLatin1String("Integer"))
        return TidyOptionInfo::Kind::Number;
    if (type == QLatin1String("Enum") || type == QLatin1String("Encoding")) {
        static const QStringList autoBool = {QStringLiteral("no"), QStringLiteral("yes"), QStringLiteral("auto")};
        // The comparison includes the order: the same three words in another order make a pick
        // list.
        if (values == autoBool)
            return TidyOptionInfo::Kind::YesNoAuto;
        // Without values there would be nothing to pick from, so the option falls back to free
        // text.
        return values.isEmpty() ? TidyOptionInfo::Kind::Text : TidyOptionInfo::Kind::PickList;
    }
    if (type.endsWith(QLatin1String(" Names")))
        return TidyOptionInfo::Kind::NameList;
    // Takes String and any type not known here, so an unfamiliar type can still be edited as text.
    return TidyOptionInfo::Kind::Text;
}

// Expects the reader on the option's start tag. The child elements may come in any order, because
// whatever depends on several of them is worked out after the loop. Returns false only for a
// missing or blank name.
bool readOption(QXmlStreamReader &xml, TidyOptionInfo &option)
{
    option.category = xml.attributes().value(QLatin1String("class")).toString();
    // Ends at the option's end tag or on an XML error. Every branch has to consume its element
    // whole, or the next call would step into that element's children.
    while (xml.readNextStartElement()) {
        const QStringView tag = xml.name();
        if (tag == QLatin1String("name"))
            option.name = xml.readElementText().trimmed();
        else if (tag == QLatin1String("type"))
            option.type = xml.readElementText().trimmed();
        else if (tag == QLatin1String("default"))
            option.defaultValue = xml.readElementText().trimmed();
        else if (tag == QLatin1String("example"))
            option.example = xml.readElementText().trimmed();
        else if (tag == QLatin1String("description"))
            readDescription(xml, option.description, option.richDescription);
        else if (tag == QLatin1String("seealso"))
            option.seeAlso << xml.readElementText().trimmed();
        else if (tag == QLatin1String("eqconsole"))
            option.consoleSwitch = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    if (option.name.isEmpty())
        return false;
    // Booleans and enumerations list their values as the example.
    if (option.type == QLatin1String("Boolean") || option.type == QLatin1String("Enum")
        || option.type == QLatin1String("Encoding")) {
        // "no, yes, auto" becomes three trimmed values; an empty example gives none.
        for (const QString &value : option.example.split(QLatin1Char(','), Qt::SkipEmptyParts))
            option.values << value.trimmed();
    }
    option.kind = kindOf(option.type, option.values);
    // Only YesNoAuto and PickList keep their values. This has to follow kindOf, which needs the
    // list to tell them apart.
    if (option.kind == TidyOptionInfo::Kind::YesNo || option.kind == TidyOptionInfo::Kind::Number
        || option.kind == TidyOptionInfo::Kind::Text || option.kind == TidyOptionInfo::Kind::NameList)
        option.values.clear();
    return true;
}

} // namespace

QString TidyOptionInfo::argumentValue(const QString &shown)
{
    // "0 (Tidy Classic)": tidy takes the number alone, and shows the label
    // after it.
    static const QRegularExpression labelled(QStringLiteral("^(\\S+) \\(.*\\)$"));
    // Only one word, one blank and a bracketed rest up to the end fit: "1 (Priority 1 Checks)"
    // gives "1", while "a b (c)" comes back unchanged because its first part holds a blank.
    const QRegularExpressionMatch match = labelled.match(shown);
    return match.hasMatch() ? match.captured(1) : shown;
}

bool TidyOptionInfo::matches(const QString &filter) const
{
    // A filter of nothing but blanks matches every option. The plain description is searched, so
    // the names of markup tags in the rich text cause no hits.
    const QString wanted = filter.trimmed();
    return wanted.isEmpty() || name.contains(wanted, Qt::CaseInsensitive)
           || description.contains(wanted, Qt::CaseInsensitive);
}

std::optional<TidyOptionCatalogue> TidyOptionCatalogue::fromXml(const QByteArray &xml, QString *error)
{
    // A caller may pass no error string. On success the string is left untouched, so the returned
    // optional is what tells the outcome.
    const auto fail = [error](const QString &why) -> std::optional<TidyOptionCatalogue> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QXmlStreamReader reader(xml);
    // Tells text that is not XML, where the reader has a message of its own, from sound XML with
    // another root element.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("config"))
        return fail(reader.hasError() ? reader.errorString() : QStringLiteral("no <config> element"));
    TidyOptionCatalogue catalogue;
    catalogue.m_version = reader.attributes().value(QLatin1String("version")).toString();
    // Names met so far. find cannot serve here, since the options are not sorted until the whole
    // list is read.
    QHash<QString, bool> seen;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("option")) {
            reader.skipCurrentElement();
            continue;
        }
        TidyOptionInfo option;
        if (!readOption(reader, option))
            return fail(QStringLiteral("an option without a name at line %1").arg(reader.lineNumber()));
        if (seen.contains(option.name))
            return fail(QStringLiteral("the option %1 is listed twice").arg(option.name));
        seen.insert(option.name, true);
        // The option is moved from, so its name has to be checked and recorded before this.
        catalogue.m_options.push_back(std::move(option));
    }
    // The loop ends in the same way at the closing tag and on an error, so output cut off halfway
    // is noticed only here. Testing this before the empty list lets the XML message win.
    if (reader.hasError())
        return fail(QStringLiteral("%1 at line %2").arg(reader.errorString()).arg(reader.lineNumber()));
    if (catalogue.m_options.empty())
        return fail(QStringLiteral("no options listed"));
    // The comparison must stay the one find uses, or its binary search would miss options that are
    // present.
    std::sort(catalogue.m_options.begin(), catalogue.m_options.end(),
              [](const TidyOptionInfo &a, const TidyOptionInfo &b) { return a.name < b.name; });
    return catalogue;
}

// The name must match exactly, case included. The pointer leads into the catalogue's own vector
// and is good only as long as that catalogue stays alive and unchanged.
const TidyOptionInfo *TidyOptionCatalogue::find(const QString &name) const
{
    const auto at = std::lower_bound(m_options.begin(), m_options.end(), name,
                                     [](const TidyOptionInfo &option, const QString &n) { return option.name < n; });
    // The search stops at the first name not less than the one wanted, which may be another: with
    // "wrap" and "wrap-asp" listed, "wrap-a" lands on "wrap-asp" and gives nullptr.
    return at != m_options.end() && at->name == name ? &*at : nullptr;
}

QStringList TidyOptionCatalogue::categories() const
{
    QStringList result;
    for (const TidyOptionInfo &option : m_options) {
        if (!result.contains(option.category))
            result << option.category;
    }
    // The list holds tidy's identifiers but follows their titles: TidyPrettyPrint ("Layout of the
    // output") comes before TidyMarkupCleanup ("Markup cleanup").
    std::sort(result.begin(), result.end(), [](const QString &a, const QString &b) {
        return categoryTitle(a).compare(categoryTitle(b), Qt::CaseInsensitive) < 0;
    });
    return result;
}

QString TidyOptionCatalogue::categoryTitle(const QString &category)
{
    static const QHash<QString, QString> titles = {
        {QStringLiteral("TidyDiagnostics"), QStringLiteral("Diagnostics")},
        {QStringLiteral("TidyDisplay"), QStringLiteral("Messages shown")},
        {QStringLiteral("TidyDocumentIO"), QStringLiteral("Document type and output")},
        {QStringLiteral("TidyEncoding"), QStringLiteral("Encoding")},
        {QStringLiteral("TidyFileIO"), QStringLiteral("Files")},
        {QStringLiteral("TidyMarkupCleanup"), QStringLiteral("Markup cleanup")},
        {QStringLiteral("TidyMarkupEntities"), QStringLiteral("Entities and characters")},
        {QStringLiteral("TidyMarkupRepair"), QStringLiteral("Markup repair")},
        {QStringLiteral("TidyMarkupTeach"), QStringLiteral("New tags")},
        {QStringLiteral("TidyMarkupXForm"), QStringLiteral("Markup transformation")},
        {QStringLiteral("TidyPrettyPrint"), QStringLiteral("Layout of the output")},
    };
    if (const auto found = titles.constFind(category); found != titles.constEnd())
        return *found;
    // A category a newer tidy brings: its name in words, "TidyNewThing"
    // as "New thing".
    QString words = category.startsWith(QLatin1String("Tidy")) ? category.mid(4) : category;
    // Reached for an empty category and for "Tidy" alone; it also guards front() below, which
    // needs at least one character.
    if (words.isEmpty())
        return QStringLiteral("Other");
    QString title(words.front());
    for (qsizetype i = 1; i < words.size(); ++i) {
        // A capital starts a new word only after a character that is not one. The look back goes
        // to words, not to title, so letters already lowered do not disturb the test.
        if (words.at(i).isUpper() && !words.at(i - 1).isUpper())
            title += QLatin1Char(' ') + words.at(i).toLower();
        else
            title += words.at(i);
    }
    return title;
}
