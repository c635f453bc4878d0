/*
 * Turns path bytes into text and back without loss, and makes a readable form of the text. decode
 * asks validSequence at each position and turns a byte that fits no sequence into one lone low
 * surrogate; encode turns that unit back into the byte. display and hasRawBytes find kept bytes by
 * the test encode uses: a unit in the kept range with no high surrogate before it. No state is
 * held between calls.
 */
#include "core/PathCodec.h"

namespace PathCodec {

namespace {

// Added to a failing byte of 0x80..0xFF, this gives a unit in U+DC80..U+DCFF, and subtracting it
// gives the byte back: 0xE9 becomes U+DCE9.
constexpr char16_t kEscapeBase = 0xDC00;

// The range alone proves nothing, since the second half of a real surrogate pair may lie in it
// too. Callers therefore look at the unit before.
bool isEscape(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// Length of the valid UTF-8 sequence at p (at most `left` bytes), or 0.
int validSequence(const unsigned char *p, qsizetype left, char32_t &cp)
{
    const unsigned char c = p[0];
    int follow;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // 0xC0 and 0xC1 could start only overlong forms, so they fall through to the rejecting branch,
    // as does a stray continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
        follow = 1;
        min = 0x80;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        follow = 2;
        min = 0x800;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        follow = 3;
        min = 0x10000;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // `left` counts the lead byte too, so a sequence cut off by the end of the name fails here,
    // before the loop could read past it.
    if (left <= follow)
        return 0;
    for (int k = 1; k <= follow; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Overlong forms and surrogates are not valid UTF-8: they would make
    // two different byte strings decode to one text.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return follow + 1;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    // Most names are ASCII or valid UTF-8: the fast path keeps them cheap.
    bool plain = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain)
        return QString::fromLatin1(bytes);
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = validSequence(p + i, n - i, cp);
        if (len == 0) {
            // Just one byte is consumed, so the next may start a sequence of its own: E9 2E gives
            // U+DCE9 and then a plain dot.
            out.append(QChar(char16_t(kEscapeBase + p[i])));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves v = 0xF600, whose upper ten bits give 0xD83D and whose lower ten give
            // 0xDE00.
            const char32_t v = cp - 0x10000;
            out.append(QChar(char16_t(0xD800 + (v >> 10))));
            out.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += len;
    }
    return out;
}

QByteArray encode(const QString &path)
{
    bool ascii = true;
    for (const QChar c : path) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return path.toLatin1();
    QByteArray out;
    out.reserve(path.size());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = path.at(i).unicode();
        if (c < 0x80) {
            out.append(char(c));
        } else if (isEscape(c) && !(i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode()))) {
            // This case must come before the three-byte branch at the end, which would write three
            // bytes for the one that was kept.
            out.append(char(c - kEscapeBase));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            const char32_t cp = QChar::surrogateToUcs4(c, path.at(i + 1).unicode());
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
            ++i;
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            // A lone surrogate that no decode made: written as its own
            // three bytes, the best a name typed by hand can get.
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

QString display(const QString &path)
{
    if (!hasRawBytes(path))
        return path;
    QString out = path;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Replacing in place is sound while the loop looks back: U+FFFD is no high surrogate, so a
        // second kept byte right after the first is still recognised.
        if (isEscape(out.at(i).unicode()) && !(i > 0 && QChar::isHighSurrogate(out.at(i - 1).unicode())))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool hasRawBytes(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isEscape(path.at(i).unicode()) && !(i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode())))
            return true;
    }
    return false;
}

} // namespace PathCodec
