// Folder import and the automatic mode.
#include "main_window/THauptfenster.h"

#include <QTimer>

void THauptfenster::SpeedButton4Click()
{
}

void THauptfenster::Timer1Timer()
{
}

void THauptfenster::AutoTimerTimer()
{
    AutoTimer->stop();
}
