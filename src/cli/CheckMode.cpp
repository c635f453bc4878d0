#include "cli/CheckMode.h"

#include "core/BatchRun.h"
#include "core/CheckReport.h"
#include "core/RunPlan.h"
#include "core/RunSummary.h"
#include "core/TidyCommand.h"
#include "engine/BackupStore.h"
#include "engine/RunController.h"
#include "engine/TidyBatches.h"
#include "engine/TidyConfigProbe.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/FolderSearch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>

#include <map>
#include <vector>

namespace CheckMode {

namespace {

constexpr int kBadCommandLine = 3;

enum class Format { Text, Json, Github, Checkstyle, Junit };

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
};

bool parse(const QStringList &arguments, Options &options, QString &error)
{
    bool onlyPaths = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        const auto value = [&](const QString &name) -> std::optional<QString> {
            if (a.startsWith(name + QLatin1Char('=')))
                return a.mid(name.size() + 1);
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(name);
                return std::nullopt;
            }
            return arguments.at(++i);
        };
        // A lone "-" and everything after "--" are names; anything else that
        // starts with "-" is an option, so a mistyped one never passes for a
        // file name.
        if (onlyPaths || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            options.paths << a;
        } else if (a == QLatin1String("--")) {
            onlyPaths = true;
        } else if (a == QLatin1String("--help")) {
            options.help = true;
        } else if (a == QLatin1String("--jobs") || a.startsWith(QLatin1String("--jobs="))) {
            const auto v = value(QStringLiteral("--jobs"));
            if (!v)
                return false;
            bool ok = false;
            options.jobs = v->toInt(&ok);
            if (!ok || options.jobs < 1 || options.jobs > 256) {
                error = QStringLiteral("--jobs takes a number from 1 to 256, not \"%1\"").arg(*v);
                return false;
            }
        } else if (a == QLatin1String("--batch-size") || a.startsWith(QLatin1String("--batch-size="))) {
            const auto v = value(QStringLiteral("--batch-size"));
            if (!v)
                return false;
            bool ok = false;
            options.batchSize = v->toInt(&ok);
            if (!ok || options.batchSize < 1 || options.batchSize > 1000) {
                error = QStringLiteral("--batch-size takes a number from 1 to 1000, not \"%1\"").arg(*v);
                return false;
            }
        } else if (a == QLatin1String("--options") || a.startsWith(QLatin1String("--options="))) {
            const auto v = value(QStringLiteral("--options"));
            if (!v)
                return false;
            options.tidyOptions = *v;
        } else if (a == QLatin1String("--format") || a.startsWith(QLatin1String("--format="))) {
            const auto v = value(QStringLiteral("--format"));
            if (!v)
                return false;
            static const std::map<QString, Format> formats = {
                {QStringLiteral("text"), Format::Text},     {QStringLiteral("json"), Format::Json},
                {QStringLiteral("github"), Format::Github}, {QStringLiteral("checkstyle"), Format::Checkstyle},
                {QStringLiteral("junit"), Format::Junit},
            };
            const auto found = formats.find(*v);
            if (found == formats.end()) {
                error = QStringLiteral("--format is text, json, github, checkstyle or junit, not \"%1\"").arg(*v);
                return false;
            }
            options.format = found->second;
        } else if (a == QLatin1String("--fail-on") || a.startsWith(QLatin1String("--fail-on="))) {
            const auto v = value(QStringLiteral("--fail-on"));
            if (!v)
                return false;
            if (*v == QLatin1String("error"))
                options.failOn = CheckReport::FailOn::Error;
            else if (*v == QLatin1String("warning"))
                options.failOn = CheckReport::FailOn::Warning;
            else if (*v == QLatin1String("never"))
                options.failOn = CheckReport::FailOn::Never;
            else {
                error = QStringLiteral("--fail-on is error, warning or never, not \"%1\"").arg(*v);
                return false;
            }
        } else if (a == QLatin1String("--max-warnings") || a.startsWith(QLatin1String("--max-warnings="))) {
            const auto v = value(QStringLiteral("--max-warnings"));
            if (!v)
                return false;
            bool ok = false;
            options.maxWarnings = v->toInt(&ok);
            if (!ok || options.maxWarnings < 0) {
                error = QStringLiteral("--max-warnings takes a number from 0 on, not \"%1\"").arg(*v);
                return false;
            }
        } else if (a == QLatin1String("--exclude") || a.startsWith(QLatin1String("--exclude="))) {
            const auto v = value(QStringLiteral("--exclude"));
            if (!v)
                return false;
            options.excludes << *v;
        } else if (a == QLatin1String("--allow-empty")) {
            options.allowEmpty = true;
        } else {
            error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
    }
    if (options.paths.isEmpty() && !options.help) {
        error = QStringLiteral("no file or folder to check");
        return false;
    }
    return true;
}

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
    CheckOutput(const QStringList &documents, Format format, FILE *out)
        : m_documents(documents), m_format(format), m_out(out)
    {
    }

    void entryStarting(int) override {}
    void announce(int, const QString &) override {}
    void lineAdded(int position, const FiledLine &line) override { m_lines[position].push_back(line); }
    void lastLineUpdated(int position, const FiledLine &line) override { m_lines[position].back() = line; }
    void entryFinished(int position, const DocumentResult &result) override
    {
        m_summary.add(result);
        m_findings += result.warnings + result.access;
        CheckReport::FileReport report{m_documents.at(position - 1), result, std::move(m_lines[position])};
        m_lines.erase(position);
        // The last line may have turned out to belong to no list (the
        // table-summary warning, once whole): it is no message.
        std::erase_if(report.lines, [](const FiledLine &line) { return !line.to.errors && !line.to.progress; });
        switch (m_format) {
        case Format::Json: {
            const QByteArray object = CheckReport::jsonObject(report);
            std::fputs(m_first ? "[\n" : ",\n", m_out);
            std::fwrite(object.constData(), 1, size_t(object.size()), m_out);
            break;
        }
        case Format::Text:
            for (const FiledLine &line : report.lines)
                print(m_out, CheckReport::annotation(report.path, line));
            break;
        case Format::Github:
            for (const FiledLine &line : report.lines)
                print(m_out, CheckReport::githubCommand(report.path, line));
            break;
        case Format::Checkstyle:
        case Format::Junit:
            // One document with every file in it, in list order.
            m_reports.push_back(std::move(report));
            break;
        }
        m_first = false;
        std::fflush(m_out);
    }

    void finish(qint64 milliseconds, FILE *err)
    {
        if (m_format == Format::Json)
            std::fputs(m_first ? "[]\n" : "\n]\n", m_out);
        if (m_format == Format::Checkstyle || m_format == Format::Junit) {
            const QByteArray document = m_format == Format::Checkstyle
                                            ? CheckReport::checkstyleDocument(m_reports)
                                            : CheckReport::junitDocument(m_reports, milliseconds);
            std::fwrite(document.constData(), 1, size_t(document.size()), m_out);
        }
        // The summary goes where a reader of the messages looks, but never
        // into a document that a tool parses.
        const bool document = m_format == Format::Json || m_format == Format::Checkstyle || m_format == Format::Junit;
        print(document ? err : m_out, m_summary.text(milliseconds));
        std::fflush(m_out);
    }

    const RunSummary &summary() const { return m_summary; }
    int findings() const { return m_findings; }

