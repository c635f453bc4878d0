#include "core/CheckReport.h"

#include "core/PathCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace CheckReport {

QString messageText(const FiledLine &line)
{
    const QString &text = line.text;
    // "line 3 column 5 - Warning: x", "path:3:5: Access: x" and "Error: x"
    // all give "x". The marker that comes first is the message's own.
    qsizetype first = -1;
    qsizetype length = 0;
    for (const QLatin1String marker : {QLatin1String("Warning: "), QLatin1String("Error: "), QLatin1String("Access: ")}) {
        const qsizetype at = text.indexOf(marker);
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            length = marker.size();
        }
    }
    // Away from the start, a marker is taken as a prefix only when the line has a valid position.
    // "See Error: x" without one stays whole, whereas "Error: x" is cut to "x" either way.
    if (first >= 0 && (first == 0 || line.position.isValid()))
        return text.mid(first + length);
    return text;
}

namespace {

// Where " (ID)" begins at the end of `text`, or -1.
qsizetype idStart(const QString &text)
{
    if (!text.endsWith(QLatin1Char(')')))
        return -1;
    const qsizetype open = text.lastIndexOf(QLatin1String(" ("));
    // Refuses a missing " (" (-1) and one at index 0, so some text always stands before the
    // identifier. " (AB)" has 5 characters, which makes two the shortest identifier accepted.
    if (open < 1 || text.size() - open < 5)
        return -1;
    // Between the parentheses a capital A to Z must come first, then capitals, digits or
    // underscores. "(H2_X)" passes; "(2X)" and "(see above)" do not and stay part of the text.
    for (qsizetype i = open + 2; i < text.size() - 1; ++i) {
        const char16_t u = text.at(i).unicode();
        const bool letter = u >= 'A' && u <= 'Z';
        if (!letter && (i == open + 2 || !((u >= '0' && u <= '9') || u == '_')))
            return -1;
    }
    return open;
}

} // namespace

QString messageId(const QString &text)
{
    const qsizetype at = idStart(text);
    // Skips the two characters " (" and leaves off the closing one as well, hence 3 less: "x (AB)"
    // has at = 1 and size 6, so mid(3, 2) gives "AB".
    return at < 0 ? QString() : text.mid(at + 2, text.size() - at - 3);
}

QString withoutMessageId(const QString &text)
{
    const qsizetype at = idStart(text);
    return at < 0 ? text : text.left(at);
}

QString escapedName(const DocPath &path)
{
    const QString shown = path.display();
    QString out;
    out.reserve(shown.size());
    // Doubling the backslash keeps a name holding a backslash and an "n" apart from one holding a
    // line feed. Octal escapes have three digits, 0x1b giving \033, so a digit after them is not
    // read as theirs.
    for (const QChar c : shown) {
        const char16_t u = c.unicode();
        if (u == '\\')
            out += QLatin1String("\\\\");
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\%1").arg(int(u), 3, 8, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString annotation(const DocPath &path, const FiledLine &line)
{
    return annotation(escapedName(path), line);
}

QString annotation(const QString &escapedPath, const FiledLine &line)
{
    const QString severity = MessageSort::severityOf(line.to);
    const QString text = messageText(line);
    // Put together in one piece: a check prints one of these per message.
    if (line.position.isValid())
        return escapedPath + QLatin1Char(':') + QString::number(line.position.line) + QLatin1Char(':')
               + QString::number(line.position.column) + QLatin1String(": ") + severity + QLatin1String(": ") + text;
    return escapedPath + QLatin1String(": ") + severity + QLatin1String(": ") + text;
}

QByteArray jsonObject(const FileReport &report)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), report.path.display());
    // A name that is not UTF-8 shows with U+FFFD; its bytes go beside it, so
    // that two such names never read as one.
    if (report.path.hasRawBytes())
        object.insert(QStringLiteral("path_bytes"), QString::fromLatin1(report.path.bytes().toBase64()));
    QString result = report.result.text();
    object.insert(QStringLiteral("result"), result);
    // A code counts only when the process started and was not ended by a signal. Otherwise
    // exit_status is null, and the "signal" key tells an end by signal from a process that did not
    // start.
    const ExitStatus &exit = report.result.exit;
    if (exit.started && !exit.signaled)
        object.insert(QStringLiteral("exit_status"), exit.code);
    else
        object.insert(QStringLiteral("exit_status"), QJsonValue());
    if (exit.signaled)
        object.insert(QStringLiteral("signal"), exit.signal);
    object.insert(QStringLiteral("changed"), report.result.changed);
    object.insert(QStringLiteral("written"), report.result.changed && !report.result.checkOnly);
    object.insert(QStringLiteral("errors"), report.result.errors);
    object.insert(QStringLiteral("warnings"), report.result.warnings);
    object.insert(QStringLiteral("access"), report.result.access);
    // A 0 is written too: a baseline was given but left out nothing in this file.
    if (report.baselined >= 0)
        object.insert(QStringLiteral("baselined"), report.baselined);
    QJsonArray messages;
    for (size_t i = 0; i < report.lines.size(); ++i) {
        const FiledLine &line = report.lines[i];
        const QString id = report.idOf(i);
        QJsonObject message;
        message.insert(QStringLiteral("id"), id.isEmpty() ? QJsonValue() : QJsonValue(id));
        message.insert(QStringLiteral("line"), line.position.isValid() ? QJsonValue(line.position.line) : QJsonValue());
        message.insert(QStringLiteral("column"),
                       line.position.isValid() ? QJsonValue(line.position.column) : QJsonValue());
        message.insert(QStringLiteral("severity"), MessageSort::severityOf(line.to));
        message.insert(QStringLiteral("text"), messageText(line));
        messages.append(message);
    }
    object.insert(QStringLiteral("messages"), messages);
    // QJsonObject keeps its keys sorted, so the order of the inserts above does not show. Compact
    // output puts the whole object on one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace {

