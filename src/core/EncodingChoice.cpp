#include "core/EncodingChoice.h"

#include <QRegularExpression>

#include <cstring>

namespace {

bool isLatinFamily(const QString &label)
{
    static const QStringList family = {
        QStringLiteral("iso-8859-1"), QStringLiteral("iso8859-1"), QStringLiteral("iso_8859-1"),
        QStringLiteral("latin1"),     QStringLiteral("latin-1"),   QStringLiteral("l1"),
        QStringLiteral("us-ascii"),   QStringLiteral("ascii"),     QStringLiteral("windows-1252"),
        QStringLiteral("cp1252"),     QStringLiteral("x-cp1252"),  QStringLiteral("iso-ir-100"),
        QStringLiteral("cp819"),      QStringLiteral("ibm819"),    QStringLiteral("csisolatin1"),
    };
    return family.contains(label);
}

bool isUtf8Label(const QString &label)
{
    // A meta that claims UTF-16 is read as UTF-8 by browsers: the meta itself
    // was found in ASCII bytes, so the document cannot be UTF-16.
    return label == QLatin1String("utf-8") || label == QLatin1String("utf8")
           || label == QLatin1String("unicode-1-1-utf-8") || label.startsWith(QLatin1String("utf-16"));
}

} // namespace

QString EncodingSniffer::tidySwitchFor(const QString &label)
{
    if (isLatinFamily(label))
        return QStringLiteral("-latin1");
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
    // the head is looked at as Latin-1 text.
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

void EncodingSniffer::feed(const char *data, qsizetype size)
{
    if (m_head.size() < kHeadBytes)
        m_head.append(data, qMin(size, kHeadBytes - m_head.size()));
    m_total += size;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < size) {
        // Long ASCII stretches are the common case: skip them eight at a time.
        if (m_utf8Pending == 0) {
            while (i + 8 <= size) {
                quint64 word;
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ull)
                    break;
                i += 8;
            }
            if (i >= size)
                break;
        }
        const unsigned char c = p[i++];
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
    if (m_head.startsWith("\xFF\xFE") && !m_head.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4))) {
        if (m_total % 2 != 0)
            return unreadable(QStringLiteral("UTF-16 with an odd number of bytes"));
        choice.kind = Kind::Declared;
        choice.switches = {QStringLiteral("-utf16le"), QStringLiteral("--output-bom"), QStringLiteral("yes")};
        return choice;
    }
    if (m_head.startsWith("\xFE\xFF")) {
        if (m_total % 2 != 0)
            return unreadable(QStringLiteral("UTF-16 with an odd number of bytes"));
        choice.kind = Kind::Declared;
        choice.switches = {QStringLiteral("-utf16be"), QStringLiteral("--output-bom"), QStringLiteral("yes")};
        return choice;
    }
    const bool utf8Bom = m_head.startsWith("\xEF\xBB\xBF");
    const bool utf8 = m_utf8Valid && m_utf8Pending == 0;

    if (!m_nonAscii) {
        // ISO-2022-JP is seven-bit: only its declaration tells it apart. Most
        // documents say nothing of it, and the look for a declaration is
        // spared them.
        if (m_head.contains("2022") && tidySwitchFor(declaredCharset(m_head)) == QLatin1String("-iso2022")) {
            choice.kind = Kind::Declared;
            choice.switches = {QStringLiteral("-iso2022")};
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
        if (declaredSwitch == QLatin1String("-utf8"))
            return unreadable(QStringLiteral("it declares UTF-8 but holds bytes that are not UTF-8"));
        if (declaredSwitch == QLatin1String("-latin0") && m_c1)
            return unreadable(QStringLiteral("it declares ISO-8859-15 but holds bytes 0x80 to 0x9F"));
        if (declaredSwitch != QLatin1String("-latin1")) {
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
