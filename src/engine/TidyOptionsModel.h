#pragma once

#include "core/TidyCommand.h"
#include "core/TidyOptionCatalogue.h"
#include "core/TidyOptionSettings.h"
#include "engine/TidyConfigProbe.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// What a run tells tidy besides the document: the user's choices for tidy's
// options (kept in Velquin.ini, applied to every mode) and, for showing
// them, what the main window's own controls set. The options window edits
// the choices here; a run takes them from here when it starts. Whoever shows
// what a run would do (the command line, a preview) listens to `changed`.
class TidyOptionsModel : public QObject
{
    Q_OBJECT

public:
    explicit TidyOptionsModel(QObject *parent = nullptr);

    // The installed tidy's option list, asked for at the first call (never
    // before: "tidy -xml-config" is a child process) and kept. Events are
    // served while tidy answers; one that gives no list within the bound
    // leaves it empty, with `catalogueError` saying why, until askAgain().
    const TidyOptionCatalogue &catalogue();
    // The next catalogue() asks tidy again, if it gave no list before.
    void askAgain() { m_asked = m_catalogue.has_value(); }
    bool hasCatalogue() const { return m_catalogue.has_value(); }
    const QString &catalogueError() const { return m_catalogueError; }
    void setProgram(const QString &program) { m_program = program; }
    const QString &program() const { return m_program; }
    void setCatalogueTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Asks `program` for its option list ("-xml-config"), with no user's
    // configuration file in the way, so that each default is tidy's own.
    static std::optional<TidyOptionCatalogue> askTidy(const QString &program, int timeoutMs, QString *error);
    // The environment that question runs in.
    static QProcessEnvironment catalogueEnvironment();

    const TidyOptionSettings &settings() const { return m_settings; }
    void setSettings(const TidyOptionSettings &settings);
    // An option's value as tidy takes it; an empty optional goes back to
    // tidy's default (the choice is forgotten).
    void setValue(const QString &name, const std::optional<QString> &value);
    void setMuted(const QString &id, bool muted);
    bool isMuted(const QString &id) const { return m_settings.isMuted(id); }
    // "--name", "value" for each choice: what every run adds to its options.
    QStringList arguments() const { return m_settings.arguments(); }

    // Whether a folder's own tidy configuration file applies to the
    // documents found below it (the folder given to the folder import, the
    // automatic mode or the check); kept in Velquin.ini as
    // [TidyConfig] UseFolderFile.
    bool usesFolderConfig() const { return m_folderConfig; }
    void setUsesFolderConfig(bool uses);
    static const QString kFolderConfigSection;
    static const QString kFolderConfigKey;
    // The folder's own configuration file, "tidy.conf" in it, where it is a
    // regular file; else empty.
    static QString folderConfigFile(const QString &folder);

    // What the main window's controls set for its runs; the options window
    // shows these as set there.
    void setWindowOptions(const TidyOptions &options);
    const TidyOptions &windowOptions() const { return m_windowOptions; }
    std::map<QString, QString> windowOptionValues() const;
    // What the main window's runs tell tidy: its own options (the
    // document's encoding switch stands where "-latin1" does), then the
    // choices.
    QStringList windowRunArguments() const;

    // The choices as a tidy configuration file; the main window's own
    // options are named in a comment.
    QByteArray configFileText() const;
    // The options whose values such a file cannot hold as they are (see
    // TidyConfigFile::keptExactly).
    QStringList valuesNotKeptInFile() const;
    // Takes the choices from a tidy configuration file; they replace the
    // ones made. Options that are not kept here (the main window's, those
    // Velquin decides) and names that the installed tidy does not list are
    // left out, and said in the answer; a value that is tidy's default is
    // no choice.
    QStringList loadConfigFile(const QByteArray &text);
    // Which of its own configuration files tidy reads, in the environment
    // it runs in: /etc/tidy.conf, and the file HTML_TIDY names or else
    // ~/.tidyrc, where they exist.
    static QStringList configFilesRead(const QProcessEnvironment &environment,
                                       const QString &systemFile = TidyConfigProbe::systemConfigFile());

Q_SIGNALS:
    // The choices changed: `arguments()` says what runs add now.
    void changed();
    // The main window's own options changed.
    void windowOptionsChanged();

private:
    QString m_program;
    int m_timeoutMs = 10000;
    std::optional<TidyOptionCatalogue> m_catalogue;
    bool m_asked = false;
    QString m_catalogueError;
    TidyOptionSettings m_settings;
    TidyOptions m_windowOptions;
    bool m_folderConfig = false;
};
