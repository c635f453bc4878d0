#include "cli/CheckMode.h"

#include "core/BatchRun.h"
#include "core/CheckReport.h"
#include "core/RunPlan.h"
#include "core/RunSummary.h"
#include "core/TidyCommand.h"
#include "engine/BackupStore.h"
#include "engine/RunController.h"
#include "engine/TidyConfigProbe.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/FolderSearch.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <map>
#include <vector>

namespace CheckMode {

namespace {

constexpr int kBadCommandLine = 3;

struct Options
{
    int jobs = 1;
    QString tidyOptions;
    bool json = false;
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
        if (onlyPaths || !a.startsWith(QLatin1String("--"))) {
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
        } else if (a == QLatin1String("--options") || a.startsWith(QLatin1String("--options="))) {
            const auto v = value(QStringLiteral("--options"));
            if (!v)
                return false;
            options.tidyOptions = *v;
        } else if (a == QLatin1String("--format") || a.startsWith(QLatin1String("--format="))) {
            const auto v = value(QStringLiteral("--format"));
            if (!v)
                return false;
            if (*v == QLatin1String("json"))
                options.json = true;
            else if (*v != QLatin1String("text")) {
                error = QStringLiteral("--format is text or json, not \"%1\"").arg(*v);
                return false;
            }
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
    CheckOutput(const QStringList &documents, bool json, FILE *out) : m_documents(documents), m_json(json), m_out(out)
    {
    }

    void entryStarting(int) override {}
    void announce(int, const QString &) override {}
    void lineAdded(int position, const FiledLine &line) override { m_lines[position].push_back(line); }
    void lastLineUpdated(int position, const FiledLine &line) override { m_lines[position].back() = line; }
    void entryFinished(int position, const DocumentResult &result) override
    {
        m_summary.add(result);
        CheckReport::FileReport report{m_documents.at(position - 1), result, std::move(m_lines[position])};
        m_lines.erase(position);
        // The last line may have turned out to belong to no list (the
        // table-summary warning, once whole): it is no message.
        std::erase_if(report.lines, [](const FiledLine &line) { return !line.to.errors && !line.to.progress; });
        if (m_json) {
            const QByteArray object = CheckReport::jsonObject(report);
            std::fputs(m_first ? "[\n" : ",\n", m_out);
            std::fwrite(object.constData(), 1, size_t(object.size()), m_out);
        } else {
            for (const FiledLine &line : report.lines)
                print(m_out, CheckReport::annotation(report.path, line));
        }
        m_first = false;
        std::fflush(m_out);
    }

    void finish(qint64 milliseconds, FILE *err)
    {
        if (m_json)
            std::fputs(m_first ? "[]\n" : "\n]\n", m_out);
        // The summary goes where a reader of the messages looks, but never
        // into the JSON document.
        print(m_json ? err : m_out, m_summary.text(milliseconds));
        std::fflush(m_out);
    }

    const RunSummary &summary() const { return m_summary; }

private:
    const QStringList &m_documents;
    bool m_json;
    FILE *m_out;
    std::map<int, std::vector<FiledLine>> m_lines;
    RunSummary m_summary;
    bool m_first = true;
};

} // namespace

QString usage()
{
    return QStringLiteral(
        "Usage: velquin --check [--jobs N] [--options \"<tidy options>\"] [--format text|json] PATH...\n"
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
        "left alone.\n"
        "\n"
        "  --jobs N        run up to N copies of tidy at once (default 1)\n"
        "  --options TEXT  tidy's options, split at blanks, double quotes group\n"
        "  --format json   print a JSON array with one object per file instead\n"
        "\n"
        "Exit status: 0 every file is clean, 1 warnings or accessibility findings at\n"
        "worst, 2 some file has errors, 3 a file failed (unreadable, skipped, tidy\n"
        "died), the command line is wrong, or tidy does not accept the options (then\n"
        "nothing is checked).\n");
}

int run(const QStringList &arguments, FILE *out, FILE *err)
{
    Options options;
    QString error;
    if (!parse(arguments, options, error)) {
        print(err, QStringLiteral("velquin --check: ") + error);
        print(err, QStringLiteral("Try \"velquin --help\"."));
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
    if (const QString complaint = TidyConfigProbe::ask(tidy, userArguments, TidyCommand::environment()).complaint;
        !complaint.isEmpty()) {
        print(err, QStringLiteral("velquin --check: ") + TidyCommand::optionsRefusedText(complaint));
        return kBadCommandLine;
    }

    QElapsedTimer clock;
    clock.start();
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
            for (const QString &entry : found) {
                // A folder named like a page is searched, not checked.
                if (!isExistingFolder(entry))
                    documents << entry;
            }
        } else {
            // A file that is missing is tidy's to report, as a failure.
            documents << path;
        }
    }

    const bool writes = TidyCommand::writesBack(userArguments);
    // Documents are only checked, unless the options ask for write-back:
    // then they are replaced as the window replaces them, safely, with their
    // originals kept for Undo.
    RunController controller;
    controller.setJobs(options.jobs);
    CheckOutput output(documents, options.json, out);
    QEventLoop loop;
    std::exception_ptr failure;
    QObject::connect(&controller, &RunController::finished, &loop, &QEventLoop::quit);
    QObject::connect(&controller, &RunController::failed, &loop, [&](std::exception_ptr error) {
        failure = error;
        loop.quit();
    });
    int status = 0;
    try {
        controller.start(
            RunPlan::forCheck(tidy, options.tidyOptions, writes), int(documents.size()),
            [&documents](int position) -> std::optional<RunController::Entry> {
                const QString &path = documents.at(position - 1);
                const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
                return RunController::Entry{path.left(slash + 1), path.mid(slash + 1)};
            },
            output);
        loop.exec();
        if (failure)
            std::rethrow_exception(failure);
        status = CheckReport::exitStatus(output.summary().worst);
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
