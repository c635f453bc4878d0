/*
 * Shows what tidy would change in a set of documents and lets the user tick the ones to take over.
 * previewDocuments builds one row per document and starts a DocumentPreview, whose signals come
 * back through itemChanged and previewFinished; the same index names a document in the list,
 * m_documents, m_changedLines and the preview. Selecting a single row runs showDifference, which
 * compares both texts line by line and draws them through Side and ViewWriter. The window itself
 * applies nothing: it emits applyRequested, offers acceptedItems, and is told through setApplying
 * when a run begins and ends.
 */
#include "ui/dialogs/TPreview.h"

#include "core/EncodingChoice.h"
#include "core/LineDiff.h"
#include "core/SourceText.h"
#include "engine/DocumentPreview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace {

using State = PreviewStore::Item::State;

// Characters of a line shown at most: the view lays out a line whole.
constexpr qsizetype kShownLineChars = 2000;
// Rows of a difference drawn at most.
constexpr size_t kShownRows = 20000;

// Each pale shade colours a whole row; the stronger shade of the same hue marks the changed parts
// on top of it.
const QColor kRemovedLine(0xff, 0xec, 0xec);
const QColor kRemovedPart(0xf4, 0xaa, 0xaa);
const QColor kAddedLine(0xe6, 0xff, 0xe6);
const QColor kAddedPart(0x9c, 0xe8, 0x9c);
const QColor kHeaderLine(0xe8, 0xee, 0xfa);
const QColor kNoLine(0xf2, 0xf2, 0xf2);

// The lines of a document and of tidy's text, each decoded when first
// shown, in the document's own encoding: tidy writes its text in the
// encoding it read the document in.
class Side
{
public:
    Side(QByteArray bytes, const EncodingSniffer::Choice &choice, const QByteArray &head)
        : m_bytes(std::move(bytes)), m_choice(choice), m_head(head)
    {
        // The lines are views into m_bytes, not copies, so the split has to work on the member and
        // m_bytes must stay unchanged as long as the views are used.
        m_lines = LineDiff::splitLines(m_bytes);
    }

    const std::vector<QByteArrayView> &lines() const { return m_lines; }
    // `line` counts from 0 and must exist in lines(); nothing checks it here. The first call for a
    // line decodes it and keeps the result, so drawing a line again or comparing its parts costs
    // only a map lookup.
    QString text(int line)
    {
        auto it = m_decoded.find(line);
        if (it != m_decoded.end())
            return it->second;
        const QByteArray bytes = LineDiff::withoutLineEnd(m_lines[size_t(line)]).toByteArray();
        QString text = SourceText::decodePart(bytes, m_choice, m_head).text;
        return m_decoded.emplace(line, text).first->second;
    }
    // The line's end as signs, for a line whose end alone changed.
    QString ending(int line) const
    {
        // Whatever withoutLineEnd leaves off is spelt out: an end of CR LF becomes the four
        // visible characters \r\n, and a last line without an end gives an empty string.
        const QByteArrayView whole = m_lines[size_t(line)];
        const QByteArrayView end = whole.sliced(LineDiff::withoutLineEnd(whole).size());
        QString signs;
        for (const char c : end)
            signs += c == '\r' ? QStringLiteral("\\r") : QStringLiteral("\\n");
        return signs;
    }

private:
    QByteArray m_bytes;
    EncodingSniffer::Choice m_choice;
    QByteArray m_head;
    std::vector<QByteArrayView> m_lines;
    std::map<int, QString> m_decoded;
};

// Writes rows into a text view: a gutter, the text, the line's colour and
// the marked parts.
class ViewWriter
{
public:
    // Opens an edit block that stays open until done() is called, so each writer needs exactly one
    // done() after its last row.
    explicit ViewWriter(QPlainTextEdit *view) : m_view(view), m_cursor(view->document())
    {
        view->clear();
        m_gutter.setForeground(QColor(0x80, 0x80, 0x80));
        // One change of the document for the whole difference: the view
        // lays it out once, not once per piece of text.
        m_cursor.beginEditBlock();
    }

