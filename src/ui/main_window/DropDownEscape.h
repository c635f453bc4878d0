#pragma once

#include <QObject>

class QComboBox;

// Keeps the Escape that closes a drop-down list to the list. The toolkit's
// list closes itself while the key is still being matched against the
// window's shortcuts, and then lets the matching go on: the main window,
// its list gone, took the same press for "stop the run".
class DropDownEscape : public QObject
{
    Q_OBJECT

public:
    explicit DropDownEscape(QComboBox *comboBox);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *m_comboBox;
};
