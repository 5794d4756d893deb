/*
 * Answers a screen reader's questions about a combo box from the live QComboBox at each call, so
 * there is no copy to keep in step. The two text overloads serve different interfaces: one gives
 * the name and value of the widget, the other a range of the current text. The text interface is
 * reached only through interface_cast, and child and indexOfChild share one numbering.
 */
#include "dialog/AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

AccessibleComboBox::AccessibleComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox)
{
}

QComboBox* AccessibleComboBox::Box() const
{
    return static_cast<QComboBox*>(object());
}

QString AccessibleComboBox::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return Box()->currentText();
    // The name is left to the base class, which does not put the current text in its place.
    return QAccessibleWidget::text(t);
}

QAccessible::State AccessibleComboBox::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = Box()->isEditable();
    s.expandable = true;
    s.hasPopup = true;
    s.expanded = Box()->view() && Box()->view()->isVisible();
    // Derived from expanded, so that the two states never hold together.
    s.collapsed = !s.expanded;
    return s;
}

// As the toolkit's own: the list first, then the edit field of an editable box.
int AccessibleComboBox::childCount() const
{
    return Box()->lineEdit() ? 2 : 1;
}

QAccessibleInterface* AccessibleComboBox::child(int index) const
{
    // The numbers here must agree with indexOfChild and childCount: 0 is the list, 1 the edit
    // field.
    if (index == 0)
        return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1 && Box()->lineEdit())
        return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    return nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() == Box()->view())
        return 0;
    if (Box()->lineEdit() && child->object() == Box()->lineEdit())
        return 1;
    return -1;
}

QStringList AccessibleComboBox::actionNames() const
{
    return QStringList(showMenuAction()) + QAccessibleWidget::actionNames();
}

void AccessibleComboBox::doAction(const QString& actionName)
{
    if (actionName == showMenuAction() || actionName == pressAction())
        Box()->showPopup();
    else
        QAccessibleWidget::doAction(actionName);
}

void* AccessibleComboBox::interface_cast(QAccessible::InterfaceType t)
{
    // The cast has to happen here: the text interface is a second base at its own address, which a
    // plain void* to this object would miss.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void AccessibleComboBox::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
}

QString AccessibleComboBox::text(int startOffset, int endOffset) const
{
    const QString current = Box()->currentText();
    startOffset = std::clamp(startOffset, 0, static_cast<int>(current.size()));
    // A negative or too large end means the end of the text: for "9600", 1 and -1 give "600",
    // while 3 and 2 give nothing.
    if (endOffset < 0 || endOffset > current.size())
        endOffset = static_cast<int>(current.size());
    return endOffset > startOffset ? current.mid(startOffset, endOffset - startOffset) : QString();
}

int AccessibleComboBox::characterCount() const
{
    return static_cast<int>(Box()->currentText().size());
}

QString AccessibleComboBox::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    (void)offset;
    return QString();
}
