#pragma once

#include "core/CommandLine.h"

#include <QProcessEnvironment>

#include <QString>
#include <QStringList>

// The option controls as the command line needs them.
struct TidyOptions
{
    bool indent = true;          // CheckBox2
    bool wrap = true;            // CheckBox3
    int wrapWidth = 100;         // JvSpinEdit1
    int targetFormat = 3;        // 1 default, 2 HTML 4.0, 3 XHTML 1.0
    bool clean = false;          // CheckBox4
    bool language = false;       // CheckBox5
    QString languageCode;        // Edit1
    bool omitOptionalEndTags = true; // CheckBox6
};

namespace TidyCommand {

// " --tidy-mark n --enclose-text " followed by the chosen switches, each
// ending in one blank, and "-latin1 " last.
QString commonOptionString(const TidyOptions &options);

// Where one entry's cleaned text goes: the scratch file in check-only mode,
// the source itself, or a prefixed copy beside it.
QString outputSwitch(bool showOnlyErrors, bool writeToSource, const QString &folder, const QString &prefix,
                     const QString &fileName, const QString &tempDir);

// True when the bytes hold non-ASCII characters that form valid UTF-8. Such a
// document is read as UTF-8; reading it as Latin-1 would corrupt it.
bool isNonAsciiUtf8(const QByteArray &bytes);

// The common option string with "-latin1 " swapped for "-utf8 " when asked.
QString withEncoding(const QString &commonOptions, bool utf8);

// One entry's command line from the window's options: text and argument list.
CommandLine forEntry(const QString &tidyProgram, const QString &commonOptions, const QString &outputSwitch,
                     const QString &documentPath);

// One entry's command line in the automatic mode: the user's option text
// unchanged, the document path always an argument of its own.
CommandLine forAutoEntry(const QString &tidyProgram, const QString &optionText, const QString &documentPath);

// Splits a text into arguments as a program start does: blanks and control
// characters separate, double quotes group and are dropped, no escapes, and
// a leading pair of quotes does not make an empty argument.
QStringList splitArguments(const QString &text);

// The child's environment: tidy's messages in English, whatever the locale.
QProcessEnvironment environment();

} // namespace TidyCommand
