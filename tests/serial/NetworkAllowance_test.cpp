// The measured network allowance: what it starts at, the floor over a fast gateway, a slow
// spell remembered for a while and then forgotten, and its ceiling.

#include "serial/NetworkAllowance.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(NetworkAllowance, FollowsTheSlowestRecentRoundTripWithinItsBounds)
{
    NetworkAllowance a;
    EXPECT_FALSE(a.Measured());
    EXPECT_EQ(a.Current(), NetworkAllowance::kUnmeasured);
    // A loopback gateway: the round trip is the line's time alone.
    a.Replied(52ms, 51ms);
    EXPECT_TRUE(a.Measured());
    EXPECT_EQ(a.Current(), NetworkAllowance::kFloor);
    // A slower spell: twice its network part, for as long as it is remembered.
    a.Replied(51ms + 40ms, 51ms);
    EXPECT_EQ(a.Current(), 80ms);
    for (std::size_t k = 1; k < NetworkAllowance::kRemembered; ++k)
        a.Replied(52ms, 51ms);
    EXPECT_EQ(a.Current(), 80ms);
    a.Replied(52ms, 51ms);
    EXPECT_EQ(a.Current(), NetworkAllowance::kFloor);
    // A gateway that hangs for seconds is broken, not slow.
    a.Replied(10s, 51ms);
    EXPECT_EQ(a.Current(), NetworkAllowance::kCeiling);
    a.Reset();
    EXPECT_EQ(a.Current(), NetworkAllowance::kUnmeasured);
}
