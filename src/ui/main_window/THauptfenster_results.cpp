// What each entry's run came to: the Result column and its filter, the
// messages of one entry, the report, and the keys that work the list.
#include "ui/main_window/THauptfenster.h"

#include "core/MessageSort.h"
#include "core/PathCodec.h"
#include "core/RunReport.h"
#include "core/RunSummary.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/ResultFilterModel.h"
#include "ui/prompts/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <unordered_map>

void THauptfenster::buildResultControls()
{
    m_filterModel = new ResultFilterModel(m_fileList, this);

    // In the tool strip's free space, right of its buttons.
    FilterComboBox = new QComboBox(Panel1);
    FilterComboBox->setObjectName(QStringLiteral("FilterComboBox"));
    FilterComboBox->addItems({QStringLiteral("All"), QStringLiteral("With errors"), QStringLiteral("With warnings"),
                              QStringLiteral("Failed"), QStringLiteral("Changed")});
    FilterComboBox->setGeometry(244, 18, 112, 22);
    const QString filterHint = QStringLiteral("Show only the entries with this result");
    FilterComboBox->setToolTip(filterHint);
    FilterComboBox->setAccessibleName(filterHint);
    connect(FilterComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        runGuarded([this, index] {
            const auto kind = ResultFilterModel::Kind(qBound(0, index, 4));
            // Unfiltered, the view shows the list itself: a proxy costs
            // memory and time per row that a list of 100000 entries feels.
            QAbstractItemModel *shown =
                kind == ResultFilterModel::Kind::All ? static_cast<QAbstractItemModel *>(m_fileList) : m_filterModel;
            m_filterModel->setKind(kind);
            if (ListView1->model() != shown) {
                QItemSelectionModel *old = ListView1->selectionModel();
                ListView1->setModel(shown);
                delete old;
                setUpFileListColumns();
                connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, m_lineFilterTimer,
                        qOverload<>(&QTimer::start));
            }
            updateLineFilter();
        });
    });

    SaveReportButton = toolButtonFor(SaveReportAction, "SaveReportButton", 362);

    // In the free space of the tab row, beside the lists it works on.
    OnlySelectedCheckBox = new QCheckBox(QStringLiteral("Only the selected file"), PageControl1);
    OnlySelectedCheckBox->setObjectName(QStringLiteral("OnlySelectedCheckBox"));
    OnlySelectedCheckBox->setToolTip(QStringLiteral("Show only the messages of the entries selected in the file list"));
    PageControl1->setCornerWidget(OnlySelectedCheckBox, Qt::TopRightCorner);

    // A selection dragged over many rows changes at every step: the lists
    // are filtered once it rests.
    m_lineFilterTimer = new QTimer(this);
    m_lineFilterTimer->setSingleShot(true);
    m_lineFilterTimer->setInterval(0);
    connect(m_lineFilterTimer, &QTimer::timeout, this, [this] { runGuarded([this] { updateLineFilter(); }); });
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, m_lineFilterTimer,
            qOverload<>(&QTimer::start));
    connect(OnlySelectedCheckBox, &QCheckBox::toggled, this, [this] { runGuarded([this] { updateLineFilter(); }); });

    for (OutputListBox *list : {ListBox1, ListBox2}) {
        connect(list, &QAbstractItemView::activated, this, [this, list](const QModelIndex &index) {
            runGuarded([this, list, index] { activateLine(list, index); });
        });
    }
}

void THauptfenster::buildShortcuts()
{
    // Delete and Ctrl+A work the file list when it has the focus.
    ListView1->addAction(DeleteAction);
    auto *selectAll = new QShortcut(QKeySequence::SelectAll, ListView1, nullptr, nullptr, Qt::WidgetShortcut);
    connect(selectAll, &QShortcut::activated, ListView1, &QAbstractItemView::selectAll);
}

