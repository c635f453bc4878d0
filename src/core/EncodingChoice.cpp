#include "core/EncodingChoice.h"

#include <QRegularExpression>
#include <QtEndian>

#include <cstring>

namespace {

bool isLatinFamily(const QString &label)
{
    static const QStringList family = {
        QStringLiteral("iso-8859-1"),  QStringLiteral("iso8859-1"), QStringLiteral("iso_8859-1"),
        QStringLiteral("latin1"),      QStringLiteral("latin-1"),   QStringLiteral("l1"),
        QStringLiteral("iso-ir-100"),  QStringLiteral("cp819"),     QStringLiteral("ibm819"),
        QStringLiteral("csisolatin1"),
    };
    return family.contains(label);
}

bool isWindows1252Label(const QString &label)
{
    return label == QLatin1String("windows-1252") || label == QLatin1String("cp1252")
           || label == QLatin1String("x-cp1252");
}

bool isAsciiLabel(const QString &label)
{
    return label == QLatin1String("us-ascii") || label == QLatin1String("ascii");
}

bool isUtf8Label(const QString &label)
{
    // A meta that claims UTF-16 is read as UTF-8 by browsers: the meta itself
    // was found in ASCII bytes, so the document cannot be UTF-16.
    return label == QLatin1String("utf-8") || label == QLatin1String("utf8")
           || label == QLatin1String("unicode-1-1-utf-8") || label.startsWith(QLatin1String("utf-16"));
}

bool isScalarValue(quint32 code)
{
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// tidy drops every NUL it reads, whatever the encoding it is told, so a
// document that holds one is read in no encoding without loss but UTF-16's,
// where the NUL bytes are halves of characters.
const char *const kNulBytes = "it holds NUL bytes, which tidy drops";

} // namespace

inline void EncodingSniffer::Utf16Reading::add(quint16 unit)
{
    if (!valid)
        return;
    if (!highPending && (unit & 0xF800) != 0xD800) {
        if (unit == u'<')
            openMark = true;
        else if (unit == u'>')
            closeMark = true;
        return;
    }
    // A low half is right after a high one and nowhere else.
    const bool low = (unit & 0xFC00) == 0xDC00;
    if (highPending != low) {
        valid = false;
        highPending = false;
        return;
    }
    highPending = (unit & 0xFC00) == 0xD800;
}

QString EncodingSniffer::tidySwitchFor(const QString &label)
{
    if (isLatinFamily(label))
        return QStringLiteral("-latin1");
    if (isWindows1252Label(label))
        return QStringLiteral("-win1252");
    // tidy reads it as Latin-1 and writes it as ASCII, declared us-ascii.
    if (isAsciiLabel(label))
        return QStringLiteral("-ascii");
    if (isUtf8Label(label))
        return QStringLiteral("-utf8");
    static const struct
    {
        const char *switchName;
        std::initializer_list<const char *> labels;
    } table[] = {
        {"-latin0", {"iso-8859-15", "iso8859-15", "iso_8859-15", "latin-9", "latin9", "l9", "latin0", "csisolatin9"}},
        {"-shiftjis", {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis", "windows-31j", "ms932"}},
        {"-big5", {"big5", "cn-big5", "x-x-big5", "csbig5"}},
        {"-iso2022", {"iso-2022-jp", "csiso2022jp"}},
        {"-mac", {"macintosh", "mac", "x-mac-roman", "csmacintosh"}},
        {"-ibm858", {"ibm00858", "ibm858", "cp858", "ccsid00858", "cp00858", "pc-multilingual-850+euro"}},
    };
    for (const auto &row : table) {
        for (const char *known : row.labels) {
            if (label == QLatin1String(known))
                return QLatin1String(row.switchName);
        }
    }
    return QString();
}

QString EncodingSniffer::declaredCharset(const QByteArray &head)
{
    // Markup is ASCII in every charset that can declare itself this way, so
    // the head is looked at as Latin-1 text. Most pages declare nothing, and
    // a declaration needs one of these words: without them the expressions
    // below cannot match.
    const QLatin1StringView raw(head.constData(), head.size());
    if (!raw.contains(QLatin1StringView("charset"), Qt::CaseInsensitive)
        && !raw.contains(QLatin1StringView("encoding"), Qt::CaseInsensitive))
        return QString();
    const QString text = QString::fromLatin1(head);
    static const QRegularExpression xmlDecl(QStringLiteral(
                                                R"(^\s*<\?xml[^>]*?\bencoding\s*=\s*["']?\s*([A-Za-z0-9._:+-]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression metaTag(QStringLiteral(R"(<meta\b[^>]*>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression charsetAttr(QStringLiteral(R"(\bcharset\s*=\s*["']?\s*([A-Za-z0-9._:+-]+))"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression comment(QStringLiteral(R"(<!--.*?-->)"),
                                            QRegularExpression::DotMatchesEverythingOption);

    const QRegularExpressionMatch xml = xmlDecl.match(text);
    if (xml.hasMatch())
        return xml.captured(1).toLower();
    QString withoutComments = text;
    withoutComments.remove(comment);
    QRegularExpressionMatchIterator metas = metaTag.globalMatch(withoutComments);
    while (metas.hasNext()) {
        const QString tag = metas.next().captured(0);
        // <meta charset="x"> and <meta http-equiv="Content-Type"
        // content="text/html; charset=x"> both carry "charset=".
        const QRegularExpressionMatch charset = charsetAttr.match(tag);
        if (charset.hasMatch())
            return charset.captured(1).toLower();
    }
    return QString();
}

void EncodingSniffer::feedUtf8(unsigned char c)
{
    if (m_utf8Pending > 0) {
        if ((c & 0xC0) != 0x80) {
            m_utf8Valid = false;
            m_utf8Pending = 0;
            // The byte starts something new; look at it again below.
        } else {
            m_utf8Code = (m_utf8Code << 6) | (c & 0x3F);
            if (--m_utf8Pending == 0) {
                if (m_utf8Code < m_utf8Min || m_utf8Code > 0x10FFFF || (m_utf8Code >= 0xD800 && m_utf8Code <= 0xDFFF))
                    m_utf8Valid = false;
                else
                    m_utf8Multi = true;
            }
            return;
        }
    }
    if (c < 0x80)
        return;
    if (c >= 0xC2 && c <= 0xDF) {
        m_utf8Pending = 1;
        m_utf8Min = 0x80;
        m_utf8Code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        m_utf8Pending = 2;
        m_utf8Min = 0x800;
        m_utf8Code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        m_utf8Pending = 3;
        m_utf8Min = 0x10000;
        m_utf8Code = c & 0x07;
    } else {
        m_utf8Valid = false;
    }
}

void EncodingSniffer::feedWide(unsigned char c, qint64 offset)
{
    if (c == 0)
        m_nul = true;
    const unsigned char before = m_recent & 0xFF;
    m_recent = (m_recent << 8) | c;
    if (offset & 1) {
        if (before == 0 && c == 0)
            ++m_zeroPairs;
        else if (before == 0)
            ++m_zeroSide[0];
        else if (c == 0)
            ++m_zeroSide[1];
        m_utf16[0].add(quint16(before | (c << 8)));
        m_utf16[1].add(quint16((before << 8) | c));
    }
    if ((offset & 3) == 3) {
        // The earliest byte is the highest: m_recent reads them big-endian.
        m_utf32Valid[0] = m_utf32Valid[0] && isScalarValue(qbswap(m_recent));
        m_utf32Valid[1] = m_utf32Valid[1] && isScalarValue(m_recent);
    }
}

void EncodingSniffer::feed(const char *data, qsizetype size)
{
    if (m_head.size() < kHeadBytes)
        m_head.append(data, qMin(size, kHeadBytes - m_head.size()));
    const qint64 start = m_total;
    m_total += size;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < size) {
        // Long stretches of ASCII without NUL are the common case: skip them
        // eight at a time. Starting at a multiple of four keeps the UTF-16
        // pairs and UTF-32 quadruples whole; such a stretch ends every UTF-32
        // reading, and it changes a UTF-16 reading only by breaking a
        // surrogate pair, so none may be waiting for its low half.
        if (m_utf8Pending == 0 && ((start + i) & 3) == 0 && !m_utf16[0].highPending && !m_utf16[1].highPending) {
            const qsizetype from = i;
            while (i + 8 <= size) {
                quint64 word;
                std::memcpy(&word, p + i, 8);
                if ((word & 0x8080808080808080ull) || ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull))
                    break;
                i += 8;
            }
            if (i != from)
                m_utf32Valid[0] = m_utf32Valid[1] = false;
            if (i >= size)
                break;
        }
        const unsigned char c = p[i];
        feedWide(c, start + i);
        ++i;
        if (c < 0x80 && m_utf8Pending == 0)
            continue;
        if (c >= 0x80) {
            m_nonAscii = true;
            if (c <= 0x9F) {
                m_c1 = true;
                if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
                    m_undefined1252 = true;
            }
        }
        if (m_utf8Valid)
            feedUtf8(c);
    }
}

