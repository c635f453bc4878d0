#include "platform/EditorLauncher.h"

#include "core/EditorCommand.h"
#include "core/PathCodec.h"
#include "platform/Descriptor.h"
#include "platform/FileSystem.h"
#include "platform/OpenFileLimit.h"
#include "platform/SystemError.h"

#include <QByteArray>
#include <QList>

#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace EditorLauncher {

namespace {

bool isExecutableFile(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0;
}

// Runs in the child of a fork of a program with several threads: only calls
// that are safe after such a fork, and nothing that takes memory.
[[noreturn]] void execDetached(const char *program, char *const *argv, int reportFd)
{
    ::setsid();
    const int report = ::fcntl(reportFd, F_DUPFD_CLOEXEC, 10);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    if (report >= 0) {
        ::dup3(report, 3, O_CLOEXEC);
        ::closefrom(4);
    }
    // What the program inherited of ours would surprise the editor.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &standard, nullptr);
    OpenFileLimit::restoreInChild();

    ::execve(program, argv, environ);
    const int code = errno;
    if (report >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(3, &code, sizeof code);
    }
    ::_exit(127);
}

} // namespace

QString findProgram(const QString &program)
{
    if (program.isEmpty())
        return QString();
    if (program.contains(QLatin1Char('/')))
        return isExecutableFile(encodePath(program)) ? program : QString();
    const QByteArray name = encodePath(program);
    const char *path = ::getenv("PATH");
    const QList<QByteArray> folders = QByteArray(path ? path : "/usr/local/bin:/usr/bin:/bin").split(':');
    for (const QByteArray &folder : folders) {
        // An empty entry is the current folder, as the shell has it.
        const QByteArray candidate = (folder.isEmpty() ? QByteArray(".") : folder) + '/' + name;
        if (isExecutableFile(candidate))
            return decodePath(candidate);
    }
    return QString();
}

CommandLine choose(const QString &configured, const QString &path, int line, int column)
{
    if (!configured.trimmed().isEmpty())
        return EditorCommand::expand(configured, path, line, column);
    for (const QString &known : EditorCommand::knownCommands()) {
        CommandLine candidate = EditorCommand::expand(known, path, line, column);
        if (!findProgram(candidate.program).isEmpty())
            return candidate;
    }
    return CommandLine{};
}

::Result<void> start(const CommandLine &command)
{
    const QString program = findProgram(command.program);
    if (program.isEmpty())
        return Failure{0, QStringLiteral("The editor \"%1\" was not found.").arg(PathCodec::display(command.program))};

    // Everything the children need is made before the fork.
    std::vector<QByteArray> words;
    words.push_back(encodePath(command.program));
    for (const QString &argument : command.arguments)
        words.push_back(encodePath(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray programBytes = encodePath(program);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return systemFailure(errno);

    // Twice: the editor's parent ends at once, so the editor is handed to
    // the system and never becomes a child we would have to wait for.
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        return systemFailure(code);
    }
    if (middle == 0) {
        const pid_t editor = ::fork();
        if (editor == 0)
            execDetached(programBytes.constData(), argv.data(), report[1]);
        if (editor < 0) {
            const int code = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &code, sizeof code);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    Descriptor::retry([&] { return ::waitpid(middle, nullptr, 0); });
    // Nothing comes before the editor's program has replaced the child;
    // then the pipe closes. An error number means it could not be run.
    int code = 0;
    const ssize_t got = Descriptor::retry([&] { return ::read(report[0], &code, sizeof code); });
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof code))
        return Failure{
            code, QStringLiteral("%1 could not be started: %2").arg(PathCodec::display(program), systemErrorText(code))};
    return {};
}

} // namespace EditorLauncher
