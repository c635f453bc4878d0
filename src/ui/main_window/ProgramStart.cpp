/*
 * Installs crash and exception handling ahead of the application object, then builds the main
 * window and gives it pointers to its two dialogs.
 */
#include "ui/main_window/ProgramStart.h"

#include "diagnostics/CrashHandler.h"
#include "ui/dialogs/ProgramIcon.h"
#include "ui/exception_report/TExceptionDialog.h"

ProgramStart::ExceptionRoute::ExceptionRoute()
{
    CrashHandler::install();
    TExceptionDialog::InstallExceptionHandler();
}

ProgramStart::ExceptionRoute::~ExceptionRoute()
{
    TExceptionDialog::RemoveExceptionHandler();
}

ProgramStart::ProgramStart(int &argc, char **argv, const std::function<void()> &beforeReporting)
    : m_application(argc, argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Velquin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velquin"));
    QApplication::setWindowIcon(programIcon());
    // An empty std::function would throw if called.
    if (beforeReporting)
        beforeReporting();
    TExceptionDialog::InstallCrashReporting();
}

// The dialogs take main's address, so main is declared first and destroyed last.
ProgramWindows::ProgramWindows(const QStringList &arguments) : main(arguments), about(&main), selectDir(&main)
{
    main.setAboutBox(&about);
    main.setSelectDir(&selectDir);
}
