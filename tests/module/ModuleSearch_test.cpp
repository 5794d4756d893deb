// The search's order, narrowing, cost and verdicts, without a port; then its pace on a
// virtual line: late replies, collisions on a half-duplex line, unreadable settings.

#include "module/ModuleSearch.h"

#include "modbus/modbusRTU.h"
#include "modbus/RtuTiming.h"
#include "VirtualLine.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <vector>

namespace {

using Probe = ModuleSearch::Probe;
using Step = ModuleSearch::Step;
using namespace std::chrono_literals;

// Every probe asked on a silent line, in order.
std::vector<Probe> Walk(ModuleSearch& search, std::size_t limit = 100000)
{
    // Silence is told to the search as Record(nullptr, 0), and a Listen step is answered with
    // Listened(). Each step has to be closed by the call that fits its kind before Next() is asked
    // for another.
    std::vector<Probe> probes;
    for (;;) {
        const Step step = search.Next();
        // The limit keeps a search that would not end from hanging the test run: the loop stops at
        // limit + 1 probes, and the size checks in the tests then fail.
        if (step.kind == Step::Kind::Over || probes.size() > limit)
            break;
        if (step.kind == Step::Kind::Listen) {
            search.Listened();
            continue;
        }
        probes.push_back(step.probe);
        search.Record(nullptr, 0);
    }
    return probes;
}

// A whole reply to the search's request: address, function 0x04, byte count 0x20 = 32 for eight
// 4-byte values, and the CRC. That makes 3 + 32 + 2 = 37 bytes, a length the cut and spoiled
// replies further down rely on.
std::vector<std::uint8_t> GoodReply(std::uint8_t address)
{
    std::vector<std::uint8_t> r = {address, 0x04, 0x20};
    for (int k = 0; k < 8; ++k) {
        // The high byte goes first, so these four bytes are read back as 0x40800000, the pattern
        // the tests compare with.
        const std::uint8_t v[] = {0x40, 0x80, 0x00, 0x00}; // 4.0
        r.insert(r.end(), v, v + 4);
    }
    const std::uint16_t crc = modbusRTU().crc16(r.data(), static_cast<std::uint16_t>(r.size()));
    // Modbus RTU sends the CRC low byte first, unlike the values before it.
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

    // insert().second is false for a triple already in the set. Together with the count of 247 * 8
    // * 3 = 5928 this shows that no place was left out in favour of one asked twice.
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
    // Probes 0 and 1 are the likeliest places and are not asked again in their sweeps, so each of
    // the first two sweeps has 246 addresses left. The port's setting fills 2 to 247, and 248
    // opens the factory setting at address 2, since address 1 was probe 1. The next setting starts
    // at 2 + 2 * 246 = 494, with address 1 again.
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
    // Three addresses, two rates and one parity: 3 * 2 * 1 = 6. The factory setting at address 1
    // lies outside the choice, so it must not be slipped in as a likely place.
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

    // A range whose first address is above its last holds nothing; it must neither wrap round past
    // 247 nor be turned about.
    ModuleSearch::Options empty;
    empty.firstAddress = 20;
    empty.lastAddress = 10;
    EXPECT_FALSE(ModuleSearch(empty).Current());
}

TEST(ModuleSearch, SweepsListenBrieflyTheLikeliestPlacesAndChecksCarefully)
{
    // Only 9600 Even is left, which is also the factory setting. Both likeliest places, address 9
    // and address 1, therefore fall within this one sweep and are asked carefully, leaving 245
    // addresses for the fast pace.
    ModuleSearch::Options o;
    o.bauds.fill(false);
    o.bauds[3] = true;
    o.parities = {false, true, false};
    o.currentAddress = 9;
    ModuleSearch search(o);
    // 9600: the request (9.17 ms) and 3.5 characters (4.01 ms), then a millisecond.
    const auto floor = RtuTiming::WireTime(8, 9600) + RtuTiming::FrameGap(9600);
    // The careful wait is the 9.17 ms request plus 70 ms, about 79.2 ms, against about 14.2 ms for
    // a fast probe.
    const auto careful = RtuTiming::WireTime(8, 9600) + 70ms;
    EXPECT_EQ(ModuleSearch::ProbeFloor(3), floor);
    EXPECT_EQ(ModuleSearch::FirstByteWait(3, ModuleSearch::Pace::Fast), floor + 1ms);
    EXPECT_EQ(ModuleSearch::FirstByteWait(3, ModuleSearch::Pace::Careful), careful);
    // The extra millisecond of a fast probe is not part of the floor: 2 * 79.17 ms + 245 * 13.18
    // ms is about 3.39 s.
    EXPECT_EQ(search.FloorTotal(), careful * 2 + floor * 245);

    std::vector<Step> steps;
    // Next() is called up to three times for one step, so it has to give the same step until
    // Record() or Listened() closes it.
    while (search.Next().kind != Step::Kind::Over) {
        steps.push_back(search.Next());
        if (search.Next().kind == Step::Kind::Listen)
            search.Listened();
        else
            search.Record(nullptr, 0);
    }
    // 247 probes and the one Listen step that ends the sweep.
    ASSERT_EQ(steps.size(), 248u);
    EXPECT_TRUE(steps[0].careful && steps[0].probe.address == 9 && steps[0].firstByte == careful);
    EXPECT_TRUE(steps[1].careful && steps[1].probe.address == 1);
    EXPECT_FALSE(steps[2].careful);
    // The sweep begins at 2 because address 1 was already asked as a likely place.
    EXPECT_EQ(steps[2].probe.address, 2);
    EXPECT_EQ(steps[2].firstByte, floor + 1ms);
    // The last replies of the sweep may come as late as a reply can: listened for once.
    EXPECT_EQ(steps.back().kind, Step::Kind::Listen);
    // The wait after the last probe must cover the slowest reply allowed for, because no later
    // probe follows during which it could still be heard.
    EXPECT_GE(steps.back().listen, ModuleSearch::LateLimit(3));
    EXPECT_EQ(search.FloorLeft().count(), 0);

    // Checking where a configured module went waits as long as a read does.
    ModuleSearch check(std::vector<Probe>{{4, 2, 5}});
    EXPECT_TRUE(check.Next().careful);
    EXPECT_EQ(check.Next().firstByte, ModuleSearch::LateLimit(4));
}

TEST(ModuleSearch, RequestAndVerdicts)
{
    // The range 5 to 8 gives one address to each verdict below, and the Record() calls must come
    // in that order: a good reply, a broken CRC, an exception, a gateway's answer.
    ModuleSearch::Options o;
    o.pace = ModuleSearch::Pace::Careful;
    o.firstAddress = 5;
    o.lastAddress = 8;
    o.bauds.fill(false);
    o.bauds[3] = true;
    o.parities = {false, true, false};
    ModuleSearch search(o);
    // Address 5, function 4, start register 0 and a count of 0x0010 = 16 registers, which are the
    // 32 data bytes of GoodReply. The CRC closes it, low byte first.
    const auto request = search.Request();
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin(), request.end()),
              (std::vector<std::uint8_t>{0x05, 0x04, 0x00, 0x00, 0x00, 0x10, 0xF0, 0x42}));

    const auto good = GoodReply(5);
    EXPECT_TRUE(search.Record(good.data(), good.size()));
    auto corrupt = GoodReply(6);
    // Byte 10 is the last byte of the second value. With one bit flipped there, address, function
    // and length still fit, and only the CRC tells that the reply is spoiled.
    corrupt[10] ^= 1;
    EXPECT_FALSE(search.Record(corrupt.data(), corrupt.size()));
    const std::uint8_t exception[] = {0x07, 0x84, 0x02, 0xC3, 0x30};
    const std::uint16_t crc = modbusRTU().crc16(exception, 3);
    // 0x84 is function 0x04 with the high bit set, the mark of an exception reply; the code
    // follows it, and the CRC covers these three bytes.
    const std::uint8_t withCrc[] = {0x07, 0x84, 0x02, static_cast<std::uint8_t>(crc & 0xFF),
                                    static_cast<std::uint8_t>(crc >> 8)};
    EXPECT_TRUE(search.Record(withCrc, 5)) << "a device that answers with an exception is there";
    // A gateway answering for an empty address: nobody there.
    std::uint8_t gateway[] = {0x08, 0x84, 0x0B, 0, 0};
    // The CRC is made valid, so the reply is turned down for its code 0x0B and not as a damaged
    // one. That is why BadReplies() below is still 1, from address 6 alone.
    modbusRTU::appendCrc(gateway, 3);
    EXPECT_FALSE(search.Record(gateway, 5));
    EXPECT_FALSE(search.Current());

    ASSERT_EQ(search.Results().size(), 2u);
    EXPECT_EQ(search.Results()[0].at.address, 5);
    EXPECT_EQ(search.Results()[0].raw[0], 0x40800000u);
    EXPECT_EQ(search.Results()[0].exception, 0);
    EXPECT_EQ(search.Results()[1].at.address, 7);
    EXPECT_EQ(search.Results()[1].exception, 2) << "there, but not read";
    EXPECT_EQ(search.BadReplies(), 1u);
    ASSERT_EQ(search.Damaged().size(), 1u) << "its own address, a broken CRC";
    EXPECT_EQ(search.Damaged()[0].address, 6);
    EXPECT_TRUE(search.Unreadable().empty());
}

