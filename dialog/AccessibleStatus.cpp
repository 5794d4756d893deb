#include "dialog/AccessibleStatus.h"

#include <QAccessible>
#include <QLabel>
#include <QVariant>

namespace {

constexpr const char* kStatusProperty = "dalvexStatusLine";
constexpr const char* kAlertProperty = "dalvexStatusAlert";

} // namespace

AccessibleStatus::AccessibleStatus(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

QLabel* AccessibleStatus::Label() const
{
    return static_cast<QLabel*>(object());
}

QAccessible::Role AccessibleStatus::role() const
{
    return Label()->property(kAlertProperty).toBool() ? QAccessible::AlertMessage : QAccessible::StatusBar;
}

QString AccessibleStatus::text(QAccessible::Text t) const
{
    // Heard by what it says: a reader speaks a status bar's name as it changes.
    if (t == QAccessible::Name || t == QAccessible::Value)
        return Label()->text();
    return QAccessibleWidget::text(t);
}

void AccessibleStatus::Mark(QLabel* label)
{
    if (Marked(label))
        return;
    label->setProperty(kStatusProperty, true);
    // A label a reader was told of already (one a toolkit's dialog made) is told of
    // again as a status line.
    if (QAccessibleInterface* told = QAccessible::queryAccessibleInterface(label);
        told && told->role() != QAccessible::StatusBar)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(told));
}

bool AccessibleStatus::Marked(const QObject* object)
{
    return object && object->property(kStatusProperty).toBool();
}

void AccessibleStatus::Say(QLabel* label, const QString& text, bool alert, bool again)
{
    label->setProperty(kAlertProperty, alert);
    const bool changed = label->text() != text;
    label->setText(text);
    if (!QAccessible::isActive() || (!changed && !again))
        return;
    // A status said again is news again (a second refusal after a retry); the label
    // itself tells of a changed text only.
    if (!changed) {
        QAccessibleEvent repeated(label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&repeated);
    }
    QAccessibleEvent value(label, QAccessible::ValueChanged);
    QAccessible::updateAccessibility(&value);
    if (alert) {
        QAccessibleEvent stop(label, QAccessible::Alert);
        QAccessible::updateAccessibility(&stop);
    }
}
