#include "core/DocPath.h"
#include "core/ProgramArguments.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/HandOver.h"
#include "platform/OpenFileLimit.h"
#include "ui/exception_report/TExceptionDialog.h"
#include "ui/main_window/ProgramStart.h"

#include <QTimer>

#include <cstdio>

namespace {

// The command line as the system gave it, bytes kept (see core/PathCodec.h).
QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << decodePath(QByteArray(argv[i]));
    return arguments;
}

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = encodePath(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString programName(const QStringList &arguments)
{
    return arguments.isEmpty() ? QStringLiteral("velquin") : namePart(arguments.first());
}

// Answers --help and --version; false for every other mode.
bool answeredOnTheTerminal(const ProgramArguments &parsed, const QStringList &arguments)
{
    if (parsed.mode == ProgramArguments::Mode::Help) {
        print(stdout, programUsage(programName(arguments)));
        return true;
    }
    if (parsed.mode == ProgramArguments::Mode::Version) {
        print(stdout, programVersionText());
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    OpenFileLimit::raise();
    // Before the window system is touched, so that these work without a display.
    {
        const QStringList raw = argumentsOf(argc, argv);
        const ProgramArguments early = parseProgramArguments(raw);
        if (early.mode == ProgramArguments::Mode::Check)
            return handOverToCheck(argv); // returns only when it cannot start
        if (answeredOnTheTerminal(early, raw))
            return 0;
    }

    ProgramStart start(argc, argv);

    // The toolkit has taken out the options that are its own.
    const QStringList arguments = argumentsOf(argc, argv);
    const ProgramArguments parsed = parseProgramArguments(arguments);
    if (answeredOnTheTerminal(parsed, arguments))
        return 0;
    // Started normally all the same; the note only says why nothing else happens.
    for (const QString &option : parsed.ignored)
        print(stderr, QStringLiteral("%1: ignoring '%2'%3, as it is no option of this program (see '%1 --help')\n")
                          .arg(programName(arguments), option,
                               parsed.restIgnored ? QStringLiteral(" and what follows it") : QString()));

    ProgramWindows windows(arguments);
    THauptfenster &Hauptfenster = windows.main;

    Hauptfenster.show();
    // The last run's crash, if it left a record, is reported over the window.
    QTimer::singleShot(0, &Hauptfenster, [] { TExceptionDialog::ShowCrashOfLastRun(); });
    if (parsed.mode == ProgramArguments::Mode::Window && !parsed.paths.isEmpty()) {
        QStringList paths;
        for (const QString &path : parsed.paths)
            paths << AppPaths::absolutePath(path);
        // Once the loop runs, so that the window is up while a folder is searched.
        QTimer::singleShot(0, &Hauptfenster, [&Hauptfenster, paths, name = programName(arguments)] {
            Hauptfenster.addPaths(paths, [&name](const QString &path, const QString &why) {
                print(stderr, QStringLiteral("%1: %2: %3\n").arg(name, DocPath::fromText(path).display(), why));
            });
        });
    }
    return start.application().exec();
}
