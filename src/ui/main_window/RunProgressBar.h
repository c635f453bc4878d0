#pragma once

#include <QElapsedTimer>
#include <QProgressBar>

class QTimer;

// The run's progress in the status bar: how many entries are done and how
// long the rest may take. Entries may finish faster than anyone reads, so
// it takes the figures at any rate and shows them at most ten times a
// second, the way the status panels do.
class RunProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit RunProgressBar(QWidget *parent = nullptr);

    void setProgress(int done, int total, qint64 elapsedMs);
    // What the bar says once it has caught up.
    QString progressText() const;

private:
    void present(bool now);

    int m_done = 0;
    int m_total = 0;
    qint64 m_elapsedMs = 0;
    QElapsedTimer m_sinceShown;
    QTimer *m_catchUp;
};
