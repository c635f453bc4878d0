/*
 * Turns document bytes into text with "\n" line ends and maps tidy's line and column onto it.
 * decode() judges the encoding from all the bytes, while decodePart() reuses a judgement made
 * earlier for the whole document. For a long document, PartFinder is fed everything in order, then
 * finish() settles which byte range to show. shortenLongLines() works afterwards on decoded text,
 * using columnToIndex() to keep the reported column in view.
 */
#include "core/SourceText.h"

#include "core/EncodingChoice.h"

#include <QStringDecoder>

namespace SourceText {

namespace {

QString fromWindows1252(const QByteArray &bytes)
{
    // 0x80..0x9F are the only bytes that differ from Latin-1; the five
    // undefined ones keep their Latin-1 (control) meaning.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // The text may start uninitialised because each byte writes exactly one character, which fills
    // it completely.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return text;
}

QString withLineFeeds(QString text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    // Pairs go first: replacing lone "\r" before them would turn each "\r\n" into two line ends
    // and shift the line numbers.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

Decoded viaDecoder(const QByteArray &bytes, QStringConverter::Encoding encoding, const QString &name)
{
    // Stateless makes an incomplete sequence at the end of the bytes count as an error now,
    // instead of being held back for a next call that does not come.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return {withLineFeeds(decoder.decode(bytes)), name};
}

} // namespace

namespace {

Decoded decodeAs(const QByteArray &bytes, const EncodingSniffer::Choice &choice, const QByteArray &head)
{
    // value(0) gives an empty string when there are no switches, so the comparisons below simply
    // fail.
    const QString tidySwitch = choice.switches.value(0);
    switch (choice.kind) {
    case EncodingSniffer::Kind::Ascii:
    case EncodingSniffer::Kind::Utf8:
        // A byte-order mark is no character of the text.
        return viaDecoder(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes, QStringConverter::Utf8,
                          QStringLiteral("UTF-8"));
    case EncodingSniffer::Kind::Latin1:
        return {withLineFeeds(QString::fromLatin1(bytes)), QStringLiteral("ISO-8859-1")};
    case EncodingSniffer::Kind::Windows1252:
        return {withLineFeeds(fromWindows1252(bytes)), QStringLiteral("windows-1252")};
    case EncodingSniffer::Kind::Declared:
        if (tidySwitch == QLatin1String("-utf16le"))
            return viaDecoder(bytes.startsWith("\xFF\xFE") ? bytes.mid(2) : bytes, QStringConverter::Utf16LE,
                              QStringLiteral("UTF-16LE"));
        if (tidySwitch == QLatin1String("-utf16be"))
            return viaDecoder(bytes.startsWith("\xFE\xFF") ? bytes.mid(2) : bytes, QStringConverter::Utf16BE,
                              QStringLiteral("UTF-16BE"));
        // Reached when the switch names neither UTF-16 order. A charset Qt has no decoder for
        // leaves the switch statement and ends as Latin-1 below, and the encoding name then says
        // so.
        if (const QString declared = EncodingSniffer::declaredCharset(head); !declared.isEmpty()) {
            QStringDecoder decoder(declared.toLatin1().constData(), QStringDecoder::Flag::Stateless);
            if (decoder.isValid())
                return {withLineFeeds(decoder.decode(bytes)), declared};
        }
        break;
    case EncodingSniffer::Kind::Unreadable:
        break;
    }
    return {withLineFeeds(QString::fromLatin1(bytes)), QStringLiteral("ISO-8859-1")};
}

bool isUtf16(const EncodingSniffer::Choice &choice)
{
    return choice.kind == EncodingSniffer::Kind::Declared && choice.switches.value(0).startsWith(QLatin1String("-utf16"));
}

} // namespace

Decoded decode(const QByteArray &bytes)
{
    // The sniffer sees every byte before finish() gives its choice; the head is passed along only
    // to find a declared charset's name.
    EncodingSniffer sniffer;
    sniffer.feed(bytes.constData(), bytes.size());
    return decodeAs(bytes, sniffer.finish(), bytes.left(EncodingSniffer::kHeadBytes));
}

Decoded decodePart(const QByteArray &bytes, const EncodingSniffer::Choice &choice, const QByteArray &head)
{
    if (isUtf16(choice))
        return {withLineFeeds(QString::fromLatin1(bytes)), QStringLiteral("ISO-8859-1")};
    return decodeAs(bytes, choice, head);
}

PartFinder::PartFinder(int line, qint64 partBytes)
    : m_line(qMax(1, line)), m_partBytes(qMax<qint64>(2, partBytes)), m_granule(qMax<qint64>(1, m_partBytes / 2048))
{
    if (m_line == 1)
        found(0);
    else
        m_recent.push_back({0, 1});
}

void PartFinder::feed(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        const qint64 at = m_offset + i;
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c == '\n') {
                lineStartsAt(at + 1);
                continue;
            }
            // The "\r" stood alone, so the line starts at this very byte. The byte is then
            // examined itself, which lets "\r\r" count as two line ends.
            lineStartsAt(at);
        }
        if (c == '\r')
            m_pendingCr = true;
        else if (c == '\n')
            lineStartsAt(at + 1);
    }
    m_offset += size;
}