private:
    const QStringList &m_documents;
    Format m_format;
    FILE *m_out;
    std::map<int, std::vector<FiledLine>> m_lines;
    std::vector<CheckReport::FileReport> m_reports;
    RunSummary m_summary;
    int m_findings = 0;
    bool m_first = true;
};

// Whether a file found below a folder is left out: a pattern with a "/" is
// matched against its path below the folder and each folder on the way, one
// without against each name on the way, so "vendor" or "*.min.html" leave
// out what a user expects.
bool isExcluded(const QString &below, const std::vector<QRegularExpression> &patterns, const std::vector<bool> &withSlash)
{
    const QStringList names = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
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
                          "  --jobs N           run up to N copies of tidy at once (default 1)\n"
                          "  --batch-size N     documents that are only checked go to tidy up to N at\n"
                          "                     a time (default 50), which is several times faster for\n"
                          "                     small pages; each still gets its own messages and\n"
                          "                     status, and a batch that fails is run again in parts.\n"
                          "                     1 gives each document a tidy of its own. Not used with\n"
                          "                     options that make tidy quiet, write elsewhere or use\n"
                          "                     the --gnu-emacs form\n"
                          "  --options TEXT     tidy's options, split at blanks, double quotes group\n"
                          "  --format FORMAT    text (default); json: one object per file in an array;\n"
                          "                     github: workflow commands that annotate the files;\n"
                          "                     checkstyle or junit: one XML document at the end\n"
                          "  --fail-on LEVEL    what fails the check: error, warning (default), never\n"
                          "  --max-warnings N   fail too when warnings and accessibility findings\n"
                          "                     together are more than N\n"
                          "  --exclude GLOB     leave out files found in folders whose path below the\n"
                          "                     folder matches (a GLOB without \"/\" matches any one\n"
                          "                     name on the way: \"vendor\", \"*.min.html\"); repeatable\n"
                          "  --allow-empty      finding no HTML file is a success, not an error\n"
                          "  --                 everything after it is a path, also when it starts\n"
                          "                     with \"-\"\n"
                          "\n"
                          "Exit status: 0 every file is clean, 1 warnings or accessibility findings at\n"
                          "worst (or more than --max-warnings), 2 some file has errors, 3 a file\n"
                          "failed (unreadable, skipped, tidy died), the command line is wrong, no HTML\n"
                          "file was found, or tidy does not accept the options (then nothing is\n"
                          "checked). --fail-on error makes warnings 0, --fail-on never makes messages\n"
                          "0; a file that failed is 3 whatever --fail-on says.\n");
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

    const QString tidy = AppPaths::tidyProgram();
    const QStringList userArguments = TidyCommand::splitArguments(options.tidyOptions);
    // tidy would object to options it does not take once for every document,
    // and check them all the same: asked once, it keeps the check from
    // beginning instead. A tidy that cannot be started is told of below.
    const TidyCommand::ShownConfig shown = TidyConfigProbe::ask(tidy, userArguments, TidyCommand::environment());
    if (!shown.complaint.isEmpty()) {
        print(err, QStringLiteral("velquin --check: ") + TidyCommand::optionsRefusedText(shown.complaint));
        return kBadCommandLine;
    }

    QElapsedTimer clock;
    clock.start();
    std::vector<QRegularExpression> excludes;
    std::vector<bool> withSlash;
    for (const QString &glob : std::as_const(options.excludes)) {
        excludes.push_back(QRegularExpression::fromWildcard(glob, Qt::CaseSensitive));
        withSlash.push_back(glob.contains(QLatin1Char('/')));
    }
    // Folders are searched as the folder import does; files are taken as given.
    QStringList documents;
    for (const QString &given : options.paths) {
        // Paths are printed as they were given, the way CI annotations and
        // editors expect them; one that starts like an option is made
        // unmistakable for tidy.
        const QString path = given.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + given : given;
        if (isExistingFolder(path)) {
            QStringList found;
            FolderSearch().search(path, found);
            const QString folder = withTrailingSeparator(path);
            for (const QString &entry : found) {
                // A folder named like a page is searched, not checked.
                if (isExistingFolder(entry))
                    continue;
                if (!excludes.empty() && entry.startsWith(folder)
                    && isExcluded(entry.mid(folder.size()), excludes, withSlash))
                    continue;
                documents << entry;
            }
        } else {
            // A file that is missing is tidy's to report, as a failure.
            documents << path;
        }
    }

    if (documents.isEmpty() && !options.allowEmpty) {
        print(err, QStringLiteral("velquin --check: no HTML files found (--allow-empty makes that a success)"));
        return kBadCommandLine;
    }

    const bool writes = TidyCommand::writesBack(userArguments);
    // Documents are only checked, unless the options ask for write-back:
    // then they are replaced as the window replaces them, safely, with their
    // originals kept for Undo.
    RunController controller;
    controller.setJobs(options.jobs);
    CheckOutput output(documents, options.format, out);
    QEventLoop loop;
    std::exception_ptr failure;
    QObject::connect(&controller, &RunController::finished, &loop, &QEventLoop::quit);
    QObject::connect(&controller, &RunController::failed, &loop, [&](std::exception_ptr error) {
        failure = error;
        loop.quit();
    });
    int status = 0;
    try {
        RunPlan plan = RunPlan::forCheck(tidy, options.tidyOptions, writes);
        if (shown.allowsBatches())
            plan.batchSize = options.batchSize;
        controller.start(
            std::move(plan), int(documents.size()),
            [&documents](int position) -> std::optional<RunController::Entry> {
                const QString &path = documents.at(position - 1);
                const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
                return RunController::Entry{path.left(slash + 1), path.mid(slash + 1)};
            },
            output);
        loop.exec();
        if (failure)
            std::rethrow_exception(failure);
        status = CheckReport::exitStatus(output.summary().worst, options.failOn, output.findings(), options.maxWarnings);
    } catch (const std::exception &e) {
        // tidy cannot be started: nothing can be checked.
        print(err, QStringLiteral("velquin --check: tidy could not be started (%1): %2")
                       .arg(tidy, QString::fromLocal8Bit(e.what())));
        if (const QString missing = AppPaths::tidyMissingText(); !missing.isEmpty())
            print(err, QStringLiteral("velquin --check: ") + missing);
        status = kBadCommandLine;
    }
    controller.backups().finish();
    output.finish(clock.elapsed(), err);
    return status;
}

} // namespace CheckMode
