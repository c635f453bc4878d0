/*
 * Builds the version text from the stamp in the program's own file; without one, `text` stays
 * untouched.
 */
#include "platform/BuildInfo.h"

#include "platform/AppPaths.h"
#include "platform/VersionStamp.h"

bool GetBuildInfo(QString &text, bool longForm)
{
    VersionNumbers numbers;
    if (!readVersionStamp(AppPaths::programFilePath(), numbers))
        return false;
    text = numbers.text(longForm);
    return true;
}
