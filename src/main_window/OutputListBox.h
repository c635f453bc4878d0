#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

class QTimer;

// The lines of an output list. Lines are stored at once but shown in batches:
// a run appends several lines per document, and redrawing the list for each
// of them would cost the window more than tidy's whole run.
class LineListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit LineListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void append(const QString &line);
    // Replaces the text of a line already added, shown or not.
    void setLine(int row, const QString &line);
    void clear();
    // Every line, shown or not yet.
    const QStringList &lines() const { return m_lines; }
    // Shows the lines that wait for the next batch.
    void flush();

    static constexpr int kBatchMs = 100;

private:
    QStringList m_lines;
    int m_shown = 0;
    QTimer *m_flushTimer;
};

class OutputListBox : public QListView
{
    Q_OBJECT

public:
    explicit OutputListBox(QWidget *parent = nullptr);

    void addItem(const QString &line) { m_model->append(line); }
    void setItemText(int row, const QString &line) { m_model->setLine(row, line); }
    void clear() { m_model->clear(); }
    int count() const { return static_cast<int>(m_model->lines().size()); }
    QString text(int row) const { return m_model->lines().at(row); }
    const QStringList &lines() const { return m_model->lines(); }
    LineListModel *lineModel() const { return m_model; }

private:
    LineListModel *m_model;
};
