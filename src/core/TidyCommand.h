#pragma once

#include <QProcessEnvironment>

#include <QString>
#include <QStringList>

// The option controls as the command line needs them.
struct TidyOptions
{
    bool indent = true;              // CheckBox2
    bool wrap = true;                // CheckBox3
    int wrapWidth = 100;             // JvSpinEdit1
    int targetFormat = 3;            // 1 default, 2 HTML 4.0, 3 XHTML 1.0
    bool clean = false;              // CheckBox4
    bool language = false;           // CheckBox5
    QString languageCode;            // Edit1
    bool omitOptionalEndTags = true; // CheckBox6
};

namespace TidyCommand {

// " --tidy-mark n --enclose-text yes " followed by the chosen switches, each
// ending in one blank, and "-latin1 " last. tidy 5 takes "--enclose-text"
// without its value as malformed and would never enclose text.
QString commonOptionString(const TidyOptions &options);

// True when the bytes hold non-ASCII characters that form valid UTF-8. Such a
// document is read as UTF-8; reading it as Latin-1 would corrupt it.
bool isNonAsciiUtf8(const QByteArray &bytes);

// The common option string with its final "-latin1 " swapped for the
// document's own encoding switches; unchanged when there are none.
QString withEncoding(const QString &commonOptions, const QStringList &encodingSwitches);

// True when the arguments ask tidy to rewrite the document itself: "-m",
// "-modify" or "--write-back yes", and do not turn its markup off ("-e",
// "-errors", "--markup no"), which leaves the document alone.
bool writesBack(const QStringList &arguments);
// The arguments without those switches ("--write-back" with its value), the
// others in their order: for sending the output elsewhere instead.
QStringList withoutWriteBack(const QStringList &arguments);

// Switches that keep tidy from rewriting the document itself, for a command
// whose output we send to a file of our choosing. A write-back asked for by
// a configuration file (HTML_TIDY, ~/.tidyrc, "-config") would otherwise win
// over "-o" and rewrite the document in place. They stand after every other
// argument but the document, so that nothing given before outweighs them.
QStringList keepDocumentSwitches();

// What tidy's "-show-config" says of how it would run: whether it rewrites
// the document and whether it writes markup at all. Unknown when the text
// does not name both.
struct ShownConfig
{
    bool known = false;
    bool writeBack = false;
    bool markup = true;
    // tidy writes the document even when it found errors in it.
    bool forceOutput = false;
    // Where several configurations were asked about (folders with their own
    // configuration file): whether all of them agree on `markup` and
    // `forceOutput`.
    bool textAgrees = true;
    // What tidy objected to in its options, if anything (see optionComplaint).
    QString complaint;
    // tidy rewrites the document itself.
    bool writesBack() const { return known && writeBack && markup; }

    // What decides whether one tidy may check several documents: its
    // messages must name their place and end in a summary per document, and
    // go nowhere but to its standard error.
    bool quiet = true;
    bool gnuEmacs = true;
    bool errorFile = true;  // an error file is named
    bool outputFile = true; // an output file is named
    // tidy can end its messages with their identifiers ("mute-id").
    bool messageIds = false;
    // How many errors of a document tidy shows ("show-errors"): after the
    // last of them it shows none of the document's messages. -1 where the
    // table does not say, or where the configurations asked about differ.
    int showErrors = -1;
    bool allowsBatches() const
    {
        return known && !quiet && !gnuEmacs && !errorFile && !outputFile && !writeBack && showErrors >= 0;
    }
};
ShownConfig parseShownConfig(const QString &text);

// The first line of tidy's messages, asked how it would run and given no
// document, that objects to what it was told: an option it does not know
// ("Config: unknown option: indnet", "HTML Tidy: unknown option: d"), a value
// it does not take ("Config: missing or malformed argument for option:
// indent"), a word it took for a document ("Document: \"maybe\" is not a
// file!") or a configuration file it cannot open. tidy says the same again
// for every document it is given, and goes on regardless. Empty when it
// objects to nothing.
QString optionComplaint(const QString &messages);

// What a run that tidy's options keep from starting says, with tidy's own
// complaint.
QString optionsRefusedText(const QString &complaint);

// True when a prefix would put the copy outside the document's folder.
bool prefixLeavesFolder(const QString &prefix);

// Splits a text into arguments as a program start does: blanks and control
// characters separate, double quotes group and are dropped, no escapes, and
// a leading pair of quotes does not make an empty argument.
QStringList splitArguments(const QString &text);

// The child's environment: tidy's messages in English, whatever the locale.
QProcessEnvironment environment();

} // namespace TidyCommand
