// Building the full report for a stack 30 frames deep in a running
// application: the first report of a process (cold) and the second (warm).
// Each round runs a fresh process of this program, alternately without a
// debug-info server in the environment (the baseline) and with
// DEBUGINFOD_URLS naming a server that takes connections and never answers,
// as a desktop's environment may: the report must not notice it.
#include "BenchSupport.h"
#include "diagnostics/ModuleList.h"
#include "diagnostics/ThrowTracking.h"
#include "platform/Exceptions.h"
#include "ui/exception_report/TExceptionDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLibrary>
#include <QPlainTextEdit>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each round starts two fresh child processes, one per side, so five rounds give five cold and
// five warm figures for each side.
constexpr int kRounds = 5;

// Calls itself until depth is 0 and throws there: descend(28) puts 29 frames of its own on the
// stack, for depths 28 down to 0. Inlining would merge them and make the stack shallower than the
// report is meant to handle.
[[gnu::noinline]] void descend(int depth)
{
    if (depth == 0)
        throw EInvalidOperation(QStringLiteral("bottom"));
    descend(depth - 1);
    // Work left to do after the recursive call keeps the compiler from turning it into a jump,
    // which would reuse one frame for every depth.
    asm volatile("" ::: "memory");
}

std::exception_ptr throwDeep()
{
    try {
        descend(28); // with this function and main, 30 frames and more
    } catch (...) {
        // The returned pointer keeps the exception object alive after the stack has unwound, so
        // its record can still be looked up by it.
        return std::current_exception();
    }
    return nullptr;
}

double buildReportMs(const std::exception_ptr &error, int *lines)
{
    QElapsedTimer timer;
    timer.start();
    TExceptionDialog dialog;
    dialog.setStackRecord(ThrowTracking::findRecord(error));
    dialog.AddDetailSections(TExceptionDialog::AllDetailSections);
    *lines = int(dialog.detailLines().size());
    // Read while the dialog still exists, so the time covers building it and filling its sections
    // but not destroying it.
    return double(timer.nsecsElapsed()) / 1e6;
}

// One process's first and second report; prints "cold warm frames modules lines".
int measureOnce(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set
    // before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A desktop program's share of libraries.
    for (const char *name : {"Qt6Network", "Qt6Sql", "Qt6Xml", "Qt6PrintSupport", "Qt6OpenGL", "Qt6DBus",
                             "Qt6Concurrent", "Qt6OpenGLWidgets", "z", "ssl", "crypto", "sqlite3", "curl"}) {
        // Destroying a QLibrary does not unload it, so what was loaded stays mapped after the
        // loop. A name that cannot be loaded is passed over.
        QLibrary library(QString::fromLatin1(name));
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        (void)library.load();
    }
    std::vector<LoadedModule> modules;
    ModuleList::enumerate(modules);

    // Comes before the throw, so that tracking is already on when the exception is raised.
    ThrowTracking::start();
    const std::exception_ptr error = throwDeep();
    const auto record = ThrowTracking::findRecord(error);
    int lines = 0;
    // Has to be the first report built in this process; anything that built one earlier would turn
    // the cold figure into a warm one.
    const double cold = buildReportMs(error, &lines);
    const double warm = buildReportMs(error, &lines);
    // runRound() splits this line at single spaces and reads the fields by position, so both must
    // change together. Without a record the frame count is 0.
    std::printf("%.3f %.3f %zu %zu %d\n", cold, warm, record ? record->addresses.size() : size_t(0), modules.size(),
                lines);
    return 0;
}

// Takes every connection and never answers.
class SilentServer
{
public:
    // Any failure returns early with the port still 0 and no thread started; main() takes port 0
    // as failure.
    SilentServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the address is left at 0, so bind() lets the kernel choose a free one and
        // getsockname() reads back which.
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || listen(m_socket, 64) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                pollfd ready{m_socket, POLLIN, 0};
                // The timeout bounds how long the destructor waits: the stop flag is looked at
                // again after at most about 100 ms without a connection.
                if (poll(&ready, 1, 100) <= 0)
                    continue;
                const int client = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    // Kept open, so the client goes on waiting instead of seeing the connection
                    // close.
                    m_clients.push_back(client);
                    ++m_connections;
                }
            }
        });
    }
    ~SilentServer()
    {
        // Stop, join, then close: once the thread has ended, nothing else touches m_clients or
        // polls the socket, so the list needs no lock.
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        for (const int client : m_clients)
            close(client);
        if (m_socket >= 0)
            close(m_socket);
    }
    int port() const { return m_port; }
    int connections() const { return m_connections.load(); }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::vector<int> m_clients;
};

