#pragma once

#include <QString>

// The version text of the program's own file: "1.2.1.36", or "1.2.1 Build 36"
// in the long form. False, with the text left as it was, when the file
// carries no version stamp.
bool GetBuildInfo(QString &text, bool longForm);
