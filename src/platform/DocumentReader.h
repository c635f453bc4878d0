#pragma once

#include <QByteArray>
#include <QString>

// Reads a document in pieces without ever blocking on it: a named pipe, a
// device or a socket that carries an HTML name is recognised by its kind
// before it is opened, and never opened.
class DocumentReader
{
public:
    enum class Kind { Regular, NotRegular, Missing, Unreadable };

    DocumentReader() = default;
    ~DocumentReader();
    DocumentReader(const DocumentReader &) = delete;
    DocumentReader &operator=(const DocumentReader &) = delete;

    // Looks at what the path names (links followed) and opens it when it is
    // a regular file. `error` receives the system's code for Missing and
    // Unreadable.
    Kind open(const QString &path, int *error = nullptr);
    // The next piece into `buffer`: bytes read, 0 at the end, -1 on error.
    qint64 read(char *buffer, qint64 size);
    void close();
    // The size of the file opened, as it was when opened; -1 before.
    qint64 size() const { return m_size; }

    // What the path names, without opening it.
    static Kind kindOf(const QString &path, int *error = nullptr);

private:
    int m_fd = -1;
    qint64 m_size = -1;
    qint64 m_offset = 0;
    bool m_atEnd = false;
};
