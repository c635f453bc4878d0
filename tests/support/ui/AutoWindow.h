#pragma once

#include "ui/dialogs/TSelectDir.h"
#include "ui/main_window/THauptfenster.h"

#include <QStringList>

// The window of a start with the given arguments (the program's name is put
// before them), shown with its folder dialog, as the automatic mode leaves it.
struct AutoWindow
{
    explicit AutoWindow(const QStringList &args)
        : window(QStringList{QStringLiteral("velquin")} + args), dialog(&window)
    {
        window.setSelectDir(&dialog);
        window.show();
    }
    THauptfenster window;
    TSelectDir dialog;
};
