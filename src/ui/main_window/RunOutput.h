#pragma once

#include "core/BatchRun.h"

#include <QHash>

#include <algorithm>
#include <functional>

class MessageKinds;
class OutputListBox;

// Shows a run in the window's two output lists and its status panel: each
// entry's announcement and sorted lines, the latest line updated in place
// while tidy's output delivers it in pieces.
class RunOutput : public RunSink
{
public:
    using StatusWriter = std::function<void(const QString &text)>;
    using EntryCounter = std::function<int()>;
    using ResultWriter = std::function<void(int position, const DocumentResult &result)>;
    // The file list entry's tag for a run position (see FileListModel).
    using EntryTagger = std::function<quint32(int position)>;

    RunOutput(OutputListBox *progress, OutputListBox *errors, StatusWriter status, EntryCounter entries, int jobs);

    void setResultWriter(ResultWriter writer) { m_resultWriter = std::move(writer); }
    void setEntryTagger(EntryTagger tagger) { m_tagger = std::move(tagger); }
    // Entries are taken ahead of the one shown, as with several jobs: the
    // status counts those finished.
    void countFinished() { m_jobs = std::max(m_jobs, 2); }
    // Counts tidy's messages by kind as they are shown; each line in the
    // lists keeps its kind.
    void setMessageKinds(MessageKinds *kinds) { m_kinds = kinds; }

    void entryStarting(int position) override;
    void announce(int position, const DocPath &path) override;
    void lineAdded(int position, const FiledLine &line) override;
    void lastLineUpdated(int position, const FiledLine &line) override;
    void entryFinished(int position, const DocumentResult &result) override;
    void waiting(const QString &text) override;

    // Files one line as it comes; `entry` is the tag of its entry, 0 outside
    // of a run's entries.
    void showLine(const FiledLine &line, bool update, quint32 entry = 0);

private:
    OutputListBox *m_progress;
    OutputListBox *m_errors;
    StatusWriter m_status;
    EntryCounter m_entries;
    ResultWriter m_resultWriter;
    EntryTagger m_tagger;
    int m_jobs;
    int m_finished = 0;
    // Where the latest line stands in each list, or -1.
    int m_progressRow = -1;
    int m_errorsRow = -1;
    QString m_lastStatus;
    MessageKinds *m_kinds = nullptr;
    // The documents announced, by entry, for the kinds' lists.
    QHash<quint32, DocPath> m_paths;
    // The last line as the kinds counted it, which an update takes back.
    bool m_lastCounted = false;
    quint32 m_lastKind = 0;
    quint32 m_lastEntry = 0;

    quint32 tagOf(int position) const { return m_tagger ? m_tagger(position) : 0; }
};
