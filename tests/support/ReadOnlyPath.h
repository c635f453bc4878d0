#pragma once

#include <QString>

// Makes a folder or file read-only for the user running the test, root
// included, for as long as the object lives. Plain permissions do not stop
// root, so where they are not enough the file system's immutable flag is set
// as well (a folder so marked takes no new entry, while the files in it can
// still be written). isReadOnly() is false when neither works; the test
// should then skip.
class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(const QString &path);
    ~ReadOnlyPath();
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;

    bool isReadOnly() const { return m_readOnly; }

private:
    QString m_path;
    bool m_readOnly = false;
    bool m_immutable = false;
};