    // Writes one block. The spans must be in ascending order and must not overlap, because `at`
    // only moves forward: for "abcdef" with a span at 2 of length 3, "ab" goes in plain, "cde"
    // marked, `at` becomes 5 and the rest, "f", follows plain. `endMark` is appended in the marked
    // format, after the ellipsis if the line was cut.
    void row(const QString &gutter, const QString &text, const QColor &background,
             const std::vector<LineDiff::Span> &spans = {}, const QColor &mark = QColor(), const QString &endMark = {})
    {
        QTextBlockFormat block;
        if (background.isValid())
            block.setBackground(background);
        // A cleared document still has one empty block. The first row takes it over, as inserting
        // a block here would leave a blank row at the top.
        if (m_first) {
            m_cursor.setBlockFormat(block);
            m_first = false;
        } else {
            m_cursor.insertBlock(block);
        }
        m_cursor.insertText(gutter, m_gutter);
        const QString shown = text.size() > kShownLineChars ? text.left(kShownLineChars) : text;
        QTextCharFormat marked;
        marked.setBackground(mark);
        qsizetype at = 0;
        // Spans count in the full text, which may be longer than what is shown. One that begins
        // past the cut ends the loop, and one that crosses it is shortened by mid() and qMin.
        for (const LineDiff::Span &span : spans) {
            if (span.start >= shown.size())
                break;
            m_cursor.insertText(shown.mid(at, span.start - at), m_plain);
            m_cursor.insertText(shown.mid(span.start, span.length), marked);
            at = qMin(shown.size(), span.start + span.length);
        }
        m_cursor.insertText(shown.mid(at), m_plain);
        if (shown.size() < text.size())
            m_cursor.insertText(QStringLiteral("\u2026"), m_gutter);
        if (!endMark.isEmpty())
            m_cursor.insertText(endMark, marked);
    }

    void done()
    {
        // Only after the block is closed does the view lay out the text, so the jump back to the
        // first row comes last.
        m_cursor.endEditBlock();
        m_view->moveCursor(QTextCursor::Start);
        m_view->ensureCursorVisible();
    }

private:
    QPlainTextEdit *m_view;
    QTextCursor m_cursor;
    QTextCharFormat m_plain;
    QTextCharFormat m_gutter;
    bool m_first = true;
};

QPlainTextEdit *makeView(QWidget *parent, const char *name)
{
    auto *view = new QPlainTextEdit(parent);
    view->setObjectName(QLatin1String(name));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Without an undo history the document does not keep a record of every difference ever drawn
    // into it.
    view->setUndoRedoEnabled(false);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return view;
}

// A line changed all over shows by its colour alone.
std::vector<LineDiff::Span> spansOf(const LineDiff::LineChanges &changes, bool oldSide)
{
    if (changes.whole)
        return {};
    return oldSide ? changes.oldSpans : changes.newSpans;
}

QString number(int line)
{
    // Lines count from 0 inside and from 1 on screen: 0 gives "    1". A negative line means the
    // row has none on that side and gives five blanks, so the columns stay aligned.
    return line < 0 ? QString(5, QLatin1Char(' ')) : QStringLiteral("%1").arg(line + 1, 5);
}

} // namespace

