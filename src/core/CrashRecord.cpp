/*
 * Writes a crash record as lines of "key: value" into a buffer of fixed size, and reads such text
 * back into a CrashRecord. On the writing side each public method remembers where its line starts,
 * chains the puts with && and leaves the outcome to finishLine, which closes the line or takes it
 * back. It allocates nothing and copies byte by byte. The reading side splits the text into lines,
 * undoes the escapes and skips what it cannot read, so that a damaged record still yields its
 * other lines. Both sides must agree on keys, field order and escapes.
 */
#include "core/CrashRecord.h"

#include "core/PathCodec.h"
#include "core/ReportFormat.h"

#include <QList>

#include <climits>

CrashRecordWriter::CrashRecordWriter(char *buffer, std::size_t capacity) : m_buffer(buffer), m_capacity(capacity)
{
}

bool CrashRecordWriter::put(const char *text, std::size_t length)
{
    // Compared as the room left, because m_size + length could wrap round for a huge length;
    // m_size never exceeds the capacity, so the subtraction cannot. On failure nothing is copied.
    if (length > m_capacity - m_size)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        m_buffer[m_size + i] = text[i];
    m_size += length;
    return true;
}

// Keeps a value on one line. The backslash must be escaped too, or a path holding a real backslash
// followed by "n" would be read back as a line break. A failure may leave the first part of the
// value in the buffer, which finishLine then drops.
bool CrashRecordWriter::putEscaped(const char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        bool ok;
        if (c == '\\')
            ok = put("\\\\", 2);
        else if (c == '\n')
            ok = put("\\n", 2);
        else if (c == '\r')
            ok = put("\\r", 2);
        else
            ok = put(&c, 1);
        if (!ok)
            return false;
    }
    return true;
}

bool CrashRecordWriter::putDecimal(std::uint64_t value)
{
    char digits[24];
    int n = 0;
    // Digits come out lowest first, 305 as 5, 0, 3, and are turned round below. The do loop makes
    // zero give "0" rather than nothing; the largest 64-bit value needs 20 digits, so both arrays
    // are big enough.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    return put(text, std::size_t(n));
}

bool CrashRecordWriter::putHex(std::uint64_t value)
{
    static const char kDigits[] = "0123456789abcdef";
    char digits[20];
    int n = 0;
    do {
        digits[n++] = kDigits[value & 0xf];
        value >>= 4;
    } while (value != 0);
    // Sixteen hex digits at most plus the prefix make 18 characters. The "0x" is what tells
    // parseNumber to read base 16.
    char text[24] = {'0', 'x'};
    for (int i = 0; i < n; ++i)
        text[2 + i] = digits[n - 1 - i];
    return put(text, std::size_t(n + 2));
}

void CrashRecordWriter::finishLine(std::size_t lineStart, bool ok)
{
    // The line break counts as part of the line: if only it fails to fit, the line goes as well. A
    // later, shorter line may still fit, but the overflow mark stays set.
    if (ok && put("\n", 1))
        return;
    // Whole lines or nothing: a reader never sees half a value.
    m_size = lineStart;
    m_overflowed = true;
}

namespace {

std::size_t lengthOf(const char *text)
{
    std::size_t n = 0;
    // A null pointer counts as empty text, so a missing name or value still gives a line with its
    // key.
    while (text && text[n])
        ++n;
    return n;
}

} // namespace

void CrashRecordWriter::header()
{
    const std::size_t start = m_size;
    finishLine(start, put(CrashRecordFormat::kHeader, sizeof CrashRecordFormat::kHeader - 1));
}

void CrashRecordWriter::text(const char *key, const char *value)
{
    text(key, value, lengthOf(value));
}

void CrashRecordWriter::text(const char *key, const char *value, std::size_t length)
{
    const std::size_t start = m_size;
    finishLine(start, put(key, lengthOf(key)) && put(": ", 2) && putEscaped(value, length));
}

void CrashRecordWriter::number(const char *key, std::uint64_t value)
{
    const std::size_t start = m_size;
    finishLine(start, put(key, lengthOf(key)) && put(": ", 2) && putDecimal(value));
}

void CrashRecordWriter::address(const char *key, std::uint64_t value)
{
    const std::size_t start = m_size;
    finishLine(start, put(key, lengthOf(key)) && put(": ", 2) && putHex(value));
}

void CrashRecordWriter::signal(int number, const char *name)
{
    const std::size_t start = m_size;
    // A negative number is written as 0, since the cast to unsigned would turn -1 into a number of
    // 20 digits.
    finishLine(start, put("signal: ", 8) && putDecimal(std::uint64_t(number < 0 ? 0 : number)) && put(" ", 1)
                          && putEscaped(name, lengthOf(name)));
}

void CrashRecordWriter::frame(std::uint64_t address, std::uint64_t offset, const char *path, std::size_t pathLength)
{
    const std::size_t start = m_size;
    // The path comes last because it may hold blanks, which are not escaped: the reader takes two
    // words off the front and keeps the rest whole.
    finishLine(start, put("frame: ", 7) && putHex(address) && put(" ", 1) && putHex(offset) && put(" ", 1)
                          && putEscaped(path, pathLength));
}

