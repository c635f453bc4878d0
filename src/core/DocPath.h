#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <utility>

// A document's path as the system's bytes. A name need not be UTF-8 (a
// Latin-1 "café.html" from an old archive), and such a document must still
// be found, opened, handed to tidy and replaced under its very own bytes;
// a person sees it with U+FFFD for each byte that is not UTF-8. Holding the
// bytes in a type of their own keeps the two apart: nothing turns a path
// into text or text into a path without saying which of the two it wants.
//
// Entries of one folder share its bytes (QByteArray is implicitly shared),
// so a list of thousands of documents holds each folder once.
class DocPath
{
public:
    DocPath() = default;

    // The system's bytes, as a folder listing or the command line gives them.
    static DocPath fromBytes(QByteArray bytes);
    // A path held as text: one that core/PathCodec kept (each byte that is
    // not UTF-8 a lone surrogate) gives back its bytes exactly; one a person
    // typed, or a library decoded, becomes its UTF-8.
    static DocPath fromText(const QString &text);

    // For system calls and tidy's arguments.
    const QByteArray &bytes() const { return m_bytes; }
    // For the user: each byte that is not UTF-8 shown as U+FFFD.
    QString display() const;
    // The text core/PathCodec keeps, for what still holds paths as text (the
    // settings file, the backup manifests, the check's baseline): fromText()
    // of it gives back this path.
    QString text() const;

    bool isEmpty() const { return m_bytes.isEmpty(); }
    // True when the bytes are not all valid UTF-8.
    bool hasRawBytes() const;

    // What follows the last separator; the whole path when it has none.
    DocPath fileName() const;
    // Up to and including the last separator; empty when it has none.
    DocPath folder() const;
    // `name` in this folder: a separator between the two unless this path is
    // empty or already ends in one.
    DocPath join(const DocPath &name) const;
    // The same path with `text` (a person's, encoded as UTF-8) before its
    // name: the prefixed copy beside a document.
    DocPath withNamePrefix(const QString &text) const;

    friend bool operator==(const DocPath &a, const DocPath &b) { return a.m_bytes == b.m_bytes; }
    friend bool operator!=(const DocPath &a, const DocPath &b) { return a.m_bytes != b.m_bytes; }
    // Byte order, as the system compares names.
    friend bool operator<(const DocPath &a, const DocPath &b) { return a.m_bytes < b.m_bytes; }

private:
    explicit DocPath(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    QByteArray m_bytes;
};

size_t qHash(const DocPath &path, size_t seed = 0) noexcept;

template <>
struct std::hash<DocPath>
{
    size_t operator()(const DocPath &path) const noexcept { return qHash(path); }
};
