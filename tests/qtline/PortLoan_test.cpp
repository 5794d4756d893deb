// The main window's port goes to one borrowing window at a time: the lender lets it go for
// the first, a second is refused while the first holds it, and the lender has it again
// only once the holder gave it back.

#include "qtline/PortLoan.h"

#include <gtest/gtest.h>

#include <QObject>

#include <string>

namespace {

TEST(PortLoan, OneBorrowerAtATimeAndTheLenderToldOnceEachWay)
{
    PortLoan loan;
    std::string told;
    QObject::connect(&loan, &PortLoan::lend, [&] { told += "lend "; });
    QObject::connect(&loan, &PortLoan::takeBack, [&] { told += "back "; });
    QObject search, monitor;

    EXPECT_TRUE(loan.Borrow(&search));
    EXPECT_TRUE(loan.Borrow(&search)) << "asking again while holding it is no second loan";
    EXPECT_FALSE(loan.Borrow(&monitor)) << "two windows never talk on one line";
    loan.GiveBack(&monitor); // never had it
    EXPECT_TRUE(loan.Out());
    loan.GiveBack(&search);
    EXPECT_FALSE(loan.Out());
    loan.GiveBack(&search);
    EXPECT_TRUE(loan.Borrow(&monitor));
    loan.GiveBack(&monitor);
    EXPECT_EQ(told, "lend back lend back ");
}

} // namespace
