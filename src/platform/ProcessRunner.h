#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>

#include "core/CommandLine.h"
#include "core/LineCutter.h"

class QSocketNotifier;
class QTimer;

// Starts one console program at a time with standard output and error merged
// into one stream, and hands that stream over line by line (OnRead) while the
// user-interface thread processes events. Waiting lasts until the child has
// ended and every byte of its output has been delivered.
//
// tidy writes its messages unbuffered, hundreds of tiny writes per document.
// Reading each as it comes would cost the user-interface thread a wake-up and
// several system calls apiece, so a trickle of output is gathered for a few
// milliseconds before it is read; a steady stream and the child's end are read
// at once.
class ProcessRunner : public QObject
{
    Q_OBJECT

public:
    explicit ProcessRunner(QObject *parent = nullptr);
    ~ProcessRunner() override;

    void setCommandLine(const CommandLine &commandLine) { m_commandLine = commandLine; }
    const CommandLine &commandLine() const { return m_commandLine; }

    // Environment of the next child; by default the program's own.
    void setEnvironment(const QProcessEnvironment &environment);

    // Starts the child and returns at once. Throws EInvalidOperation while
    // waiting, and EOSError when the child cannot be created.
    void start();

    bool isWaiting() const { return m_waiting; }
    int exitCode() const { return m_exitCode; }

    static constexpr qint64 kPieceSize = 1024;
    // How long a trickle of output is left to gather before it is read.
    static constexpr int kGatherMs = 15;

Q_SIGNALS:
    void OnRead(const QString &S, bool StartsOnNewLine);

private:
    void onOutputReadable();
    void onChildExited();
    // Reads what the pipe holds, within a time budget; returns the byte count.
    qint64 readOutput();
    void resumeReading();
    void reapChild(bool block);
    void complete();
    void closeAll();
    void deliver(const QByteArray &line, bool startsOnNewLine);

    CommandLine m_commandLine;
    QList<QByteArray> m_environment;
    LineCutter m_cutter;
    qint64 m_pid = -1;
    int m_outputFd = -1;
    int m_exitFd = -1;
    QSocketNotifier *m_outputNotifier = nullptr;
    QSocketNotifier *m_exitNotifier = nullptr;
    QTimer *m_gatherTimer = nullptr;
    QTimer *m_exitPollTimer = nullptr;
    bool m_waiting = false;
    bool m_exited = false;
    bool m_endOfOutput = false;
    bool m_reading = false;
    int m_exitCode = 0;
};
