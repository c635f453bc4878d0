/*
 * Keeps an INI text as a list of lines, each split into its bytes and its line ending, so that
 * joining them gives back the input exactly. Nothing is parsed ahead: each read or write decodes
 * the lines again as it searches, first for the section header, then for the key among the lines
 * up to the next header. Reads and writes share these searches, so a write changes the very line a
 * read would find. Integers and booleans pass through the string functions and so follow the same
 * trimming, quoting and default rules.
 */
#include "core/IniDocument.h"

#include "core/PathCodec.h"

#include <limits>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

// The mark is dropped only from the decoded text; the stored bytes keep it, so toBytes() still
// writes it out.
QString decodeLine(const QByteArray &content, bool firstLine)
{
    // A byte-order mark left by an editor must not hide the first section.
    static const QByteArray bom("\xEF\xBB\xBF");
    if (firstLine && content.startsWith(bom))
        return PathCodec::decode(content.mid(bom.size()));
    return PathCodec::decode(content);
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The name of a section header line, or a null text for any other line.
QString sectionNameOf(const QString &line)
{
    // Indentation before the bracket is allowed, and whatever follows the first "]" is ignored: "
    // [ Main ] x" gives "Main". Callers test the result with isNull(), not isEmpty(), because an
    // empty name is still a header.
    const QStringView text = trimBlanks(line);
    if (!text.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return QString();
    QString name = trimBlanks(text.sliced(1, close - 1)).toString();
    if (name.isNull())
        name = QLatin1String(""); // "[]" is a header too, just with an empty name
    return name;
}

// Both are views into the text handed to keyLineOf(), so that string must outlive them; callers
// keep the decoded line in a local variable for this.
struct KeyLine
{
    QStringView key;
    QStringView value;
};

std::optional<KeyLine> keyLineOf(const QString &line)
{
    const QStringView text = trimBlanks(line);
    if (text.isEmpty() || text.front() == QLatin1Char(';') || text.front() == QLatin1Char('#'))
        return std::nullopt;
    // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c". A line with no "="
    // or with nothing before it is no key line.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return std::nullopt;
    const QStringView key = trimBlanks(text.first(eq));
    if (key.isEmpty())
        return std::nullopt;
    return KeyLine{key, text.sliced(eq + 1)};
}

// A value that the reading rules would change (blanks at either end, or one
// pair of enclosing quotation marks that reading drops) goes inside double
// quotation marks, which reading takes off again and nothing more.
QString quotedIfNeeded(const QString &value)
{
    if (value.isEmpty())
        return value;
    const bool blankAtEnd = isBlank(value.front()) || isBlank(value.back());
    // An enclosed value needs a second pair because reading drops one: "a" with its marks is
    // stored as ""a"" and comes back with its own marks. A single quotation mark alone is left
    // bare, since reading too strips only from two characters up.
    const bool enclosed = value.size() >= 2 && value.front() == value.back()
                          && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''));
    if (!blankAtEnd && !enclosed)
        return value;
    return QLatin1Char('"') + value + QLatin1Char('"');
}

bool isBlankLine(const QByteArray &content)
{
    for (char c : content) {
        if (c != ' ' && c != '\t')
            return false;
    }
    return true;
}

} // namespace

IniDocument::IniDocument(const QByteArray &data)
{
    qsizetype start = 0;
    const qsizetype size = data.size();
    while (start < size) {
        qsizetype pos = start;
        while (pos < size && data[pos] != '\n' && data[pos] != '\r')
            ++pos;
        Line line{data.mid(start, pos - start), QByteArray()};
        if (pos < size) {
            // "\r\n" must count as one ending; taken apart, it would put an empty line after each
            // real one. A lone "\r" or "\n" ends a line as well. Text that ends in a line ending
            // gets no extra empty line after it.
            const qsizetype endingLength = (data[pos] == '\r' && pos + 1 < size && data[pos + 1] == '\n') ? 2 : 1;
            line.ending = data.mid(pos, endingLength);
            pos += endingLength;
        }
        m_lines.push_back(std::move(line));
        start = pos;
    }
}

