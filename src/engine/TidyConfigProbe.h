#pragma once

#include "core/TidyCommand.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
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

// The same question asked at once and answered when asked for, so that the
// caller can do other work (a folder search) while tidy answers.
class Question
{
public:
    Question(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
    ~Question();
    Question(const Question &) = delete;
    Question &operator=(const Question &) = delete;

    // Waits for the answer as ask() does, the bound counted from here.
    TidyCommand::ShownConfig answer(int timeoutMs = 3000, const StopRequest *stop = nullptr);

private:
    std::unique_ptr<QProcess> m_tidy;
};

} // namespace TidyConfigProbe
