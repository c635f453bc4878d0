#pragma once

#include "core/BatchRun.h"
#include "core/CommandLine.h"
#include "core/EncodingChoice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DocumentReader;
class ProcessRunner;

// One document of a run: looks at what the path names, chooses the encoding
// tidy reads it in, starts tidy through a runner and files its lines. Every
// failure that tidy would not report itself (a file that is not a regular
// file, an encoding that cannot be read without loss, a child that died by a
// signal or failed in silence) gets a line in Errors, so a failure never
// looks like success.
class TidyJob : public DocumentJob
{
public:
    struct Spec
    {
        QString documentPath;
        QString program; // tidy
        // The window's options: the common option string and where the
        // cleaned text goes (its output switch, "-m " or "-o ..."). The
        // document's encoding switches replace the final "-latin1 ".
        QString commonOptions;
        QString outputSwitch;
        // The automatic mode instead: the user's option text unchanged;
        // encoding switches are added only when it names no encoding.
        bool automatic = false;
        QString optionText;
        // Arguments that stand after all others, before the document.
        QStringList extraArguments;
        // Set when the entry must not be handed to tidy at all; the reason
        // goes to Errors.
        QString refusal;
    };

    // Builds the command line from the spec and the encoding switches
    // chosen for the document (empty for a pure ASCII document).
    static CommandLine commandLineFor(const Spec &spec, const QStringList &encodingSwitches);

    TidyJob(Spec spec, ProcessRunner &runner);
    ~TidyJob() override;

    bool step() override;
    bool isFinished() const override { return m_state == State::Done; }
    void stop() override;
    QString path() const override { return m_spec.documentPath; }

    // Bytes of the document looked at per step: a document of any size is
    // judged in bounded memory, and the window is served between steps.
    static constexpr qint64 kProbePiece = 256 * 1024;
    static constexpr int kProbePiecesPerStep = 4;

private:
    enum class State { Check, Probe, Start, Running, Done };

    void skip(const QString &why);
    void startTool();
    void finishTool();
    void noteStopped();

    Spec m_spec;
    ProcessRunner &m_runner;
    State m_state = State::Check;
    std::unique_ptr<DocumentReader> m_reader;
    EncodingSniffer m_sniffer;
    QStringList m_encoding;
    QByteArray m_buffer;
    bool m_ownsRunner = false;
    bool m_stopRequested = false;
    bool m_unreadable = false; // missing or not readable when looked at
};
