#pragma once

#include <QKeySequence>
#include <QObject>

class QWidget;

// Shows a control's hint followed by its key, "Add files... (Ctrl+O)". The
// hint itself stays as it is, for the accessible name and everything else
// that reads it; only the tip that pops up carries the key. The tool strip
// has pictures only, so its tips are the one place a newcomer learns the
// keys.
class ShortcutHint : public QObject
{
    Q_OBJECT

public:
    ShortcutHint(QWidget *control, const QKeySequence &key);

    // The text of the tip: the hint, then the key in the desktop's spelling.
    static QString shownText(const QString &hint, const QKeySequence &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_control;
    QKeySequence m_key;
};
