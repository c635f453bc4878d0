/*
 * Holds accepted messages as a map from path bytes, identifier and text to a count, and turns that
 * map into JSON and back. Paths enter the map through PathCodec::encode() and leave it through
 * decode(), so a lookup compares exact bytes. parse() or add() fills the counts and take() uses
 * them up one by one. remaining() and toText() read whatever is left at that moment, so their
 * results depend on the takes made before.
 */
#include "core/CheckBaseline.h"

#include "core/PathCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QLatin1String kVersionKey("velquin_baseline");

} // namespace

// One bad message rejects the whole text, and `error` is written on failure only. Messages are
// numbered from 1 in the error texts.
std::optional<CheckBaseline> CheckBaseline::parse(const QByteArray &text, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    // For a top level that is no object this gives an empty one, so it may be read before the
    // check that follows.
    const QJsonObject top = document.object();
    if (!document.isObject() || top.value(kVersionKey).toInt(-1) != 1) {
        error = QStringLiteral("not a baseline of this program (\"%1\": 1 is missing)").arg(kVersionKey);
        return std::nullopt;
    }
    if (!top.value(QLatin1String("messages")).isArray()) {
        error = QStringLiteral("\"messages\" is not a list");
        return std::nullopt;
    }
    CheckBaseline baseline;
    const QJsonArray messages = top.value(QLatin1String("messages")).toArray();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QJsonObject m = messages.at(i).toObject();
        const QJsonValue path = m.value(QLatin1String("path"));
        const QJsonValue bytes = m.value(QLatin1String("path_bytes"));
        const QJsonValue id = m.value(QLatin1String("id"));
        const QJsonValue message = m.value(QLatin1String("text"));
        const QJsonValue count = m.value(QLatin1String("count"));
        // toInt() falls back to 0 for a fraction or a number too large for int: 2.5 is compared
        // with 0 and fails. A real 0 passes here and is stopped by the check for less than 1.
        const bool countIsWhole = count.isDouble() && count.toDouble() == double(count.toInt());
        if (!messages.at(i).isObject() || !path.isString() || !message.isString() || !(id.isString() || id.isNull())
            || !(bytes.isUndefined() || bytes.isString()) || !countIsWhole || count.toInt() < 1) {
            error = QStringLiteral("message %1 needs \"path\", \"id\" and \"text\" as text and a \"count\" from 1 on")
                        .arg(i + 1);
            return std::nullopt;
        }
        QByteArray name = PathCodec::encode(path.toString());
        // The bytes win over "path", which for such a name is only the readable form and cannot be
        // turned back into the real name.
        if (bytes.isString()) {
            const auto decoded =
                QByteArray::fromBase64Encoding(bytes.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                error = QStringLiteral("message %1 has \"path_bytes\" that are not base64").arg(i + 1);
                return std::nullopt;
            }
            name = *decoded;
        }
        // Equal messages listed twice add up: counts of 2 and 3 allow five takes. A null id
        // becomes an empty string, the key that a message without an identifier is looked up by.
        baseline.m_counts[{name, id.toString(), message.toString()}] += count.toInt();
    }
    return baseline;
}

void CheckBaseline::add(const QString &path, const QString &id, const QString &text)
{
    ++m_counts[{PathCodec::encode(path), id, text}];
}

bool CheckBaseline::take(const QString &path, const QString &id, const QString &text)
{
    const auto found = m_counts.find({PathCodec::encode(path), id, text});
    if (found == m_counts.end() || found->second == 0)
        return false;
    // The entry stays in the map at zero, so isEmpty() remains false after the last take;
    // remaining() and toText() pass over it.
    --found->second;
    return true;
}

std::vector<CheckBaseline::Entry> CheckBaseline::remaining(const std::set<QString> &paths) const
{
    std::vector<Entry> left;
    for (const auto &[key, count] : m_counts) {
        const QString path = PathCodec::decode(std::get<0>(key));
        if (count > 0 && paths.count(path))
            left.push_back(Entry{path, std::get<1>(key), std::get<2>(key), count});
    }
    return left;
}

QByteArray CheckBaseline::toText() const
{
    // The map's order is by the path's bytes, then identifier and text: the
    // same messages always give the same file.
    QByteArray out = "{\"" + QByteArray(kVersionKey.data()) + "\": 1, \"messages\": [\n";
    // Entries at zero are skipped, so the place in the map cannot tell whether a comma is due;
    // this flag can.
    bool first = true;
    for (const auto &[key, count] : m_counts) {
        if (count == 0)
            continue;
        const QString path = PathCodec::decode(std::get<0>(key));
        QJsonObject entry;
        entry.insert(QStringLiteral("path"), PathCodec::display(path));
        if (PathCodec::hasRawBytes(path))
            entry.insert(QStringLiteral("path_bytes"), QString::fromLatin1(std::get<0>(key).toBase64()));
        entry.insert(QStringLiteral("id"), std::get<1>(key));
        entry.insert(QStringLiteral("text"), std::get<2>(key));
        entry.insert(QStringLiteral("count"), count);
        if (!first)
            out += ",\n";
        out += QJsonDocument(entry).toJson(QJsonDocument::Compact);
        first = false;
    }
    out += first ? "]}\n" : "\n]}\n";
    return out;
}
