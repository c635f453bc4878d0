// Options and the last folder, kept in Velquin.ini beside the program.
#include "main_window/THauptfenster.h"

void THauptfenster::LadeEinstellungen()
{
}

void THauptfenster::SpeichereEinstellungen()
{
}
