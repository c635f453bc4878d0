#pragma once

#include "core/Result.h"

#include <QString>
#include <QUrl>

class QObject;

// Hands a document to the desktop's opener, `xdg-open`, and watches it for a
// while: the opener gives up on what it cannot open (no application for the
// type, a name its helpers refuse) by ending with a status, which a start
// left to itself would never tell anyone.
namespace DesktopOpener {

enum class Outcome {
    // No `xdg-open` on PATH: the caller hands the document over another way.
    NoOpener,
    // It took the document: ended with status 0, or was still at work when
    // the wait was over (in its generic mode it waits for the application).
    HandedOver,
};

// The document's address: every byte of the path kept, percent-encoded
// where needed, whatever the path's encoding.
QUrl fileUrl(const QString &path);

// Events are served while it waits, for at most `waitMs`. An opener still
// at work then belongs to `owner` and is ended with it. An opener that ended
// with another status, or could not be started, is a failure whose text is
// for a message box.
::Result<Outcome> open(const QString &path, QObject *owner, int waitMs = 3000);

} // namespace DesktopOpener
