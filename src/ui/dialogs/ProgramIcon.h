#pragma once

#include <QIcon>

// The program's icon: the desktop theme's "velquin" where the program is
// installed, else the copy built into the program.
QIcon programIcon();