QByteArray IniDocument::toBytes() const
{
    QByteArray data;
    for (const Line &line : m_lines)
        data += line.content + line.ending;
    return data;
}

// The first header with a matching name wins, so a later section of the same name is never
// reached. Lines before the first header belong to no section and cannot be found by key.
qsizetype IniDocument::findSection(const QString &section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionNameOf(decodeLine(m_lines[i].content, i == 0));
        if (!name.isNull() && sameName(name, section))
            return qsizetype(i);
    }
    return -1;
}

qsizetype IniDocument::sectionEnd(qsizetype header) const
{
    // Starting after the header keeps it from ending its own section; the last section runs to the
    // end of the lines.
    qsizetype i = header + 1;
    for (; i < qsizetype(m_lines.size()); ++i) {
        if (!sectionNameOf(decodeLine(m_lines[size_t(i)].content, false)).isNull())
            break;
    }
    return i;
}

qsizetype IniDocument::findKey(qsizetype header, const QString &key) const
{
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const QString line = decodeLine(m_lines[size_t(i)].content, false);
        const std::optional<KeyLine> parsed = keyLineOf(line);
        if (parsed && sameName(parsed->key, key))
            return i;
    }
    return -1;
}

QString IniDocument::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return defaultValue;
    const qsizetype index = findKey(header, key);
    if (index < 0)
        return defaultValue;
    const QString line = decodeLine(m_lines[size_t(index)].content, false);
    // Dereferencing without a check holds because findKey() returns only lines that keyLineOf()
    // accepts. Blanks go before the quotation marks are looked at, so blanks inside the marks
    // survive. The length limit applies last, to the text without its marks.
    QStringView value = trimBlanks(keyLineOf(line)->value);
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))) {
        value = value.sliced(1, value.size() - 2);
    }
    return value.first(qMin(value.size(), MaxValueLength)).toString();
}

// Does no trimming of its own: a blank anywhere in the text makes it no number.
std::optional<int> IniDocument::parseInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.sliced(1);
    }
    int base = 10;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.sliced(2);
    } else if (text.startsWith(QLatin1Char('x'), Qt::CaseInsensitive) || text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;

    // Hex digits give the 32-bit pattern, so "$FFFFFFFF" is -1; decimal text
    // must lie within the signed range.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : quint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (QChar c : text) {
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
        // Checking after each digit also keeps the 64-bit product from overflowing, however many
        // digits follow. A negative decimal may reach 2147483648, one more than a positive one, so
        // that the smallest int can be read.
        if (magnitude > limit)
            return std::nullopt;
    }
    if (base == 16) {
        const auto pattern = static_cast<quint32>(magnitude);
        // Unsigned subtraction wraps, which gives the negative pattern: "-$10" becomes 0xFFFFFFF0,
        // that is -16.
        const quint32 result = negative ? 0u - pattern : pattern;
        return static_cast<int>(result);
    }
    // Negated in 64 bits, because 2147483648 does not fit an int before its sign is applied.
    return negative ? static_cast<int>(-static_cast<qint64>(magnitude)) : static_cast<int>(magnitude);
}

int IniDocument::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    // The null default stands for a missing key; parseInteger() rejects empty text, so missing,
    // empty and malformed values all end in the caller's default.
    return parseInteger(readString(section, key, QString())).value_or(defaultValue);
}

bool IniDocument::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    const std::optional<int> number = parseInteger(readString(section, key, QString()));
    // Words such as "true" or "yes" are no numbers and yield the default, not true.
    return number ? *number != 0 : defaultValue;
}

