#pragma once

#include "ui/main_window/DisplayTick.h"

#include <QElapsedTimer>
#include <QWidget>

class QTimer;

// One panel of the status bar. Unlike a label it never asks the bar to lay
// itself out again when its text changes, and it repaints at most ten times a
// second: a run changes the text once per file, often faster than anyone reads.
class StatusPanel : public QWidget
{
    Q_OBJECT

public:
    explicit StatusPanel(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;

    static constexpr int kRepaintMs = DisplayTick::kPeriodMs;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QElapsedTimer m_sincePaint;
    QTimer *m_repaintTimer;
};