TPreview::TPreview(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Preview"));
    resize(1000, 640);

    auto *layout = new QVBoxLayout(this);
    m_where = new QLabel(this);
    m_where->setObjectName(QStringLiteral("WhereLabel"));
    layout->addWidget(m_where);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    m_list = new QTreeWidget(splitter);
    m_list->setObjectName(QStringLiteral("DocumentList"));
    m_list->setHeaderLabels({QStringLiteral("Document"), QStringLiteral("Changes")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 150);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *viewBar = new QHBoxLayout;
    m_note = new QLabel(right);
    m_note->setObjectName(QStringLiteral("DifferenceNote"));
    m_note->setWordWrap(true);
    m_sideBySide = new QCheckBox(QStringLiteral("Side by side"), right);
    m_sideBySide->setObjectName(QStringLiteral("SideBySideBox"));
    viewBar->addWidget(m_note, 1);
    viewBar->addWidget(m_sideBySide);
    rightLayout->addLayout(viewBar);
    m_views = new QStackedWidget(right);
    m_unified = makeView(m_views, "UnifiedView");
    auto *pair = new QSplitter(Qt::Horizontal, m_views);
    m_old = makeView(pair, "OldView");
    m_new = makeView(pair, "NewView");
    // The two sides scroll together, row for row.
    connect(m_old->verticalScrollBar(), &QScrollBar::valueChanged, m_new->verticalScrollBar(), &QScrollBar::setValue);
    // The two connections do not chase each other, since a scroll bar emits valueChanged only when
    // its value really changes. They match positions by number, which is why both views must get
    // the same count of rows.
    connect(m_new->verticalScrollBar(), &QScrollBar::valueChanged, m_old->verticalScrollBar(), &QScrollBar::setValue);
    m_views->addWidget(m_unified);
    m_views->addWidget(pair);
    // tidy's messages for the document below its difference: they follow
    // an option changed as the difference does.
    auto *below = new QSplitter(Qt::Vertical, right);
    below->addWidget(m_views);
    m_messages = makeView(below, "MessagesView");
    m_messages->setPlaceholderText(QStringLiteral("tidy's messages for the selected document"));
    below->addWidget(m_messages);
    below->setStretchFactor(0, 1);
    below->setSizes({420, 110});
    rightLayout->addWidget(below, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 680});
    layout->addWidget(splitter, 1);

    auto *buttons = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("PreviewStatus"));
    buttons->addWidget(m_status, 1);
    m_acceptAll = new QPushButton(QStringLiteral("Accept all"), this);
    m_acceptAll->setObjectName(QStringLiteral("AcceptAllButton"));
    m_rejectAll = new QPushButton(QStringLiteral("Reject all"), this);
    m_rejectAll->setObjectName(QStringLiteral("RejectAllButton"));
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QStringLiteral("ApplyButton"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    for (QPushButton *button : {m_acceptAll, m_rejectAll, m_apply, m_close})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    m_refreshTimer = new QTimer(this);
    // Starting a single-shot timer that already runs begins its delay anew, so a quick series of
    // option changes ends in one refresh.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &TPreview::refreshDue);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TPreview::showSelected);
    // Ticks set by the user have to update the Apply button. While m_filling is set the list is
    // being changed by the code itself, and the signal is ignored.
    connect(m_list, &QTreeWidget::itemChanged, this, [this] {
        if (!m_filling)
            updateApply();
    });
    // Only the page in view is ever filled, so switching pages has to draw the difference again.
    connect(m_sideBySide, &QCheckBox::toggled, this, [this](bool on) {
        m_views->setCurrentIndex(on ? 1 : 0);
        showSelected();
    });
    connect(m_acceptAll, &QPushButton::clicked, this, &TPreview::acceptAll);
    connect(m_rejectAll, &QPushButton::clicked, this, &TPreview::rejectAll);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // Asked again at the click, so that the signal never goes out with nothing to apply.
        if (!acceptedItems().empty())
            Q_EMIT applyRequested();
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    updateApply();
}

TPreview::~TPreview() = default;

void TPreview::previewDocuments(const std::vector<Document> &documents, int jobs)
{
    // The old preview and its rows go first, since the rows added below must start at index 0 to
    // match `documents`.
    dropPreview();
    m_documents = documents;
    // Holds the count of changed lines per document, or a code below zero: -1 not counted yet, -2
    // too many changes to count, -3 a text that could not be read.
    m_changedLines.assign(documents.size(), -1);
    m_preview = std::make_unique<DocumentPreview>();
    // Connected before start(), so a signal emitted while it starts is not lost.
    connect(m_preview.get(), &DocumentPreview::itemChanged, this, &TPreview::itemChanged);
    connect(m_preview.get(), &DocumentPreview::finished, this, &TPreview::previewFinished);

    m_filling = true;
    for (const Document &document : documents) {
        auto *row = new QTreeWidgetItem(m_list);
        row->setText(0, document.fileName.display());
        row->setToolTip(0, document.folder.join(document.fileName).display());
        row->setText(1, QStringLiteral("previewing\u2026"));
        // A row cannot be ticked until its preview is ready and has changes; itemChanged then adds
        // the check box flag.
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        row->setCheckState(0, Qt::Unchecked);
    }
    m_filling = false;

    // Without a plan source the preview runs with a default RunPlan.
    const RunPlan plan = m_planSource ? m_planSource() : RunPlan();
    std::vector<DocumentPreview::Entry> entries;
    for (const Document &document : documents)
        entries.push_back({document.folder, document.fileName});
    showWhere(plan);
    m_preview->start(plan, entries, jobs);
    // Selecting the row runs showSelected, which needs m_preview to be set. The preview may not
    // have its items yet at this point; showDifference copes with that by comparing the index with
    // count().
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    updateStatus();
    updateApply();
}