void THauptfenster::setTabOrders()
{
    // Row by row as the window reads: the options, the tool strip, the file
    // list, then the output pages.
    const QList<QWidget *> order = {
        CheckBox1,        Prefixedit,   CheckBox2,
        CheckBox3,        JvSpinEdit1,  CheckBox4,
        CheckBox7,        CheckBox6,    AccessibilitySpinEdit,
        RadioButton1,     RadioButton2, RadioButton3,
        CheckBox5,        Edit1,        JobsSpinEdit,
        SpeedButton1,     SpeedButton4, SpeedButton2,
        SpeedButton3,     SpeedButton5, SpeedButton6,
        StopButton,       UndoButton,   FilterComboBox,
        SaveReportButton, ListView1,    OnlySelectedCheckBox,
        ListBox1,         ListBox2,
    };
    // Each call places the second widget behind the first, so the pairs must be linked from the
    // front on for the chain to hold.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

// Gives first and last row, both included, as rows of m_fileList even while the filter is shown.
// The ranges come in the selection's order, not sorted.
std::vector<std::pair<int, int>> THauptfenster::selectedRowRanges() const
{
    // Range by range: asking for the selected rows one by one costs time in
    // proportion to rows times ranges, seconds for a scattered selection.
    std::vector<std::pair<int, int>> ranges;
    const QItemSelection selection = ListView1->selectionModel()->selection();
    ranges.reserve(static_cast<size_t>(selection.size()));
    const bool filtered = ListView1->model() == m_filterModel;
    for (const QItemSelectionRange &range : selection) {
        if (!filtered) {
            ranges.emplace_back(range.top(), range.bottom());
            continue;
        }
        // The filter keeps the list's order, so shown rows that follow each
        // other map to rows that follow each other or stand apart.
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int source = m_filterModel->sourceRow(row);
            if (source < 0)
                continue;
            // Shown rows 0 to 2 that stand for list rows 2, 3 and 7 give (2, 3) and (7, 7): 3
            // extends the range ending at 2, while 7 opens its own.
            if (!ranges.empty() && ranges.back().second == source - 1)
                ranges.back().second = source;
            else
                ranges.emplace_back(source, source);
        }
    }
    return ranges;
}

void THauptfenster::updateLineFilter()
{
    // A direct call does the work of a pending timer, which would otherwise filter a second time.
    m_lineFilterTimer->stop();
    // With nothing selected the lists show everything instead of going empty.
    if (!OnlySelectedCheckBox->isChecked() || !ListView1->selectionModel()->hasSelection()) {
        if (ListBox1->lineModel()->isFiltered())
            ListBox1->lineModel()->setEntryFilter({});
        if (ListBox2->lineModel()->isFiltered())
            ListBox2->lineModel()->setEntryFilter({});
        return;
    }
    // The tags of the selected entries, as bits from the smallest on.
    std::vector<FileListModel::EntryTag> tags;
    for (const auto &[first, last] : selectedRowRanges()) {
        for (int row = first; row <= last; ++row) {
            // A tag of 0 means the entry has none, and lines with entry 0 belong to no entry, so
            // it must not get into the filter.
            if (const FileListModel::EntryTag tag = m_fileList->tagOf(row))
                tags.push_back(tag);
        }
    }
    std::sort(tags.begin(), tags.end());
    // Tags 5 and 7 give low = 5 and three bits: 1, 0, 1. If the selected entries have no tags, the
    // vector stays empty and the filter turns down every line.
    const FileListModel::EntryTag low = tags.empty() ? 1 : tags.front();
    auto wanted = std::make_shared<std::vector<bool>>(tags.empty() ? 0 : size_t(tags.back() - low + 1), false);
    for (const FileListModel::EntryTag tag : tags)
        (*wanted)[size_t(tag - low)] = true;
    // The numbers are unsigned: without the first test, entry 4 against low = 5 would wrap round
    // to a huge index. Both lists' filters share one bit vector through the pointer, and it keeps
    // the tags as they were when it was built.
    const LineListModel::EntryFilter filter = [wanted, low](quint32 entry) {
        return entry >= low && entry - low < wanted->size() && (*wanted)[size_t(entry - low)];
    };
    ListBox1->lineModel()->setEntryFilter(filter);
    ListBox2->lineModel()->setEntryFilter(filter);
}

void THauptfenster::activateLine(OutputListBox *list, const QModelIndex &index)
{
    // The index counts shown rows, which differ from line numbers while the list is filtered, so
    // it is mapped before the origin is looked up.
    const LineListModel::Origin origin = list->lineModel()->origin(list->lineModel()->lineOfRow(index.row()));
    if (!origin.position.isValid())
        return;
    // Looked up by tag because rows shift when entries are removed; an entry that is gone gives a
    // negative row and the line does nothing.
    const int entry = m_fileList->rowOf(origin.entry);
    if (entry < 0)
        return;
    openSourceAt(entry, origin.position.line, origin.position.column);
}

