#pragma once

#include <QByteArrayView>
#include <QString>

// The order of the names within one folder: as the platform the program was
// first made for delivers them, and as file managers show them. Letter case
// does not count (each character compared by its simple upper case, as that
// platform's file system compares); names that are equal so come in the
// order of their bytes, so the order never depends on how the folder happens
// to be stored.
namespace NameOrder {

// The name as it is compared, made once per name.
QString key(const QString &name);

// True when the name with `key` and `bytes` comes before the other.
bool less(const QString &key, QByteArrayView bytes, const QString &otherKey, QByteArrayView otherBytes);

} // namespace NameOrder
