#include "ui/main_window/DropDownEscape.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>

DropDownEscape::DropDownEscape(QComboBox *comboBox) : QObject(comboBox), m_comboBox(comboBox)
{
    // Asking for the list makes the toolkit build its popup and put its own
    // filter on it first; a filter put on later is asked before it.
    comboBox->view()->installEventFilter(this);
}

bool DropDownEscape::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && watched == m_comboBox->view() && m_comboBox->view()->isVisible()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Cancel)) {
            m_comboBox->hidePopup();
            // Taken as the list's own key, so that no shortcut sees it.
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
