#pragma once

#include <QString>
#include <QStringList>

// What the command line asks the program to do. Pure: nothing here looks at
// the file system, so a later mode adds a case here and a branch at start-up.
struct ProgramArguments
{
    enum class Mode {
        Window,  // the window, with `paths` added to the file list at start
        Auto,    // the automatic mode: "-auto" exactly as the first argument
        Help,    // print the usage and end
        Version, // print the version and end
        Check,   // the headless check: "--check" exactly as the first argument;
                 // everything after it belongs to the check program
    };

    Mode mode = Mode::Window;
    // Automatic mode: the folder (argument 2) and the tidy option text
    // (argument 3), each as given, empty when missing; later ones are ignored.
    QString autoFolder;
    QString autoOptions;
    // Window mode: files and folders named on the command line, in order.
    QStringList paths;
    // Options the program does not know, in order. They change nothing: the
    // window opens as without them, worth a note on the terminal at most.
    QStringList ignored;
    // The first argument was such an option, and the arguments after it
    // went unused as well.
    bool restIgnored = false;
};

// `arguments` is the whole command line, argument 0 the program itself.
// "--help" ("-h") and "--version" win wherever they stand, unless the line
// is an automatic one or a check, or they follow "--", after which
// everything is a path. Any other first argument that looks like an option
// (a mistyped "-AUTO", say) gives the window as a start without arguments
// does, whatever follows it.
ProgramArguments parseProgramArguments(const QStringList &arguments);

// The text that --help prints, ending in a line break.
QString programUsage(const QString &programName);
// The text that --version prints, ending in a line break.
QString programVersionText();