EncodingSniffer::Choice EncodingSniffer::finish() const
{
    Choice choice;
    const auto unreadable = [&choice](const QString &reason) {
        choice.kind = Kind::Unreadable;
        choice.reason = reason;
        return choice;
    };

    // A byte-order mark is the strongest declaration there is.
    if (m_head.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4))
        || m_head.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        return unreadable(QStringLiteral("tidy cannot read UTF-32"));
    const auto utf16WithMark = [&](const Utf16Reading &reading, const QString &tidySwitch) {
        if (m_total % 2 != 0)
            return unreadable(QStringLiteral("UTF-16 with an odd number of bytes"));
        // tidy drops a high surrogate without its low half, and the
        // character after it with it.
        if (!reading.whole())
            return unreadable(QStringLiteral("UTF-16 with an unpaired surrogate"));
        if (m_zeroPairs > 0)
            return unreadable(QStringLiteral("UTF-16 with NUL characters, which tidy drops"));
        choice.kind = Kind::Declared;
        choice.switches = {tidySwitch, QStringLiteral("--output-bom"), QStringLiteral("yes")};
        return choice;
    };
    if (m_head.startsWith("\xFF\xFE") && !m_head.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)))
        return utf16WithMark(m_utf16[0], QStringLiteral("-utf16le"));
    if (m_head.startsWith("\xFE\xFF"))
        return utf16WithMark(m_utf16[1], QStringLiteral("-utf16be"));
    if (m_nul)
        return judgeNulBytes();
    const bool utf8Bom = m_head.startsWith("\xEF\xBB\xBF");
    const bool utf8 = m_utf8Valid && m_utf8Pending == 0;

    if (!m_nonAscii) {
        // ASCII is valid in every charset tidy reads but UTF-16, so a declared
        // one is taken at its word: read as anything else, tidy would rewrite
        // the declaration to what it was told, and the next non-ASCII
        // character typed into the page would be read wrongly. (ISO-2022-JP
        // is seven-bit too; only its declaration tells it apart.) A page that
        // declares nothing, or a charset tidy does not know, keeps the
        // caller's default.
        // tidy's Shift_JIS and Big5 writers mangle character references
        // (&#x3b1; comes out as "&amp;#x3b1;", &eacute; as a NUL and a
        // byte): an ASCII page that declares them keeps its text only when
        // read as the default.
        if (const QString tidySwitch = tidySwitchFor(declaredCharset(m_head));
            !tidySwitch.isEmpty() && tidySwitch != QLatin1String("-shiftjis") && tidySwitch != QLatin1String("-big5")) {
            choice.kind = Kind::Declared;
            choice.switches = {tidySwitch};
        }
        return choice;
    }
    if (utf8) {
        choice.kind = Kind::Utf8;
        choice.switches = {QStringLiteral("-utf8")};
        if (utf8Bom)
            choice.switches << QStringLiteral("--output-bom") << QStringLiteral("yes");
        return choice;
    }
    if (utf8Bom)
        return unreadable(QStringLiteral("it starts as UTF-8 but holds bytes that are not UTF-8"));
    const QString declared = declaredCharset(m_head);
    const QString declaredSwitch = declared.isEmpty() ? QString() : tidySwitchFor(declared);
    if (!declared.isEmpty()) {
        if (declaredSwitch.isEmpty())
            return unreadable(QStringLiteral("tidy cannot read its declared charset \"%1\"").arg(declared));
        if (declaredSwitch == QLatin1String("-utf8")) {
            // Name what the bytes are, so the user knows what the page
            // really is; valid multi-byte sequences among them make it a
            // damaged UTF-8 page, which no other reading would mend.
            const auto bytesAre = [&](const QString &charset, const QString &tidySwitch) {
                unreadable(QStringLiteral("it declares UTF-8 but its bytes are %1").arg(charset));
                choice.bytesCharset = charset;
                choice.bytesSwitches = {tidySwitch};
                return choice;
            };
            if (!m_utf8Multi && !m_c1)
                return bytesAre(QStringLiteral("ISO-8859-1"), QStringLiteral("-latin1"));
            if (!m_utf8Multi && !m_undefined1252)
                return bytesAre(QStringLiteral("Windows-1252"), QStringLiteral("-win1252"));
            return unreadable(QStringLiteral("it declares UTF-8 but holds bytes that are not UTF-8"));
        }
        if (declaredSwitch == QLatin1String("-latin0") && m_c1)
            return unreadable(QStringLiteral("it declares ISO-8859-15 but holds bytes 0x80 to 0x9F"));
        // Beyond ASCII, a page declared Windows-1252 or US-ASCII is judged as
        // an undeclared one: tidy writes either declaration back only by
        // dropping the characters these charsets lack, and read as Latin-1
        // wherever it can be, the page at least keeps its bytes.
        if (declaredSwitch != QLatin1String("-latin1") && declaredSwitch != QLatin1String("-win1252")
            && declaredSwitch != QLatin1String("-ascii")) {
            choice.kind = Kind::Declared;
            choice.switches = {declaredSwitch};
            return choice;
        }
    }
    // Valid multi-byte sequences beside invalid bytes: a UTF-8 document with
    // a damaged byte, not Latin-1 text. Read as Latin-1 it would be labelled
    // so, and every other character would show as two.
    if (m_utf8Multi)
        return unreadable(QStringLiteral("it is UTF-8 with bytes that are not UTF-8"));
    if (!m_c1) {
        choice.kind = Kind::Latin1;
        choice.switches = {QStringLiteral("-latin1")};
        return choice;
    }
    if (!m_undefined1252) {
        choice.kind = Kind::Windows1252;
        choice.switches = {QStringLiteral("-win1252")};
        return choice;
    }
    return unreadable(QStringLiteral("it is neither UTF-8, Latin-1 nor Windows-1252"));
}

