/*
 * Catches the tool tip event of one control and shows the control's own tip text with its key
 * appended.
 */
#include "ui/main_window/ShortcutHint.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

ShortcutHint::ShortcutHint(QWidget *control, const QKeySequence &key) : QObject(control), m_control(control), m_key(key)
{
    // The control is also the parent, so the filter is deleted along with it.
    control->installEventFilter(this);
}

QString ShortcutHint::shownText(const QString &hint, const QKeySequence &key)
{
    if (key.isEmpty())
        return hint;
    return hint + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

bool ShortcutHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control || event->type() != QEvent::ToolTip || m_control->toolTip().isEmpty())
        return QObject::eventFilter(watched, event);
    const auto *help = static_cast<QHelpEvent *>(event);
    QToolTip::showText(help->globalPos(), shownText(m_control->toolTip(), m_key), m_control);
    // Taken as handled, or the control would go on to show its plain tip.
    return true;
}
