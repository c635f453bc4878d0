/*
 * Keeps the tidy options that runs add, and learns from tidy itself which options exist. Edits to
 * single choices work on a copy of the settings and pass through setSettings, which stores the
 * copy and signals once, when something differs. The option list comes from a child process at the
 * first catalogue() call and is then kept; loading a configuration file depends on it to tell
 * unknown names and default values. The main window's options are held apart from the choices and
 * have their own signal; the two meet when arguments or the file's text are put together.
 */
#include "engine/TidyOptionsModel.h"

#include "core/TidyConfigFile.h"
#include "platform/ProcessWait.h"

#include <QFileInfo>

#include <QProcess>

TidyOptionsModel::TidyOptionsModel(QObject *parent) : QObject(parent)
{
}

const QString TidyOptionsModel::kFolderConfigSection = QStringLiteral("TidyConfig");
const QString TidyOptionsModel::kFolderConfigKey = QStringLiteral("UseFolderFile");

void TidyOptionsModel::setUsesFolderConfig(bool uses)
{
    // Setting the value already held sends no signal, so listeners are not made to redo their work
    // for nothing.
    if (uses == m_folderConfig)
        return;
    m_folderConfig = uses;
    Q_EMIT changed();
}

QString TidyOptionsModel::folderConfigFile(const QString &folder)
{
    const QString path =
        (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + QStringLiteral("tidy.conf");
    // A symbolic link to a regular file counts, as QFileInfo follows links; a folder named
    // tidy.conf does not.
    return QFileInfo(path).isFile() ? path : QString();
}

QProcessEnvironment TidyOptionsModel::catalogueEnvironment()
{
    // An empty configuration file instead of the user's (HTML_TIDY, else
    // ~/.tidyrc): tidy shows the values those set as its defaults.
    QProcessEnvironment environment = TidyCommand::environment();
    environment.insert(QStringLiteral("HTML_TIDY"), QStringLiteral("/dev/null"));
    return environment;
}

std::optional<TidyOptionCatalogue> TidyOptionsModel::askTidy(const QString &program, int timeoutMs, QString *error)
{
    // Lets a failure be one return statement; the caller may pass a null `error` when the reason
    // is of no interest.
    const auto fail = [error](const QString &why) -> std::optional<TidyOptionCatalogue> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QProcess tidy;
    tidy.setProcessEnvironment(catalogueEnvironment());
    // Kept apart so that messages on standard error cannot end up inside the XML that is parsed
    // below.
    tidy.setProcessChannelMode(QProcess::SeparateChannels);
    tidy.setStandardInputFile(QProcess::nullDevice());
    tidy.start(program, {QStringLiteral("-xml-config")}, QIODevice::ReadOnly);
    if (!waitServed(tidy, timeoutMs)) {
        // The child is killed and given up to a second to end before `tidy` goes out of scope,
        // since a QProcess must not be destroyed while its process runs. The bound is told in
        // seconds: 2500 ms reads as 2.5.
        tidy.kill();
        tidy.waitForFinished(1000);
        return fail(
            QStringLiteral("%1 gave no list of its options within %2 seconds").arg(program).arg(timeoutMs / 1000.0));
    }
    if (tidy.error() == QProcess::FailedToStart)
        return fail(QStringLiteral("%1 could not be started: %2").arg(program, tidy.errorString()));
    // Refuses a child that crashed; a nonzero exit status is let through, and the parse below
    // decides whether the output is a list.
    if (tidy.exitStatus() != QProcess::NormalExit)
        return fail(QStringLiteral("%1 ended without listing its options").arg(program));
    QString why;
    std::optional<TidyOptionCatalogue> catalogue = TidyOptionCatalogue::fromXml(tidy.readAllStandardOutput(), &why);
    if (!catalogue)
        return fail(QStringLiteral("%1 -xml-config gave no list of options that could be read: %2").arg(program, why));
    return catalogue;
}

const TidyOptionCatalogue &TidyOptionsModel::catalogue()
{
    if (!m_asked) {
        // Set before asking, because events are served while tidy answers: a call that arrives
        // meanwhile gets the empty list instead of starting a second tidy.
        m_asked = true;
        m_catalogueError.clear();
        m_catalogue = askTidy(m_program, m_timeoutMs, &m_catalogueError);
    }
    // Static because a reference is returned, which has to outlive this call.
    static const TidyOptionCatalogue none;
    return m_catalogue ? *m_catalogue : none;
}

void TidyOptionsModel::setSettings(const TidyOptionSettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    Q_EMIT changed();
}

void TidyOptionsModel::setValue(const QString &name, const std::optional<QString> &value)
{
    TidyOptionSettings next = m_settings;
    if (value)
        next.set(name, *value);
    else
        next.reset(name);
    setSettings(next);
}

void TidyOptionsModel::setMuted(const QString &id, bool muted)
{
    TidyOptionSettings next = m_settings;
    next.setMuted(id, muted);
    setSettings(next);
}

void TidyOptionsModel::setWindowOptions(const TidyOptions &options)
{
    // A field missing from this comparison would be lost when it alone changes: neither stored nor
    // signalled.
    const auto same = [](const TidyOptions &a, const TidyOptions &b) {
        return a.indent == b.indent && a.wrap == b.wrap && a.wrapWidth == b.wrapWidth
               && a.targetFormat == b.targetFormat && a.clean == b.clean && a.language == b.language
               && a.languageCode == b.languageCode && a.omitOptionalEndTags == b.omitOptionalEndTags;
    };
    if (same(options, m_windowOptions))
        return;
    m_windowOptions = options;
    Q_EMIT windowOptionsChanged();
}

std::map<QString, QString> TidyOptionsModel::windowOptionValues() const
{
    return TidyOptionText::windowOptionValues(m_windowOptions);
}

QStringList TidyOptionsModel::windowRunArguments() const
{
    // The window's options are split at spaces, so none of their values may contain one; the
    // choices are appended as a ready list and keep theirs.
    return TidyCommand::commonOptionString(m_windowOptions).split(QLatin1Char(' '), Qt::SkipEmptyParts)
           + m_settings.arguments();
}

QByteArray TidyOptionsModel::configFileText() const
{
    std::vector<std::pair<QString, QString>> options(m_settings.values().begin(), m_settings.values().end());
    // The main window's own options stay its own: named for the reader, not
    // set, so that loading the file back takes the choices alone.
    const QString common = TidyCommand::commonOptionString(m_windowOptions).trimmed();
    return TidyConfigFile::write(options, QStringLiteral("tidy's options as chosen in Velquin's \"Tidy options...\".\n"
                                                         "Velquin's main window adds its own: %1\n"
                                                         "(each document's encoding switch in place of -latin1).")
                                              .arg(common));
}

QStringList TidyOptionsModel::valuesNotKeptInFile() const
{
    QStringList names;
    for (const auto &[name, value] : m_settings.values()) {
        if (!TidyConfigFile::keptExactly(value))
            names << name;
    }
    return names;
}

QStringList TidyOptionsModel::loadConfigFile(const QByteArray &text)
{
    QStringList notes;
    // Starts empty rather than from the present choices, so a choice the file does not name is
    // gone afterwards.
    TidyOptionSettings next;
    const TidyOptionCatalogue &options = catalogue();
    for (const TidyConfigFile::Entry &entry : TidyConfigFile::parse(text)) {
        const TidyOptionInfo *option = options.find(entry.name);
        if (TidyOptionSettings::isWindowOption(entry.name))
            notes << QStringLiteral("%1 is set in the main window").arg(entry.name);
        else if (TidyOptionSettings::isRunOption(entry.name))
            notes << QStringLiteral("%1 is decided by Velquin for each run").arg(entry.name);
        else if (!option && !options.isEmpty())
            notes << QStringLiteral("line %1: tidy has no option %2").arg(entry.line).arg(entry.name);
        else if (!option || entry.value != option->defaultArgument())
            next.set(entry.name, entry.value);
        else
            next.reset(entry.name);
    }
    setSettings(next);
    return notes;
}

QStringList TidyOptionsModel::configFilesRead(const QProcessEnvironment &environment, const QString &systemFile)
{
    QStringList files;
    if (QFileInfo(systemFile).isFile())
        files << systemFile;
    const QString own = TidyConfigProbe::userConfigFile(environment);
    // A file named by the variable is listed without a look at whether it exists, and marked with
    // where it came from; the other one has to be a regular file.
    if (environment.contains(QStringLiteral("HTML_TIDY")))
        files << QStringLiteral("HTML_TIDY: ") + own;
    else if (QFileInfo(own).isFile())
        files << own;
    return files;
}