void TPreview::showWhere(const RunPlan &plan)
{
    m_where->setText(
        plan.output == DocumentRequest::Output::Copy
            ? QStringLiteral("Apply writes a copy of each accepted document beside it, named %1<name>.").arg(plan.prefix)
            : QStringLiteral("Apply replaces each accepted document; Undo takes it back."));
}

void TPreview::dropPreview()
{
    // The timer stops before the preview goes, so no refresh is left waiting for it. The preview
    // goes before the rows, so that a slot called while the list empties finds no preview to look
    // into.
    m_refreshTimer->stop();
    m_preview.reset();
    m_documents.clear();
    m_changedLines.clear();
    m_filling = true;
    m_list->clear();
    m_filling = false;
    m_unified->clear();
    m_old->clear();
    m_new->clear();
    m_messages->clear();
    m_note->clear();
    m_status->clear();
    m_dropWhenApplied = false;
}

void TPreview::closeEvent(QCloseEvent *event)
{
    // Closing ends the preview and takes its files with it; texts being
    // applied stay until the run has put them in place.
    if (m_applying)
        m_dropWhenApplied = true;
    else
        dropPreview();
    event->accept();
}

// Brackets a run that applies the accepted texts. If the window was closed in the meantime, the
// end of the run carries out the postponed dropPreview, which also resets m_dropWhenApplied.
void TPreview::setApplying(bool applying)
{
    m_applying = applying;
    if (!applying && m_dropWhenApplied)
        dropPreview();
    updateApply();
}

// Gives the indexes in ascending order. The tick alone is not enough: a row keeps it while its
// document is previewed again, and such an item is Pending and must not be applied with a text
// that is not there yet.
std::vector<int> TPreview::acceptedItems() const
{
    std::vector<int> out;
    if (!m_preview)
        return out;
    // Bounded by both counts, because the rows exist before the preview has its items.
    for (int i = 0; i < m_list->topLevelItemCount() && i < m_preview->count(); ++i) {
        const PreviewStore::Item &item = m_preview->item(i);
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked && item.state == State::Ready && item.changed)
            out.push_back(i);
    }
    return out;
}

// An index outside the list gives 0 instead of an access out of range.
quint32 TPreview::tagOf(int item) const
{
    return item >= 0 && size_t(item) < m_documents.size() ? m_documents[size_t(item)].tag : 0;
}

// Ticks only what can be applied now. Documents still being previewed are left alone; itemChanged
// ticks a row by itself when it first becomes ready with changes.
void TPreview::acceptAll()
{
    if (!m_preview)
        return;
    for (int i = 0; i < m_list->topLevelItemCount() && i < m_preview->count(); ++i) {
        const PreviewStore::Item &item = m_preview->item(i);
        if (item.state == State::Ready && item.changed)
            m_list->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    updateApply();
}

void TPreview::rejectAll()
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    updateApply();
}

// The list allows several rows to be selected, but a difference belongs to one document, so none
// and several both give -1.
int TPreview::selectedItem() const
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    if (selected.size() != 1)
        return -1;
    return m_list->indexOfTopLevelItem(selected.front());
}

// Called when something in the plan may have changed. It only starts the delay; the work is done
// in refreshDue.
void TPreview::refreshSelected()
{
    if (m_preview && m_planSource && !m_applying && selectedItem() >= 0)
        m_refreshTimer->start();
}

void TPreview::refreshDue()
{
    // Everything is tested again, since during the delay the selection may have changed, a run may
    // have begun or the preview may have gone. The plan is fetched only now and so holds the
    // latest options.
    const int index = selectedItem();
    if (!m_preview || !m_planSource || m_applying || index < 0)
        return;
    const RunPlan plan = m_planSource();
    showWhere(plan);
    m_preview->refresh(index, plan);
    updateStatus();
    updateApply();
}

