#pragma once

#include <QString>

// Where one line that tidy printed belongs.
struct LineDestination
{
    bool errors = false;   // the Errors list
    bool progress = false; // the Progress list
};

namespace MessageSort {

// "Error:" goes to Errors, and so do "Document:" and "Panic:", which mark a
// file that tidy could not read or write; "Warning:" goes to Progress except
// the table-summary warning. Letter case counts; a line may go to both.
LineDestination destinationOf(const QString &line);

} // namespace MessageSort
