#include "dialogs/TAboutBox.h"
#include "dialogs/TSelectDir.h"
#include "exception_report/TExceptionDialog.h"
#include "exception_report/VelquinApplication.h"
#include "main_window/THauptfenster.h"
#include "platform/HandOver.h"

#include <cstring>

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--check") == 0)
        return handOverToCheck(argv);  // returns only when it cannot start

    // Before anything can throw, so that every exception's stack is recorded.
    TExceptionDialog::InstallExceptionHandler();
    struct RemoveAtEnd
    {
        ~RemoveAtEnd() { TExceptionDialog::RemoveExceptionHandler(); }
    } removeAtEnd;

    VelquinApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velquin"));

    THauptfenster Hauptfenster(QCoreApplication::arguments());
    TAboutBox AboutBox(&Hauptfenster);
    Hauptfenster.setAboutBox(&AboutBox);
    TSelectDir SelectDir(&Hauptfenster);
    Hauptfenster.setSelectDir(&SelectDir);

    Hauptfenster.show();
    return app.exec();
}