// Brings one row up to date with the state of its item: first the text for the second column, then
// the flags and the tick, and last the difference if the row is the selected one.
void TPreview::itemChanged(int index)
{
    QTreeWidgetItem *row = m_list->topLevelItem(index);
    if (!row || !m_preview || index >= m_preview->count())
        return;
    const PreviewStore::Item &item = m_preview->item(index);
    // A reference into the vector, not a copy: showDifference stores its count in the same
    // element, so `changed` holds the new value when the text is put together below.
    int &changed = m_changedLines[size_t(index)];
    QString text;
    bool acceptable = false;
    bool shownNow = false;
    switch (item.state) {
    case State::Pending:
        changed = -1;
        text = QStringLiteral("previewing\u2026");
        break;
    case State::Ready:
        if (!item.changed) {
            changed = 0;
            text = QStringLiteral("no change");
            break;
        }
        acceptable = true;
        if (index == selectedItem()) {
            // Shown at once, and counted by the difference shown.
            showDifference(index);
            shownNow = true;
        } else {
            // Counted once, each file read and dropped again: a large run
            // holds no document in memory.
            bool okOld = false, okNew = false;
            // Both files are compared here only for the number; the byte arrays end with this
            // block.
            const QByteArray before = m_preview->store().documentBytes(index, &okOld);
            const QByteArray after = m_preview->store().outputBytes(index, &okNew);
            if (okOld && okNew) {
                const LineDiff::Result diff = LineDiff::compare(before, after);
                changed = diff.tooManyChanges ? -2 : diff.changedLines;
            } else {
                changed = -3;
            }
        }
        text = changed == -3   ? QStringLiteral("can no longer be read")
               : changed == -2 ? QStringLiteral("many changed lines")
               : changed == 1  ? QStringLiteral("1 changed line")
                               : QStringLiteral("%1 changed lines").arg(changed);
        break;
    case State::Failed:
        text = QStringLiteral("failed: ") + item.failure;
        break;
    case State::Stopped:
        text = QStringLiteral("stopped");
        break;
    }
    // The calls below make the list emit itemChanged. The flag keeps that from running updateApply
    // for each of them; it runs once at the end instead.
    m_filling = true;
    row->setText(1, text);
    row->setToolTip(1, text);
    if (acceptable) {
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Changes are accepted unless rejected; a document previewed again
        // keeps the user's choice.
        if (row->data(0, Qt::UserRole).toBool() == false) {
            // The mark under Qt::UserRole records that the row was ticked once by the program.
            // When a refresh brings the document back as ready, the mark is found and a tick the
            // user removed is not set again.
            row->setCheckState(0, Qt::Checked);
            row->setData(0, Qt::UserRole, true);
        }
    } else {
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // A pending item keeps its tick, so that the choice outlives a refresh. An item that
        // failed, was stopped or has no change loses it, as there is nothing to apply.
        if (item.state != State::Pending)
            row->setCheckState(0, Qt::Unchecked);
    }
    m_filling = false;
    // Skipped when the Ready case has already drawn the difference, which would otherwise be read
    // and compared twice.
    if (index == selectedItem() && !shownNow)
        showDifference(index);
    updateStatus();
    updateApply();
}

void TPreview::previewFinished()
{
    updateStatus();
    updateApply();
}

void TPreview::updateStatus()
{
    if (!m_preview) {
        m_status->clear();
        return;
    }
    // Stopped items count as failed here. With five documents, two ready with changes, one ready
    // without, one stopped and one pending, done is 4: while the preview runs the line reads
    // "Previewing: 4 of 5 done", with the split into kinds kept for the end.
    int done = 0, withChanges = 0, unchanged = 0, failed = 0;
    for (int i = 0; i < m_preview->count(); ++i) {
        const PreviewStore::Item &item = m_preview->item(i);
        if (item.state == State::Pending)
            continue;
        ++done;
        if (item.state == State::Ready)
            ++(item.changed ? withChanges : unchanged);
        else
            ++failed;
    }
    const int total = m_preview->count();
    if (m_preview->isRunning()) {
        m_status->setText(QStringLiteral("Previewing: %1 of %2 done").arg(done).arg(total));
        return;
    }
    m_status->setText(QStringLiteral("%1 documents: %2 with changes, %3 without, %4 failed")
                          .arg(total)
                          .arg(withChanges)
                          .arg(unchanged)
                          .arg(failed));
}

