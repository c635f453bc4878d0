/*
 * Writes and reads a line-based text record of files that were replaced or created, and makes and
 * orders the ids of runs. The line builders each return one complete line with its line end, with
 * fields split by single blanks, and parse() folds such lines back into a list of entries. Paths
 * go through escapePath() and unescapePath(), so a blank or line break inside a name can't be
 * taken for a separator. The reader accepts just the spelling the writer produces and counts other
 * lines as unreadable instead of failing. A header line has to come first, and a "kept" line
 * before the "replaced" or "dropped" lines that name its id.
 */
#include "core/BackupManifest.h"

#include "core/PathCodec.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <limits>

namespace BackupManifest {

namespace {

const QByteArray kHeader = QByteArrayLiteral("velquin-backups 1");

// The bytes left out here matter most: blank and line break separate fields and lines, and '%'
// starts an escape, so these must stay escaped. Writer and reader share this test, so a change to
// the set makes the reader refuse paths written under the old one.
bool isPlainByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~' || c == '/';
}

// Lower-case digits give -1 like any other byte: the writer emits "%C3", and accepting "%c3" would
// give one byte two spellings.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray stampFields(const FileStamp &stamp)
{
    return number(stamp.size) + ' ' + number(stamp.mtimeSec) + ' ' + number(stamp.mtimeNsec);
}

// Digits as the writer spells them: no sign but the minus of a negative
// number, no leading zero, no blanks, so a line reads only one way.
bool isCanonicalNumber(const QByteArray &field, bool mayBeNegative)
{
    const qsizetype first = mayBeNegative && field.startsWith('-') ? 1 : 0;
    // Rejects an empty field and a lone minus. Twenty characters is the longest qint64,
    // "-9223372036854775808".
    if (first == field.size() || field.size() > 20)
        return false;
    for (qsizetype k = first; k < field.size(); ++k) {
        if (field[k] < '0' || field[k] > '9')
            return false;
    }
    if (field[first] == '0')
        return field.size() == 1; // "0", never "00", "007" or "-0"
    return true;
}

// Leaves *out untouched on failure. The minus sign is allowed only when the range reaches below
// zero.
bool parseInteger(const QByteArray &field, qint64 min, qint64 max, qint64 *out)
{
    if (!isCanonicalNumber(field, min < 0))
        return false;
    // The spelling check lets through 20-digit values such as 99999999999999999999, which don't
    // fit a qint64; ok catches those.
    bool ok = false;
    const qint64 value = field.toLongLong(&ok, 10);
    if (!ok || value < min || value > max)
        return false;
    *out = value;
    return true;
}

// Reads octal as keptLine() writes it: "644" becomes (6 * 8 + 4) * 8 + 4 = 420. Four digits at
// most keep the value within 07777.
bool parseMode(const QByteArray &field, qint64 *out)
{
    if (!isCanonicalNumber(field, false) || field.size() > 4)
        return false;
    qint64 value = 0;
    for (const char c : field) {
        if (c > '7')
            return false;
        value = value * 8 + (c - '0');
    }
    *out = value;
    return true;
}

// Reads size, seconds and nanoseconds in the order stampFields() writes them. The caller must have
// checked that fields at to at + 2 exist. Seconds may be negative, for times before 1970. On
// failure the stamp may be partly filled.
bool parseStamp(const QList<QByteArray> &fields, qsizetype at, FileStamp *stamp)
{
    return parseInteger(fields[at], 0, std::numeric_limits<qint64>::max(), &stamp->size)
           && parseInteger(fields[at + 1], std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                           &stamp->mtimeSec)
           && parseInteger(fields[at + 2], 0, 999999999, &stamp->mtimeNsec);
}

// Only what a run records can name a document: a whole path from the root,
// and no NUL, which would end the name early for the system.
bool isDocumentPath(const DocPath &path)
{
    return path.bytes().startsWith('/') && !path.bytes().contains('\0');
}

// Field order, matching keptLine(): 0 "kept", 1 id, 2 backup name, 3 mode, 4 uid, 5 gid, 6 to 8
// stamp, 9 path. The entry may be half filled when this returns false, so the caller has to
// discard it.
bool parseKept(const QList<QByteArray> &f, Entry *entry)
{
    // The count comes first because everything below indexes up to f[9].
    if (f.size() != 10)
        return false;
    qint64 id = 0, uid = 0, gid = 0, mode = 0;
    if (!parseMode(f[3], &mode))
        return false;
    if (!parseInteger(f[1], 0, std::numeric_limits<int>::max(), &id)
        || !parseInteger(f[4], 0, std::numeric_limits<quint32>::max(), &uid)
        || !parseInteger(f[5], 0, std::numeric_limits<quint32>::max(), &gid) || !parseStamp(f, 6, &entry->original))
        return false;
    bool nameOk = false, pathOk = false;
    entry->backupName = unescapePath(f[2], &nameOk);
    entry->path = DocPath::fromText(unescapePath(f[9], &pathOk));
    // The backup name must be a single file name. Since '/' is a plain byte, unescapePath() lets
    // it through, so it is refused here, as are "." and "..", which would name a folder instead.
    if (!nameOk || !pathOk || !isDocumentPath(entry->path) || entry->backupName.isEmpty()
        || entry->backupName.contains(QLatin1Char('/')) || entry->backupName.contains(QChar(0))
        || entry->backupName == QLatin1String(".") || entry->backupName == QLatin1String(".."))
        return false;
    // The kind is set from the "kept" line alone; result is filled only if a "replaced" line with
    // this id follows.
    entry->kind = Entry::Kind::Replaced;
    entry->id = static_cast<int>(id);
    entry->mode = static_cast<quint32>(mode);
    entry->uid = static_cast<quint32>(uid);
    entry->gid = static_cast<quint32>(gid);
    return true;
}

bool parseCreated(const QList<QByteArray> &f, Entry *entry)
{
    if (f.size() != 5 || !parseStamp(f, 1, &entry->result))
        return false;
    bool ok = false;
    entry->path = DocPath::fromText(unescapePath(f[4], &ok));
    entry->kind = Entry::Kind::Created;
    return ok && isDocumentPath(entry->path);
}

} // namespace

