// The preview: what a run would write, seen first, and the accepted texts
// put in place as a run of their own.
#include "ui/main_window/THauptfenster.h"

#include "core/TidyCommand.h"
#include "engine/DocumentPreview.h"
#include "engine/TidyOptionsModel.h"
#include "platform/AppPaths.h"
#include "ui/dialogs/TPreview.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/BusyCursor.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/prompts/Prompts.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>

RunPlan THauptfenster::previewPlan() const
{
    // The plan a run would make now, so the preview shows what that run
    // would write, and where. Applying writes what was previewed, so a
    // check-only window previews the rewrite its other controls name.
    RunPlan plan = windowPlan();
    plan.output = RunPlan::windowOutput(false, CheckBox1->isChecked());
    plan.prefix = Prefixedit->text();
    return plan;
}

void THauptfenster::openPreview()
{
    if (m_fileList->count() == 0)
        return;
    if (!m_previewWindow) {
        m_previewWindow = new TPreview(this);
        m_previewWindow->setPlanSource([this] { return previewPlan(); });
        connect(m_previewWindow, &TPreview::applyRequested, this, [this] { runGuarded([this] { applyPreview(); }); });
        // Live preview: each change of an option shows its effect on the
        // document selected there.
        // The options model follows the window's own tidy options already;
        // where the text goes (in place, or a copy by its prefix) is the
        // window's alone.
        const auto refresh = [this] { m_previewWindow->refreshSelected(); };
        connect(m_tidyOptions, &TidyOptionsModel::windowOptionsChanged, m_previewWindow, refresh);
        connect(CheckBox1, &QCheckBox::toggled, m_previewWindow, refresh);
        connect(Prefixedit, &QLineEdit::textChanged, m_previewWindow, refresh);
        // And each choice made in the options window.
        connect(m_tidyOptions, &TidyOptionsModel::changed, m_previewWindow, refresh);
        // The preview's texts stay until the run applying them is over.
        connect(m_controller, &RunController::finished, m_previewWindow, [this] { m_previewWindow->setApplying(false); });
        connect(m_controller, &RunController::failed, m_previewWindow, [this] { m_previewWindow->setApplying(false); });
    }
    if (m_previewWindow->isApplying())
        return;
    {
        // tidy would object to options it does not take for every document
        // and preview each as failed: asked first (once for options a run
        // or preview asked about already), the preview does not begin.
        BusyCursor cursor;
        const TidyCommand::ShownConfig shown =
            m_tidyAnswers.askAll(AppPaths::tidyProgram(), previewPlan().questions(), TidyCommand::environment());
        if (!shown.complaint.isEmpty()) {
            Prompts::critical(this, Prompts::errorTitle(), TidyCommand::optionsRefusedText(shown.complaint));
            return;
        }
        // The window may have changed while tidy was asked.
        if (m_fileList->count() == 0)
            return;
    }
    std::vector<int> rows;
    for (const auto &[first, last] : selectedRowRanges()) {
        for (int row = first; row <= last; ++row)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) {
        for (int row = 0; row < m_fileList->count(); ++row)
            rows.push_back(row);
    }
    std::vector<TPreview::Document> documents;
    documents.reserve(rows.size());
    for (const int row : rows) {
        const FileEntry &entry = m_fileList->entry(row);
        documents.push_back({entry.folder, entry.fileName, m_fileList->tagFor(row)});
    }
    m_previewWindow->previewDocuments(documents, jobs());
    m_previewWindow->show();
    m_previewWindow->raise();
    m_previewWindow->activateWindow();
}

void THauptfenster::applyPreview()
{
    if (!m_previewWindow || !m_previewWindow->preview())
        return;
    const std::vector<int> items = m_previewWindow->acceptedItems();
    if (items.empty())
        return;
    std::vector<quint32> tags;
    for (const int item : items)
        tags.push_back(m_previewWindow->tagOf(item));
    ListBox1->clear();
    ListBox2->clear();
    DocumentPreview *preview = m_previewWindow->preview();
    m_previewWindow->setApplying(true);
    try {
        startRun(previewPlan(), {}, 0, tags, [preview, items](int position, TidyJob::Request request, ProcessRunner &) {
            return preview->applyJob(items[size_t(position - 1)], request.backups);
        });
    } catch (...) {
        m_previewWindow->setApplying(false);
        throw;
    }
}
