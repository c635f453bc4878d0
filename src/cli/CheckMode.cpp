#include "cli/CheckMode.h"

#include "core/BatchRun.h"
#include "core/CheckBaseline.h"
#include "core/CheckReport.h"
#include "core/PathCodec.h"
#include "core/RunPlan.h"
#include "core/RunSummary.h"
#include "core/TidyCommand.h"
#include "core/TidyOptionSettings.h"
#include "engine/BackupStore.h"
#include "engine/FileCollector.h"
#include "engine/RunController.h"
#include "engine/TidyBatches.h"
#include "engine/TidyConfigProbe.h"
#include "engine/TidyOptionsModel.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/IniStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace CheckMode {

namespace {

// Status for what keeps the check from being carried out as asked: a wrong command line, options
// tidy refuses, a baseline that cannot be read or written, no documents found, or a tidy that
// cannot be started.
constexpr int kBadCommandLine = 3;

// Decides when output appears as well as its shape: Text and Github print a file's lines as it
// finishes, Json one array element per file, and the other three hold their reports back until
// finish writes one document.
enum class Format { Text, Json, Github, Checkstyle, Junit, Sarif };

struct Options
{
    int jobs = 1;
    int batchSize = TidyBatches::kDocuments;
    QString tidyOptions;
    Format format = Format::Text;
    CheckReport::FailOn failOn = CheckReport::FailOn::Warning;
    int maxWarnings = -1;
    QStringList excludes;
    bool allowEmpty = false;
    QStringList paths;
    bool help = false;
    QString stdinName = QStringLiteral("<stdin>");
    QString baseline;
    QString writeBaseline;
    int shard = 0; // 1..shards; 0: no sharding
    int shards = 0;
    // The choices of the window's options (its Velquin.ini) apply too.
    bool savedOptions = true;
};

// Takes a whole number from `low` to `high` into `into`; the complaint
// otherwise.
QString numberFrom(const QString &name, const QString &value, int low, int high, int &into)
{
    bool ok = false;
    into = value.toInt(&ok);
    if (ok && into >= low && into <= high)
        return {};
    if (high == INT_MAX)
        return QStringLiteral("%1 takes a number from %2 on, not \"%3\"").arg(name).arg(low).arg(value);
    return QStringLiteral("%1 takes a number from %2 to %3, not \"%4\"").arg(name).arg(low).arg(high).arg(value);
}

// Sets `into` to what the choice named `value` means, or says which names
// `name` takes, in the order given.
template <typename T>
QString choiceFrom(const QString &name, std::initializer_list<std::pair<const char *, T>> choices, const QString &value,
                   T &into)
{
    QStringList names;
    for (const auto &[choice, meaning] : choices) {
        if (value == QLatin1String(choice)) {
            into = meaning;
            return {};
        }
        names << QString::fromLatin1(choice);
    }
    const QString last = names.takeLast();
    return QStringLiteral("%1 is %2 or %3, not \"%4\"").arg(name, names.join(QStringLiteral(", ")), last, value);
}

// One of the check's own options: what a value given to it does, or the
// complaint about that value.
struct OptionRule
{
    const char *name;
    bool takesValue;
    std::function<QString(Options &options, const QString &value)> take;
};

const std::vector<OptionRule> &optionRules()
{
    static const std::vector<OptionRule> rules = {
        {"--help", false, [](Options &o, const QString &) { return o.help = true, QString(); }},
        {"--jobs", true,
         [](Options &o, const QString &v) { return numberFrom(QStringLiteral("--jobs"), v, 1, 256, o.jobs); }},
        {"--batch-size", true,
         [](Options &o, const QString &v) { return numberFrom(QStringLiteral("--batch-size"), v, 1, 1000, o.batchSize); }},
        {"--options", true, [](Options &o, const QString &v) { return o.tidyOptions = v, QString(); }},
        {"--format", true,
         [](Options &o, const QString &v) {
             return choiceFrom(QStringLiteral("--format"),
                               {{"text", Format::Text},
                                {"json", Format::Json},
                                {"github", Format::Github},
                                {"checkstyle", Format::Checkstyle},
                                {"junit", Format::Junit},
                                {"sarif", Format::Sarif}},
                               v, o.format);
         }},
        {"--fail-on", true,
         [](Options &o, const QString &v) {
             return choiceFrom(QStringLiteral("--fail-on"),
                               {{"error", CheckReport::FailOn::Error},
                                {"warning", CheckReport::FailOn::Warning},
                                {"never", CheckReport::FailOn::Never}},
                               v, o.failOn);
         }},
        {"--max-warnings", true,
         [](Options &o, const QString &v) {
             return numberFrom(QStringLiteral("--max-warnings"), v, 0, INT_MAX, o.maxWarnings);
         }},
        {"--exclude", true, [](Options &o, const QString &v) { return o.excludes << v, QString(); }},
        {"--allow-empty", false, [](Options &o, const QString &) { return o.allowEmpty = true, QString(); }},
        {"--no-saved-options", false, [](Options &o, const QString &) { return o.savedOptions = false, QString(); }},
        {"--stdin-name", true,
         [](Options &o, const QString &v) {
             if (v.isEmpty())
                 return QStringLiteral("--stdin-name needs a name");
             o.stdinName = v;
             return QString();
         }},
        {"--baseline", true, [](Options &o, const QString &v) { return o.baseline = v, QString(); }},
        {"--write-baseline", true, [](Options &o, const QString &v) { return o.writeBaseline = v, QString(); }},
        {"--shard", true,
         [](Options &o, const QString &v) {
             static const QRegularExpression form(QStringLiteral("^([0-9]{1,6})/([0-9]{1,6})$"));
             const QRegularExpressionMatch match = form.match(v);
             o.shard = match.hasMatch() ? match.captured(1).toInt() : 0;
             o.shards = match.hasMatch() ? match.captured(2).toInt() : 0;
             if (o.shard < 1 || o.shard > o.shards)
                 return QStringLiteral("--shard takes K/N, the K-th of N parts with 1 <= K <= N, not \"%1\"").arg(v);
             return QString();
         }},
    };
    return rules;
}

bool parse(const QStringList &arguments, Options &options, QString &error)
{
    bool onlyPaths = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // A lone "-" and everything after "--" are names; anything else that
        // starts with "-" is an option, so a mistyped one never passes for a
        // file name.
        if (onlyPaths || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            options.paths << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            onlyPaths = true;
            continue;
        }
        // "--name value" or "--name=value" for an option with a value.
        const QString name = a.section(QLatin1Char('='), 0, 0);
        const auto rule = std::find_if(optionRules().begin(), optionRules().end(), [&](const OptionRule &r) {
            return name == QLatin1String(r.name) && (r.takesValue || name == a);
        });
        if (rule == optionRules().end()) {
            error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
        QString value;
        if (name != a) {
            value = a.mid(name.size() + 1);
        } else if (rule->takesValue) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            value = arguments.at(++i);
        }
        error = rule->take(options, value);
        if (!error.isEmpty())
            return false;
    }
    if (options.paths.isEmpty() && !options.help) {
        error = QStringLiteral("no file or folder to check");
        return false;
    }
    if (options.paths.count(QStringLiteral("-")) > 1) {
        error = QStringLiteral("standard input (\"-\") can be read only once");
        return false;
    }
    return true;
}