QByteArray escapePath(const QString &path)
{
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = PathCodec::encode(path);
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (isPlainByte(c)) {
            out.append(c);
        } else {
            // Unsigned, as a byte from 0x80 up could be negative as a char and index before the
            // table. Byte 0xC3 gives digits 12 and 3, so "%C3".
            const auto b = static_cast<unsigned char>(c);
            out.append('%');
            out.append(digits[b >> 4]);
            out.append(digits[b & 15]);
        }
    }
    return out;
}

QString unescapePath(const QByteArray &text, bool *ok)
{
    *ok = false;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must exist: in "a%4" the '%' is at 1 and 1 + 2 reaches the size 3, so
            // the text is refused.
            if (i + 2 >= text.size())
                return {};
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return {};
            const char decoded = static_cast<char>(hi * 16 + lo);
            // Each byte has one spelling, so a text compares equal to the
            // encoding of its own decoding.
            if (isPlainByte(decoded))
                return {};
            bytes.append(decoded);
            i += 2;
        } else if (isPlainByte(c)) {
            bytes.append(c);
        } else {
            return {};
        }
    }
    *ok = true;
    return PathCodec::decode(bytes);
}

QByteArray headerLine()
{
    return kHeader + '\n';
}

QByteArray keptLine(const Entry &entry)
{
    return "kept " + number(entry.id) + ' ' + escapePath(entry.backupName) + ' ' + QByteArray::number(entry.mode, 8)
           + ' ' + number(entry.uid) + ' ' + number(entry.gid) + ' ' + stampFields(entry.original) + ' '
           + escapePath(entry.path.text()) + '\n';
}

QByteArray replacedLine(int id, const FileStamp &result)
{
    return "replaced " + number(id) + ' ' + stampFields(result) + '\n';
}

QByteArray droppedLine(int id)
{
    return "dropped " + number(id) + '\n';
}

QByteArray createdLine(const DocPath &path, const FileStamp &stamp)
{
    return "created " + stampFields(stamp) + ' ' + escapePath(path.text()) + '\n';
}

QByteArray undoneLine()
{
    return QByteArrayLiteral("undone\n");
}

