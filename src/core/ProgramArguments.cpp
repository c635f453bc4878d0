#include "core/ProgramArguments.h"

ProgramArguments parseProgramArguments(const QStringList &arguments)
{
    ProgramArguments result;
    // The automatic mode reads its arguments by position, whatever they
    // hold: a folder may well be called "--help".
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("-auto")) {
        result.mode = ProgramArguments::Mode::Auto;
        result.autoFolder = arguments.value(2);
        result.autoOptions = arguments.value(3);
        return result;
    }
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--check")) {
        result.mode = ProgramArguments::Mode::Check;
        return result;
    }

    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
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
            if (result.mode == ProgramArguments::Mode::Window)
                result.mode = ProgramArguments::Mode::Version;
        } else if (result.mode == ProgramArguments::Mode::Window) {
            result.mode = ProgramArguments::Mode::Invalid;
            result.error = QStringLiteral("unknown option '%1'").arg(argument);
        }
    }
    if (result.mode != ProgramArguments::Mode::Window)
        result.paths.clear();
    return result;
}

QString programUsage(const QString &programName)
{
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
    return QStringLiteral("Velquin %1.%2.%3.%4\n")
        .arg(VELQUIN_VERSION_MAJOR)
        .arg(VELQUIN_VERSION_MINOR)
        .arg(VELQUIN_VERSION_PATCH)
        .arg(VELQUIN_VERSION_TWEAK);
}