// Bytes heard late, in the pieces a worker may hand them over in.
TEST(LateReplyReader, ReadsWholeRepliesAndTellsNoise)
{
    const auto five = GoodReply(5), six = GoodReply(6);
    const std::uint8_t exception[] = {0x07, 0x84, 0x02};
    auto withCrc = std::vector<std::uint8_t>(exception, exception + 3);
    const std::uint16_t crc = modbusRTU().crc16(withCrc.data(), 3);
    withCrc.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    withCrc.push_back(static_cast<std::uint8_t>(crc >> 8));
    auto cut = five;
    // 20 of 37 bytes: the header is whole and promises more. When a good reply follows, the first
    // 17 of its bytes would fill up the cut one and fail the CRC, so the reader has to look for a
    // new start inside the bytes it already holds.
    cut.resize(20);
    auto spoiled = six;
    // Byte 30 lies in the data, so the reply has the right start and length but fails its CRC.
    spoiled[30] ^= 0x55;
    auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<int> addresses; // of the replies read, exceptions negative
        bool noise;
    } cases[] = {
        {"two replies back to back", join({five, six}), {5, 6}, false},
        {"an exception reply", withCrc, {-7}, false},
        {"noise, then a reply", join({{0x00, 0xFF, 0x05, 0x33}, six}), {6}, true},
        {"a reply cut short, then one whole", join({cut, six}), {6}, true},
        {"a reply spoiled by a collision", spoiled, {}, true},
        {"a beginning never finished", cut, {}, true},
    };
    for (const Case& c : cases) {
        LateReplyReader reader;
        std::vector<int> read;
        auto note = [&](const std::vector<LateReplyReader::Reply>& replies) {
            for (const auto& r : replies)
                read.push_back(r.exception ? -r.address : r.address);
        };
        // A byte at a time: the worst a worker can do.
        for (std::uint8_t b : c.bytes)
            note(reader.Add(&b, 1));
        // Called when the bytes have ended and before the noise is asked for: a beginning still
        // waiting for its rest, as in the last case, has to be counted as noise by then.
        note(reader.Settle());
        EXPECT_EQ(read, c.addresses) << c.name;
        EXPECT_EQ(reader.TakeNoise(), c.noise) << c.name;
    }
    LateReplyReader reader;
    // Handed over in one piece, a whole reply comes back from Add() itself, without waiting for
    // Settle().
    const auto got = reader.Add(five.data(), five.size());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].raw[0], 0x40800000u) << "the values come with it";
}

