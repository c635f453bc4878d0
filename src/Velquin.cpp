#include "dialogs/TAboutBox.h"
#include "dialogs/TSelectDir.h"
#include "exception_report/TExceptionDialog.h"
#include "exception_report/VelquinApplication.h"
#include "main_window/THauptfenster.h"

int main(int argc, char **argv)
{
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
