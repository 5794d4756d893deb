/*
 * Turns a raw configuration frame into a record and a line of text, or into a reason for refusing
 * it. Parse checks length, start bytes, CRC, address and then each port's codes, and the first
 * failure ends it. The lookups try each table index against KtqModule's code for it, so the order
 * of names and rates here must match the order of the codes there.
 */
#include "sim/ConfigFrameParser.h"

#include <iterator>

#include "modbus/modbusRTU.h"

namespace {

// The rates behind the baud codes, in the same order as KtqModule::BaudCode.
constexpr long kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// High byte first: 01 2C gives 300.
std::uint16_t Word(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

} // namespace

const char* ConfigFrameParser::ModeName(std::uint16_t code)
{
    static const char* const names[] = {"ASCII", "RTU"};
    for (int i = 0; i < 2; ++i)
        if (KtqModule::ModeCode(i) == code)
            return names[i];
    return nullptr;
}

const char* ConfigFrameParser::ParityName(std::uint16_t code)
{
    static const char* const names[] = {"None", "Even", "Odd"};
    for (int i = 0; i < 3; ++i)
        if (KtqModule::ParityCode(i) == code)
            return names[i];
    return nullptr;
}

long ConfigFrameParser::BaudRate(std::uint16_t code)
{
    for (int i = 0; i < static_cast<int>(std::size(kRates)); ++i)
        if (KtqModule::BaudCode(i) == code)
            return kRates[i];
    return 0;
}

ConfigFrameParser::Result ConfigFrameParser::Parse(const std::uint8_t* frame, std::size_t length)
{
    Result result;
    // Returns a copy with `accepted` still false and the record untouched.
    auto refuse = [&result](const std::string& why) {
        result.text = "ignored: " + why;
        return result;
    };
    // Comes first because the fixed offsets read below rely on all 30 bytes being there.
    if (frame == nullptr || length != KtqModule::kConfigFrameLength)
        return refuse("config frame of " + std::to_string(length) + " bytes, not 30");
    if (frame[0] != 0xFF || frame[1] != 0xFE)
        return refuse("config frame not starting FF FE");
    if (!modbusRTU::crcValid(frame, length))
        return refuse("config frame with bad CRC");

    // The words fill the record in its field order. Bytes 16 to 27 are reserved and not looked at;
    // the CRC takes the last two.
    const KtqModule::ConfigRecord r{Word(frame + 2),  Word(frame + 4),  Word(frame + 6),
                                    Word(frame + 8),  Word(frame + 10), Word(frame + 12),
                                    Word(frame + 14)};
    // The word could hold up to 65535, but KtqSimulator narrows the address to one byte, and 0 is
    // the broadcast address.
    if (r.localAddress < 1 || r.localAddress > 255)
        return refuse("address " + std::to_string(r.localAddress) + " outside 1..255");

    std::string words = "address " + std::to_string(r.localAddress);
    const struct {
        const char* port;
        std::uint16_t mode, parity, rate;
    } ports[] = {{"M1", r.m1Mode, r.modbus1_check, r.modbus1_rate},
                 {"M2", r.m2Mode, r.modbus2_check, r.modbus2_rate}};
    for (const auto& p : ports) {
        const char* mode = ModeName(p.mode);
        const char* parity = ParityName(p.parity);
        const long rate = BaudRate(p.rate);
        // The null checks have to come before `words` is extended, as a null pointer can't be
        // appended to a string.
        if (mode == nullptr)
            return refuse(std::string("unknown ") + p.port + " mode code " + std::to_string(p.mode));
        if (parity == nullptr)
            return refuse(std::string("unknown ") + p.port + " parity code " +
                          std::to_string(p.parity));
        if (rate == 0)
            return refuse(std::string("unknown ") + p.port + " baud code " + std::to_string(p.rate));
        words += std::string(", ") + p.port + " " + mode + " " + std::to_string(rate) + " " + parity;
    }
    result.accepted = true;
    result.record = r;
    result.text = words;
    return result;
}
