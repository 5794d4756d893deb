/*
 * Wraps a QComboBox in index-based calls in which the text shown, not Qt's current index, decides
 * what is selected. Combo casts the window's widget at each call, and when that is no combo box
 * the methods return -1, 0 or an empty string, or do nothing. Indexes are checked before they
 * reach Qt.
 */
#include "dialog/CComboBox.h"

#include <QComboBox>

QComboBox* CComboBox::Combo() const
{
    return qobject_cast<QComboBox*>(m_hWnd);
}

int CComboBox::GetCurSel() const
{
    const QComboBox* c = Combo();
    if (!c)
        return -1;
    const QString text = c->currentText();
    const int current = c->currentIndex();
    // The current index is tried first so that, of two entries with the same text, the one really
    // chosen is reported and not the first in the list.
    if (current >= 0 && c->itemText(current).compare(text, Qt::CaseInsensitive) == 0)
        return current;
    for (int k = 0; k < c->count(); ++k)
        if (c->itemText(k).compare(text, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

int CComboBox::SetCurSel(int index)
{
    QComboBox* c = Combo();
    if (!c)
        return -1;
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        c->setEditText(QString());
        return -1;
    }
    c->setCurrentIndex(index);
    c->setEditText(c->itemText(index)); // also when the index was current but text was typed
    return index;
}

int CComboBox::AddString(const QString& text)
{
    QComboBox* c = Combo();
    if (!c)
        return -1;
    // Kept because QComboBox makes the first item added to an empty list current, which replaces
    // what the user typed; both are put back below.
    const QString typed = c->currentText();
    const int current = c->currentIndex();
    c->addItem(text);
    // Adding to an empty list must not select the new entry by itself.
    if (current < 0) {
        c->setCurrentIndex(-1);
        c->setEditText(typed);
    }
    return c->count() - 1;
}

int CComboBox::DeleteString(int index)
{
    QComboBox* c = Combo();
    if (!c || index < 0 || index >= c->count())
        return -1;
    // Later entries move down by one, so indexes a caller holds past this one are stale.
    c->removeItem(index);
    return c->count();
}

void CComboBox::ResetContent()
{
    if (QComboBox* c = Combo()) {
        c->clear();
        c->setEditText(QString());
    }
}

int CComboBox::GetCount() const
{
    const QComboBox* c = Combo();
    return c ? c->count() : 0;
}

QString CComboBox::GetLBText(int index) const
{
    const QComboBox* c = Combo();
    return c && index >= 0 && index < c->count() ? c->itemText(index) : QString();
}

void CComboBox::SetItemValue(int index, const QString& value)
{
    if (QComboBox* c = Combo(); c && index >= 0 && index < c->count())
        c->setItemData(index, value);
}

QString CComboBox::GetItemValue(int index) const
{
    const QComboBox* c = Combo();
    return c && index >= 0 && index < c->count() ? c->itemData(index).toString() : QString();
}