// The last word of the user's options on tidy's message identifiers, if
// they say any.
std::optional<bool> muteIdSetting(const QStringList &arguments)
{
    // Stays empty when the options do not mention the setting. The caller tells that apart from a
    // "no": empty lets the check's own request for identifiers stand.
    std::optional<bool> setting;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The option comes with its value as the next argument or after an equals sign; mid(10)
        // below skips the ten characters of "--mute-id=". A bare option at the very end has no
        // value and is passed over.
        QString value;
        if (arguments.at(i) == QLatin1String("--mute-id") && i + 1 < arguments.size())
            value = arguments.at(++i);
        else if (arguments.at(i).startsWith(QLatin1String("--mute-id=")))
            value = arguments.at(i).mid(10);
        else
            continue;
        // Case does not matter, and a value outside the list below counts as no. The loop goes on
        // after a match, so a later setting replaces an earlier one: "--mute-id no --mute-id=yes"
        // ends as yes.
        value = value.toLower();
        setting = value == QLatin1String("yes") || value == QLatin1String("y") || value == QLatin1String("true")
                  || value == QLatin1String("t") || value == QLatin1String("1");
    }
    return setting;
}

// What becomes of the identifiers tidy appends to its messages.
enum class Ids {
    Strip, // the check asked for them: taken off the text, given apart
    Keep,  // the user asked for them: left in the text, given apart too
    None,  // the user turned them off
};