QJsonArray fixedArray(const std::vector<CheckBaseline::Entry> &fixed)
{
    QJsonArray array;
    for (const CheckBaseline::Entry &entry : fixed) {
        QJsonObject object;
        // An entry holds its path as text; going back through DocPath finds out whether it needs
        // path_bytes beside the shown form.
        const DocPath path = DocPath::fromText(entry.path);
        object.insert(QStringLiteral("path"), path.display());
        if (path.hasRawBytes())
            object.insert(QStringLiteral("path_bytes"), QString::fromLatin1(path.bytes().toBase64()));
        object.insert(QStringLiteral("id"), entry.id.isEmpty() ? QJsonValue() : QJsonValue(entry.id));
        object.insert(QStringLiteral("text"), entry.text);
        object.insert(QStringLiteral("count"), entry.count);
        array.append(object);
    }
    return array;
}

} // namespace

QByteArray jsonSummary(const RunSummary &summary, const Totals &totals)
{
    QJsonObject object;
    object.insert(QStringLiteral("files"), summary.files);
    object.insert(QStringLiteral("clean"), summary.clean);
    object.insert(QStringLiteral("changed"), summary.changed);
    object.insert(QStringLiteral("would_change"), summary.wouldChange);
    object.insert(QStringLiteral("with_warnings"), summary.withWarnings);
    object.insert(QStringLiteral("with_access"), summary.withAccess);
    object.insert(QStringLiteral("with_errors"), summary.withErrors);
    object.insert(QStringLiteral("failed"), summary.failed);
    object.insert(QStringLiteral("errors"), totals.errors);
    object.insert(QStringLiteral("warnings"), totals.warnings);
    object.insert(QStringLiteral("access"), totals.access);
    object.insert(QStringLiteral("exit_status"), totals.exitStatus);
    object.insert(QStringLiteral("milliseconds"), totals.milliseconds);
    if (totals.baselineGiven) {
        object.insert(QStringLiteral("baselined"), totals.baselined);
        object.insert(QStringLiteral("fixed"), fixedArray(totals.fixed));
    }
    QJsonObject outer;
    outer.insert(QStringLiteral("summary"), object);
    return QJsonDocument(outer).toJson(QJsonDocument::Compact);
}

namespace {

// The names of a path without "." and empty ones, ".." taken against the
// name before it where there is one. Done on the names themselves, so that
// bytes that are not UTF-8 stay as they are.
QStringList namesOf(const QString &path)
{
    QStringList names;
    // Skipping empty parts also drops a leading "/", so callers test for it themselves.
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("."))
            continue;
        // "a/../../b" becomes "../b": the first ".." removes "a", the second finds no name and is
        // kept. A kept ".." is not removed by another, so "../.." stays two steps up.
        if (name == QLatin1String("..") && !names.isEmpty() && names.constLast() != QLatin1String(".."))
            names.removeLast();
        else
            names << name;
    }
    return names;
}

} // namespace