struct Sample
{
    double cold = 0;
    double warm = 0;
};

// Runs one child and parses its line; sample and details are written only when it returns true.
bool runRound(const QString &program, const QByteArray &debuginfodUrls, Sample *sample, QByteArray *details)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed for both sides first, so a value inherited from the desktop cannot reach the
    // baseline.
    environment.remove(QStringLiteral("DEBUGINFOD_URLS"));
    if (!debuginfodUrls.isEmpty()) {
        environment.insert(QStringLiteral("DEBUGINFOD_URLS"), QString::fromLatin1(debuginfodUrls));
        environment.insert(QStringLiteral("DEBUGINFOD_CACHE_PATH"), QStringLiteral("/nonexistent/velquin-bench"));
    }
    child.setProcessEnvironment(environment);
    child.start(program, {QStringLiteral("--one")});
    // Far beyond any target: a report that waits for the server ends here.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || fields.size() < 5)
        return false;
    sample->cold = fields[0].toDouble();
    sample->warm = fields[1].toDouble();
    *details = fields[2] + " recorded frames, " + fields[3] + " modules, " + fields[4] + " lines";
    return true;
}

using bench::median;
using bench::minimum;

} // namespace

int main(int argc, char **argv)
{
    // Handled before the QCoreApplication below is made, because measureOnce() creates its own
    // QApplication and a process may have only one.
    if (argc > 1 && std::strcmp(argv[1], "--one") == 0)
        return measureOnce(argc, argv);

    QCoreApplication app(argc, argv);
    SilentServer server;
    if (server.port() == 0) {
        std::fprintf(stderr, "no local port for the silent server\n");
        return 1;
    }
    const QByteArray urls = "http://127.0.0.1:" + QByteArray::number(server.port());
    // Index 0 is the baseline, index 1 the silent server, here and in the loops below.
    std::vector<double> cold[2];
    std::vector<double> warm[2];
    QByteArray details;
    for (int round = 0; round < kRounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            Sample sample;
            // details is overwritten by each run, so the heading printed at the end describes the
            // last one.
            if (!runRound(QCoreApplication::applicationFilePath(), side == 0 ? QByteArray() : urls, &sample, &details)) {
                std::fprintf(stderr, "round %d failed (%s)\n", round, side == 0 ? "baseline" : "silent server");
                return 1;
            }
            cold[side].push_back(sample.cold);
            warm[side].push_back(sample.warm);
        }
    }

    std::printf("report speed, %d rounds, a fresh process each: %s\n", kRounds, details.constData());
    const char *names[2] = {"no debug-info server (baseline)", "silent debug-info server"};
    for (int side = 0; side < 2; ++side) {
        std::printf("  %s\n", names[side]);
        std::printf("    cold (first report): min %.1f ms, median %.1f ms\n", minimum(cold[side]), median(cold[side]));
        std::printf("    warm (second):       min %.1f ms, median %.1f ms\n", minimum(warm[side]), median(warm[side]));
    }
    std::printf("  connections the silent server received: %d\n", server.connections());
    std::printf("report_cold_ms: %.1f (target <= 300)\n", median(cold[0]));
    std::printf("report_warm_ms: %.1f (target <= 50)\n", median(warm[0]));
    std::printf("report_cold_silent_server_ms: %.1f (target <= 300)\n", median(cold[1]));
    std::printf("report_warm_silent_server_ms: %.1f (target <= 50)\n", median(warm[1]));
    // Summed over all rounds; a single connection from any child misses the target.
    std::printf("silent_server_connections: %d (target == 0)\n", server.connections());
    return 0;
}
