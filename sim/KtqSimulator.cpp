#include "KtqSimulator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "ConfigFrameParser.h"
#include "modbusRTU.h"

namespace {

const modbusRTU kCodec;

constexpr std::size_t kUnknownLength = static_cast<std::size_t>(-1);

std::string Hex(const std::uint8_t* data, std::size_t length)
{
    std::string text;
    text.reserve(length * 3);
    char byte[4];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        text += byte;
    }
    return text;
}

// Length of the request that starts at p, by its function code: 0 while too few bytes are
// there to tell, kUnknownLength for a function whose frame only a silence can end.
std::size_t RequestLength(const std::uint8_t* p, std::size_t available)
{
    if (available < 2)
        return 0;
    if (p[0] == 0xFF && p[1] == 0xFE)
        return KtqModule::kConfigFrameLength;
    switch (p[1]) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
        return 8;
    case 0x07: case 0x0B: case 0x0C: case 0x11:
        return 4;
    case 0x0F: case 0x10:
        return available < 7 ? 0 : 9 + std::size_t{p[6]};
    case 0x16:
        return 10;
    case 0x17:
        return available < 11 ? 0 : 13 + std::size_t{p[10]};
    default:
        return kUnknownLength;
    }
}

} // namespace

std::array<float, KtqModule::kChannels> KtqSimulator::DefaultValues(KtqModule::Type type)
{
    switch (type) {
    case KtqModule::KTQ_8V:
        return {0.0f, 2.5f, 5.0f, 7.5f, 10.0f, 1.234f, 3.3f, 9.999f};
    case KtqModule::KTQ_4V4I:
        return {0.0f, 2.5f, 5.0f, 9.999f, 4.0f, 12.345f, 20.0f, 4.024f};
    case KtqModule::KTQ_8I:
    default:
        return {4.0f, 8.0f, 12.0f, 16.0f, 20.0f, 12.345f, 4.024f, 9.999f};
    }
}

KtqSimulator::Micros KtqSimulator::Silence(std::uint32_t baud)
{
    if (baud == 0 || baud > 19200)
        return Micros{1750};
    // 3.5 characters of 11 bits (start, 8 data, parity or second stop, stop), rounded up.
    return Micros{static_cast<Micros::rep>((38500000ull + baud - 1) / baud)};
}

const char* KtqSimulator::FaultName(Fault fault)
{
    switch (fault) {
    case Fault::None: return "none";
    case Fault::Silent: return "silent";
    case Fault::BadCrc: return "bad-crc";
    case Fault::WrongAddress: return "wrong-address";
    case Fault::Garbage: return "garbage";
    case Fault::Split: return "split";
    case Fault::Extra: return "extra";
    case Fault::Exception: return "exception";
    }
    return "?";
}

KtqSimulator::KtqSimulator(const Settings& settings)
    : m_settings(settings),
      m_values(settings.values ? *settings.values : DefaultValues(settings.type)),
      m_address(settings.address),
      m_silence(Silence(settings.baud)),
      m_random(settings.seed ? settings.seed : 1)
{
}

std::array<float, KtqModule::kChannels> KtqSimulator::ValuesAt(Micros now) const
{
    if (!m_settings.wave)
        return m_values;
    std::array<float, KtqModule::kChannels> values{};
    const double seconds = std::chrono::duration<double>(now).count();
    constexpr double kPeriod = 8.0;
    constexpr double kPi = 3.14159265358979323846;
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const bool current = KtqModule::UnitOf(m_settings.type, k) == KtqModule::Unit::mA;
        const double low = current ? 4.0 : 0.0;
        const double high = current ? 20.0 : 10.0;
        double phase = seconds / kPeriod + k / double(KtqModule::kChannels);
        phase -= std::floor(phase);
        // Even channels swing as a sine, odd ones ramp up and fall back.
        const double shape = k % 2 == 0 ? 0.5 + 0.5 * std::sin(2 * kPi * phase) : phase;
        values[k] = static_cast<float>(low + (high - low) * shape);
    }
    return values;
}