// On a virtual line paced like a real one: modules with any turnaround up to what a
// careful probe waits for, found once each, with their readings.
constexpr float kValuesA[8] = {4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f};
// No value is shared with kValuesA, so readings credited to the wrong neighbour show up in
// ExpectModule.
constexpr float kValuesB[8] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f};

// The values are taken as a reference to an array, so only one of exactly eight floats compiles
// and the copy below fills all eight inputs.
KtqSimulator::Module SimModule(std::uint8_t address, std::uint32_t baud, SimLine::Parity parity,
                               std::chrono::milliseconds turnaround, const float (&values)[8] = kValuesA)
{
    KtqSimulator::Module m;
    m.address = address;
    m.m1 = {KtqSimulator::Mode::Rtu, baud, parity};
    m.delay = turnaround;
    KtqSimulator::Values v{};
    std::copy(std::begin(values), std::end(values), v.begin());
    m.values = v;
    return m;
}

// Half duplex is the default because that is where a late reply and the next request can spoil
// each other; the tests that compare both kinds of line pass the flag themselves.
KtqSimulator::Settings PacedLine(const std::vector<KtqSimulator::Module>& modules, bool halfDuplex = true)
{
    KtqSimulator::Settings s;
    s.modules.assign(modules.begin(), modules.end());
    s.lineTime = true;
    s.halfDuplex = halfDuplex;
    return s;
}

