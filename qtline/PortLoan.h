#pragma once
// The main window's port, lent to whatever talks on the line by itself (the search, the
// configuration check, the monitor): a borrower asks before it opens the port and gives
// it back once it has let it go. The lender lets its port go when the first borrower
// asks and takes it back when the last one has given it back.

#include <QObject>

#include <set>

class PortLoan : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asking twice, or giving back what was not borrowed, changes nothing.
    void Borrow(const QObject* borrower);
    void GiveBack(const QObject* borrower);
    bool Out() const { return !m_borrowers.empty(); }

signals:
    // The lender lets its port go now.
    void lend();
    // Nobody borrows it any more: the lender may have it again.
    void takeBack();

private:
    std::set<const QObject*> m_borrowers;
};