bool KtqSimulator::CrcOk(std::size_t offset, std::size_t length) const
{
    if (length < 3)
        return false;
    const std::uint8_t* p = At(offset);
    const std::uint16_t crc = kCodec.crc16(p, static_cast<std::uint16_t>(length - 2));
    return p[length - 2] == (crc & 0xFF) && p[length - 1] == crc >> 8;
}

KtqSimulator::Candidate KtqSimulator::MatchAt(std::size_t offset) const
{
    Candidate c;
    const std::size_t available = Pending() - offset;
    const std::uint8_t* p = At(offset);
    const std::size_t length = RequestLength(p, available);
    c.config = available >= 2 && p[0] == 0xFF && p[1] == 0xFE;
    if (length == 0) {
        c.match = Match::NeedMore;
    } else if (length == kUnknownLength) {
        c.unknownLength = true;
        c.match = available < kMaxFrame ? Match::NeedMore : Match::Invalid;
    } else if (length > kMaxFrame) {
        c.match = Match::Invalid;
    } else if (available < length) {
        c.match = Match::NeedMore;
        c.length = length;
    } else {
        c.length = length;
        c.match = CrcOk(offset, length) ? Match::Complete : Match::Invalid;
    }
    return c;
}

void KtqSimulator::Receive(const std::uint8_t* data, std::size_t length, Micros now)
{
    if (length == 0)
        return;
    // A silence before these bytes ended whatever was pending.
    if (Pending() > 0 && now - m_lastByte >= m_silence)
        Process(true, now);
    m_rx.insert(m_rx.end(), data, data + length);
    m_lastByte = now;
    Process(false, now);
}

void KtqSimulator::Advance(Micros now)
{
    if (Pending() > 0 && now - m_lastByte >= m_silence)
        Process(true, now);
}

