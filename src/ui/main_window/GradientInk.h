#pragma once

#include <QColor>
#include <QList>
#include <QObject>

class QWidget;

// The window's background is a fixed silver and white gradient, whatever the
// desktop's theme; text drawn straight onto it must stay dark, or a dark
// theme writes white on white. Only the ink of the controls over the
// gradient is set: fields, lists and buttons inside them keep the desktop's
// colours, and follow it when it changes.
class GradientInk : public QObject
{
    Q_OBJECT

public:
    // `window` is the widget that paints the gradient; `overGradient` the
    // widgets whose own text lies on it (labels, check boxes, group titles,
    // status panels), each with everything inside it.
    GradientInk(QWidget *window, const QList<QWidget *> &overGradient);

    // The lightest and darkest colours of the gradient.
    static QColor lightest();
    static QColor darkest();
    // Contrast of two colours as the accessibility guidelines define it,
    // from 1 (the same) to 21 (black on white).
    static double contrastRatio(const QColor &a, const QColor &b);

    void apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QList<QWidget *> m_overGradient;
    bool m_applying = false;
};
