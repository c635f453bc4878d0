// The INI file: read as it stands, one key written, read again. The write
// changes that key's line alone (or adds it, or its section), every other
// line keeps its bytes, and the value reads back as written, whatever bytes
// it holds.
#include "FuzzCheck.h"
#include "core/IniDocument.h"
#include "core/PathCodec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QList>

namespace {

QList<QByteArray> contentLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype pos = start;
        while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r')
            ++pos;
        lines << data.mid(start, pos - start);
        if (pos < data.size())
            pos += (data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n') ? 2 : 1;
        start = pos;
    }
    return lines;
}

// Letters and digits only: a name the file can always hold.
QString name(FuzzedDataProvider &in)
{
    static const char alphabet[] = "abcKEYs0_";
    QString text;
    const size_t length = in.ConsumeIntegralInRange<size_t>(1, 4);
    for (size_t i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[in.ConsumeIntegralInRange<size_t>(0, sizeof alphabet - 2)]);
    return text;
}

bool oneLineChanged(const QList<QByteArray> &before, const QList<QByteArray> &after)
{
    if (before.size() != after.size())
        return false;
    int differing = 0;
    for (qsizetype i = 0; i < before.size(); ++i)
        differing += before[i] != after[i];
    return differing <= 1;
}

bool oneLineInserted(const QList<QByteArray> &before, const QList<QByteArray> &after)
{
    if (after.size() != before.size() + 1)
        return false;
    qsizetype k = 0;
    while (k < before.size() && before[k] == after[k])
        ++k;
    return after.mid(k + 1) == before.mid(k);
}

bool sectionAppended(const QList<QByteArray> &before, const QList<QByteArray> &after, const QString &section)
{
    if (after.size() < before.size() + 2 || after.size() > before.size() + 3 || after.first(before.size()) != before)
        return false;
    const qsizetype header = after.size() - 2;
    return (header == before.size() || after[before.size()].isEmpty())
           && after[header] == PathCodec::encode(QLatin1Char('[') + section + QLatin1Char(']'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString section = name(in);
    const QString key = name(in);
    const QString value = PathCodec::decode(QByteArray::fromStdString(in.ConsumeRandomLengthString(80)));
    const QByteArray text = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());

    IniDocument document(text);
    FUZZ_CHECK(document.toBytes() == text);

    document.writeString(section, key, value);
    const QByteArray written = document.toBytes();

    // What a write keeps of the value: the text up to a line break.
    QString expected = value;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (expected[i] == QLatin1Char('\r') || expected[i] == QLatin1Char('\n')) {
            expected.truncate(i);
            break;
        }
    }
    const QString missing = QStringLiteral("\x01missing");
    FUZZ_CHECK(document.readString(section, key, missing) == expected);
    FUZZ_CHECK(IniDocument(written).readString(section, key, missing) == expected);

    const QList<QByteArray> before = contentLines(text);
    const QList<QByteArray> after = contentLines(written);
    FUZZ_CHECK(oneLineChanged(before, after) || oneLineInserted(before, after)
               || sectionAppended(before, after, section));
    return 0;
}
