#include "core/RunSummary.h"

void RunSummary::add(const DocumentResult &result)
{
    ++files;
    const DocumentResult::Worst w = result.worst();
    switch (w) {
    case DocumentResult::Worst::Failed:
        ++failed;
        break;
    case DocumentResult::Worst::Error:
        ++withErrors;
        break;
    case DocumentResult::Worst::Warning:
        ++withWarnings;
        break;
    case DocumentResult::Worst::Clean:
        ++clean;
        break;
    }
    if (result.changed && w != DocumentResult::Worst::Failed)
        ++changed;
    if (int(w) > int(worst))
        worst = w;
}

QString RunSummary::text(qint64 milliseconds) const
{
    QString line = QStringLiteral("%1 %2: %3 clean, %4 changed, %5 with warnings, %6 with errors, %7 failed")
                       .arg(files)
                       .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                       .arg(clean)
                       .arg(changed)
                       .arg(withWarnings)
                       .arg(withErrors)
                       .arg(failed);
    if (milliseconds >= 0)
        line += QStringLiteral(", in %1 s").arg(QString::number(milliseconds / 1000.0, 'f', 1));
    return line;
}
