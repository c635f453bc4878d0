#pragma once

#include <QByteArray>
#include <QString>

// Paths are the system's bytes. Inside the program they travel as QString,
// decoded as UTF-8 with every byte that is not part of valid UTF-8 kept as a
// lone surrogate U+DC80..U+DCFF, so that encoding gives back the very same
// bytes: a Latin-1 "café.html" is found, sized, passed to tidy and replaced
// under its own name. Only the display turns those bytes into U+FFFD.
namespace PathCodec {

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &path);

// The path as shown to the user: each kept byte becomes U+FFFD.
QString display(const QString &path);

// True when the path holds bytes that are not valid UTF-8.
bool hasRawBytes(const QString &path);

} // namespace PathCodec
