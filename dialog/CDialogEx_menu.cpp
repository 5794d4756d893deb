// The window's own menu: right click or Alt+Space; minimise, close and what the dialog
// appends, each entry run through OnSysCommand.

#include "dialog/CDialogEx.h"

#include "dialog/DialogResources.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>

void CDialogEx::InstallSystemMenu()
{
    // Builds the menu now, because the shortcut's lambda uses m_sysMenu without a null test.
    GetSystemMenu(FALSE);
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(shortcut, &QShortcut::activated, this,
            [this] { m_sysMenu->popup(mapToGlobal(QPoint(0, 0))); });
}

QMenu* CDialogEx::GetSystemMenu(BOOL)
{
    // Created on the first call; later calls return the same menu, so appended entries stay. The
    // argument is ignored.
    if (!m_sysMenu) {
        m_sysMenu = new QMenu(this);
        m_sysMenu->setObjectName(QStringLiteral("systemMenu"));
        // The window flags are read only at this first creation, so BuildControls has to set them
        // beforehand for the minimise entry to appear.
        if (windowFlags() & Qt::WindowMinimizeButtonHint)
            m_sysMenu->addAction(DialogResources::MinimizeText())->setData(SC_MINIMIZE);
        m_sysMenu->addAction(DialogResources::CloseText())->setData(SC_CLOSE);
        // Each entry carries its command id as action data, so this one connection also serves
        // entries appended later.
        connect(m_sysMenu, &QMenu::triggered, this,
                [this](QAction* a) { OnSysCommand(a->data().toUInt(), 0); });
    }
    return m_sysMenu;
}

void CDialogEx::AppendSystemMenu(UINT id, const QString& text)
{
    GetSystemMenu(FALSE)->addAction(text)->setData(id);
}

void CDialogEx::SetSystemMenuText(UINT id, const QString& text)
{
    // Separators and submenus are skipped because without data their id reads as 0 and would match
    // an id of 0.
    for (QAction* a : GetSystemMenu(FALSE)->actions())
        if (!a->isSeparator() && !a->menu() && a->data().toUInt() == id)
            a->setText(text);
}

void CDialogEx::AppendSystemMenuSeparator()
{
    GetSystemMenu(FALSE)->addSeparator();
}

void CDialogEx::OnSysCommand(UINT nID, LPARAM)
{
    // The low four bits are masked off before comparing, so 0xF063 is treated as 0xF060.
    switch (nID & 0xFFF0) {
    case SC_MINIMIZE:
        showMinimized();
        break;
    case SC_CLOSE:
        close();
        break;
    default:
        break;
    }
}

void CDialogEx::contextMenuEvent(QContextMenuEvent* event)
{
    GetSystemMenu(FALSE)->popup(event->globalPos());
}
