#pragma once

#include "core/TidyCommand.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class StopRequest;

namespace TidyConfigProbe {

// How tidy would run with `arguments` and whatever configuration files it
// reads by itself (HTML_TIDY, ~/.tidyrc, /etc/tidy.conf, "-config"), as its
// "-show-config" tells, and what it objects to in them (the answer's
// `complaint`). Events are served while it waits. A tool that gives no
// answer within `timeoutMs`, or a `stop` requested meanwhile, ends the wait
// with the tool killed, and the answer is unknown; so is the answer of a
// tool that cannot be started.
TidyCommand::ShownConfig ask(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                             int timeoutMs = 3000, const StopRequest *stop = nullptr);

} // namespace TidyConfigProbe
