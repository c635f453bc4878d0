#pragma once

#include "platform/FolderSearch.h"

#include <QString>
#include <QStringList>

#include <functional>

class StopRequest;

// Turns the paths a user names into the entries of a run: a folder given to
// the folder import, the automatic mode or the check is searched; a file
// dropped or named on the command line is taken when it is a regular file.
// The window, the automatic mode and the check all collect through here, so
// a path is found, refused or sized the same way whoever asked.
class FileCollector
{
public:
    // Why a named path is not taken, for the user's eyes.
    using Rejected = std::function<void(const QString &path, const QString &why)>;

    // `pump` is served during folder searches (see FolderSearch); a `stop`
    // requested meanwhile ends the search, keeping what it found.
    explicit FileCollector(FolderSearch::Pump pump = {}, const StopRequest *stop = nullptr);

    // Every HTML file under the folder, with its size or the error of its
    // size lookup, in the folder import's order.
    void searchFolder(const QString &folder, FoundFileList &found) const;

    // Paths named one by one (dropped, or given on the command line), in the
    // order given: a folder is searched, a regular file taken with its size.
    // What cannot be taken (missing, not a regular file, its size
    // unreadable, also a file found in a folder) goes to `rejected` with the
    // reason and is left out. `searching` is called once, before the first
    // folder is searched: the moment a caller shows that a search goes on.
    void addNamed(const QStringList &paths, FoundFileList &found, const Rejected &rejected,
                  const std::function<void()> &searching = {}) const;

    // A document the check found under a folder: its path, and the path
    // below the folder given, by which excludes and shards choose.
    struct Below
    {
        QString path;
        QString below;
    };
    // The documents under the folder as the check takes them: as the folder
    // import finds them, without folders named like pages (searched, never
    // checked).
    std::vector<Below> documentsUnder(const QString &folder) const;

private:
    FolderSearch::Pump m_pump;
    const StopRequest *m_stop;
};