EncodingSniffer::Choice EncodingSniffer::judgeNulBytes() const
{
    Choice choice;
    choice.kind = Kind::Unreadable;
    const auto unreadable = [&choice](const QString &reason) {
        choice.reason = reason;
        return choice;
    };

    if (m_total % 4 == 0 && (m_utf32Valid[0] || m_utf32Valid[1]) && 2 * m_zeroPairs < m_total)
        return unreadable(QStringLiteral("tidy cannot read UTF-32"));
    if (m_total % 2 != 0)
        return unreadable(QLatin1String(kNulBytes));

    // ASCII has its zero byte at the odd offset in UTF-16LE and at the even
    // one in UTF-16BE. Text in other scripts puts some on the other side too
    // (the ideographic space U+3000, ideographs such as U+4E00), so two
    // thirds of them decide, not all.
    const qint64 even = m_zeroSide[0];
    const qint64 odd = m_zeroSide[1];
    const Utf16Reading *reading = nullptr;
    QString tidySwitch;
    if (odd > 0 && odd >= 2 * even) {
        reading = &m_utf16[0];
        tidySwitch = QStringLiteral("-utf16le");
    } else if (even > 0 && even >= 2 * odd) {
        reading = &m_utf16[1];
        tidySwitch = QStringLiteral("-utf16be");
    }
    // Any text with a NUL after an ASCII character on one side is valid
    // UTF-16 as well, so validity alone would take UTF-8 with a stray NUL for
    // it. Markup tells them apart: a document tidy is given has tags, and in
    // UTF-16 they are code units of their own.
    const auto hasMarkup = [](const Utf16Reading &r) { return r.openMark && r.closeMark; };
    if (!reading || !hasMarkup(*reading)) {
        if (hasMarkup(m_utf16[0]) || hasMarkup(m_utf16[1]))
            return unreadable(QStringLiteral("UTF-16 without a byte-order mark and of unclear byte order"));
        return unreadable(QLatin1String(kNulBytes));
    }
    if (!reading->whole())
        return unreadable(QStringLiteral("UTF-16 with an unpaired surrogate"));
    if (m_zeroPairs > 0)
        return unreadable(QStringLiteral("UTF-16 with NUL characters, which tidy drops"));
    // tidy writes it back as it came, without a byte-order mark.
    choice.kind = Kind::Declared;
    choice.switches = {tidySwitch};
    return choice;
}

namespace EncodingChoice {

bool namesEncoding(const QStringList &arguments)
{
    static const QStringList switches = {
        QStringLiteral("-raw"),    QStringLiteral("-ascii"),    QStringLiteral("-latin0"),  QStringLiteral("-latin1"),
        QStringLiteral("-utf8"),   QStringLiteral("-iso2022"),  QStringLiteral("-mac"),     QStringLiteral("-win1252"),
        QStringLiteral("-ibm858"), QStringLiteral("-utf16le"),  QStringLiteral("-utf16be"), QStringLiteral("-utf16"),
        QStringLiteral("-big5"),   QStringLiteral("-shiftjis"),
    };
    for (const QString &argument : arguments) {
        if (switches.contains(argument))
            return true;
        // tidy takes long options as "--name value" and "--name=value"; an
        // option file (-config) may name one too, but then it is the user's.
        if (argument == QLatin1String("--char-encoding") || argument == QLatin1String("--input-encoding")
            || argument.startsWith(QLatin1String("--char-encoding="))
            || argument.startsWith(QLatin1String("--input-encoding=")))
            return true;
    }
    return false;
}

} // namespace EncodingChoice