// One setting, no likeliest place in the range: every probe is a sweep's.
ModuleSearch::Options Sweep(int baud, int parity, int first = 1, int last = ModuleSearch::kLastAddress)
{
    ModuleSearch::Options o;
    o.bauds.fill(false);
    o.bauds[static_cast<std::size_t>(baud)] = true;
    o.parities = {false, false, false};
    o.parities[static_cast<std::size_t>(parity)] = true;
    o.firstAddress = static_cast<std::uint8_t>(first);
    o.lastAddress = static_cast<std::uint8_t>(last);
    o.currentBaud = baud;
    o.currentParity = parity;
    // Address 0 is below every first address used here, so the port's own place falls outside the
    // range and is not asked ahead of the sweep.
    o.currentAddress = 0;
    return o;
}

// Gives the search's index for a rate, or -1 when it has none. Sweep() casts the index to an
// unsigned size, so -1 must not reach it: pass only rates the search knows, such as 1200 (0), 9600
// (3) or 115200 (7).
int BaudIndex(std::uint32_t baud)
{
    for (int b = 0; b < ModuleSearch::kBaudCount; ++b)
        if (ModuleSearch::BaudRate(b) == baud)
            return b;
    return -1;
}

// Readings are compared as bit patterns, not as floats with a tolerance: 4.0f must arrive as
// exactly 0x40800000, so a swapped byte or word fails.
void ExpectModule(const ModuleSearch::Found& f, int baud, int parity, int address, const float (&values)[8],
                  const std::string& where)
{
    EXPECT_EQ(f.at.baud, baud) << where;
    EXPECT_EQ(f.at.parity, parity) << where;
    EXPECT_EQ(f.at.address, address) << where;
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_EQ(f.raw[k], std::bit_cast<std::uint32_t>(values[k])) << where << " AI" << k;
}

// The longest turnaround the careful search still hears: its first-byte wait less the
// request, which the simulator takes in at once.
constexpr auto kFullTurnaround =
    std::chrono::duration_cast<std::chrono::milliseconds>(KtqModule::kTurnaround + RtuTiming::kAdapterMargin);

struct PaceCase {
    std::uint32_t baud;
    std::chrono::milliseconds turnaround;
};
// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in a
// failure instead of dumping its bytes.
void PrintTo(const PaceCase& c, std::ostream* os)
{
    *os << c.baud << " baud, " << c.turnaround.count() << " ms";
}
class SearchOnPacedLine : public testing::TestWithParam<PaceCase> {};

