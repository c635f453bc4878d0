#pragma once

#include "core/TidyCommand.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;

class StopRequest;

namespace TidyConfigProbe {

// The configuration files tidy reads by itself: the system's, and the
// user's, which is the file HTML_TIDY names or else ~/.tidyrc.
inline QString systemConfigFile()
{
    return QStringLiteral("/etc/tidy.conf");
}
QString userConfigFile(const QProcessEnvironment &environment);

// How tidy would run with `arguments` and whatever configuration files it
// reads by itself (HTML_TIDY, ~/.tidyrc, /etc/tidy.conf, "-config"), as its
// "-show-config" tells, and what it objects to in them (the answer's
// `complaint`). Events are served while it waits. A tool that gives no
// answer within `timeoutMs`, or a `stop` requested meanwhile, ends the wait
// with the tool killed, and the answer is unknown; so is the answer of a
// tool that cannot be started.
TidyCommand::ShownConfig ask(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                             int timeoutMs = 3000, const StopRequest *stop = nullptr);

// Each of a run's questions (RunPlan::questions): the answer to the first
// that tidy objects to, else one answer for them all, which writes back
// where any does and lets documents share a tidy, or asks for message
// identifiers, only where every one does.
TidyCommand::ShownConfig askAll(const QString &program, const std::vector<QStringList> &questions,
                                const QProcessEnvironment &environment, int timeoutMs = 3000,
                                const StopRequest *stop = nullptr);

// The same questions, asked at once and answered later, so that the caller
// can do other work (a folder search) while tidy thinks.
class Asked
{
public:
    Asked(const QString &program, const std::vector<QStringList> &questions, const QProcessEnvironment &environment);
    ~Asked();
    Asked(const Asked &) = delete;
    Asked &operator=(const Asked &) = delete;
    // As askAll() answers; the bound counts from this call on.
    TidyCommand::ShownConfig answer(int timeoutMs = 3000, const StopRequest *stop = nullptr);

private:
    static constexpr size_t kAtOnce = 4;
    static constexpr int kLeastMs = 100;
    QString m_program;
    std::vector<QStringList> m_questions;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_tidys;
};

// askAll()'s answer, kept while nothing it stands on has changed: the
// program, the questions, the environment, and each file tidy would read
// for them (the system's and the user's configuration, the one HTML_TIDY
// names, every "-config"), told by its place on disk, size and times. A
// window that runs the same options again asks tidy only once. Answers
// that tidy objects to, or that are not known, are asked again.
class Remembered
{
public:
    TidyCommand::ShownConfig askAll(const QString &program, const std::vector<QStringList> &questions,
                                    const QProcessEnvironment &environment, int timeoutMs = 3000,
                                    const StopRequest *stop = nullptr);

private:
    QByteArray m_key;
    TidyCommand::ShownConfig m_answer;
};

} // namespace TidyConfigProbe
