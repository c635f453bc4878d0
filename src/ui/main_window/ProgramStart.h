#pragma once

#include "ui/dialogs/TAboutBox.h"
#include "ui/dialogs/TSelectDir.h"
#include "ui/exception_report/VelquinApplication.h"
#include "ui/main_window/THauptfenster.h"

#include <functional>

// The program's start in its order: the crash handler first, so that even a
// fault during start-up leaves a record; the exception route before anything
// can throw, so that every exception's stack is recorded; then the
// application with its names and icon, and the crash reporting, which needs
// the program's folders. The program and the tests that start it as the
// program does share this one sequence.
class ProgramStart
{
public:
    // `beforeReporting` runs once the application exists and before crash
    // records are pointed at the program's folders: where a test points
    // those folders at its own.
    ProgramStart(int &argc, char **argv, const std::function<void()> &beforeReporting = {});
    ProgramStart(const ProgramStart &) = delete;
    ProgramStart &operator=(const ProgramStart &) = delete;

    VelquinApplication &application() { return m_application; }

private:
    // Outlives the application: the route is taken down after it.
    struct ExceptionRoute
    {
        ExceptionRoute();
        ~ExceptionRoute();
    } m_route;
    VelquinApplication m_application;
};

// The windows the program starts with: the main window, its about box and
// its folder dialog, known to each other.
struct ProgramWindows
{
    explicit ProgramWindows(const QStringList &arguments);
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    THauptfenster main;
    TAboutBox about;
    TSelectDir selectDir;
};
