#include "engine/TidyOptionsModel.h"

#include "platform/ProcessWait.h"

#include <QProcess>

TidyOptionsModel::TidyOptionsModel(QObject *parent) : QObject(parent)
{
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
    const auto fail = [error](const QString &why) -> std::optional<TidyOptionCatalogue> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QProcess tidy;
    tidy.setProcessEnvironment(catalogueEnvironment());
    tidy.setProcessChannelMode(QProcess::SeparateChannels);
    tidy.setStandardInputFile(QProcess::nullDevice());
    tidy.start(program, {QStringLiteral("-xml-config")}, QIODevice::ReadOnly);
    if (!waitServed(tidy, timeoutMs)) {
        tidy.kill();
        tidy.waitForFinished(1000);
        return fail(
            QStringLiteral("%1 gave no list of its options within %2 seconds").arg(program).arg(timeoutMs / 1000.0));
    }
    if (tidy.error() == QProcess::FailedToStart)
        return fail(QStringLiteral("%1 could not be started: %2").arg(program, tidy.errorString()));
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
    if (!m_catalogue) {
        m_catalogueError.clear();
        m_catalogue = askTidy(m_program, m_timeoutMs, &m_catalogueError);
    }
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
    return TidyCommand::commonOptionString(m_windowOptions).split(QLatin1Char(' '), Qt::SkipEmptyParts)
           + m_settings.arguments();
}
