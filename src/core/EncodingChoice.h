#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How tidy is to read one document so that no character is lost. The bytes
// are fed in pieces of any size, so a document of any length is judged in
// bounded memory; only the first kHeadBytes are kept to look for a declared
// charset.
class EncodingSniffer
{
public:
    enum class Kind {
        Ascii,       // only ASCII bytes: the caller's default applies
        Utf8,        // valid UTF-8 with non-ASCII characters (a BOM allowed)
        Declared,    // a charset the document declares and tidy reads itself
        Latin1,      // no contradicting declaration, no byte in 0x80..0x9F
        Windows1252, // no contradicting declaration, valid Windows-1252
        Unreadable,  // none of the above: reading it would lose characters
    };

    struct Choice
    {
        Kind kind = Kind::Ascii;
        // tidy's switches for the encoding, e.g. {"-utf8"}; empty for Ascii
        // (and Unreadable). A document that starts with a byte-order mark
        // gets "--output-bom yes" too, so the mark survives the rewrite.
        QStringList switches;
        // Why a document is unreadable, for the Errors line.
        QString reason;
    };

    static constexpr qsizetype kHeadBytes = 64 * 1024;

    void feed(const char *data, qsizetype size);
    Choice finish() const;

    // The charset a document's head declares (meta charset, http-equiv
    // Content-Type, XML declaration), lower-cased; empty when none.
    static QString declaredCharset(const QByteArray &head);
    // tidy's switch for a charset label it reads itself; empty when it
    // does not. Latin-1 and its family give "-latin1".
    static QString tidySwitchFor(const QString &label);

private:
    void feedUtf8(unsigned char c);

    QByteArray m_head;
    qint64 m_total = 0;
    bool m_nonAscii = false;
    bool m_c1 = false;            // a byte in 0x80..0x9F
    bool m_undefined1252 = false; // 0x81, 0x8D, 0x8F, 0x90 or 0x9D
    bool m_utf8Valid = true;
    bool m_utf8Multi = false; // at least one valid multi-byte sequence
    int m_utf8Pending = 0;    // continuation bytes still expected
    quint32 m_utf8Code = 0;
    quint32 m_utf8Min = 0;
    int m_utf8Length = 0;
};

namespace EncodingChoice {

// True when the arguments already name an input encoding of their own; a
// user who names one gets exactly it.
bool namesEncoding(const QStringList &arguments);

} // namespace EncodingChoice