QString cleanPath(const QString &path)
{
    // An absolute path that comes down to nothing is "/", a relative one ".": "a/.." and the empty
    // text both give ".".
    const QString joined = namesOf(path).join(QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return QLatin1Char('/') + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString relativeUri(const QString &path, const QString &currentFolder)
{
    QStringList names = namesOf(path);
    // A relative path is only tidied, without a look at currentFolder, so it must already be meant
    // from there. An absolute one loses the shared leading names: "/p/site/a.html" from "/p/src"
    // has common = 1 and one ".." for "src", giving "../site/a.html".
    if (path.startsWith(QLatin1Char('/'))) {
        const QStringList base = namesOf(currentFolder);
        qsizetype common = 0;
        while (common < names.size() && common < base.size() && names.at(common) == base.at(common))
            ++common;
        QStringList up;
        for (qsizetype i = common; i < base.size(); ++i)
            up << QStringLiteral("..");
        names = up + names.mid(common);
    }
    // Every byte but the unreserved ones and "/" escaped: a ":" in the first
    // name can never read as a scheme, and bytes that are not UTF-8 stay
    // exact.
    return QString::fromLatin1(PathCodec::encode(names.join(QLatin1Char('/'))).toPercentEncoding("/"));
}

QByteArray sarifDocument(const std::vector<FileReport> &reports, const QString &currentFolder, const Totals &totals)
{
    // A rule per identifier; a line tidy gave none gets one by its kind, so
    // that every result names a rule, as code scanning expects.
    std::map<QString, QString> ruleLevels;
    // Results are gathered before the rules are numbered, since a rule's index is known only when
    // ruleLevels is complete; a second pass below adds it.
    QJsonArray results;
    const auto addResult = [&](const FileReport &report, const QString &rule, const QString &level, const QString &text,
                               const SourcePosition &position, bool access) {
        // emplace does nothing for a rule already there, so its default level is the one first
        // seen. A later result with another level still carries its own.
        ruleLevels.emplace(rule, level);
        QJsonObject region;
        // A message without a place gets no region, just the file. A column below 1 is left out
        // while the line stays, as SARIF counts columns from 1.
        if (position.isValid()) {
            region.insert(QStringLiteral("startLine"), position.line);
            if (position.column >= 1)
                region.insert(QStringLiteral("startColumn"), position.column);
        }
        QJsonObject physical;
        physical.insert(QStringLiteral("artifactLocation"),
                        QJsonObject{{QStringLiteral("uri"), relativeUri(report.path.text(), currentFolder)}});
        if (!region.isEmpty())
            physical.insert(QStringLiteral("region"), region);
        QJsonObject result;
        result.insert(QStringLiteral("ruleId"), rule);
        result.insert(QStringLiteral("level"), level);
        result.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("text"), text}});
        result.insert(QStringLiteral("locations"),
                      QJsonArray{QJsonObject{{QStringLiteral("physicalLocation"), physical}}});
        if (totals.baselineGiven)
            result.insert(QStringLiteral("baselineState"), QStringLiteral("new"));
        // SARIF has no level for accessibility findings: they go out as warnings, and this
        // property keeps them recognisable.
        if (access)
            result.insert(QStringLiteral("properties"),
                          QJsonObject{{QStringLiteral("severity"), QStringLiteral("access")}});
        results.append(result);
    };
    for (const FileReport &report : reports) {
        // Remembers whether a line at error level was written for this file. A failed file without
        // one gets a velquin-failed result from its result text, so that the failure shows in the
        // log.
        bool saidWhyFailed = false;
        for (size_t i = 0; i < report.lines.size(); ++i) {
            const FiledLine &line = report.lines[i];
            const QString severity = MessageSort::severityOf(line.to);
            // Accessibility findings fail a check as warnings do.
            const QString level = line.to.errors ? QStringLiteral("error") : QStringLiteral("warning");
            QString rule = report.idOf(i);
            if (rule.isEmpty())
                rule = line.ownNote ? QStringLiteral("velquin-") + severity : QStringLiteral("tidy-") + severity;
            saidWhyFailed = saidWhyFailed || line.to.errors;
            addResult(report, rule, level, messageText(line), line.position, line.to.access && !line.to.errors);
        }
        if (report.result.worst() == DocumentResult::Worst::Failed && !saidWhyFailed)
            addResult(report, QStringLiteral("velquin-failed"), QStringLiteral("error"), report.result.text(), {}, false);
    }
    QJsonArray rules;
    std::map<QString, int> ruleIndex;
    // std::map goes through its keys in order, so the rules come out sorted by identifier whatever
    // the order of the files. The size before the append is the rule's index, from 0.
    for (const auto &[id, level] : ruleLevels) {
        ruleIndex[id] = int(rules.size());
        rules.append(QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("defaultConfiguration"), QJsonObject{{QStringLiteral("level"), level}}},
        });
    }
    // toObject gives a copy, so the changed object has to be stored back. The lookup finds its
    // rule each time, because addResult enters the rule before it appends a result.
    for (qsizetype i = 0; i < results.size(); ++i) {
        QJsonObject result = results.at(i).toObject();
        result.insert(QStringLiteral("ruleIndex"), ruleIndex[result.value(QStringLiteral("ruleId")).toString()]);
        results[i] = result;
    }
    const QString version = QStringLiteral("%1.%2.%3.%4")
                                .arg(VELQUIN_VERSION_MAJOR)
                                .arg(VELQUIN_VERSION_MINOR)
                                .arg(VELQUIN_VERSION_PATCH)
                                .arg(VELQUIN_VERSION_TWEAK);
    QJsonObject driver;
    driver.insert(QStringLiteral("name"), QStringLiteral("Velquin"));
    driver.insert(QStringLiteral("version"), version);
    driver.insert(QStringLiteral("rules"), rules);
    QJsonObject run;
    run.insert(QStringLiteral("tool"), QJsonObject{{QStringLiteral("driver"), driver}});
    run.insert(QStringLiteral("results"), results);
    // Findings do not make a run unsuccessful: status 1 or 2 still gives true, while 3, a file
    // that could not be checked, gives false.
    run.insert(QStringLiteral("invocations"),
               QJsonArray{QJsonObject{{QStringLiteral("executionSuccessful"), totals.exitStatus < 3},
                                      {QStringLiteral("exitCode"), totals.exitStatus}}});
    if (totals.baselineGiven)
        run.insert(QStringLiteral("properties"), QJsonObject{{QStringLiteral("baselined"), totals.baselined},
                                                             {QStringLiteral("fixed"), fixedArray(totals.fixed)}});
    QJsonObject log;
    log.insert(QStringLiteral("$schema"),
               QStringLiteral(
                   "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json"));
    log.insert(QStringLiteral("version"), QStringLiteral("2.1.0"));
    log.insert(QStringLiteral("runs"), QJsonArray{run});
    return QJsonDocument(log).toJson(QJsonDocument::Indented);
}

