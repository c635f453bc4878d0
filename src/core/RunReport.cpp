#include "core/RunReport.h"

namespace RunReport {

QString csvField(const QString &value)
{
    bool quote = false;
    for (const QChar c : value) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    }
    // A leading sign would make a spreadsheet take the field for a formula.
    const bool formula = !value.isEmpty()
                         && (value.front() == QLatin1Char('=') || value.front() == QLatin1Char('+')
                             || value.front() == QLatin1Char('-') || value.front() == QLatin1Char('@'));
    if (!quote && !formula)
        return value;
    // Quotes are doubled before the outer pair is added, or that pair would be doubled too: a"b
    // becomes "a""b". A formula field is quoted even without a comma, so =1+2 becomes "'=1+2".
    QString out = value;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (formula)
        out.prepend(QLatin1Char('\''));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QByteArray csv(const std::vector<Document> &documents)
{
    QString out = QStringLiteral("path,result,errors,warnings,exit status,changed,access,written\r\n");
    const auto yesNo = [](bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); };
    for (const Document &d : documents) {
        const ExitStatus &exit = d.result.exit;
        const QString status = !exit.started   ? QString()
                               : exit.signaled ? QStringLiteral("signal %1").arg(exit.signal)
                                               : QString::number(exit.code);
        out += csvField(d.path.display()) + QLatin1Char(',') + csvField(d.result.text()) + QLatin1Char(',')
               + QString::number(d.result.errors) + QLatin1Char(',') + QString::number(d.result.warnings)
               + QLatin1Char(',') + status + QLatin1Char(',') + yesNo(d.result.changed) + QLatin1Char(',')
               + QString::number(d.result.access) + QLatin1Char(',') + yesNo(d.result.changed && !d.result.checkOnly)
               + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QByteArray text(const std::vector<Document> &documents, const QString &summary)
{
    QString out;
    for (const Document &d : documents) {
        out += d.path.display() + QStringLiteral(": ") + d.result.text() + QLatin1Char('\n');
        for (const FiledLine &line : d.lines)
            out += QStringLiteral("    ") + line.text + QLatin1Char('\n');
    }
    if (!summary.isEmpty())
        out += QLatin1Char('\n') + summary + QLatin1Char('\n');
    return out.toUtf8();
}

} // namespace RunReport
