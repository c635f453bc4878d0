#include "core/NameOrder.h"

namespace NameOrder {

QString key(const QString &name)
{
    // Unit by unit, with the simple mapping only: "ß" stays one character,
    // and halves of a surrogate pair stay as they are, as in the file
    // system's own table of upper cases.
    QString upper = name;
    QChar *unit = upper.data();
    for (qsizetype i = 0, n = upper.size(); i < n; ++i)
        unit[i] = unit[i].toUpper();
    return upper;
}

bool less(const QString &key, QByteArrayView bytes, const QString &otherKey, QByteArrayView otherBytes)
{
    if (const int c = QString::compare(key, otherKey, Qt::CaseSensitive); c != 0)
        return c < 0;
    return bytes.compare(otherBytes) < 0;
}

} // namespace NameOrder