TEST_P(SearchOnPacedLine, ModuleAnywhereIsFoundOnceWithItsReadings)
{
    const PaceCase& c = GetParam();
    const int baud = BaudIndex(c.baud);
    // First, middle and last address. At 9600 a fast probe waits about 14.2 ms, so a reply 70 ms
    // late comes nearly five probes after its own. For address 247 no probes are left by then, and
    // only the listening at the end can catch it.
    for (const bool halfDuplex : {true, false})
        for (const std::uint8_t address : {1, 124, 247}) {
            const std::string where = std::string(halfDuplex ? "half" : "full") + " duplex, address " +
                                      std::to_string(address);
            VirtualLine line(PacedLine({SimModule(address, c.baud, SimLine::Parity::Odd, c.turnaround)}, halfDuplex));
            ModuleSearch search(Sweep(baud, 2));
            ASSERT_TRUE(line.Run(search)) << where;
            // One result exactly: a late reply must not also be credited to the address being
            // asked when it arrives, nor be entered again after a second request.
            ASSERT_EQ(search.Results().size(), 1u) << where;
            ExpectModule(search.Results()[0], baud, 2, address, kValuesA, where);
            EXPECT_TRUE(search.Unreadable().empty()) << where;
            EXPECT_TRUE(search.Damaged().empty()) << where;
            EXPECT_EQ(search.Done(), search.Total()) << where;
            // A late reply that comes whole is taken at its word: nobody is asked again.
            if (!halfDuplex) {
                // On a half-duplex line the count may be higher, since an address whose reply
                // collided is asked again.
                EXPECT_EQ(line.asked, search.Total()) << where;
            }
        }
}

// Three rates by four turnarounds, twelve cases. The braced list needs one common type, which is
// why kFullTurnaround is cast to milliseconds.
std::vector<PaceCase> PaceCases()
{
    std::vector<PaceCase> cases;
    for (std::uint32_t baud : {1200u, 9600u, 115200u})
        for (auto turnaround : {0ms, 10ms, 50ms, kFullTurnaround})
            cases.push_back({baud, turnaround});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Turnarounds, SearchOnPacedLine, testing::ValuesIn(PaceCases()),
                         [](const testing::TestParamInfo<PaceCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must differ: 9600 baud at 50 ms becomes 9600_50ms.
                             return std::to_string(info.param.baud) + "_" +
                                    std::to_string(info.param.turnaround.count()) + "ms";
                         });

// A late reply collides with the next request only when it starts within a character
// of that request: every turnaround up to the careful wait, in steps shorter than a
// character, so each way a reply can meet a probe comes up.
TEST(SearchOnPacedLine, EveryTurnaroundUpToTheCarefulWaitIsFound)
{
    // A character is 11 bits, about 95 us at 115200 baud. Steps of 83 us up to 70 ms make 844
    // searches for each rate.
    constexpr std::chrono::microseconds kStep{83}; // under a character even at 115200
    for (std::uint32_t baudRate : {1200u, 9600u, 115200u}) {
        const int baud = BaudIndex(baudRate);
        std::size_t wentBack = 0;
        for (std::chrono::microseconds turnaround{0}; turnaround <= kFullTurnaround; turnaround += kStep) {
            auto module = SimModule(15, baudRate, SimLine::Parity::Even, 0ms);
            // Set apart from SimModule(), whose parameter holds whole milliseconds and could not
            // carry an 83 us step.
            module.delay = turnaround;
            VirtualLine line(PacedLine({module}));
            // Address 15 has probes before and after it, so a late reply can run into the requests
            // that follow.
            ModuleSearch search(Sweep(baud, 1, 1, 30));
            ASSERT_TRUE(line.Run(search));
            const std::string where = std::to_string(baudRate) + " baud, " + std::to_string(turnaround.count()) + " us";
            ASSERT_EQ(search.Results().size(), 1u) << where;
            ExpectModule(search.Results()[0], baud, 1, 15, kValuesA, where);
            // Counts the searches that sent more requests than there are places, which means some
            // address was asked a second time.
            wentBack += line.asked > search.Total() ? 1 : 0;
        }
        // Where a reply can come after the next probe went out, some collided with it
        // and were asked again.
        if (kFullTurnaround > ModuleSearch::FirstByteWait(baud, ModuleSearch::Pace::Fast)) {
            // Not required at 1200 baud: by the same sum as at 9600, the fast wait is 73.3 + 32.1
            // + 1 = 106.4 ms, longer than the 70 ms turnaround, so the reply begins before the
            // next probe goes out.
            EXPECT_GT(wentBack, 0u) << baudRate;
        }
    }
}

