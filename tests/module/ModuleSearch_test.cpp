// The search's order, narrowing, cost and verdicts, without a port.

#include "ModuleSearch.h"

#include "modbusRTU.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using Probe = ModuleSearch::Probe;

std::vector<Probe> Walk(ModuleSearch& search, std::size_t limit = 100000)
{
    std::vector<Probe> probes;
    while (const auto p = search.Current()) {
        probes.push_back(*p);
        search.Record(nullptr, 0);
        if (probes.size() > limit)
            break;
    }
    return probes;
}

std::vector<std::uint8_t> GoodReply(std::uint8_t address)
{
    std::vector<std::uint8_t> r = {address, 0x04, 0x20};
    for (int k = 0; k < 8; ++k) {
        const std::uint8_t v[] = {0x40, 0x80, 0x00, 0x00}; // 4.0
        r.insert(r.end(), v, v + 4);
    }
    const std::uint16_t crc = modbusRTU().crc16(r.data(), static_cast<std::uint16_t>(r.size()));
    r.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    r.push_back(static_cast<std::uint8_t>(crc >> 8));
    return r;
}

TEST(ModuleSearch, FullSearchTriesEverySettingAndAddressOnce)
{
    ModuleSearch::Options o;
    o.currentBaud = 7;   // 115200
    o.currentParity = 2; // Odd
    o.currentAddress = 9;
    ModuleSearch search(o);
    EXPECT_EQ(search.Total(), 247u * 8 * 3);
    const auto probes = Walk(search);
    ASSERT_EQ(probes.size(), 247u * 8 * 3);

    std::set<std::tuple<int, int, int>> seen;
    for (const Probe& p : probes)
        EXPECT_TRUE(seen.insert({p.baud, p.parity, p.address}).second) << "probed twice";

    // The two likeliest places first: the port's setting at its address, the factory
    // setting at address 1; then the port's setting, the factory setting and the rest.
    auto is = [](const Probe& p, int baud, int parity, int address) {
        return p.baud == baud && p.parity == parity && p.address == address;
    };
    EXPECT_TRUE(is(probes[0], 7, 2, 9));
    EXPECT_TRUE(is(probes[1], 3, 1, 1));
    EXPECT_TRUE(is(probes[2], 7, 2, 1));
    EXPECT_TRUE(is(probes[2 + 246], 3, 1, 2));
    // Then the most common: 9600 with the other parities before any slower rate.
    EXPECT_TRUE(is(probes[2 + 2 * 246], 3, 0, 1));
    EXPECT_EQ(probes.back().baud, 0) << "1200 baud comes last";
    EXPECT_EQ(search.Done(), search.Total());
    EXPECT_EQ(search.FloorLeft().count(), 0);
}

TEST(ModuleSearch, NarrowedToRangesBaudsAndParities)
{
    ModuleSearch::Options o;
    o.firstAddress = 10;
    o.lastAddress = 12;
    o.bauds.fill(false);
    o.bauds[4] = true; // 19200
    o.bauds[0] = true; // 1200
    o.parities = {false, false, true};
    ModuleSearch search(o);
    const auto probes = Walk(search);
    ASSERT_EQ(probes.size(), 6u);
    for (const Probe& p : probes) {
        EXPECT_TRUE(p.baud == 4 || p.baud == 0);
        EXPECT_EQ(p.parity, 2);
        EXPECT_TRUE(p.address >= 10 && p.address <= 12);
    }
    EXPECT_EQ(probes[0].baud, 4) << "19200 is more common than 1200";
}

TEST(ModuleSearch, NothingChosenIsOverAtOnce)
{
    ModuleSearch::Options o;
    o.parities = {false, false, false};
    ModuleSearch none(o);
    EXPECT_FALSE(none.Current());
    EXPECT_EQ(none.Total(), 0u);

    ModuleSearch::Options empty;
    empty.firstAddress = 20;
    empty.lastAddress = 10;
    EXPECT_FALSE(ModuleSearch(empty).Current());
}

TEST(ModuleSearch, FloorIsEachProbesRequestAndFirstByteWait)
{
    ModuleSearch::Options o;
    o.bauds.fill(false);
    o.bauds[3] = true;
    o.parities = {false, true, false};
    ModuleSearch search(o);
    // 8 characters of 11 bits at 9600 baud (9166.7 us, rounded up), the module's
    // 50 ms turnaround and the adapter's 20 ms margin.
    const auto one = std::chrono::microseconds(9167 + 50000 + 20000);
    EXPECT_EQ(ModuleSearch::ProbeFloor(3), one);
    EXPECT_EQ(search.FloorTotal(), one * 247);
    search.Record(nullptr, 0);
    EXPECT_EQ(search.FloorLeft(), one * 246);
}

TEST(ModuleSearch, RequestAndVerdicts)
{
    ModuleSearch::Options o;
    o.firstAddress = 5;
    o.lastAddress = 7;
    o.bauds.fill(false);
    o.bauds[3] = true;
    o.parities = {false, true, false};
    ModuleSearch search(o);
    const auto request = search.Request();
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin(), request.end()),
              (std::vector<std::uint8_t>{0x05, 0x04, 0x00, 0x00, 0x00, 0x10, 0xF0, 0x42}));

    const auto good = GoodReply(5);
    EXPECT_TRUE(search.Record(good.data(), good.size()));
    auto corrupt = GoodReply(6);
    corrupt[10] ^= 1;
    EXPECT_FALSE(search.Record(corrupt.data(), corrupt.size()));
    const std::uint8_t exception[] = {0x07, 0x84, 0x02, 0xC3, 0x30};
    const std::uint16_t crc = modbusRTU().crc16(exception, 3);
    const std::uint8_t withCrc[] = {0x07, 0x84, 0x02, static_cast<std::uint8_t>(crc & 0xFF),
                                    static_cast<std::uint8_t>(crc >> 8)};
    EXPECT_TRUE(search.Record(withCrc, 5)) << "a module that answers with an exception is there";
    EXPECT_FALSE(search.Current());

    ASSERT_EQ(search.Results().size(), 2u);
    EXPECT_EQ(search.Results()[0].at.address, 5);
    EXPECT_EQ(search.Results()[0].raw[0], 0x40800000u);
    EXPECT_EQ(search.Results()[1].at.address, 7);
    EXPECT_EQ(search.BadReplies(), 1u);
}

} // namespace
