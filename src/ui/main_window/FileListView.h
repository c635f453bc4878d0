#pragma once

#include <QTableView>

// The file list. Empty, it says in its middle how files get into it: a
// newcomer sees a blank table and a row of pictures otherwise.
class FileListView : public QTableView
{
    Q_OBJECT

public:
    explicit FileListView(QWidget *parent = nullptr);

    QString placeholderText() const { return m_placeholder; }
    void setPlaceholderText(const QString &text);
    // The model whose emptiness counts: a filter that hides every entry
    // leaves a list that is not empty, and the note would be wrong there.
    void setListModel(const QAbstractItemModel *model);
    bool showsPlaceholder() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_placeholder;
    const QAbstractItemModel *m_listModel = nullptr;
};