int exitStatus(DocumentResult::Worst worst, FailOn failOn, int findings, int maxFindings)
{
    // The enumeration's numbers serve as exit statuses, so reordering it would change what callers
    // see.
    int status = int(worst);
    // Failed skips the threshold and keeps its status even with FailOn::Never. With FailOn::Error
    // a Warning drops to 0 and an Error stays as it is.
    if (worst != DocumentResult::Worst::Failed) {
        if (failOn == FailOn::Never)
            status = 0;
        else if (failOn == FailOn::Error && worst == DocumentResult::Worst::Warning)
            status = 0;
    }
    // Comes after the threshold so that it can raise what that lowered: with FailOn::Never and
    // maxFindings 10, 11 findings give 1 and 10 give 0. qMax leaves a higher status alone.
    if (maxFindings >= 0 && findings > maxFindings)
        status = qMax(status, int(DocumentResult::Worst::Warning));
    return status;
}

namespace {

// GitHub's escapes for a command's message, and further for its properties.
QString githubData(const QString &text)
{
    QString out = text;
    // The percent sign has to go first. Done last, it would turn the "%0A" of a line feed into
    // "%250A", which reads back as the text "%0A".
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    out.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return out;
}

QString githubProperty(const QString &text)
{
    // Colon and comma are escaped only here, because they delimit a command's properties; in the
    // message they may stand.
    return githubData(text).replace(QLatin1Char(':'), QLatin1String("%3A")).replace(QLatin1Char(','), QLatin1String("%2C"));
}

// Text as XML 1.0 can hold it, escaped for an attribute or an element.
QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A surrogate pair is copied as its two units, with ++i stepping over the second. Half a
        // pair on its own falls to the next test and becomes U+FFFD.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF) {
            out += QChar(QChar::ReplacementCharacter);
        } else if (u == '&') {
            out += QLatin1String("&amp;");
        } else if (u == '<') {
            out += QLatin1String("&lt;");
        } else if (u == '>') {
            out += QLatin1String("&gt;");
        } else if (u == '"') {
            out += QLatin1String("&quot;");
        } else if (u == '\n') {
            // Line breaks and tabs are written as references because an XML reader turns literal
            // ones in an attribute into blanks.
            out += QLatin1String("&#10;");
        } else if (u == '\r') {
            out += QLatin1String("&#13;");
        } else if (u == '\t') {
            out += QLatin1String("&#9;");
        } else {
            out += c;
        }
    }
    return out;
}

