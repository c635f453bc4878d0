// Building the full report for a stack 30 frames deep in a running
// application: the first report of the process (cold) and the second (warm).
#include "exception_report/TExceptionDialog.h"
#include "platform/Exceptions.h"
#include "platform/ModuleList.h"
#include "platform/ThrowTracking.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLibrary>
#include <QPlainTextEdit>

#include <cstdio>

namespace {

[[gnu::noinline]] void descend(int depth)
{
    if (depth == 0)
        throw EInvalidOperation(QStringLiteral("bottom"));
    descend(depth - 1);
    asm volatile("" ::: "memory");
}

std::exception_ptr throwDeep()
{
    try {
        descend(28); // with this function and main, 30 frames and more
    } catch (...) {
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
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A desktop program's share of libraries.
    for (const char *name : {"Qt6Network", "Qt6Sql", "Qt6Xml", "Qt6PrintSupport", "Qt6OpenGL", "Qt6DBus",
                             "Qt6Concurrent", "Qt6OpenGLWidgets", "z", "ssl", "crypto", "sqlite3", "curl"}) {
        QLibrary library(QString::fromLatin1(name));
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        (void)library.load();
    }
    std::vector<LoadedModule> modules;
    ModuleList::enumerate(modules);

    ThrowTracking::start();
    const std::exception_ptr error = throwDeep();
    const auto record = ThrowTracking::findRecord(error);
    int lines = 0;
    const double cold = buildReportMs(error, &lines);
    const double warm = buildReportMs(error, &lines);
    std::printf("report for %zu recorded frames with %zu modules loaded, %d lines\n",
                record ? record->addresses.size() : size_t(0), modules.size(), lines);
    std::printf("  cold (first report): %.1f ms (target at most 300)\n", cold);
    std::printf("  warm (second):       %.1f ms (target at most 50), ratio cold/warm %.1f\n", warm, cold / warm);
    return 0;
}