TEST(SearchOnPacedLine, NeighboursWithDifferentTurnaroundsAreBothFound)
{
    for (std::uint32_t baudRate : {9600u, 115200u})
        for (auto [first, second] : {std::pair{10ms, 50ms}, std::pair{50ms, 10ms}, std::pair{0ms, kFullTurnaround}})
            for (const bool halfDuplex : {true, false}) {
                const std::string where = std::to_string(baudRate) + " baud, " + std::to_string(first.count()) +
                                          " ms then " + std::to_string(second.count()) + " ms, " +
                                          (halfDuplex ? "half" : "full") + " duplex";
                const int baud = BaudIndex(baudRate);
                VirtualLine line(PacedLine({SimModule(100, baudRate, SimLine::Parity::Even, first, kValuesA),
                                            SimModule(101, baudRate, SimLine::Parity::Even, second, kValuesB)},
                                           halfDuplex));
                ModuleSearch search(Sweep(baud, 1, 90, 120));
                ASSERT_TRUE(line.Run(search)) << where;
                ASSERT_EQ(search.Results().size(), 2u) << where;
                // Either order is right. With 50 ms then 10 ms at 9600, address 101 is asked about
                // 14 ms after 100 but can begin its answer at about 24 ms, well before 100 does.
                const bool inOrder = search.Results()[0].at.address == 100;
                ExpectModule(search.Results()[inOrder ? 0 : 1], baud, 1, 100, kValuesA, where);
                ExpectModule(search.Results()[inOrder ? 1 : 0], baud, 1, 101, kValuesB, where);
                EXPECT_TRUE(search.Unreadable().empty()) << where;
            }
}

TEST(SearchOnPacedLine, WhatAnswersUnreadablyOrDamagedIsReported)
{
    // A module at 9600 Even answers at 19200 too, as garbage.
    auto garbled = PacedLine({SimModule(5, 9600, SimLine::Parity::Even, 10ms)});
    garbled.mismatch = KtqSimulator::Mismatch::Garbage;
    VirtualLine line(garbled);
    ModuleSearch::Options o = Sweep(3, 1, 1, 20);
    // 19200 is added to the 9600 that Sweep() chose, so the same module is met at its own setting
    // and at a wrong one.
    o.bauds[4] = true;
    ModuleSearch search(o);
    ASSERT_TRUE(line.Run(search));
    ASSERT_EQ(search.Results().size(), 1u);
    ExpectModule(search.Results()[0], 3, 1, 5, kValuesA, "at its own setting");
    // One entry stands for the whole setting, and only its rate and parity are checked: garbage
    // does not tell which address sent it.
    ASSERT_EQ(search.Unreadable().size(), 1u);
    EXPECT_EQ(search.Unreadable()[0].baud, 4);
    EXPECT_EQ(search.Unreadable()[0].parity, 1);
    // Damaged() is for replies that still show the address asked and fail only the CRC, so garbage
    // at a wrong rate does not belong there.
    EXPECT_TRUE(search.Damaged().empty());

    // A module whose every reply fails its CRC: there, but the link spoils it.
    auto badCrc = SimModule(7, 9600, SimLine::Parity::Even, 50ms);
    badCrc.fault = KtqSimulator::Fault::BadCrc;
    VirtualLine damaged(PacedLine({badCrc}));
    ModuleSearch second(Sweep(3, 1, 1, 20));
    ASSERT_TRUE(damaged.Run(second));
    EXPECT_TRUE(second.Results().empty());
    // Address 7 is listed once, however many of its replies were spoiled.
    ASSERT_EQ(second.Damaged().size(), 1u);
    EXPECT_EQ(second.Damaged()[0].address, 7);
    EXPECT_TRUE(second.Unreadable().empty());

    // A silent line: nothing to report, each address asked once.
    VirtualLine quiet(PacedLine({SimModule(200, 1200, SimLine::Parity::Odd, 0ms)}));
    // The only module is set to 1200 Odd, so nothing answers at 9600 Even and all 247 addresses
    // are swept in silence.
    ModuleSearch third(Sweep(3, 1));
    ASSERT_TRUE(quiet.Run(third));
    EXPECT_TRUE(third.Results().empty() && third.Unreadable().empty() && third.Damaged().empty());
    // Silence alone must not make the search go back, even on a half-duplex line; otherwise an
    // empty line would cost more than one request for each address.
    EXPECT_EQ(quiet.asked, third.Total());
}

} // namespace