QString shownPath(const DocPath &path)
{
    return xmlText(path.display());
}

} // namespace

QString githubCommand(const DocPath &path, const FiledLine &line)
{
    const QString kind = line.to.errors ? QStringLiteral("error") : QStringLiteral("warning");
    QString properties = QStringLiteral("file=") + githubProperty(path.display());
    if (line.position.isValid())
        properties += QStringLiteral(",line=%1,col=%2").arg(line.position.line).arg(line.position.column);
    // All three values go into one arg call, which does not look for place markers in what it has
    // inserted. Chained calls would: the "%3A" of an escaped colon holds "%3".
    return QStringLiteral("::%1 %2::%3").arg(kind, properties, githubData(messageText(line)));
}

QByteArray checkstyleDocument(const std::vector<FileReport> &reports)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n");
    for (const FileReport &report : reports) {
        xml += QStringLiteral("<file name=\"%1\">\n").arg(shownPath(report.path));
        for (const FiledLine &line : report.lines) {
            const QString severity = line.to.errors ? QStringLiteral("error") : QStringLiteral("warning");
            xml += QStringLiteral("<error");
            if (line.position.isValid())
                xml += QStringLiteral(" line=\"%1\" column=\"%2\"").arg(line.position.line).arg(line.position.column);
            // Severity is just error or warning here, so an accessibility finding is told apart by
            // its source, "tidy.access".
            xml += QStringLiteral(" severity=\"%1\" message=\"%2\" source=\"tidy.%3\"/>\n")
                       .arg(severity, xmlText(messageText(line)), MessageSort::severityOf(line.to));
        }
        // Written for a failed file even when its lines already hold errors, unlike in
        // sarifDocument.
        if (report.result.worst() == DocumentResult::Worst::Failed)
            xml += QStringLiteral("<error severity=\"error\" message=\"%1\" source=\"velquin\"/>\n")
                       .arg(xmlText(report.result.text()));
        xml += QStringLiteral("</file>\n");
    }
    xml += QStringLiteral("</checkstyle>\n");
    return xml.toUtf8();
}

QByteArray junitDocument(const std::vector<FileReport> &reports, qint64 milliseconds)
{
    int failures = 0;
    int errors = 0;
    QString cases;
    for (const FileReport &report : reports) {
        const QString name = shownPath(report.path);
        cases += QStringLiteral("    <testcase classname=\"tidy\" name=\"%1\" file=\"%1\">\n").arg(name);
        // Each file counts at most once: as an error when it failed, its lines then not listed,
        // else as one failure however many messages it has. A file with neither keeps an empty
        // testcase, which counts as passed.
        if (report.result.worst() == DocumentResult::Worst::Failed) {
            ++errors;
            cases += QStringLiteral("      <error message=\"%1\"/>\n").arg(xmlText(report.result.text()));
        } else if (!report.lines.empty()) {
            ++failures;
            QStringList annotations;
            for (const FiledLine &line : report.lines)
                annotations << annotation(report.path, line);
            const QString type = report.result.worst() == DocumentResult::Worst::Error ? QStringLiteral("error")
                                                                                       : QStringLiteral("warning");
            cases += QStringLiteral("      <failure type=\"%1\" message=\"%2\">%3</failure>\n")
                         .arg(type, xmlText(report.result.text()), xmlText(annotations.join(QLatin1Char('\n'))));
        }
        cases += QStringLiteral("    </testcase>\n");
    }
    // The outer and the inner element both carry these counts, as there is one suite. 1234
    // milliseconds give time="1.234".
    const QString counts = QStringLiteral("tests=\"%1\" failures=\"%2\" errors=\"%3\" time=\"%4\"")
                               .arg(reports.size())
                               .arg(failures)
                               .arg(errors)
                               .arg(double(milliseconds) / 1000.0, 0, 'f', 3);
    // The cases are added after arg has run. As part of the template, a "%1" in a file name or
    // message would be replaced by the counts.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"velquin --check\" %1>\n"
                           "  <testsuite name=\"tidy\" %1>\n")
                .arg(counts)
            + cases + QStringLiteral("  </testsuite>\n</testsuites>\n"))
        .toUtf8();
}

} // namespace CheckReport
