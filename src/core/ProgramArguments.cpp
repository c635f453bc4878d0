/*
 * Sorts the command line into one mode with its paths and ignored options, and supplies the usage
 * and version texts. The first argument is tested for the automatic mode, the check and an unknown
 * option, and each of these returns at once. Otherwise a loop reads the arguments in order,
 * starting from the Window mode that a fresh result holds. The early tests must stay ahead of the
 * loop, which would file "-auto" and "--check" under the ignored options.
 */
#include "core/ProgramArguments.h"

namespace {

// A single "-" and an empty argument are no options. The loop takes the first as a path and drops
// the second.
bool looksLikeOption(const QString &argument)
{
    return argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-");
}

bool isUnknownOption(const QString &argument)
{
    static const QStringList known = {QStringLiteral("--"), QStringLiteral("--help"), QStringLiteral("-h"),
                                      QStringLiteral("--version")};
    return looksLikeOption(argument) && !known.contains(argument);
}

} // namespace

ProgramArguments parseProgramArguments(const QStringList &arguments)
{
    ProgramArguments result;
    // The automatic mode reads its arguments by position, whatever they
    // hold: a folder may well be called "--help".
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("-auto")) {
        result.mode = ProgramArguments::Mode::Auto;
        // value() yields an empty string past the end of the list, so a missing folder or option
        // text needs no size test.
        result.autoFolder = arguments.value(2);
        result.autoOptions = arguments.value(3);
        return result;
    }
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--check")) {
        // Nothing after "--check" is read here, so "--check --help" stays a check and leaves its
        // help to that mode.
        result.mode = ProgramArguments::Mode::Check;
        return result;
    }

    // The program that the window stands for knew one option only and
    // started normally with any other first argument; so does this one.
    // Whatever follows such an argument was meant for a mode that does not
    // exist, and is neither searched nor listed.
    if (arguments.size() > 1 && isUnknownOption(arguments.at(1))) {
        result.ignored << arguments.at(1);
        // The count includes the program itself, so more than two means that something followed
        // the option: "-AUTO dir" sets this, "-AUTO" alone does not.
        result.restIgnored = arguments.size() > 2;
        return result;
    }

    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // After "--" a name such as "-x.htm" is a path, and so is a second "--".
        if (optionsEnded || !looksLikeOption(argument)) {
            if (!argument.isEmpty())
                result.paths << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // The first of --help and --version decides.
            if (result.mode == ProgramArguments::Mode::Window)
                result.mode = ProgramArguments::Mode::Help;
        } else if (argument == QLatin1String("--version")) {
            // A mode still at Window means that neither switch came earlier, so "--version --help"
            // prints the version.
            if (result.mode == ProgramArguments::Mode::Window)
                result.mode = ProgramArguments::Mode::Version;
        } else {
            // Unlike an unknown first argument, a later one does not stop the loop: "a.htm -x
            // b.htm" keeps both paths and ignores "-x".
            result.ignored << argument;
        }
    }
    // Help and version open no window, so paths gathered before or after the switch are dropped.
    // The ignored options stay in the result.
    if (result.mode != ProgramArguments::Mode::Window)
        result.paths.clear();
    return result;
}

QString programUsage(const QString &programName)
{
    // A single arg() call replaces every %1, so the name appears in each usage line. Any other
    // percent sign followed by a digit in this text would be taken for a marker.
    return QStringLiteral("Usage: %1 [FILE|FOLDER]...\n"
                          "       %1 -auto FOLDER [\"TIDY OPTIONS\"]\n"
                          "       %1 --check [CHECK OPTIONS] PATH...\n"
                          "       %1 --help | --version\n"
                          "\n"
                          "A desktop front end for HTML Tidy.\n"
                          "\n"
                          "  FILE, FOLDER         added to the file list at start; a folder is searched\n"
                          "                       with its subfolders for files whose extension starts\n"
                          "                       with \"htm\"\n"
                          "  -auto FOLDER OPTIONS runs tidy with OPTIONS over every HTML file under\n"
                          "                       FOLDER, without questions; must be the first argument\n"
                          "  --check ...          checks files and folders with tidy without a window and\n"
                          "                       prints what it found; must be the first argument\n"
                          "                       (%1 --check --help tells more)\n"
                          "  -h, --help           prints this text and ends\n"
                          "      --version        prints the version and ends\n"
                          "  --                   ends the options: every later argument is a path\n"
                          "\n"
                          "The settings are kept in Velquin.ini beside the program when its folder\n"
                          "can be written, else in $XDG_CONFIG_HOME/velquin/ (~/.config/velquin/).\n")
        .arg(programName);
}

QString programVersionText()
{
    // Each arg() fills the lowest marker still left, so the calls must stand in the order of the
    // version's parts.
    return QStringLiteral("Velquin %1.%2.%3.%4\n")
        .arg(VELQUIN_VERSION_MAJOR)
        .arg(VELQUIN_VERSION_MINOR)
        .arg(VELQUIN_VERSION_PATCH)
        .arg(VELQUIN_VERSION_TWEAK);
}
