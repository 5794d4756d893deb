#pragma once
// The main window's port, lent to whatever talks on the line by itself (the search, the
// configuration check, the monitor): a borrower asks before it opens the port and gives
// it back once it has let it go. The lender lets its port go when the first borrower
// asks and takes it back when the last one has given it back.

#include <QObject>
#include <QString>

#include <set>

class PortLoan : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False while another borrower has the port: one window at a time talks on the line.
    // Asking twice, or giving back what was not borrowed, changes nothing.
    bool Borrow(const QObject* borrower);
    void GiveBack(const QObject* borrower);
    bool Out() const { return !m_borrowers.empty(); }
    // What a window says when the port is another's.
    static QString BusyText();

signals:
    // The lender lets its port go now.
    void lend();
    // Nobody borrows it any more: the lender may have it again.
    void takeBack();

private:
    std::set<const QObject*> m_borrowers;
};