// A stable number for a path, the same on every machine and in every run
// (FNV-1a over its bytes): which shard a file falls in depends on its own
// name only.
quint64 pathHash(const QString &path)
{
    // The start value and the multiplier are the constants FNV defines for 64 bits. With others,
    // machines that share the parts among them would disagree on who checks which file. The
    // product wraps around in unsigned arithmetic, which the method counts on.
    quint64 hash = 14695981039346656037ULL;
    for (const char byte : PathCodec::encode(path)) {
        // char is signed on some platforms: there the byte 0xE9 is -23, and widened without the
        // cast it would set the upper 56 bits too and give another hash than elsewhere.
        hash ^= quint8(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The name a message of a file is kept under in a baseline: the path as
// given, cleaned, so that "./site/a.html" and "site//a.html" are one.
QString baselinePath(const QString &shown)
{
    // Messages recorded, messages looked up and the list of files checked all go through here. If
    // one of them did not, a message could be stored under one name and missed under another.
    return CheckReport::cleanPath(shown);
}

// Adds the line end itself, so callers pass the text without one. It does not flush.
void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Collects each document's lines while it runs and prints them, in list
// order, when it is done.
class CheckOutput : public RunSink
{
public:
    // The list is kept by reference and the stream is not owned, so both have to outlive this
    // object; run declares its list before it. Index 0 of the list belongs to position 1.
    CheckOutput(const QStringList &shown, Format format, FILE *out) : m_shown(shown), m_format(format), m_out(out) {}

    // The scratch file standard input was copied to, and the position of
    // its entry: its messages carry the name the user gave instead.
    void setStandardInput(int position, const QString &scratchPath)
    {
        m_stdinPosition = position;
        m_stdinScratch = scratchPath;
    }
    void setIds(Ids ids) { m_ids = ids; }
    // Known messages are left out and fail nothing; what remains of the
    // baseline afterwards was fixed.
    void setBaseline(CheckBaseline *baseline) { m_baseline = baseline; }
    // Whether seen() is wanted: recording every message costs a check of
    // many files more than its formatting.
    void setRecordsSeen(bool records) { m_recordsSeen = records; }
    const CheckBaseline &seen() const { return m_seen; }

    void entryStarting(int) override {}
    void announce(int, const DocPath &) override {}
    void lineAdded(int position, const FiledLine &line) override { m_lines[position].push_back(line); }
    void lastLineUpdated(int position, const FiledLine &line) override { m_lines[position].back() = line; }
    void entryFinished(int position, const DocumentResult &result) override
    {
        m_summary.add(result);
        m_totals.errors += result.errors;
        m_totals.warnings += result.warnings;
        m_totals.access += result.access;
        CheckReport::FileReport report{DocPath::fromText(m_shown.at(position - 1)), result, std::move(m_lines[position])};
        m_lines.erase(position);
        // The last line may have turned out to belong to no list (the
        // table-summary warning, once whole): it is no message.
        std::erase_if(report.lines, [](const FiledLine &line) { return !line.to.errors && !line.to.progress; });
        if (position == m_stdinPosition) {
            for (FiledLine &line : report.lines)
                line.text.replace(m_stdinScratch, report.path.display());
        }
        takeIds(report);
        const DocumentResult::Worst worst = applyBaseline(report);
        m_worst = std::max(m_worst, worst);
        switch (m_format) {
        case Format::Json: {
            const QByteArray object = CheckReport::jsonObject(report);
            std::fputs(m_first ? "[\n" : ",\n", m_out);
            std::fwrite(object.constData(), 1, size_t(object.size()), m_out);
            break;
        }
        case Format::Text: {
            const QString name = CheckReport::escapedName(report.path);
            for (const FiledLine &line : report.lines)
                print(m_out, CheckReport::annotation(name, line));
            break;
        }
        case Format::Github:
            for (const FiledLine &line : report.lines)
                print(m_out, CheckReport::githubCommand(report.path, line));
            break;
        case Format::Checkstyle:
        case Format::Junit:
        case Format::Sarif:
            // One document with every file in it, in list order.
            m_reports.push_back(std::move(report));
            break;
        }
        m_first = false;
        std::fflush(m_out);
    }

    // What fails the check: tidy's own results, or with a baseline what
    // is new.
    DocumentResult::Worst worst() const { return m_baseline ? m_worst : m_summary.worst; }
    // The number held against --max-warnings: warnings and accessibility findings, without errors.
    int findings() const { return m_findings; }
    int baselined() const { return m_baselined; }
    // Paths (as a baseline names them) of the files checked.
    const std::set<QString> &checked() const { return m_checked; }

    void finish(FILE *err, const CheckReport::Totals &given, const QString &note)
    {
        // The caller supplies the time, the exit status and what became of the baseline. The
        // counts come from what was collected here and replace whatever the caller's copy holds.
        CheckReport::Totals totals = given;
        totals.errors = m_totals.errors;
        totals.warnings = m_totals.warnings;
        totals.access = m_totals.access;
        totals.baselined = m_baselined;
        if (m_format == Format::Json) {
            const QByteArray summary = CheckReport::jsonSummary(m_summary, totals);
            // If no file was reported, m_first is still set and the array is opened here, so an
            // empty run also gives a complete array, with the summary as its only element.
            std::fputs(m_first ? "[\n" : ",\n", m_out);
            std::fwrite(summary.constData(), 1, size_t(summary.size()), m_out);
            std::fputs("\n]\n", m_out);
        }
        if (m_format == Format::Checkstyle || m_format == Format::Junit || m_format == Format::Sarif) {
            // These can be built only now: the JUnit document takes the run time and the SARIF one
            // the totals, and both need the last file's report.
            const QByteArray document = m_format == Format::Checkstyle ? CheckReport::checkstyleDocument(m_reports)
                                        : m_format == Format::Junit
                                            ? CheckReport::junitDocument(m_reports, totals.milliseconds)
                                            : CheckReport::sarifDocument(m_reports, QDir::currentPath(), totals);
            std::fwrite(document.constData(), 1, size_t(document.size()), m_out);
        }
        // The summary goes where a reader of the messages looks, but never
        // into a document that a tool parses.
        const bool document = m_format != Format::Text && m_format != Format::Github;
        if (!note.isEmpty())
            print(document ? err : m_out, note);
        print(document ? err : m_out, m_summary.text(totals.milliseconds));
        std::fflush(m_out);
    }

private:
    // Adds one identifier per line, empty where there is none, so that index i means the same
    // message in ids and in lines. The program's own notes are not searched for one. With
    // Ids::None the list stays empty.
    void takeIds(CheckReport::FileReport &report) const
    {
        if (m_ids == Ids::None)
            return;
        for (FiledLine &line : report.lines) {
            const QString id = line.ownNote ? QString() : CheckReport::messageId(line.text);
            report.ids.push_back(id);
            // Strips only after the identifier was read above, as the text no longer holds it
            // afterwards.
            if (!id.isEmpty() && m_ids == Ids::Strip)
                line.text = CheckReport::withoutMessageId(line.text);
        }
    }

    // Records the file's messages for a new baseline, leaves out those the
    // given one knows, and says what the file comes to without them.
    DocumentResult::Worst applyBaseline(CheckReport::FileReport &report)
    {
        if (!m_baseline && !m_recordsSeen) {
            m_findings += report.result.warnings + report.result.access;
            return report.result.worst();
        }
        const QString path = baselinePath(report.path.text());
        if (m_baseline)
            m_checked.insert(path);
        int known = 0;
        DocumentResult::Worst worst = DocumentResult::Worst::Clean;
        int findings = 0;
        std::vector<FiledLine> kept;
        std::vector<QString> keptIds;
        for (size_t i = 0; i < report.lines.size(); ++i) {
            const FiledLine &line = report.lines[i];
            const QString id = report.idOf(i);
            // The program's own notes say why a file failed: that fails the
            // check whatever a baseline says.
            if (!line.ownNote) {
                const QString text = CheckReport::withoutMessageId(CheckReport::messageText(line));
                m_seen.add(path, id, text);
                if (m_baseline && m_baseline->take(path, id, text)) {
                    ++known;
                    continue;
                }
            }
            if (line.to.errors)
                worst = DocumentResult::Worst::Error;
            else if (worst == DocumentResult::Worst::Clean)
                worst = DocumentResult::Worst::Warning;
            if (!line.to.errors)
                ++findings;
            kept.push_back(line);
            keptIds.push_back(id);
        }
        if (!m_baseline) {
            m_findings += report.result.warnings + report.result.access;
            return report.result.worst();
        }
        report.lines = std::move(kept);
        report.ids = std::move(keptIds);
        report.baselined = known;
        m_baselined += known;
        // A file none of whose messages are known stands as tidy left it,
        // whatever its exit status says.
        if (known == 0 || report.result.worst() == DocumentResult::Worst::Failed) {
            m_findings += report.result.warnings + report.result.access;
            return report.result.worst();
        }
        m_findings += findings;
        return worst;
    }

    const QStringList &m_shown;
    Format m_format;
    FILE *m_out;
    std::map<int, std::vector<FiledLine>> m_lines;
    std::vector<CheckReport::FileReport> m_reports;
    RunSummary m_summary;
    CheckReport::Totals m_totals;
    int m_findings = 0;
    bool m_first = true;
    int m_stdinPosition = -1;
    QString m_stdinScratch;
    Ids m_ids = Ids::Strip;
    CheckBaseline *m_baseline = nullptr;
    bool m_recordsSeen = true;
    CheckBaseline m_seen;
    int m_baselined = 0;
    DocumentResult::Worst m_worst = DocumentResult::Worst::Clean;
    std::set<QString> m_checked;
};

// Copies standard input into `target` in pieces, so a document of any size
// is held in memory no more than the files the check reads are.
bool copyStandardInput(const QString &target, QString &error)
{
    QFile in;
    QFile out(target);
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        // The target is opened only after standard input could be, so in.isOpen() tells which of
        // the two failed and whose error text applies.
        error = in.isOpen() ? out.errorString() : in.errorString();
        return false;
    }
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    while (true) {
        // A pipe may hand over less than a full piece. Only 0 ends the copy, and below just the
        // bytes received are written, not the whole buffer.
        const qint64 got = in.read(piece.data(), piece.size());
        if (got < 0) {
            error = in.errorString();
            return false;
        }
        if (got == 0)
            break;
        if (out.write(piece.constData(), got) != got) {
            error = out.errorString();
            return false;
        }
    }
    // QFile buffers what it writes, so a full disk may show only here. Without the test a copy cut
    // short would be checked as if it were the whole document.
    if (!out.flush()) {
        error = out.errorString();
        return false;
    }
    return true;
}

// Whether a file found below a folder is left out: a pattern with a "/" is
// matched against its path below the folder and each folder on the way, one
// without against each name on the way, so "vendor" or "*.min.html" leave
// out what a user expects.
bool isExcluded(const QString &below, const std::vector<QRegularExpression> &patterns, const std::vector<bool> &withSlash)
{
    // The file's own name is the last of these. For "site/vendor/x.html" the pattern "vendor" is
    // tried on "site", then on "vendor", and matches; "site/vendor" is tried on "site", then on
    // "site/vendor", and matches there. Everything below a matching folder is thus left out.
    const QStringList names = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The two vectors run side by side: withSlash[p] says how patterns[p] is to be matched, so
    // they need the same length.
    for (size_t p = 0; p < patterns.size(); ++p) {
        QString prefix;
        for (const QString &name : names) {
            prefix = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
            if (patterns[p].match(withSlash[p] ? prefix : name).hasMatch())
                return true;
        }
    }
    return false;
}

// The user's choices for tidy's options, from the settings file the window
// keeps them in; read only, so nothing is made where there is none.
struct Chosen
{
    TidyOptionSettings options;
    bool folderConfig = false; // a folder's own tidy.conf applies below it
};
Chosen chosenOptions()
{
    const QString name = QStringLiteral("Velquin.ini");
    const QString path =
        AppPaths::keptBesideProgram(name) ? AppPaths::programDir() + name : AppPaths::userConfigDir() + name;
    const IniStore store(path);
    return {TidyOptionSettings::fromIni(store.document()),
            store.readBool(TidyOptionsModel::kFolderConfigSection, TidyOptionsModel::kFolderConfigKey, false)};
}

} // namespace

QString usage()
{
    return QStringLiteral("Usage: velquin --check [OPTION]... [--] PATH...\n"
                          "\n"
                          "Runs HTML Tidy over every file given and every HTML file (extension .htm*)\n"
                          "in the folders given, without a window, and prints tidy's messages as\n"
                          "  path:line:column: warning|access|error: text\n"
                          "(\"access\" for an accessibility finding), followed by a summary line.\n"
                          "Documents are only checked: nothing is written unless the options ask for\n"
                          "it (-m, -modify, --write-back yes), and then each document is replaced\n"
                          "safely with a backup that \"velquin\" can undo. A document that tidy would\n"
                          "rewrite is counted as \"would change\" when only checked, as \"changed\"\n"
                          "when written. Each document is read in an encoding that keeps every\n"
                          "character; one that cannot be read without loss is reported as failed and\n"
                          "left alone. A name with control characters or backslashes is printed\n"
                          "with C escapes (\\n, \\t, \\\\, \\ooo).\n"
                          "\n"
                          "A PATH of \"-\" reads one document from standard input (into a private\n"
                          "scratch file, in pieces, so any size a file may have); its messages carry\n"
                          "the name --stdin-name gives. Nothing is written back for it: options that\n"
                          "ask for write-back are refused with status 3 when \"-\" is given. A file\n"
                          "named \"-\" is given as \"./-\".\n"
                          "\n"
                          "  --jobs N           run up to N copies of tidy at once (default 1)\n"
                          "  --batch-size N     documents that are only checked go to tidy up to N at\n"
                          "                     a time (default 100), which is several times faster for\n"
                          "                     small pages; each still gets its own messages and\n"
                          "                     status, and a batch that fails is run again in parts.\n"
                          "                     1 gives each document a tidy of its own. Not used with\n"
                          "                     options that make tidy quiet, write elsewhere or use\n"
                          "                     the --gnu-emacs form\n"
                          "  --options TEXT     tidy's options, split at blanks, double quotes group;\n"
                          "                     they win over the options chosen in the window's \"Tidy\n"
                          "                     options...\" (kept in its Velquin.ini), which apply too\n"
                          "  --no-saved-options leaves out the options chosen in the window and its\n"
                          "                     folder tidy.conf choice: only --options and tidy's own\n"
                          "                     configuration apply\n"
                          "  --format FORMAT    text (default); json: one object per file in an array,\n"
                          "                     each message with tidy's identifier (\"id\"), and last\n"
                          "                     {\"summary\": {...}} with the totals and the exit status;\n"
                          "                     github: workflow commands that annotate the files;\n"
                          "                     checkstyle, junit or sarif (SARIF 2.1.0, for code\n"
                          "                     scanning): one document at the end\n"
                          "  --fail-on LEVEL    what fails the check: error, warning (default), never\n"
                          "  --max-warnings N   fail too when warnings and accessibility findings\n"
                          "                     together are more than N\n"
                          "  --exclude GLOB     leave out files found in folders whose path below the\n"
                          "                     folder matches (a GLOB without \"/\" matches any one\n"
                          "                     name on the way: \"vendor\", \"*.min.html\"); repeatable\n"
                          "  --allow-empty      finding no HTML file is a success, not an error\n"
                          "  --stdin-name NAME  the name of the document read from \"-\" (default\n"
                          "                     <stdin>)\n"
                          "  --write-baseline FILE\n"
                          "                     record the messages found in FILE: per path, tidy's\n"
                          "                     identifier and text, how often (no line numbers),\n"
                          "                     sorted, so that it diffs well under version control\n"
                          "  --baseline FILE    messages recorded in FILE (up to their count) are not\n"
                          "                     shown and fail nothing, only new ones do; recorded\n"
                          "                     ones no longer found in the files checked are reported\n"
                          "                     as fixed (a line on standard error, \"fixed\" in JSON\n"
                          "                     and SARIF). A damaged FILE is status 3\n"
                          "  --shard K/N        check only the K-th of N parts of the files selected\n"
                          "                     (after --exclude), chosen by a hash of each path below\n"
                          "                     the folder given, so adding a file moves no other; the\n"
                          "                     parts 1/N to N/N together check every file once. A part\n"
                          "                     that holds no file says so and succeeds\n"
                          "  --                 everything after it is a path, also when it starts\n"
                          "                     with \"-\"\n"
                          "\n"
                          "tidy is asked for its message identifiers (--mute-id yes); they are taken\n"
                          "off the text, which reads as without them, and given apart in JSON and\n"
                          "SARIF. Options that set --mute-id themselves win: \"yes\" keeps them in the\n"
                          "text too, \"no\" gives none.\n"
                          "\n"
                          "Exit status: 0 every file is clean, 1 warnings or accessibility findings at\n"
                          "worst (or more than --max-warnings), 2 some file has errors, 3 a file\n"
                          "failed (unreadable, skipped, tidy died), the command line is wrong, no HTML\n"
                          "file was found, a baseline cannot be read or written, or tidy does not\n"
                          "accept the options (then nothing is checked). --fail-on error makes\n"
                          "warnings 0, --fail-on never makes messages 0; a file that failed is 3\n"
                          "whatever --fail-on says.\n");
}

int run(const QStringList &arguments, FILE *out, FILE *err)
{
    Options options;
    QString error;
    if (!parse(arguments, options, error)) {
        print(err, QStringLiteral("velquin --check: ") + error);
        print(err, QStringLiteral("See \"velquin --check --help\"."));
        return kBadCommandLine;
    }
    if (options.help) {
        std::fputs(usage().toUtf8().constData(), out);
        return 0;
    }
    const auto refuse = [err](const QString &why) {
        print(err, QStringLiteral("velquin --check: ") + why);
        return kBadCommandLine;
    };

    const QString tidy = AppPaths::tidyProgram();
    const QStringList userArguments = TidyCommand::splitArguments(options.tidyOptions);
    // tidy's identifiers are asked for before the user's options, so that
    // the user's own word on them wins: one who turned them on sees them in
    // the text as asked, one who turned them off gets none.
    const std::optional<bool> userIds = muteIdSetting(userArguments);
    const Ids ids = !userIds ? Ids::Strip : *userIds ? Ids::Keep : Ids::None;
    const QString optionText = QStringLiteral("--mute-id yes ") + options.tidyOptions;
    const bool writes = TidyCommand::writesBack(userArguments);
    const bool readsStandardInput = options.paths.contains(QStringLiteral("-"));
    // A document read from standard input has no file to go back to.
    if (writes && readsStandardInput)
        return refuse(QStringLiteral("the options ask to write the documents back, which a document read from "
                                     "standard input (\"-\") cannot be; check it without -m or --write-back"));

    std::optional<CheckBaseline> baseline;
    if (!options.baseline.isEmpty()) {
        QFile file(options.baseline);
        if (!file.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("the baseline %1 cannot be read: %2").arg(options.baseline, file.errorString()));
        QString damage;
        baseline = CheckBaseline::parse(file.readAll(), damage);
        if (!baseline)
            return refuse(QStringLiteral("the baseline %1 is damaged: %2 (--write-baseline %1 makes it anew)")
                              .arg(options.baseline, damage));
    }

    // tidy would object to options it does not take once for every document,
    // and check them all the same: asked once, it keeps the check from
    // beginning instead. A tidy that cannot be started is told of below.
    // The choices made in the window's options go before the options given
    // here, which win.
    RunPlan plan = RunPlan::forCheck(tidy, optionText, writes);
    // A CI job wants the same check on every machine, whatever a desktop
    // there has chosen: --no-saved-options leaves the choices out.
    const Chosen chosen = options.savedOptions ? chosenOptions() : Chosen{};
    plan.setExtraOptions(chosen.options);
    // A folder given with a tidy.conf of its own has it apply below it.
    if (chosen.folderConfig) {
        for (const QString &given : options.paths) {
            const QString path = given.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + given : given;
            if (given == QLatin1String("-") || !isExistingFolder(path))
                continue;
            if (const QString file = TidyOptionsModel::folderConfigFile(path); !file.isEmpty())
                plan.addFolderConfig(withTrailingSeparator(path), file);
        }
    }
    // tidy thinks while the folders are searched.
    TidyConfigProbe::Asked asked(tidy, plan.questions(), TidyCommand::environment());

    QElapsedTimer clock;
    clock.start();
    std::vector<QRegularExpression> excludes;
    std::vector<bool> withSlash;
    for (const QString &glob : std::as_const(options.excludes)) {
        excludes.push_back(QRegularExpression::fromWildcard(glob, Qt::CaseSensitive));
        withSlash.push_back(glob.contains(QLatin1Char('/')));
    }
    // Folders are searched as the folder import does; files are taken as
    // given. Each keeps the name a shard is chosen by: its path below the
    // folder given, or the path itself.
    QStringList documents;
    QStringList shardNames;
    // Those the search found regular files are not looked at again.
    QList<bool> foundRegular;
    for (const QString &given : options.paths) {
        if (given == QLatin1String("-")) {
            documents << given;
            shardNames << options.stdinName;
            foundRegular << false;
            continue;
        }
        // Paths are printed as they were given, the way CI annotations and
        // editors expect them; one that starts like an option is made
        // unmistakable for tidy.
        const QString path = given.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + given : given;
        if (isExistingFolder(path)) {
            const QString folder = withTrailingSeparator(path);
            for (const FileCollector::Below &entry : FileCollector().documentsUnder(path)) {
                if (!excludes.empty() && entry.path.startsWith(folder) && isExcluded(entry.below, excludes, withSlash))
                    continue;
                documents << entry.path;
                shardNames << entry.below;
                foundRegular << entry.foundRegular;
            }
        } else {
            // A file that is missing is tidy's to report, as a failure.
            documents << path;
            shardNames << baselinePath(path);
            foundRegular << false;
        }
    }

    const TidyCommand::ShownConfig tidyConfig = asked.answer();
    if (const QString complaint = tidyConfig.complaint; !complaint.isEmpty()) {
        // Said as tidy says it without the identifiers the check asked for.
        QStringList lines = complaint.split(QLatin1Char('\n'));
        if (ids == Ids::Strip) {
            for (QString &line : lines)
                line = CheckReport::withoutMessageId(line);
        }
        print(err, QStringLiteral("velquin --check: ") + TidyCommand::optionsRefusedText(lines.join(QLatin1Char('\n'))));
        return kBadCommandLine;
    }

    if (documents.isEmpty() && !options.allowEmpty)
        return refuse(QStringLiteral("no HTML files found (--allow-empty makes that a success)"));

    QString note;
    if (options.shards > 0) {
        const qsizetype selected = documents.size();
        QStringList mine;
        QList<bool> mineFound;
        for (qsizetype i = 0; i < documents.size(); ++i) {
            if (pathHash(shardNames.at(i)) % quint64(options.shards) == quint64(options.shard - 1)) {
                mine << documents.at(i);
                mineFound << foundRegular.at(i);
            }
        }
        documents = mine;
        foundRegular = mineFound;
        // Other parts have them all: with few files and many parts that is
        // no fault of this one.
        if (documents.isEmpty())
            note = QStringLiteral("velquin --check: shard %1/%2 holds none of the %3 files selected")
                       .arg(options.shard)
                       .arg(options.shards)
                       .arg(selected);
    }

    // Standard input is copied into a private scratch folder and checked
    // there; its messages carry the name given for it.
    QStringList shown = documents;
    std::optional<QTemporaryDir> scratch;
    const qsizetype stdinAt = documents.indexOf(QStringLiteral("-"));
    if (stdinAt >= 0) {
        scratch.emplace();
        const QString copy = scratch->filePath(QStringLiteral("stdin.html"));
        QString why;
        if (!scratch->isValid() || !copyStandardInput(copy, why))
            return refuse(QStringLiteral("standard input cannot be read into a scratch file: %1")
                              .arg(scratch->isValid() ? why : scratch->errorString()));
        documents[stdinAt] = copy;
        shown[stdinAt] = options.stdinName;
    }

    // Documents are only checked, unless the options ask for write-back:
    // then they are replaced as the window replaces them, safely, with their
    // originals kept for Undo.
    RunController controller;
    controller.setJobs(options.jobs);
    CheckOutput output(shown, options.format, out);
    output.setIds(ids);
    if (stdinAt >= 0)
        output.setStandardInput(int(stdinAt) + 1, documents.at(stdinAt));
    if (baseline)
        output.setBaseline(&*baseline);
    output.setRecordsSeen(!options.writeBaseline.isEmpty());
    QEventLoop loop;
    std::exception_ptr failure;
    QObject::connect(&controller, &RunController::finished, &loop, &QEventLoop::quit);
    QObject::connect(&controller, &RunController::failed, &loop, [&](std::exception_ptr error) {
        failure = error;
        loop.quit();
    });
    int status = 0;
    bool ran = false;
    try {
        plan.batchWhereAllowed(tidyConfig, options.batchSize);
        controller.start(
            std::move(plan), int(documents.size()),
            [&documents, &foundRegular](int position) -> std::optional<RunController::Entry> {
                const DocPath path = DocPath::fromText(documents.at(position - 1));
                return RunController::Entry{path.folder(), path.fileName(), foundRegular.at(position - 1)};
            },
            output);
        loop.exec();
        if (failure)
            std::rethrow_exception(failure);
        status = CheckReport::exitStatus(output.worst(), options.failOn, output.findings(), options.maxWarnings);
        ran = true;
    } catch (const std::exception &e) {
        // tidy cannot be started: nothing can be checked.
        print(err, QStringLiteral("velquin --check: tidy could not be started (%1): %2")
                       .arg(tidy, QString::fromLocal8Bit(e.what())));
        if (const QString missing = AppPaths::tidyMissingText(); !missing.isEmpty())
            print(err, QStringLiteral("velquin --check: ") + missing);
        status = kBadCommandLine;
    }
    controller.backups().finish();

    CheckReport::Totals totals;
    totals.milliseconds = clock.elapsed();
    if (baseline && ran) {
        totals.baselineGiven = true;
        totals.fixed = baseline->remaining(output.checked());
        if (output.baselined() > 0)
            print(err, QStringLiteral("velquin --check: %1 messages known from the baseline were left out")
                           .arg(output.baselined()));
        if (!totals.fixed.empty()) {
            int messages = 0;
            for (const CheckBaseline::Entry &entry : totals.fixed)
                messages += entry.count;
            print(err, QStringLiteral("velquin --check: %1 of the baseline's messages are fixed; "
                                      "--write-baseline %2 records that")
                           .arg(messages)
                           .arg(options.baseline));
        }
    }
    if (!options.writeBaseline.isEmpty() && ran) {
        QSaveFile file(options.writeBaseline);
        const QByteArray text = output.seen().toText();
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
            print(err, QStringLiteral("velquin --check: the baseline %1 cannot be written: %2")
                           .arg(options.writeBaseline, file.errorString()));
            status = kBadCommandLine;
        }
    }
    totals.exitStatus = status;
    output.finish(err, totals, note);
    return status;
}

} // namespace CheckMode