void TPreview::updateApply()
{
    // Apply waits until the whole preview is at rest, a refresh of a single document included, and
    // until no other run is applying. The other two buttons change nothing but ticks, so a preview
    // is all they need.
    const bool idle = m_preview && !m_preview->isRunning() && !m_applying;
    m_apply->setEnabled(idle && !acceptedItems().empty());
    m_acceptAll->setEnabled(m_preview != nullptr);
    m_rejectAll->setEnabled(m_preview != nullptr);
}

void TPreview::showSelected()
{
    const int index = selectedItem();
    if (index < 0 || !m_preview) {
        m_unified->clear();
        m_old->clear();
        m_new->clear();
        m_messages->clear();
        // With a preview but no single row selected the note tells what to do; without a preview
        // it stays empty.
        m_note->setText(m_preview ? QStringLiteral("Select one document to see its changes.") : QString());
        return;
    }
    showDifference(index);
}

// Draws the difference of one document into the page in view. Callers make sure that m_preview is
// set and the index is not negative. Apart from the first return, where the item does not exist
// yet, every way out emits differenceShown, also when there is only a note to show.
void TPreview::showDifference(int index)
{
    // The preview's list comes once an earlier run has stopped.
    if (index >= m_preview->count()) {
        m_note->setText(QStringLiteral("tidy is at work\u2026"));
        return;
    }
    const PreviewStore::Item &item = m_preview->item(index);
    // All three views are emptied before the state is looked at, so that the early returns below
    // leave no rows of another document beside the new note.
    m_unified->clear();
    m_old->clear();
    m_new->clear();
    QStringList messages;
    for (const FiledLine &line : item.lines)
        messages << line.text;
    m_messages->setPlainText(messages.join(QLatin1Char('\n')));
    const QString name = item.request.documentPath.fileName().display();
    switch (item.state) {
    case State::Pending:
        m_note->setText(QStringLiteral("tidy is at work on %1\u2026").arg(name));
        Q_EMIT differenceShown();
        return;
    case State::Failed:
    case State::Stopped:
        m_note->setText(QStringLiteral("%1: no text to apply: %2").arg(name, item.failure));
        Q_EMIT differenceShown();
        return;
    case State::Ready:
        break;
    }
    if (!item.changed) {
        m_note->setText(QStringLiteral("%1: tidy leaves it as it is.").arg(name));
        Q_EMIT differenceShown();
        return;
    }
    bool okOld = false, okNew = false;
    QByteArray before = m_preview->store().documentBytes(index, &okOld);
    QByteArray after = m_preview->store().outputBytes(index, &okNew);
    if (!okOld || !okNew) {
        m_note->setText(QStringLiteral("%1 can no longer be read.").arg(name));
        Q_EMIT differenceShown();
        return;
    }
    // The encoding is judged from the document alone and then used for both sides.
    EncodingSniffer sniffer;
    sniffer.feed(before.constData(), before.size());
    EncodingSniffer::Choice choice = sniffer.finish();
    // An ASCII document is read as Latin-1, and tidy writes Latin-1 for it.
    if (choice.kind == EncodingSniffer::Kind::Ascii)
        choice.kind = EncodingSniffer::Kind::Latin1;
    // Lines are decoded one at a time, so the start of the document is kept and handed along with
    // each. It is taken before `before` is moved into its Side.
    QByteArray head = before.left(EncodingSniffer::kHeadBytes);
    // Decoding an empty piece gives no text; the call serves only to get the encoding's name for
    // the note.
    QString encoding = SourceText::decodePart(QByteArray(), choice, head).encoding;
    // UTF-16 has no lines of bytes: both sides are compared as the text they
    // hold, in UTF-8, and named by the encoding they were read in.
    if (choice.kind == EncodingSniffer::Kind::Declared && choice.switches.value(0).startsWith(QLatin1String("-utf16"))) {
        // Splitting at the byte 0A would go wrong in UTF-16: the letter U+010A is stored
        // big-endian as 01 0A and would be cut in two. In UTF-8 that byte occurs only as a real
        // line feed.
        const SourceText::Decoded wholeBefore = SourceText::decode(before);
        encoding = wholeBefore.encoding;
        before = wholeBefore.text.toUtf8();
        after = SourceText::decode(after).text.toUtf8();
        choice = EncodingSniffer::Choice();
        choice.kind = EncodingSniffer::Kind::Utf8;
        choice.switches = {QStringLiteral("-utf8")};
        // The head holds UTF-16 bytes and no longer belongs to the text, which is UTF-8 from here
        // on.
        head.clear();
    }
    // `before` and `after` are given away here; from now on the texts are reached only through the
    // two sides.
    Side oldSide(std::move(before), choice, head);
    Side newSide(std::move(after), choice, head);
    const LineDiff::Result diff = LineDiff::compareLines(oldSide.lines(), newSide.lines());
    // Stored before the return below, so that the row of the list can tell "many changed lines"
    // too.
    m_changedLines[size_t(index)] = diff.tooManyChanges ? -2 : diff.changedLines;
    if (diff.tooManyChanges) {
        m_note->setText(QStringLiteral("%1 (%2): too many changes to show (%3 lines, %4 in tidy's text).")
                            .arg(name, encoding)
                            .arg(diff.oldLines)
                            .arg(diff.newLines));
        Q_EMIT differenceShown();
        return;
    }
    m_note->setText(QStringLiteral("%1 (%2): %3 changed, %4 removed, %5 added lines")
                        .arg(name, encoding)
                        .arg(diff.changedLines)
                        .arg(diff.removed)
                        .arg(diff.added));

    std::vector<LineDiff::Hunk> hunks = LineDiff::hunks(diff);
    // A view of a few thousand rows is drawn at once; a difference of a
    // huge document shows its first pieces and says so.
    size_t rows = 0;
    // Whole pieces are kept while their sum stays within kShownRows, and the first is kept
    // whatever its size, so the view is never empty. Pieces of 15000, 4000 and 3000 rows add up to
    // 19000 after two; the third would make 22000, so `kept` stops at 2 and the note says 2 of 3.
    size_t kept = 0;
    for (; kept < hunks.size(); ++kept) {
        const size_t more = size_t(hunks[kept].oldCount + hunks[kept].newCount);
        if (kept > 0 && rows + more > kShownRows)
            break;
        rows += more;
    }
    if (kept < hunks.size()) {
        m_note->setText(m_note->text()
                        + QStringLiteral("; the first %1 of %2 pieces are shown").arg(kept).arg(hunks.size()));
        hunks.resize(kept);
    }
    // The marks within each changed line, found once for both views.
    std::map<int, std::pair<int, LineDiff::LineChanges>> byOld;
    // The way back from a line of tidy's text to its partner. changesOf fills both maps together,
    // so each value in here is a key of byOld.
    std::map<int, int> newToOld;
    // Compares a pair on the first call and returns the stored result after that. The reference
    // stays valid while further pairs are added, because inserting into a std::map does not move
    // its elements.
    const auto changesOf = [&](int oldLine, int newLine) -> const LineDiff::LineChanges & {
        auto it = byOld.find(oldLine);
        if (it == byOld.end()) {
            it = byOld
                     .emplace(oldLine, std::make_pair(newLine, LineDiff::changedParts(oldSide.text(oldLine),
                                                                                      newSide.text(newLine))))
                     .first;
            newToOld[newLine] = oldLine;
        }
        return it->second.second;
    };
    // Gives a mark only when the two ends differ: a line that went from CR LF to LF shows \r\n on
    // the old side and \n on the new one. Equal ends give an empty string, which row() leaves out.
    const auto endMark = [&](int oldLine, int newLine, bool oldSideWanted) {
        const QString a = oldSide.ending(oldLine);
        const QString b = newSide.ending(newLine);
        if (a == b)
            return QString();
        return oldSideWanted ? a : b;
    };

    // Each step writes exactly one row on either side, headers included. A row written to one side
    // alone would shift everything after it and break the common scrolling.
    if (m_sideBySide->isChecked()) {
        ViewWriter left(m_old);
        ViewWriter right(m_new);
        for (const LineDiff::Hunk &hunk : hunks) {
            left.row(QString(), hunk.header(), kHeaderLine);
            right.row(QString(), hunk.header(), kHeaderLine);
            for (const LineDiff::Row &row : LineDiff::sideBySide(hunk)) {
                switch (row.kind) {
                case LineDiff::Row::Kind::Same:
                    left.row(number(row.oldLine) + QLatin1Char(' '), oldSide.text(row.oldLine), QColor());
                    right.row(number(row.newLine) + QLatin1Char(' '), newSide.text(row.newLine), QColor());
                    break;
                case LineDiff::Row::Kind::Changed: {
                    const LineDiff::LineChanges &parts = changesOf(row.oldLine, row.newLine);
                    left.row(number(row.oldLine) + QLatin1Char(' '), oldSide.text(row.oldLine), kRemovedLine,
                             spansOf(parts, true), kRemovedPart, endMark(row.oldLine, row.newLine, true));
                    right.row(number(row.newLine) + QLatin1Char(' '), newSide.text(row.newLine), kAddedLine,
                              spansOf(parts, false), kAddedPart, endMark(row.oldLine, row.newLine, false));
                    break;
                }
                case LineDiff::Row::Kind::Removed:
                    left.row(number(row.oldLine) + QLatin1Char(' '), oldSide.text(row.oldLine), kRemovedLine);
                    // An empty row in a neutral colour stands opposite a line that has no partner.
                    right.row(QString(), QString(), kNoLine);
                    break;
                case LineDiff::Row::Kind::Added:
                    left.row(QString(), QString(), kNoLine);
                    right.row(number(row.newLine) + QLatin1Char(' '), newSide.text(row.newLine), kAddedLine);
                    break;
                }
            }
        }
        left.done();
        right.done();
    } else {
        // Pairs as the side-by-side view makes them, so both mark the same.
        for (const LineDiff::Hunk &hunk : hunks) {
            // This pass only fills byOld and newToOld. The unified rows show a changed pair as a
            // removed and an added line, which do not name each other, so the pairs must be known
            // before the first row is drawn.
            for (const LineDiff::Row &row : LineDiff::sideBySide(hunk)) {
                if (row.kind == LineDiff::Row::Kind::Changed)
                    changesOf(row.oldLine, row.newLine);
            }
        }
        ViewWriter view(m_unified);
        for (const LineDiff::Hunk &hunk : hunks) {
            view.row(QString(), hunk.header(), kHeaderLine);
            for (const LineDiff::Row &row : LineDiff::unified(hunk)) {
                // Both numbers stand side by side, blank where a line is missing: old index 4 and
                // new index 5 give "    5     6". A sign column of three characters follows.
                const QString gutter = number(row.oldLine) + QLatin1Char(' ') + number(row.newLine);
                switch (row.kind) {
                case LineDiff::Row::Kind::Same:
                case LineDiff::Row::Kind::Changed:
                    view.row(gutter + QStringLiteral("   "), oldSide.text(row.oldLine), QColor());
                    break;
                case LineDiff::Row::Kind::Removed: {
                    // A line found in byOld has a partner and gets its changed parts marked; one
                    // that was simply removed shows by its colour alone.
                    auto it = byOld.find(row.oldLine);
                    if (it != byOld.end())
                        view.row(gutter + QStringLiteral(" - "), oldSide.text(row.oldLine), kRemovedLine,
                                 spansOf(it->second.second, true), kRemovedPart,
                                 endMark(row.oldLine, it->second.first, true));
                    else
                        view.row(gutter + QStringLiteral(" - "), oldSide.text(row.oldLine), kRemovedLine);
                    break;
                }
                case LineDiff::Row::Kind::Added: {
                    // Two steps lead to the marks: newToOld gives the old line, and byOld under
                    // that line gives the parts. The second lookup always finds its entry, so
                    // operator[] does not add an empty one.
                    auto it = newToOld.find(row.newLine);
                    if (it != newToOld.end())
                        view.row(gutter + QStringLiteral(" + "), newSide.text(row.newLine), kAddedLine,
                                 spansOf(byOld[it->second].second, false), kAddedPart,
                                 endMark(it->second, row.newLine, false));
                    else
                        view.row(gutter + QStringLiteral(" + "), newSide.text(row.newLine), kAddedLine);
                    break;
                }
                }
            }
        }
        view.done();
    }
    Q_EMIT differenceShown();
}
