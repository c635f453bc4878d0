#pragma once

#include "core/CommandLine.h"
#include "core/DocPath.h"
#include "core/TidyCommand.h"

class TidyOptionSettings;

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// One document's share of a run, as the run's plan decides it: where tidy's
// cleaned text goes and what tidy is told. The engine adds what it holds
// (the run's backups, the lock rule) and carries it out.
struct DocumentRequest
{
    // What becomes of tidy's cleaned text.
    enum class Output {
        // Wherever the option text sends it; the job neither puts it in
        // place nor compares it.
        AsGiven,
        // Replaces the document: the window's "-m", or an option text that
        // asks for write-back.
        InPlace,
        // A prefixed copy beside the document, at `outputPath`.
        Copy,
        // Nowhere: tidy's text is compared with the document as it comes,
        // to tell whether tidy would change it, and dropped.
        CheckOnly,
    };

    DocPath documentPath;
    QString program; // tidy
    Output output = Output::AsGiven;
    DocPath outputPath;
    // Set when the document must not be handed to tidy at all; the reason
    // goes to Errors.
    QString refusal;
    // tidy's switches to read the document with, where the user chose them
    // for it; empty: as its bytes and its declaration tell.
    QStringList readAs;
    // Where tidy's text goes wherever the option text sends it and the
    // document shares a tidy with others: whether tidy writes the text at
    // all (its markup), and also for a document with errors. Its own tidy
    // prints the text among its lines, where a batch writes it elsewhere.
    bool writesMarkup = true;
    bool forcesOutput = false;

    // The window's options: the common option string (ending in
    // "-latin1 ", which the document's encoding switches replace), split
    // once for the run.
    QString commonOptions;
    QStringList commonArguments;
    // The automatic mode and the check instead: the user's option text,
    // unchanged and as split; encoding switches are added only when it
    // names no encoding.
    bool automatic = false;
    QString optionText;
    QStringList optionArguments;
    // The user's choices for tidy's other options ("--name", "value"):
    // after the window's options, or before the option text, whose own word
    // wins.
    QStringList extraArguments;
    // tidy is asked to end each message with its identifier, which the
    // lines take off again (FiledLines::setTakesIds).
    bool messageIds = false;
    // A configuration file of the document's folder ("-config"), after the
    // choices and before the option text; empty for none.
    QString folderConfig;

    // The command line with the encoding switches chosen for the document
    // (empty for a pure ASCII one). With `outputFile`, tidy writes there
    // instead of where the output says: the window's output switch becomes
    // "-o <file>", and an option text's write-back switches give way to it;
    // every other argument stays. Wherever Velquin chooses where the output
    // goes, a write-back from tidy's own configuration files is switched off
    // last, so nothing given before outweighs it. A line that is only run
    // can do without its text.
    CommandLine commandLine(const QStringList &encodingSwitches, const QString &outputFile = QString(),
                            CommandLineBuilder::Text text = CommandLineBuilder::Text::Shown) const;
};

// What a run does to each of its documents, decided once when it starts:
// the one place where a document's request is made, for the window, the
// automatic mode and the headless check alike.
struct RunPlan
{
    enum class Kind { Window, Automatic, Check };

    // The window's run: the common option string of its controls. The output
    // mode and the prefix may change between documents (they are read anew
    // for each), so they are set on the plan before each request.
    static RunPlan forWindow(const QString &program, const QString &commonOptions);
    // The automatic mode: the user's option text; `writesBack` when it, or
    // tidy's configuration, asks tidy to rewrite each document, which the
    // run then does itself, safely.
    static RunPlan forAutomatic(const QString &program, const QString &optionText, bool writesBack);
    // The headless check: the option text, and only checking unless it asks
    // for write-back.
    static RunPlan forCheck(const QString &program, const QString &optionText, bool writesBack);

    // Where the window sends tidy's output: checking wins over writing
    // back, which wins over the prefixed copy.
    static DocumentRequest::Output windowOutput(bool showOnlyErrors, bool writeToSource);

    Kind kind = Kind::Window;
    QString program;
    DocumentRequest::Output output = DocumentRequest::Output::AsGiven;
    // A copy's name is the prefix before the document's name, beside it.
    QString prefix;
    // Every document read with these switches (DocumentRequest::readAs).
    QStringList readAs;
    // The user's choices for tidy's other options, as
    // TidyOptionSettings::arguments gives them; for the automatic mode and
    // the check without those that their option text names itself.
    void setExtraOptions(const TidyOptionSettings &settings);
    // Each document's messages carry tidy's identifiers, for telling their
    // kinds apart, and read as without them (see DocumentRequest). Not for
    // an option text that says itself whether tidy gives them.
    void askForMessageIds();
    bool messageIds() const { return m_messageIds; }
    const QStringList &extraArguments() const { return m_extraArguments; }
    // What tidy is told besides the document, its encoding and where the
    // output goes, in the order it is told: what the configuration question
    // asks about before the run.
    QStringList optionArguments() const;
    // Documents below `folder` (ending in a separator) are run with the
    // tidy configuration file `configFile` too; of several folders that
    // hold a document, the innermost counts.
    void addFolderConfig(const QString &folder, const QString &configFile);
    // What the configuration question asks before the run: the options
    // alone, and with each folder's configuration file.
    std::vector<QStringList> questions() const;
    // Documents that are only checked may share a tidy, up to this many
    // each: set where tidy's configuration lets each message be told apart
    // (see TidyCommand::ShownConfig::allowsBatches). 1: a tidy each.
    int batchSize = 1;
    // How many errors of a document tidy shows (see ShownConfig::showErrors),
    // which a batch must show of each of its documents alone.
    int shownErrors = -1;
    // Lets documents that are only checked share tidys, `documents` each,
    // where `config` allows it.
    void batchWhereAllowed(const TidyCommand::ShownConfig &config, int documents);
    // What tidy's configuration says of its text (DocumentRequest::writesMarkup).
    bool writesMarkup = true;
    bool forcesOutput = false;
    // The automatic mode's documents share tidys, `documents` at a time,
    // where tidy writes nothing of theirs and `config` lets each message be
    // told apart; otherwise each keeps a tidy of its own.
    void shareTidysWhereAllowed(const TidyCommand::ShownConfig &config, int documents);
    // The request for the document `fileName` in `folder`.
    DocumentRequest requestFor(const DocPath &folder, const DocPath &fileName) const;
    // The same for a whole path.
    DocumentRequest requestFor(const DocPath &documentPath) const;

private:
    QString m_commonOptions;
    QStringList m_commonArguments;
    QString m_optionText;
    QStringList m_optionArguments;
    QStringList m_extraArguments;
    bool m_messageIds = false;
    std::vector<std::pair<DocPath, QString>> m_folderConfigs;
};
