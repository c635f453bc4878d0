/*
 * Paints a note in the middle of the table while the list has no entries. The model given to
 * setListModel decides: its insert, remove and reset signals repaint the viewport, and paintEvent
 * asks showsPlaceholder once the table has drawn itself, so the note lies on top.
 */
#include "ui/main_window/FileListView.h"

#include <QPainter>

FileListView::FileListView(QWidget *parent) : QTableView(parent)
{
}

void FileListView::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    viewport()->update();
}

void FileListView::setListModel(const QAbstractItemModel *model)
{
    if (m_listModel)
        disconnect(m_listModel, nullptr, this, nullptr);
    m_listModel = model;
    if (!model)
        return;
    // The note comes and goes with the first entry and the last.
    const auto repaint = [this] { viewport()->update(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, repaint);
    connect(model, &QAbstractItemModel::rowsRemoved, this, repaint);
    connect(model, &QAbstractItemModel::modelReset, this, repaint);
}

bool FileListView::showsPlaceholder() const
{
    // Until a list model is given, the view's own model counts; with neither, the list passes for
    // empty.
    const QAbstractItemModel *list = m_listModel ? m_listModel : model();
    return !m_placeholder.isEmpty() && (!list || list->rowCount() == 0);
}

void FileListView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (!showsPlaceholder())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
}
