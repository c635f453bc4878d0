#include "core/CheckReport.h"

#include "core/PathCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace CheckReport {

QString messageText(const FiledLine &line)
{
    const QString &text = line.text;
    // "line 3 column 5 - Warning: x", "path:3:5: Access: x" and "Error: x"
    // all give "x". The marker that comes first is the message's own.
    qsizetype first = -1;
    qsizetype length = 0;
    for (const QLatin1String marker : {QLatin1String("Warning: "), QLatin1String("Error: "), QLatin1String("Access: ")}) {
        const qsizetype at = text.indexOf(marker);
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            length = marker.size();
        }
    }
    if (first >= 0 && (first == 0 || line.position.isValid()))
        return text.mid(first + length);
    return text;
}

QString escapedName(const QString &path)
{
    const QString shown = PathCodec::display(path);
    QString out;
    out.reserve(shown.size());
    for (const QChar c : shown) {
        const char16_t u = c.unicode();
        if (u == '\\')
            out += QLatin1String("\\\\");
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\%1").arg(int(u), 3, 8, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString annotation(const QString &path, const FiledLine &line)
{
    const QString severity = MessageSort::severityOf(line.to);
    const QString shown = escapedName(path);
    if (line.position.isValid())
        return QStringLiteral("%1:%2:%3: %4: %5")
            .arg(shown)
            .arg(line.position.line)
            .arg(line.position.column)
            .arg(severity, messageText(line));
    return QStringLiteral("%1: %2: %3").arg(shown, severity, messageText(line));
}

QByteArray jsonObject(const FileReport &report)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), PathCodec::display(report.path));
    QString result = report.result.text();
    object.insert(QStringLiteral("result"), result);
    const ExitStatus &exit = report.result.exit;
    if (exit.started && !exit.signaled)
        object.insert(QStringLiteral("exit_status"), exit.code);
    else
        object.insert(QStringLiteral("exit_status"), QJsonValue());
    if (exit.signaled)
        object.insert(QStringLiteral("signal"), exit.signal);
    object.insert(QStringLiteral("changed"), report.result.changed);
    object.insert(QStringLiteral("written"), report.result.changed && !report.result.checkOnly);
    object.insert(QStringLiteral("errors"), report.result.errors);
    object.insert(QStringLiteral("warnings"), report.result.warnings);
    object.insert(QStringLiteral("access"), report.result.access);
    QJsonArray messages;
    for (const FiledLine &line : report.lines) {
        QJsonObject message;
        message.insert(QStringLiteral("line"), line.position.isValid() ? QJsonValue(line.position.line) : QJsonValue());
        message.insert(QStringLiteral("column"),
                       line.position.isValid() ? QJsonValue(line.position.column) : QJsonValue());
        message.insert(QStringLiteral("severity"), MessageSort::severityOf(line.to));
        message.insert(QStringLiteral("text"), messageText(line));
        messages.append(message);
    }
    object.insert(QStringLiteral("messages"), messages);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

int exitStatus(DocumentResult::Worst worst)
{
    return int(worst);
}

} // namespace CheckReport