namespace {

// Joins lines and results by tag: one pass over each output list files the lines under their
// entry, then one pass over the file list picks them up. The documents follow the list's order,
// and entries without a result are left out.
std::vector<RunReport::Document> reportDocuments(const FileListModel &list, const OutputListBox &errors,
                                                 const OutputListBox &progress)
{
    // Each entry's messages from the lists, errors first; a line that went
    // to both lists is taken once.
    std::unordered_map<quint32, std::vector<FiledLine>> linesOf;
    const auto collect = [&linesOf](const OutputListBox &box, bool errorsList) {
        const LineListModel &lines = *box.lineModel();
        for (int row = 0; row < lines.count(); ++row) {
            const LineListModel::Origin origin = lines.origin(row);
            if (origin.entry == 0 || origin.announcement)
                continue;
            const QString text = lines.text(row);
            // The line is sorted again from its text, since the progress list alone does not tell
            // whether the errors list has it too.
            const LineDestination sorted = MessageSort::destinationOf(text);
            if (!errorsList && sorted.errors)
                continue;
            FiledLine line;
            line.text = text;
            line.to.errors = errorsList;
            line.to.progress = !errorsList;
            line.to.access = !errorsList && sorted.access;
            line.position = origin.position;
            linesOf[origin.entry].push_back(std::move(line));
        }
    };
    // This order puts an entry's errors before its other lines, as both passes append to the same
    // vector.
    collect(errors, true);
    collect(progress, false);

    std::vector<RunReport::Document> documents;
    for (int row = 0; row < list.count(); ++row) {
        const DocumentResult *result = list.result(row);
        if (!result)
            continue;
        RunReport::Document d;
        d.path = list.entry(row).fullPath();
        d.result = *result;
        // An entry without messages is still reported, with no lines. Those found are moved out,
        // so the map must not be read for this tag again.
        const auto found = linesOf.find(list.tagOf(row));
        if (found != linesOf.end())
            d.lines = std::move(found->second);
        documents.push_back(std::move(d));
    }
    return documents;
}

} // namespace

QByteArray THauptfenster::reportCsv() const
{
    // ListBox2 is the errors list and ListBox1 the progress list. Both have the same type, so the
    // compiler would not notice them swapped.
    return RunReport::csv(reportDocuments(*m_fileList, *ListBox2, *ListBox1));
}

// The summary is added up anew from the results now in the list, so it agrees with the documents
// above it even after entries were removed or run again; it gives no elapsed time.
QByteArray THauptfenster::reportText() const
{
    const std::vector<RunReport::Document> documents = reportDocuments(*m_fileList, *ListBox2, *ListBox1);
    RunSummary summary;
    for (const RunReport::Document &d : documents)
        summary.add(d.result);
    return RunReport::text(documents, documents.empty() ? QString() : summary.text());
}

void THauptfenster::saveReport()
{
    static const QString csvFilter = QStringLiteral("CSV (*.csv)");
    static const QString textFilter = QStringLiteral("Text (*.txt)");
    const Prompts::SaveFileAnswer answer =
        Prompts::saveFile(this, {QStringLiteral("Save report..."), csvFilter + QStringLiteral(";;") + textFilter});
    if (answer.path.isEmpty())
        return;
    QString path = answer.path;
    // The name's suffix says the form; a name without one takes the form and
    // the suffix of the chosen filter.
    const QString name = namePart(path);
    bool text = answer.filter == textFilter;
    if (name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        text = false;
    else if (name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        text = true;
    else if (!name.contains(QLatin1Char('.')))
        path += text ? QStringLiteral(".txt") : QStringLiteral(".csv");
    const Result<void> written = writeFileAtomically(path, text ? reportText() : reportCsv());
    if (!written) {
        Prompts::critical(this, Prompts::errorTitle(),
                          QStringLiteral("The report could not be written to %1:\n%2")
                              .arg(PathCodec::display(path), written.failure().text));
        return;
    }
    setStatusText(0, QStringLiteral("Report saved"));
}
