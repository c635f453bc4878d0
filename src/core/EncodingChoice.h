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
        Ascii,       // only ASCII bytes and no charset tidy reads declared: the caller's
                     // default applies
        Utf8,        // valid UTF-8 with non-ASCII characters (a BOM allowed)
        Declared,    // a charset the document declares (a byte-order mark and the
                     // NUL bytes of UTF-16 count as declarations) and tidy reads itself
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
        // An unreadable document that declares one charset but whose bytes
        // are whole in another: that charset's name ("Windows-1252") and
        // tidy's switches to read it so. Read that way, tidy writes the
        // declaration that fits the bytes. Empty otherwise.
        QString bytesCharset;
        QStringList bytesSwitches;
    };

    static constexpr qsizetype kHeadBytes = 64 * 1024;

    void feed(const char *data, qsizetype size);
    Choice finish() const;

    // The charset a document's head declares (meta charset, http-equiv
    // Content-Type, XML declaration), lower-cased; empty when none.
    static QString declaredCharset(const QByteArray &head);
    // tidy's switch for a charset label it reads itself; empty when it
    // does not. Latin-1 and its family give "-latin1", Windows-1252
    // "-win1252" and US-ASCII "-ascii".
    static QString tidySwitchFor(const QString &label);

private:
    // One byte order's reading of the document as UTF-16 code units.
    struct Utf16Reading
    {
        bool valid = true;
        bool highPending = false; // a high surrogate waits for its low half
        bool openMark = false;    // a '<' code unit
        bool closeMark = false;   // a '>' code unit

        void add(quint16 unit);
        bool whole() const { return valid && !highPending; }
    };

    void feedUtf8(unsigned char c);
    void feedWide(unsigned char c, qint64 offset);
    Choice judgeNulBytes() const;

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

    // For documents with NUL bytes, which tidy reads without loss only as
    // UTF-16: pairs and quadruples are counted from the document's first
    // byte, whatever the pieces it comes in.
    bool m_nul = false;
    quint32 m_recent = 0;                // the last four bytes, the latest lowest
    qint64 m_zeroSide[2] = {};           // pairs with one zero byte: at the even, at the odd offset
    qint64 m_zeroPairs = 0;              // pairs of two zero bytes: U+0000 in either byte order
    Utf16Reading m_utf16[2];             // little-endian, big-endian
    bool m_utf32Valid[2] = {true, true}; // little-endian, big-endian
};

namespace EncodingChoice {

// True when the arguments already name an input encoding of their own; a
// user who names one gets exactly it.
bool namesEncoding(const QStringList &arguments);

} // namespace EncodingChoice
