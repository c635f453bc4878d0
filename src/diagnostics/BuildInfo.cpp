/*
 * Reads the version stamp from the program file anew on each call and hands its text back through
 * the reference.
 */
#include "diagnostics/BuildInfo.h"

#include "diagnostics/VersionStamp.h"
#include "platform/AppPaths.h"

bool GetBuildInfo(QString &text, bool longForm)
{
    VersionNumbers numbers;
    if (!readVersionStamp(AppPaths::programFilePath(), numbers))
        return false;
    text = numbers.text(longForm);
    return true;
}
