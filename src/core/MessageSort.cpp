#include "core/MessageSort.h"

namespace MessageSort {

LineDestination destinationOf(const QString &line)
{
    LineDestination to;
    to.errors = line.contains(QLatin1String("Error:")) || line.contains(QLatin1String("Document:"))
             || line.contains(QLatin1String("Panic:"));
    to.progress = line.contains(QLatin1String("Warning:"))
               && !line.contains(QLatin1String("Warning: <table> lacks \"summary\" attribute"));
    return to;
}

} // namespace MessageSort
