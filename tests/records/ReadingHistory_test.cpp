// The recent reads kept for each module's trend.

#include "records/ReadingHistory.h"

#include <gtest/gtest.h>

namespace {

// Overfills module 1 by ten reads stamped from 0 upwards, so stamps 0 to 9 must drop out and 10
// becomes the front, while module 2 keeps its own single read.
TEST(ReadingHistory, KeepsTheLatestReadsOfEachModule)
{
    ReadingHistory h;
    for (std::size_t i = 0; i < ReadingHistory::kKept + 10; ++i)
        h.Add(1, static_cast<std::int64_t>(i), ReadOutcome::NoReply());
    h.Add(2, 5, ReadOutcome::NoReply());
    ASSERT_EQ(h.Of(1).size(), ReadingHistory::kKept);
    EXPECT_EQ(h.Of(1).front().timeMs, 10);
    EXPECT_EQ(h.Of(2).size(), 1u);
    EXPECT_TRUE(h.Of(3).empty());
    h.Forget(1);
    EXPECT_TRUE(h.Of(1).empty());
}

} // namespace
