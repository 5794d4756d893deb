#include "qtline/PortLoan.h"

void PortLoan::Borrow(const QObject* borrower)
{
    const bool first = m_borrowers.empty();
    if (m_borrowers.insert(borrower).second && first)
        emit lend();
}

void PortLoan::GiveBack(const QObject* borrower)
{
    if (m_borrowers.erase(borrower) && m_borrowers.empty())
        emit takeBack();
}