QByteArray IniDocument::newLineEnding() const
{
    // The first terminated line sets the style for added lines, so a file keeps its own convention
    // on any platform; the platform's ending serves only when no line has one.
    for (const Line &line : m_lines) {
        if (!line.ending.isEmpty())
            return line.ending;
    }
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

void IniDocument::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break would let a value (a folder name, say) add lines of its own.
    QString oneLine = value;
    for (qsizetype i = 0; i < oneLine.size(); ++i) {
        if (oneLine.at(i) == QLatin1Char('\r') || oneLine.at(i) == QLatin1Char('\n')) {
            oneLine.truncate(i);
            break;
        }
    }
    // Quoting comes after the cut at the line break: "a \nb" is first cut to "a ", whose trailing
    // blank then calls for the marks.
    oneLine = quotedIfNeeded(oneLine);

    const QByteArray ending = newLineEnding();
    const qsizetype header = findSection(section);
    if (header < 0) {
        if (!m_lines.empty()) {
            // Without an ending the last line would run together with the new header. With "\n"
            // endings, an unterminated "x=1" is followed by an empty line, "[s]" and "k=v".
            if (m_lines.back().ending.isEmpty())
                m_lines.back().ending = ending;
            if (!isBlankLine(m_lines.back().content))
                m_lines.push_back({QByteArray(), ending});
        }
        m_lines.push_back({PathCodec::encode(QLatin1Char('[') + section + QLatin1Char(']')), ending});
        m_lines.push_back({PathCodec::encode(key + QLatin1Char('=') + oneLine), ending});
        return;
    }

    const qsizetype index = findKey(header, key);
    if (index >= 0) {
        // The key keeps the spelling it has in the file.
        const QString existing = decodeLine(m_lines[size_t(index)].content, size_t(index) == 0);
        const QString fileKey = keyLineOf(existing)->key.toString();
        // Only the content is replaced, so the line keeps its ending, while indentation and blanks
        // around "=" go: "  Key = 1" becomes "Key=2". Of repeated keys the first is changed, the
        // one reading uses.
        m_lines[size_t(index)].content = PathCodec::encode(fileKey + QLatin1Char('=') + oneLine);
        return;
    }

    // After the section's last non-blank line, so that a blank line that
    // separates it from the next section stays where it is.
    qsizetype insertAt = sectionEnd(header);
    // Stops right below the header, so a section with only blank lines gets its key there. For
    // "[A]", "x=1", an empty line and "[B]", the position moves from 3 back to 2.
    while (insertAt > header + 1 && isBlankLine(m_lines[size_t(insertAt - 1)].content))
        --insertAt;
    // This reference must be finished with before the insert below, which may move the vector's
    // elements.
    Line &previous = m_lines[size_t(insertAt - 1)];
    if (previous.ending.isEmpty())
        previous.ending = ending;
    m_lines.insert(m_lines.begin() + insertAt, Line{PathCodec::encode(key + QLatin1Char('=') + oneLine), ending});
}

void IniDocument::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniDocument::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniDocument::keys(const QString &section) const
{
    QStringList result;
    const qsizetype header = findSection(section);
    if (header < 0)
        return result;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const QString line = decodeLine(m_lines[size_t(i)].content, false);
        const std::optional<KeyLine> parsed = keyLineOf(line);
        if (!parsed)
            continue;
        // A key given twice reads as its first line; it is listed once.
        const QString key = parsed->key.toString();
        // The comparison ignores case as findKey() does, so "Name" and "name" give one entry, in
        // the spelling of the first.
        if (!result.contains(key, Qt::CaseInsensitive))
            result << key;
    }
    return result;
}

// The search starts afresh after each erase because the later indexes shift. Only the first
// section of that name is cleared, and its header stays even when no keys remain.
void IniDocument::removeKey(const QString &section, const QString &key)
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return;
    // Every line of the key, so that a second one does not come to light.
    for (qsizetype index = findKey(header, key); index >= 0; index = findKey(header, key))
        m_lines.erase(m_lines.begin() + index);
}
