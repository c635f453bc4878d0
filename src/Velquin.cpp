#include "dialogs/TAboutBox.h"
#include "dialogs/TSelectDir.h"
#include "exception_report/VelquinApplication.h"
#include "main_window/THauptfenster.h"

int main(int argc, char **argv)
{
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
