#pragma once

// "velquin --check ..." is carried out by velquin-check, which links no GUI
// library and needs no display. Replaces this process by it, found beside the
// program file first, then on PATH, with the same arguments. Returns only when
// it cannot be started: the exit status for that, after saying why on
// standard error.
int handOverToCheck(char **argv);
