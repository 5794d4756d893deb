/*
 * Tracks who holds the port in one set, emitting lend when its first borrower joins and takeBack
 * when its last one leaves.
 */
#include "qtline/PortLoan.h"

bool PortLoan::Borrow(const QObject* borrower)
{
    if (m_borrowers.count(borrower))
        return true;
    if (!m_borrowers.empty())
        return false;
    m_borrowers.insert(borrower);
    emit lend();
    return true;
}

QString PortLoan::BusyText()
{
    return tr("串口正由另一个窗口 (搜索模块、多模块监视或逐个编址) 使用: 请先在那里停止");
}

void PortLoan::GiveBack(const QObject* borrower)
{
    if (m_borrowers.erase(borrower) && m_borrowers.empty())
        emit takeBack();
}
