// The file list's context menu: an entry run again as its result suggests.
#include "ui/main_window/THauptfenster.h"

#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/ResultFilterModel.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

void THauptfenster::buildFileListMenu()
{
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { runGuarded([this, at] { showFileListMenu(at); }); });
}

void THauptfenster::showFileListMenu(const QPoint &at)
{
    const QModelIndex index = ListView1->indexAt(at);
    if (!index.isValid())
        return;
    const int row = ListView1->model() == m_filterModel ? m_filterModel->sourceRow(index.row()) : index.row();
    std::unique_ptr<QMenu> menu(fileListMenuFor(row));
    if (menu)
        menu->exec(ListView1->viewport()->mapToGlobal(at));
}

QMenu *THauptfenster::fileListMenuFor(int row)
{
    const DocumentResult *result = m_fileList->result(row);
    if (!result || result->bytesCharset.isEmpty())
        return nullptr;
    auto *menu = new QMenu(this);
    // Skipped because its declaration and its bytes disagree: read as its
    // bytes are, tidy loses no character and writes the declaration that
    // fits them.
    QAction *again = menu->addAction(QStringLiteral("Run again, reading it as ") + result->bytesCharset);
    again->setEnabled(!isRunning());
    const FileListModel::EntryTag tag = m_fileList->tagOf(row);
    const QStringList switches = result->bytesSwitches;
    connect(again, &QAction::triggered, this, [this, tag, switches] {
        runGuarded([this, tag, switches] {
            // The menu may have stayed open while the list changed.
            if (m_fileList->rowOf(tag) >= 0)
                runFromControls(tag, switches);
        });
    });
    return menu;
}
