#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>

#include "platform/LineCutter.h"

class QProcess;

// What a child is started from: the command line as the user would read it,
// and the program with its arguments that are actually passed (no shell).
struct CommandLine
{
    QString text;
    QString program;
    QStringList arguments;
};

// Starts one console program at a time with standard output and error merged
// into one stream, and hands that stream over line by line (OnRead) while the
// user-interface thread processes events. Waiting lasts until the child has
// ended and every byte of its output has been delivered.
class ProcessRunner : public QObject
{
    Q_OBJECT

public:
    explicit ProcessRunner(QObject *parent = nullptr);
    ~ProcessRunner() override;

    void setCommandLine(const CommandLine &commandLine) { m_commandLine = commandLine; }
    const CommandLine &commandLine() const { return m_commandLine; }

    // Environment of the next child; by default the program's own.
    void setEnvironment(const QProcessEnvironment &environment) { m_environment = environment; }

    // Starts the child and returns at once. Throws EInvalidOperation while
    // waiting, and EOSError when the child cannot be created.
    void start();

    bool isWaiting() const { return m_waiting; }
    int exitCode() const { return m_exitCode; }

    static constexpr qint64 kPieceSize = 1024;

Q_SIGNALS:
    void OnRead(const QString &S, bool StartsOnNewLine);
    // The runner is ready again: the child ended and its output is delivered.
    void becameReady();

private:
    void scheduleDrain();
    void drain();
    void onFinished(int exitCode);
    void complete();
    void deliver(const QByteArray &line, bool startsOnNewLine);

    CommandLine m_commandLine;
    QProcessEnvironment m_environment;
    QProcess *m_process = nullptr;
    LineCutter m_cutter;
    bool m_waiting = false;
    bool m_finished = false;
    bool m_draining = false;
    bool m_drainScheduled = false;
    int m_exitCode = 0;
};
