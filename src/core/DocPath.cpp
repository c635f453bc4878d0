#include "core/DocPath.h"

#include "core/PathCodec.h"

#include <QHashFunctions>

namespace {

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

DocPath DocPath::fromBytes(QByteArray bytes)
{
    return DocPath(std::move(bytes));
}

DocPath DocPath::fromText(const QString &text)
{
    return DocPath(PathCodec::encode(text));
}

QString DocPath::display() const
{
    // Most names are ASCII; they need no look at their sequences.
    if (isAscii(m_bytes))
        return QString::fromLatin1(m_bytes);
    return PathCodec::display(PathCodec::decode(m_bytes));
}

QString DocPath::text() const
{
    return PathCodec::decode(m_bytes);
}

bool DocPath::hasRawBytes() const
{
    return !isAscii(m_bytes) && PathCodec::hasRawBytes(PathCodec::decode(m_bytes));
}

DocPath DocPath::fileName() const
{
    // A separator byte never stands inside a UTF-8 sequence, nor for a raw
    // byte, so the split needs no decoding.
    const qsizetype slash = m_bytes.lastIndexOf('/');
    if (slash < 0)
        return *this;
    return DocPath(m_bytes.mid(slash + 1));
}

DocPath DocPath::folder() const
{
    const qsizetype slash = m_bytes.lastIndexOf('/');
    return DocPath(m_bytes.left(slash + 1));
}

DocPath DocPath::join(const DocPath &name) const
{
    if (m_bytes.isEmpty() || m_bytes.endsWith('/'))
        return DocPath(m_bytes + name.m_bytes);
    return DocPath(m_bytes + '/' + name.m_bytes);
}

DocPath DocPath::withNamePrefix(const QString &text) const
{
    return folder().join(DocPath(PathCodec::encode(text) + fileName().m_bytes));
}

size_t qHash(const DocPath &path, size_t seed) noexcept
{
    return qHash(path.bytes(), seed);
}