void PartFinder::finish()
{
    // A "\r" as the last byte has no successor to settle it and still ends a line.
    if (m_pendingCr) {
        m_pendingCr = false;
        lineStartsAt(m_offset);
    }
    if (!m_found) {
        // Fewer lines than asked: the document's end is shown.
        dropBefore(m_lastLineStart - m_partBytes / 2);
        // The granule may have kept the last line's start out of the list, and dropBefore() may
        // have emptied it. Adding that start makes front() valid below.
        if (m_recent.empty() || m_recent.back().first != m_lastLineStart)
            m_recent.push_back({m_lastLineStart, m_lines});
        m_start = m_recent.front().first;
        m_firstLine = m_recent.front().second;
        m_end = m_offset;
        return;
    }
    // The part ends with the document if that fits, otherwise at the last line start within reach,
    // so no line is cut. With 100-byte parts, a start at 960 and the asked line at 1000, the reach
    // is 1060; a line starting at 1040 makes 1040 the end.
    if (m_offset <= m_start + m_partBytes) {
        m_end = m_offset;
    } else if (m_lastStartInPart > m_wanted) {
        m_end = m_lastStartInPart;
    } else {
        // The asked line alone fills the part: its beginning is shown.
        m_start = m_wanted;
        m_firstLine = m_line;
        m_end = qMin(m_offset, m_wanted + m_partBytes);
    }
}

void PartFinder::lineStartsAt(qint64 offset)
{
    ++m_lines;
    m_lastLineStart = offset;
    // Once the part's start is fixed, lines are still counted for lines(), and only the possible
    // end moves.
    if (m_found) {
        if (offset <= m_start + m_partBytes)
            m_lastStartInPart = offset;
        return;
    }
    if (m_lines == m_line) {
        found(offset);
        return;
    }
    if (m_recent.empty() || offset - m_recent.back().first >= m_granule)
        m_recent.push_back({offset, m_lines});
    dropBefore(offset - m_partBytes / 2);
}

void PartFinder::found(qint64 offset)
{
    m_found = true;
    m_wanted = offset;
    // Up to half a part of context stays before the asked line. Pushing that line after the drop
    // guarantees a front entry, which is the line itself when nothing earlier is near enough.
    dropBefore(offset - m_partBytes / 2);
    m_recent.push_back({offset, m_line});
    m_start = m_recent.front().first;
    m_firstLine = m_recent.front().second;
    m_lastStartInPart = offset;
    m_recent.clear();
}

void PartFinder::dropBefore(qint64 offset)
{
    // Offsets are pushed in ascending order, so dropping from the front is enough.
    while (!m_recent.empty() && m_recent.front().first < offset)
        m_recent.pop_front();
}

qsizetype columnToIndex(QStringView line, int column, int tabSize)
{
    int at = 1;
    qsizetype i = 0;
    while (i < line.size() && at < column) {
        const QChar c = line.at(i);
        // With tabs of 8, a tab at column 3 leads to 3 + 8 - 2 = 9. A column inside the tab's
        // blanks gives the index just after the tab.
        if (c == QLatin1Char('\t') && tabSize > 0)
            at += tabSize - ((at - 1) % tabSize);
        else
            ++at;
        // A character beyond the first plane is two code units, one column.
        i += (c.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) ? 2 : 1;
    }
    return i;
}

Shortened shortenLongLines(const QString &text, qsizetype longest, int line, int column)
{
    Shortened out;
    out.text.reserve(text.size());
    const QChar ellipsis(0x2026);
    int number = 1;
    qsizetype start = 0;
    // Equality is let through so that an empty text, or the empty line after a final "\n", still
    // counts as a line and can hold the column.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const bool last = end < 0;
        if (last)
            end = text.size();
        const QStringView whole = QStringView(text).sliced(start, end - start);
        if (number == line) {
            // Measured on the whole line, since cutting its start first would lose the tabs and
            // characters the column counts.
            const qsizetype index = columnToIndex(whole, column);
            if (whole.size() <= longest) {
                out.text += whole;
                out.columnIndex = index;
            } else {
                ++out.linesCut;
                // The window is centred on the column and then pushed back inside the line. For
                // 1,000 characters, a longest of 100 and index 980, 930 is lowered to 900.
                const qsizetype from = qBound<qsizetype>(0, index - longest / 2, whole.size() - longest);
                if (from > 0)
                    out.text += ellipsis;
                out.text += whole.sliced(from, longest);
                if (from + longest < whole.size())
                    out.text += ellipsis;
                // Relative to the shown line, with one more for a leading ellipsis: 980 - 900 + 1
                // = 81.
                out.columnIndex = index - from + (from > 0 ? 1 : 0);
            }
        } else if (whole.size() > longest) {
            ++out.linesCut;
            out.text += whole.first(longest);
            out.text += ellipsis;
        } else {
            out.text += whole;
        }
        if (last)
            break;
        out.text += QLatin1Char('\n');
        start = end + 1;
        ++number;
    }
    return out;
}

} // namespace SourceText
