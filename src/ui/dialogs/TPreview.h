#pragma once

#include "core/DocPath.h"
#include "core/RunPlan.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentPreview;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// What a run would do to each document, seen before anything is written:
// tidy runs over the documents into a private folder (DocumentPreview), and
// the window lists them with their number of changed lines and shows, for
// the one selected, its difference against tidy's text, unified or side by
// side, the changed parts marked within lines, in the document's own
// encoding. The user accepts or rejects each; "Apply" hands the accepted
// ones to whoever applies them (the main window, as a run of its own).
//
// Not modal: the window goes on while tidy works, and nothing here waits.
class TPreview : public QWidget
{
    Q_OBJECT

public:
    struct Document
    {
        DocPath folder; // ending in a separator
        DocPath fileName;
        // The caller's key for the document (the file list's tag).
        quint32 tag = 0;
    };
    // The plan a run would have now, from the main window's controls.
    using PlanSource = std::function<RunPlan()>;

    explicit TPreview(QWidget *parent = nullptr);
    ~TPreview() override;

    void setPlanSource(PlanSource source) { m_planSource = std::move(source); }
    // Previews the documents with the source's plan, up to `jobs` at once;
    // what was previewed before goes.
    void previewDocuments(const std::vector<Document> &documents, int jobs);

    DocumentPreview *preview() const { return m_preview.get(); }
    // The items checked for applying, in list order, and their documents'
    // tags.
    std::vector<int> acceptedItems() const;
    quint32 tagOf(int item) const;
    // While the accepted documents are applied, the preview stays as it is.
    void setApplying(bool applying);
    bool isApplying() const { return m_applying; }

    // How long option changes are gathered before the selected document is
    // previewed again.
    static constexpr int kRefreshDelayMs = 40;

    QTreeWidget *documentList() const { return m_list; }
    QCheckBox *sideBySideBox() const { return m_sideBySide; }
    QPlainTextEdit *unifiedView() const { return m_unified; }
    QPlainTextEdit *oldView() const { return m_old; }
    QPlainTextEdit *newView() const { return m_new; }
    QPlainTextEdit *messagesView() const { return m_messages; }
    QLabel *noteLabel() const { return m_note; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *applyButton() const { return m_apply; }

public Q_SLOTS:
    // Live preview: the options changed, so the one document selected is
    // previewed again with the plan the source gives now, once the changes
    // have paused for kRefreshDelayMs; a tidy still at work on it is ended.
    // Nothing happens unless exactly one document is selected.
    void refreshSelected();
    void acceptAll();
    void rejectAll();

Q_SIGNALS:
    // The user asked to apply acceptedItems().
    void applyRequested();
    // The selected document's difference is shown anew.
    void differenceShown();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void itemChanged(int index);
    void previewFinished();
    void showSelected();
    void showDifference(int index);
    void updateStatus();
    void updateApply();
    void dropPreview();
    // Says where Apply writes with the plan.
    void showWhere(const RunPlan &plan);
    int selectedItem() const;
    void refreshDue();

    PlanSource m_planSource;
    std::unique_ptr<DocumentPreview> m_preview;
    std::vector<Document> m_documents;
    // The number of changed lines of each item, counted once it is done;
    // -1 while not known, -2 when there are too many to count, -3 when a
    // side can no longer be read.
    std::vector<int> m_changedLines;
    QTreeWidget *m_list = nullptr;
    QCheckBox *m_sideBySide = nullptr;
    QStackedWidget *m_views = nullptr;
    QPlainTextEdit *m_unified = nullptr;
    QPlainTextEdit *m_old = nullptr;
    QPlainTextEdit *m_new = nullptr;
    QPlainTextEdit *m_messages = nullptr;
    QLabel *m_where = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_acceptAll = nullptr;
    QPushButton *m_rejectAll = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_close = nullptr;
    QTimer *m_refreshTimer = nullptr;
    bool m_applying = false;
    bool m_dropWhenApplied = false;
    bool m_filling = false;
};
