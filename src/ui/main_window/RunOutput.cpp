#include "ui/main_window/RunOutput.h"

#include "ui/main_window/MessageKinds.h"
#include "ui/main_window/OutputListBox.h"

RunOutput::RunOutput(OutputListBox *progress, OutputListBox *errors, StatusWriter status, EntryCounter entries, int jobs)
    : m_progress(progress), m_errors(errors), m_status(std::move(status)), m_entries(std::move(entries)), m_jobs(jobs)
{
}

void RunOutput::entryStarting(int position)
{
    // One job at a time: the entry being worked on. Several: how many are
    // done, since entries finish in any order.
    if (m_jobs <= 1) {
        m_lastStatus = QStringLiteral("File %1 of %2").arg(position).arg(m_entries());
        m_status(m_lastStatus);
    } else if (position == 1) {
        m_lastStatus = QStringLiteral("File 0 of %1").arg(m_entries());
        m_status(m_lastStatus);
    }
}

void RunOutput::announce(int position, const DocPath &path)
{
    const QString announcement = QStringLiteral("Processing file ") + path.display() + QStringLiteral("...");
    LineListModel::Origin origin;
    origin.entry = tagOf(position);
    origin.announcement = true;
    m_progress->addItem(announcement, origin);
    m_errors->addItem(announcement, origin);
    m_progressRow = m_errorsRow = -1;
    m_lastCounted = false;
    if (m_kinds)
        m_paths.insert(origin.entry, path);
}

void RunOutput::showLine(const FiledLine &line, bool update, quint32 entry)
{
    // tidy's messages are counted by kind once, whichever lists show them;
    // a line that changes is counted as it stands now.
    quint32 kind = 0;
    if (m_kinds) {
        if (update && m_lastCounted)
            m_kinds->remove(m_lastKind, m_lastEntry);
        m_lastCounted = false;
        if (!line.ownNote && line.to.filed()) {
            kind = m_kinds->kindOf(line.id);
            m_kinds->add(kind, entry, m_paths.value(entry));
            m_lastCounted = true;
            m_lastKind = kind;
            m_lastEntry = entry;
        }
    }
    const auto place = [&line, update, entry, kind](OutputListBox *list, bool wanted, int &row) {
        if (!wanted) {
            // Shown here while it was cut off, and not belonging here once
            // whole (the table-summary warning): it goes again. Only the
            // last line ever changes, so its row is the list's last.
            if (update && row >= 0 && row == list->count() - 1)
                list->removeLastItem();
            row = -1;
            return;
        }
        // The rows may be gone: the lists are emptied when a run starts.
        if (update && row >= 0 && row < list->count()) {
            list->setItemText(row, line.text, line.position, kind);
            return;
        }
        list->addItem(line.text, LineListModel::Origin{entry, line.position, false, kind});
        row = list->count() - 1;
    };
    if (!update)
        m_progressRow = m_errorsRow = -1;
    place(m_errors, line.to.errors, m_errorsRow);
    place(m_progress, line.to.progress, m_progressRow);
}

void RunOutput::lineAdded(int position, const FiledLine &line)
{
    showLine(line, false, tagOf(position));
}

void RunOutput::lastLineUpdated(int position, const FiledLine &line)
{
    showLine(line, true, tagOf(position));
}

void RunOutput::entryFinished(int position, const DocumentResult &result)
{
    ++m_finished;
    if (m_jobs > 1) {
        m_lastStatus = QStringLiteral("File %1 of %2").arg(m_finished).arg(m_entries());
        m_status(m_lastStatus);
    }
    if (m_resultWriter)
        m_resultWriter(position, result);
}

void RunOutput::waiting(const QString &text)
{
    m_status(text.isEmpty() ? m_lastStatus : text);
}
