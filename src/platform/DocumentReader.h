#pragma once

#include "core/DocPath.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Reads a document in pieces without ever blocking on it: a named pipe, a
// device or a socket that carries an HTML name is recognised by its kind
// before it is opened, and never opened.
class DocumentReader
{
public:
    // What a path leads to. One that leads nowhere, or that cannot be looked
    // at, is a failure with the system's code.
    enum class Kind { Regular, NotRegular };

    DocumentReader() = default;
    ~DocumentReader();
    DocumentReader(const DocumentReader &) = delete;
    DocumentReader &operator=(const DocumentReader &) = delete;

    // Looks at what the path leads to and opens it when it is a regular
    // file: the links are resolved first and the file they end at is opened
    // without following a link, so that nobody can re-point a name between
    // the look and the open. The file stays open until close(): whoever
    // works on the document takes that very file (descriptor()), whatever
    // its name leads to meanwhile.
    Result<Kind> open(const DocPath &path);
    // The next piece into `buffer`: bytes read, 0 at the end, -1 on error.
    qint64 read(char *buffer, qint64 size);
    // Bytes from `offset` on, as many as the file holds up to `size`,
    // whatever read() has taken so far; -1 on error.
    qint64 readAt(qint64 offset, char *buffer, qint64 size);
    void close();
    // The size of the file opened, as it was when opened; -1 before.
    qint64 size() const { return m_size; }
    int descriptor() const { return m_fd; }
    // The open file's status, as it was when opened.
    const struct stat &status() const { return m_status; }

    // What the path names, without opening it.
    static Result<Kind> kindOf(const DocPath &path);

private:
    int m_fd = -1;
    struct stat m_status = {};
    qint64 m_size = -1;
    qint64 m_offset = 0;
    bool m_atEnd = false;
};
