#pragma once

#include "core/TidyCommand.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace TidyConfigProbe {

// How tidy would run with `arguments` and whatever configuration files it
// reads by itself (HTML_TIDY, ~/.tidyrc, /etc/tidy.conf, "-config"), as its
// "-show-config" tells. Events are served while it waits. A tool that gives
// no answer within `timeoutMs` is killed, and the answer is unknown.
TidyCommand::ShownConfig ask(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment, int timeoutMs = 3000);

} // namespace TidyConfigProbe
