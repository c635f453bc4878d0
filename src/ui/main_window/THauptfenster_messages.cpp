// The Messages tab: tidy's messages of the run by kind, each kind's lines
// shown alone on request, and a kind muted or unmuted for later runs.
#include "ui/main_window/THauptfenster.h"

#include "engine/TidyOptionsModel.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/MessageKinds.h"
#include "ui/main_window/OutputListBox.h"
#include "ui/main_window/RunOutput.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

// Builds the tab and wires it so that a selection in the table drives everything else:
// showKindLines filters the two output lists by the chosen kind, then updateMuteButton sets the
// button. PageControl1 and m_tidyOptions must exist before this runs, as it adds to the one and
// connects to the other.
void THauptfenster::buildMessagesTab()
{
    m_messageKinds = new MessageKinds(this);
    m_messageKindsSorted = new QSortFilterProxyModel(this);
    m_messageKindsSorted->setSourceModel(m_messageKinds);

    // Created without a parent; addTab below hands it to PageControl1's ownership.
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    MessagesView = new QTableView(TabSheet3);
    MessagesView->setObjectName(QStringLiteral("MessagesView"));
    // Setting the model gives the view its header sections and a new selection model, so the
    // column widths and the selectionChanged connection below must come after it. Another setModel
    // later would leave that connection on the old selection model.
    MessagesView->setModel(m_messageKindsSorted);
    MessagesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessagesView->setSelectionMode(QAbstractItemView::SingleSelection);
    MessagesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessagesView->setSortingEnabled(true);
    // The kinds with the highest count stand first until the user clicks another header.
    MessagesView->sortByColumn(MessageKinds::CountColumn, Qt::DescendingOrder);
    MessagesView->verticalHeader()->hide();
    MessagesView->verticalHeader()->setDefaultSectionSize(MessagesView->fontMetrics().height() + 4);
    MessagesView->horizontalHeader()->resizeSection(MessageKinds::KindColumn, 240);
    MessagesView->horizontalHeader()->resizeSection(MessageKinds::CountColumn, 60);
    MessagesView->horizontalHeader()->setStretchLastSection(true);
    MessagesView->setWordWrap(false);

    MuteButton = new QPushButton(QStringLiteral("Mute this kind"), TabSheet3);
    MuteButton->setObjectName(QStringLiteral("MuteButton"));
    MuteButton->setToolTip(QStringLiteral("Later runs leave this kind of message out (tidy's --mute), "
                                          "as the Tidy options window shows"));
    MuteButton->setEnabled(false);
    AllKindsButton = new QPushButton(QStringLiteral("Show all"), TabSheet3);
    AllKindsButton->setObjectName(QStringLiteral("AllKindsButton"));
    AllKindsButton->setToolTip(QStringLiteral("Progress and Errors show every line again"));
    AllKindsButton->setEnabled(false);
    MessagesView->setToolTip(QStringLiteral("Choose a kind: Progress and Errors show its lines alone"));

    auto *layout = new QHBoxLayout(TabSheet3);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MessagesView, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(MuteButton);
    side->addWidget(AllKindsButton);
    side->addStretch(1);
    layout->addLayout(side);
    // After Progress and Errors, which keep their places.
    PageControl1->addTab(TabSheet3, QStringLiteral("Messages"));

    connect(MessagesView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { runGuarded([this] { showKindLines(); }); });
    // A model reset drops the selection without emitting selectionChanged, so the lists would stay
    // filtered by a kind no longer chosen.
    connect(m_messageKinds, &QAbstractItemModel::modelReset, this, [this] { runGuarded([this] { showKindLines(); }); });
    connect(MuteButton, &QPushButton::clicked, this, [this] {
        runGuarded([this] {
            // The kind is looked up at the click, not when the button was enabled. The caption is
            // not touched here; it follows TidyOptionsModel::changed.
            const QString id = m_messageKinds->idOf(chosenKind());
            if (!id.isEmpty())
                m_tidyOptions->setMuted(id, !m_tidyOptions->isMuted(id));
        });
    });
    // Clearing the selection is enough: selectionChanged runs showKindLines, which then finds kind
    // 0.
    connect(AllKindsButton, &QPushButton::clicked, this, [this] { MessagesView->clearSelection(); });
    // Muted or unmuted in the options window too.
    connect(m_tidyOptions, &TidyOptionsModel::changed, this, [this] { updateMuteButton(); });
}

// The kind of the selected row, or 0 when none is selected, which showKindLines takes as no
// choice.
quint32 THauptfenster::chosenKind() const
{
    const QModelIndexList rows = MessagesView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return 0;
    // The selected row counts in sorted order: the top row of the view may be row 5 of
    // m_messageKinds, so it is mapped back first.
    return m_messageKinds->kindAtRow(m_messageKindsSorted->mapToSource(rows.first()).row());
}

void THauptfenster::showKindLines()
{
    const quint32 kind = chosenKind();
    for (OutputListBox *list : {ListBox1, ListBox2}) {
        // A list that already has this filter is left alone, as a reset can bring the same kind
        // again.
        if (list->lineModel()->kindFilter() != kind)
            list->lineModel()->setKindFilter(kind);
    }
    AllKindsButton->setEnabled(kind != 0);
    updateMuteButton();
}

// Only a kind with an id can be muted; without one the button is disabled and keeps its "Mute"
// caption.
void THauptfenster::updateMuteButton()
{
    const QString id = m_messageKinds->idOf(chosenKind());
    MuteButton->setEnabled(!id.isEmpty());
    MuteButton->setText(!id.isEmpty() && m_tidyOptions->isMuted(id) ? QStringLiteral("Unmute")
                                                                    : QStringLiteral("Mute this kind"));
}

void THauptfenster::startCountingKinds(RunOutput &output)
{
    // The kinds are those of the lines the lists hold: a run that starts on
    // empty lists starts them afresh.
    if (ListBox1->count() == 0 && ListBox2->count() == 0)
        m_messageKinds->clear();
    // Each run gets the same model object, so the tab's connections hold; if either list still has
    // lines, the earlier kinds stay in it.
    output.setMessageKinds(m_messageKinds);
}
