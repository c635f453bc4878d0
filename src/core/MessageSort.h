#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Where one line that tidy printed belongs.
struct LineDestination
{
    bool errors = false;   // the Errors list
    bool progress = false; // the Progress list
    // An accessibility finding ("Access:"): it goes to Progress, but is
    // counted apart from the warnings.
    bool access = false;

    bool filed() const { return errors || progress; }
    bool operator==(const LineDestination &) const = default;
};

// The place in the document that a message names: tidy's "line N column M".
struct SourcePosition
{
    int line = 0; // 0: the message names no place
    int column = 0;

    bool isValid() const { return line > 0; }
};

namespace MessageSort {

// "Error:" goes to Errors, and so do "Document:" and "Panic:", which mark a
// file that tidy could not read or write, and "Config:" and "unknown option",
// a switch that tidy rejected; "Warning:" goes to Progress except the
// table-summary warning, and so does "Access:", the accessibility finding
// that tidy 5 prints apart from its warnings (older versions printed them as
// warnings, and the lists were made for those).
// Letter case counts; a line may go to both. The markers are ASCII, so raw
// bytes are sorted without decoding them first.
LineDestination destinationOf(const QString &line);
LineDestination destinationOf(const QByteArray &line);

// What tidy says of each kind of message it was told to mute ("Config:
// messages of type \"X\" will not be output"): the user's own choice, no
// finding about the document and no complaint about the options; it goes to
// no list.
bool isMuteNotice(QStringView line);

// The position at the start of a message: "line 12 column 5 - Warning: ...",
// or, in tidy's --gnu-emacs form, "path:12:5: Warning: ...".
SourcePosition positionOf(const QString &line);

// For annotations: "error" for a line that goes to Errors, "access" for an
// accessibility finding, "warning" for any other line of Progress, empty
// otherwise.
QString severityOf(const LineDestination &destination);

} // namespace MessageSort
