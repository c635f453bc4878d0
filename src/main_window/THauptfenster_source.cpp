// The document behind a message: where the source view takes over.
#include "main_window/THauptfenster.h"

void THauptfenster::openSourceAt(int entry, int line, int column)
{
    (void)entry;
    (void)line;
    (void)column;
}