void CrashRecordWriter::module(std::uint64_t start, const char *path, std::size_t pathLength)
{
    const std::size_t lineStart = m_size;
    finishLine(lineStart, put("module: ", 8) && putHex(start) && put(" ", 1) && putEscaped(path, pathLength));
}

void CrashRecordWriter::end()
{
    const std::size_t start = m_size;
    finishLine(start, put("end", 3));
}

namespace CrashRecordFormat {

namespace {

QByteArray unescape(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // A lone backslash at the very end is kept as it is.
        if (c != '\\' || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        // Each backslash is consumed together with the byte after it, so an escaped backslash
        // followed by "n" gives a backslash and an "n", not a line break. Replacing one escape
        // after another over the whole text would confuse the two.
        const char next = text.at(++i);
        out.append(next == 'n' ? '\n' : next == 'r' ? '\r' : next);
    }
    return out;
}

constexpr quint64 kLatestTime = 253402300799; // 9999-12-31 23:59:59 UTC

bool parseNumber(const QByteArray &text, quint64 *value)
{
    bool ok = false;
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith("0x") || trimmed.startsWith("0X"))
        *value = trimmed.mid(2).toULongLong(&ok, 16);
    else
        *value = trimmed.toULongLong(&ok, 10);
    return ok;
}

// Splits "first rest" at the first blank.
QByteArray takeWord(QByteArray &text)
{
    // Without a blank the whole text is the word and nothing remains, so the next call returns an
    // empty word, which parseNumber refuses.
    const qsizetype blank = text.indexOf(' ');
    QByteArray word = blank < 0 ? text : text.left(blank);
    text = blank < 0 ? QByteArray() : text.mid(blank + 1);
    return word;
}

QString decodeText(const QByteArray &escaped)
{
    // The escapes are undone on the raw bytes first, so that the decoder gets the name as it was
    // before writing.
    return PathCodec::decode(unescape(escaped));
}

} // namespace

std::optional<CrashRecord> parse(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    // The handler escapes every CR inside a value, so a CR at a line's end is
    // a line ending that something on the way (a mail, an editor) made CR LF.
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    if (lines.isEmpty() || lines.front() != kHeader)
        return std::nullopt;
    CrashRecord record;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        // Only this line marks the record as complete; without it the caller still gets whatever
        // was read. Anything after it is ignored.
        if (line == "end") {
            record.complete = true;
            break;
        }
        // The first ": " divides the line, so a value may hold another: "exception-message: a: b"
        // gives "a: b". Lines without a key or a divider are skipped.
        const qsizetype colon = line.indexOf(": ");
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon);
        QByteArray value = line.mid(colon + 2);
        quint64 number = 0;
        if (key == "version") {
            record.version = decodeText(value);
        } else if (key == "time") {
            // Later than the last second of year 9999 is no time the
            // handler can have written; a date cut from it would be a lie.
            if (parseNumber(value, &number) && number <= kLatestTime)
                record.time = QDateTime::fromSecsSinceEpoch(qint64(number), Qt::UTC).toLocalTime();
        } else if (key == "thread") {
            if (parseNumber(value, &number))
                record.threadId = number;
        } else if (key == "signal") {
            // A number beyond int is no signal; cut down it would name another.
            if (parseNumber(takeWord(value), &number) && number <= quint64(INT_MAX))
                record.signalNumber = int(number);
            // takeWord has already cut the number off, even when that number was refused, so "11
            // SIGSEGV" leaves just the name here.
            record.signalName = decodeText(value);
        } else if (key == "address") {
            if (parseNumber(value, &number))
                record.faultAddress = quintptr(number);
        } else if (key == "pc") {
            if (parseNumber(value, &number))
                record.instructionAddress = quintptr(number);
        } else if (key == "exception-type") {
            record.exceptionType = decodeText(value);
        } else if (key == "exception-message") {
            record.exceptionMessage = decodeText(value);
        } else if (key == "frame") {
            CrashFrame frame;
            quint64 offset = 0;
            // The order matters, as each takeWord shortens the value: first the address, then the
            // offset. If either is unreadable the whole frame is left out.
            if (!parseNumber(takeWord(value), &number) || !parseNumber(takeWord(value), &offset))
                continue;
            frame.address = quintptr(number);
            frame.moduleOffset = quintptr(offset);
            frame.modulePath = decodeText(value);
            record.frames.push_back(frame);
        } else if (key == "frames-left-out") {
            if (parseNumber(value, &number))
                record.framesLeftOut = int(qMin<quint64>(number, quint64(INT_MAX)));
        } else if (key == "module") {
            // Unlike a frame, a module without a path is dropped.
            if (!parseNumber(takeWord(value), &number) || value.isEmpty())
                continue;
            record.modules.push_back({decodeText(value), quintptr(number)});
        }
    }
    return record;
}

QString message(const CrashRecord &record)
{
    const QString signal =
        record.signalName.isEmpty() ? QStringLiteral("signal %1").arg(record.signalNumber) : record.signalName;
    // Both values go in with one arg call, so a "%2" inside the signal's name is not taken for a
    // place to fill.
    QString text =
        QStringLiteral("The program ended after %1 at %2.").arg(signal, ReportFormat::address(record.faultAddress));
    if (!record.exceptionMessage.isEmpty())
        text += QStringLiteral("\r\n") + record.exceptionMessage;
    return text;
}

} // namespace CrashRecordFormat
