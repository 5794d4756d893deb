/*
 * Gives keyboard focus to a label's enabled buddy when the label is pressed, through one event
 * filter shared by the linked labels.
 */
#include "dialog/BuddyClick.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

void BuddyClick::Link(QLabel* label, QWidget* box)
{
    // One filter for every label; it lives as long as the application.
    static BuddyClick* filter = new BuddyClick(QCoreApplication::instance());
    label->setBuddy(box);
    label->removeEventFilter(filter);
    label->installEventFilter(filter);
}

bool BuddyClick::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        if (auto* label = qobject_cast<QLabel*>(watched); label && label->buddy() && label->buddy()->isEnabled())
            label->buddy()->setFocus(Qt::MouseFocusReason);
    // The press is only observed; the label still receives it.
    return false;
}
