/*
 * Reads and sets the tick of a checkable button; with another kind of widget, or none, reading
 * gives 0 and setting does nothing.
 */
#include "dialog/CButton.h"

#include <QAbstractButton>

int CButton::GetCheck() const
{
    auto* b = qobject_cast<QAbstractButton*>(m_hWnd);
    return b && b->isCheckable() && b->isChecked() ? 1 : 0;
}

void CButton::SetCheck(int check)
{
    if (auto* b = qobject_cast<QAbstractButton*>(m_hWnd); b && b->isCheckable())
        b->setChecked(check != 0);
}