void KtqSimulator::Process(bool silence, Micros now)
{
    while (Pending() > 0) {
        const Candidate head = MatchAt(0);
        if (head.match == Match::Complete) {
            FlushSkipped();
            Handle(head.length, now);
            continue;
        }
        if (head.match == Match::Invalid) {
            if (head.config && head.length == KtqModule::kConfigFrameLength)
                m_log.push_back(ConfigFrameParser::Parse(At(0), head.length).text);
            Skip(1);
            continue;
        }
        if (!silence) {
            // A complete frame further on means the head was noise: slide to it at once.
            std::size_t next = 1;
            while (next < Pending() && MatchAt(next).match != Match::Complete)
                ++next;
            if (next == Pending())
                break;
            Skip(next);
            continue;
        }
        // The line went quiet: what is there is all this frame will get.
        if (head.unknownLength && Pending() >= 4 && CrcOk(0, Pending())) {
            FlushSkipped();
            Handle(Pending(), now);
            continue;
        }
        Skip(1);
    }
    if (silence)
        FlushSkipped();
    // Keep the buffer small: drop what has been consumed.
    if (m_head > 0 && (m_head >= 4096 || Pending() == 0)) {
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
}

void KtqSimulator::Skip(std::size_t count)
{
    m_head += count;
    m_skipped += count;
}

void KtqSimulator::FlushSkipped()
{
    if (m_skipped > 0 && m_settings.verbose)
        m_log.push_back("skipped " + std::to_string(m_skipped) + " byte(s)");
    m_skipped = 0;
}

void KtqSimulator::Handle(std::size_t length, Micros now)
{
    const std::vector<std::uint8_t> frame(At(0), At(0) + length);
    m_head += length;
    if (m_settings.verbose)
        m_log.push_back("in:  " + Hex(frame.data(), frame.size()));

    if (frame.size() == KtqModule::kConfigFrameLength && frame[0] == 0xFF && frame[1] == 0xFE) {
        // The module takes its new set-up silently; only its address matters here.
        const ConfigFrameParser::Result config = ConfigFrameParser::Parse(frame.data(), frame.size());
        if (config.accepted)
            m_address = static_cast<std::uint8_t>(config.record.localAddress);
        m_log.push_back(config.text);
        return;
    }
    // Broadcasts and other slaves' traffic get no answer.
    if (frame[0] == 0 || frame[0] != m_address)
        return;
    Send(Answer(frame.data(), now), now);
}

void KtqSimulator::AppendCrc(std::vector<std::uint8_t>& frame) const
{
    const std::uint16_t crc = kCodec.crc16(frame.data(), static_cast<std::uint16_t>(frame.size()));
    // The CRC travels low byte first.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

std::vector<std::uint8_t> KtqSimulator::Answer(const std::uint8_t* frame, Micros now) const
{
    const std::uint8_t function = frame[1];
    auto exception = [&](std::uint8_t code) {
        std::vector<std::uint8_t> reply{m_address, static_cast<std::uint8_t>(function | 0x80), code};
        AppendCrc(reply);
        return reply;
    };
    if (m_settings.fault == Fault::Exception)
        return exception(4);
    if (function != KtqModule::kReadFunction)
        return exception(1);
    const std::uint32_t first = frame[2] << 8 | frame[3];
    const std::uint32_t count = frame[4] << 8 | frame[5];
    if (count < 1 || count > KtqModule::kRegisterCount || first + count > KtqModule::kRegisterCount)
        return exception(2);

    const auto values = ValuesAt(now);
    std::vector<std::uint8_t> reply{m_address, function, static_cast<std::uint8_t>(2 * count)};
    for (std::uint32_t r = first; r < first + count; ++r) {
        // Register 2k holds the upper half of channel k's float; each register high byte first.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[r / 2]);
        const std::uint16_t word = r % 2 == 0 ? bits >> 16 : bits & 0xFFFF;
        reply.push_back(static_cast<std::uint8_t>(word >> 8));
        reply.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    AppendCrc(reply);
    return reply;
}

std::uint32_t KtqSimulator::NextRandom()
{
    // xorshift32: repeatable noise for the garbage fault.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return m_random;
}

void KtqSimulator::Send(std::vector<std::uint8_t> reply, Micros now)
{
    std::vector<Chunk> chunks;
    // Replies never overtake one another.
    const Micros start = m_out.empty() ? now : std::max(now, m_out.back().due);
    switch (m_settings.fault) {
    case Fault::Silent:
        if (m_settings.verbose)
            m_log.push_back("out: nothing (silent)");
        return;
    case Fault::BadCrc:
        reply.back() ^= 0xFF;
        break;
    case Fault::WrongAddress:
        reply.resize(reply.size() - 2);
        reply[0] = static_cast<std::uint8_t>(reply[0] + 1);
        AppendCrc(reply);
        break;
    case Fault::Garbage:
        for (auto& b : reply)
            b = static_cast<std::uint8_t>(NextRandom() >> 24);
        break;
    case Fault::Extra:
        reply.insert(reply.end(), kExtraBytes.begin(), kExtraBytes.end());
        break;
    case Fault::Split: {
        // Three pieces with a pause before the second and the third.
        const std::size_t cut1 = reply.size() / 3, cut2 = 2 * reply.size() / 3;
        chunks.push_back({start, {reply.begin(), reply.begin() + cut1}});
        chunks.push_back({start + kSplitPause, {reply.begin() + cut1, reply.begin() + cut2}});
        chunks.push_back({start + 2 * kSplitPause, {reply.begin() + cut2, reply.end()}});
        break;
    }
    case Fault::None:
    case Fault::Exception:
        break;
    }
    if (chunks.empty())
        chunks.push_back({start, reply});
    if (m_settings.verbose)
        m_log.push_back("out: " + Hex(reply.data(), reply.size()));
    for (auto& c : chunks)
        m_out.push_back(std::move(c));
}

std::vector<std::uint8_t> KtqSimulator::TakeOutput(Micros now)
{
    std::vector<std::uint8_t> bytes;
    while (!m_out.empty() && m_out.front().due <= now) {
        bytes.insert(bytes.end(), m_out.front().bytes.begin(), m_out.front().bytes.end());
        m_out.pop_front();
    }
    return bytes;
}

std::optional<KtqSimulator::Micros> KtqSimulator::NextDeadline() const
{
    std::optional<Micros> next;
    if (Pending() > 0)
        next = m_lastByte + m_silence;
    if (!m_out.empty() && (!next || m_out.front().due < *next))
        next = m_out.front().due;
    return next;
}

std::vector<std::string> KtqSimulator::TakeLog()
{
    std::vector<std::string> lines;
    lines.swap(m_log);
    return lines;
}