// Replays the lines in order. A text whose first complete line isn't exactly the header returns
// before valid is set, with no entries; this includes a header that lacks its line end.
Manifest parse(const QByteArray &text)
{
    Manifest manifest;
    QList<QByteArray> lines = text.split('\n');
    // Only whole lines count: the text after the last line end is a line that
    // a crash cut short (or nothing).
    const QByteArray tail = lines.takeLast();
    if (!tail.isEmpty())
        ++manifest.unreadableLines;
    if (lines.isEmpty() || lines.first() != kHeader)
        return manifest;
    manifest.valid = true;

    // Maps an id to its position in manifest.entries. Positions must not shift while lines are
    // read, so dropped entries are only marked in the parallel list and removed at the end. Each
    // append to entries needs one to dropped.
    QHash<int, qsizetype> byId;
    QList<bool> dropped;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QList<QByteArray> f = lines[n].split(' ');
        bool ok = false;
        if (f[0] == "kept") {
            Entry entry;
            // A second "kept" line with a known id counts as unreadable and the first stands, even
            // if that one has been dropped, since its id stays in byId.
            if (parseKept(f, &entry) && !byId.contains(entry.id)) {
                byId.insert(entry.id, manifest.entries.size());
                manifest.entries.append(entry);
                dropped.append(false);
                ok = true;
            }
        } else if (f[0] == "replaced" && f.size() == 5) {
            qint64 id = 0;
            FileStamp result;
            if (parseInteger(f[1], 0, std::numeric_limits<int>::max(), &id) && parseStamp(f, 2, &result)
                && byId.contains(static_cast<int>(id))) {
                // A repeated "replaced" line overwrites the earlier result, so the last one
                // counts.
                manifest.entries[byId.value(static_cast<int>(id))].result = result;
                ok = true;
            }
        } else if (f[0] == "dropped" && f.size() == 2) {
            qint64 id = 0;
            if (parseInteger(f[1], 0, std::numeric_limits<int>::max(), &id) && byId.contains(static_cast<int>(id))) {
                dropped[byId.value(static_cast<int>(id))] = true;
                ok = true;
            }
        } else if (f[0] == "created") {
            Entry entry;
            if (parseCreated(f, &entry)) {
                manifest.entries.append(entry);
                dropped.append(false);
                ok = true;
            }
        } else if (f[0] == "undone" && f.size() == 1) {
            manifest.undone = true;
            ok = true;
        }
        if (!ok)
            ++manifest.unreadableLines;
    }
    QList<Entry> kept;
    for (qsizetype i = 0; i < manifest.entries.size(); ++i) {
        if (!dropped[i])
            kept.append(manifest.entries[i]);
    }
    manifest.entries = kept;
    return manifest;
}

// UTC keeps ids free of time zone and clock-change jumps, and runTime() reads them back as UTC.
// Time 0, pid 42 and sequence 1 give "19700101-000000-000-42-1".
QString runId(qint64 msecsSinceEpoch, qint64 pid, int sequence)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC);
    return when.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QLatin1Char('-') + QString::number(pid)
           + QLatin1Char('-') + QString::number(sequence);
}

bool isRunId(const QString &name)
{
    // The digit limits let runIdLess() convert both numbers without overflow: 18 digits always fit
    // a qint64.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{8}-[0-9]{6}-[0-9]{3}-[0-9]{1,18}-[0-9]{1,9}$"));
    return pattern.match(name).hasMatch();
}

// Expects ids that pass isRunId(). The first 19 characters are the fixed-width time, which sorts
// correctly as text; pid and sequence vary in width and are compared as numbers, so 999 comes
// before 1000.
bool runIdLess(const QString &a, const QString &b)
{
    const int time = QStringView(a).left(19).compare(QStringView(b).left(19));
    if (time != 0)
        return time < 0;
    const QStringList pa = a.mid(20).split(QLatin1Char('-'));
    const QStringList pb = b.mid(20).split(QLatin1Char('-'));
    for (qsizetype i = 0; i < 2; ++i) {
        const qint64 x = pa.value(i).toLongLong();
        const qint64 y = pb.value(i).toLongLong();
        if (x != y)
            return x < y;
    }
    // Reached when the numbers are equal, as with "7" and "07"; comparing the text keeps different
    // ids from counting as equal.
    return a < b;
}

QDateTime runTime(const QString &id)
{
    if (!isRunId(id))
        return {};
    const QDate date = QDate::fromString(id.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(id.mid(9, 10), QStringLiteral("HHmmss-zzz"));
    // The pattern checks digits only, so an id dated 20230230 gets this far and yields an invalid
    // QDateTime.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

DocPath commonFolder(const QList<DocPath> &paths)
{
    if (paths.isEmpty())
        return {};
    // Compared as folders, so /site/a and /site/ab/x share /site/, not
    // /site/a; byte by byte, as a separator never stands inside a character.
    QByteArray common = paths.constFirst().folder().bytes();
    for (const DocPath &path : paths) {
        const QByteArray folder = path.folder().bytes();
        qsizetype same = 0;
        const qsizetype most = qMin(common.size(), folder.size());
        while (same < most && common.at(same) == folder.at(same))
            ++same;
        // Cuts back to just after the last shared '/'. For "/site/a/" and "/site/ab/" seven bytes
        // match, the last '/' among them is at 5, and 6 bytes remain: "/site/". Zero is handled
        // apart because lastIndexOf() takes a start of -1 as the end of the array.
        common.truncate(same == 0 ? 0 : common.lastIndexOf('/', same - 1) + 1);
    }
    return DocPath::fromBytes(common.isEmpty() ? QByteArrayLiteral("/") : common);
}

} // namespace BackupManifest
