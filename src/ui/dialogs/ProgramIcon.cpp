/*
 * Looks the icon up in the desktop theme, with two built-in sizes as fallback.
 */
#include "ui/dialogs/ProgramIcon.h"

QIcon programIcon()
{
    QIcon builtIn;
    builtIn.addFile(QStringLiteral(":/velquin/velquin-48.png"), QSize(48, 48));
    builtIn.addFile(QStringLiteral(":/velquin/velquin-128.png"), QSize(128, 128));
    return QIcon::fromTheme(QStringLiteral("velquin"), builtIn);
}
