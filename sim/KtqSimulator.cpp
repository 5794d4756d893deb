/*
 * Plays a set of modules on a serial line in the caller's time: no method waits or reads a clock,
 * and each `now` is expected not to run backwards. Receive collects bytes in m_rx, Process cuts
 * them into frames, and Handle sends each to Configure or to Answer, Shape and Transmit, which
 * queue timed chunks in m_out for TakeOutput. NextDeadline tells when Advance or TakeOutput has
 * something to do. m_modules, m_values and m_moves share one index, so they must grow and shrink
 * together.
 */
#include "sim/KtqSimulator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "modbus/modbusRTU.h"
#include "sim/ConfigFrameParser.h"
#include "sim/SimWire.h"

namespace {

// Kept apart from 0, which means that more bytes may still settle the length.
constexpr std::size_t kUnknownLength = static_cast<std::size_t>(-1);

std::string Hex(const std::uint8_t* data, std::size_t length)
{
    std::string text;
    text.reserve(length * 3);
    // Room for a space, two digits and the terminating null.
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
    // Tested before the switch, where FE would count as a function of unknown length.
    if (p[0] == 0xFF && p[1] == 0xFE)
        return KtqModule::kConfigFrameLength;
    switch (p[1]) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
        // Address, function, two 16-bit words and the CRC.
        return 8;
    case 0x07: case 0x0B: case 0x0C: case 0x11:
        return 4;
    case 0x0F: case 0x10:
        // Byte 6 is the count of data bytes: seven bytes up to and including it, the data, two of
        // CRC. A count of 4 makes 13.
        return available < 7 ? 0 : 9 + std::size_t{p[6]};
    case 0x16:
        return 10;
    case 0x17:
        return available < 11 ? 0 : 13 + std::size_t{p[10]};
    default:
        return kUnknownLength;
    }
}

// A port as a configuration frame sets it; the codes were checked by the parser.
KtqSimulator::Port PortOf(std::uint16_t mode, std::uint16_t parity, std::uint16_t rate)
{
    KtqSimulator::Port port;
    port.mode = KtqModule::ModeCode(0) == mode ? KtqSimulator::Mode::Ascii : KtqSimulator::Mode::Rtu;
    port.parity = KtqModule::ParityCode(0) == parity   ? SimLine::Parity::None
                  : KtqModule::ParityCode(1) == parity ? SimLine::Parity::Even
                                                       : SimLine::Parity::Odd;
    port.baud = static_cast<std::uint32_t>(ConfigFrameParser::BaudRate(rate));
    return port;
}

} // namespace

KtqSimulator::Values KtqSimulator::DefaultValues(KtqModule::Type type)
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

// At 9600 baud this gives 38500000 / 9600 = 4010.4, so 4011 microseconds. Above 19200 baud Modbus
// uses a fixed 1750; a rate of 0 takes the same way out and never reaches the division.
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
    case Fault::Stray: return "stray";
    case Fault::IgnoreConfig: return "ignore-config";
    }
    return "?";
}

// A seed of 0 becomes 1 because xorshift never leaves zero, and the garbage would then be all zero
// bytes.
KtqSimulator::KtqSimulator(const Settings& settings)
    : m_settings(settings),
      m_modules(settings.modules),
      m_moves(settings.modules.size()),
      m_line(settings.line),
      m_silence(Silence(settings.line.baud)),
      m_random(settings.seed ? settings.seed : 1)
{
    for (const Module& m : m_modules) {
        m_values.push_back(m.values ? *m.values : DefaultValues(m.type));
        // Remembers whether some module has the Stray fault, so that Tick needn't search the
        // modules on each call.
        m_stray = m_stray || m.fault == Fault::Stray;
    }
}

// Replies already queued keep their bytes and times; bytes still waiting for a silence are
// measured by the new rate.
void KtqSimulator::SetLine(const SimLine& line)
{
    if (m_settings.verbose && line != m_line)
        m_log.push_back("line now at " + line.Text());
    m_line = line;
    m_silence = Silence(line.baud);
}

const KtqSimulator::Port& KtqSimulator::PcPort(const Module& module) const
{
    return m_settings.side == Side::M1 ? module.m1 : module.m2;
}

KtqSimulator::Values KtqSimulator::ValuesAt(Micros now, std::size_t module) const
{
    if (module >= m_modules.size())
        return {};
    const Module& m = m_modules[module];
    Values values = m.wave ? Wave(m.type, now) : m_values[module];
    // Added on top of the wave or the set value and not clamped, so a channel at the end of its
    // range can go slightly past it.
    if (m.noise > 0)
        for (int k = 0; k < KtqModule::kChannels; ++k)
            values[k] += static_cast<float>(m.noise * Jitter(m_settings.seed, module, k, now));
    return values;
}

KtqSimulator::Values KtqSimulator::Wave(KtqModule::Type type, Micros now)
{
    Values values{};
    const double seconds = std::chrono::duration<double>(now).count();
    constexpr double kPeriod = 8.0;
    constexpr double kPi = 3.14159265358979323846;
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const bool current = KtqModule::UnitOf(type, k) == KtqModule::Unit::mA;
        const double low = current ? 4.0 : 0.0;
        const double high = current ? 20.0 : 10.0;
        // Each channel runs k / kChannels of a period ahead, so they differ at any moment. Channel
        // 0 after 2 s is at phase 0.25, where the sine peaks and the value is `high`.
        double phase = seconds / kPeriod + k / double(KtqModule::kChannels);
        // Keeps the phase in [0, 1), which the ramp uses directly as its height.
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
    return modbusRTU::crcValid(At(offset), length);
}

// Only looks: nothing is consumed, so Process can try any offset below Pending(). Complete means
// length and CRC fit; a configuration frame may still be refused for its codes later.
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
        // Such a frame waits for a silence to end it, but not without limit: with kMaxFrame bytes
        // there it is given up.
        c.match = available < kMaxFrame ? Match::NeedMore : Match::Invalid;
    } else if (length > kMaxFrame) {
        // The byte count can announce up to 264 bytes for 0x10 and 268 for 0x17. A length over the
        // limit is refused at once, without waiting for the bytes.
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
    // Bytes coming in mean the line is not quiet: no idle stray byte ahead of them,
    // where it would fall into the request's reply.
    if (length > 0)
        m_lastActivity = now;
    // A move due by now takes effect before the new bytes are read, so a request sent after it
    // finds the new address and port.
    Tick(now);
    if (length == 0)
        return;
    // Bytes that hit a reply on the wire are lost whole and never reach m_rx.
    if (Collide(now))
        return;
    // A silence before these bytes ended whatever was pending.
    if (Pending() > 0 && now - m_lastByte >= m_silence)
        Process(true, now);
    // Appended only after the old rest was settled; otherwise the end of one frame and the start
    // of the next would be read as one.
    m_rx.insert(m_rx.end(), data, data + length);
    m_lastByte = now;
    m_lastActivity = now;
    // A request of known length is answered as soon as its last byte is in, with no wait for the
    // silence.
    Process(false, now);
}

void KtqSimulator::Advance(Micros now)
{
    Tick(now);
    if (Pending() > 0 && now - m_lastByte >= m_silence)
        Process(true, now);
}

void KtqSimulator::Tick(Micros now)
{
    // The first call starts the count towards the first stray byte.
    if (!m_lastActivity)
        m_lastActivity = now;
    for (std::size_t i = 0; i < m_moves.size(); ++i)
        if (m_moves[i] && m_moves[i]->due <= now)
            ApplyMove(i);
    // A quiet line picks up a stray byte now and then.
    if (m_stray && m_out.empty() && Pending() == 0 && now >= *m_lastActivity + kStrayInterval) {
        // Due at the moment the interval ended, not at `now`. However late the call comes, it
        // queues one byte and the count starts again.
        Enqueue(*m_lastActivity + kStrayInterval, {kStrayByte});
        m_lastActivity = now;
    }
}

// Each pass consumes at least one byte or leaves the loop. `silence` says that the line has been
// quiet long enough for no more bytes to belong to what is pending.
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
            // Start and length were right, so the log gets the reason for the refusal; other
            // invalid bytes are only counted.
            if (head.config && head.length == KtqModule::kConfigFrameLength)
                m_log.push_back(ConfigFrameParser::Parse(At(0), head.length).text);
            // A single byte, since a real frame may begin right at the next one.
            Skip(1);
            continue;
        }
        if (!silence) {
            // A complete frame further on means the head was noise: slide to it at once.
            std::size_t next = 1;
            // A noise byte before address 0x20 makes the head look like function 0x20, which only
            // a silence could end. The request complete at offset 1 is found here and answered
            // without that wait.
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
        // The head can't be completed any more, but a shorter frame may still sit behind its first
        // byte.
        Skip(1);
    }
    // Without a silence the count stays open, so noise arriving in several portions makes one log
    // line.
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
    // Copied before m_head moves, after which At(0) is the next frame.
    const std::vector<std::uint8_t> frame(At(0), At(0) + length);
    m_head += length;
    if (m_settings.verbose)
        m_log.push_back("in:  " + Hex(frame.data(), frame.size()));

    // Has to come before the address check, where FF would be taken for module 255.
    if (frame.size() == KtqModule::kConfigFrameLength && frame[0] == 0xFF && frame[1] == 0xFE) {
        Configure(frame, now);
        return;
    }
    // Broadcasts get no answer.
    if (frame[0] == 0)
        return;
    const char* side = m_settings.side == Side::M1 ? "M1" : "M2";
    std::vector<Reply> replies;
    // No stop at the first match: several modules may have the same address, and Transmit then
    // makes their replies collide.
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        const Module& m = m_modules[i];
        if (m.address != frame[0])
            continue;
        const Port& port = PcPort(m);
        if (port.mode != Mode::Rtu) {
            if (m_settings.verbose)
                m_log.push_back("address " + std::to_string(m.address) + " keeps quiet: its " +
                                side + " speaks ASCII");
            continue;
        }
        // With any other mismatch setting the module answers at its own line settings, and
        // Transmit works out what the PC's side reads of it.
        if (port.Line() != m_line && m_settings.mismatch == Mismatch::Silence) {
            if (m_settings.verbose)
                m_log.push_back("address " + std::to_string(m.address) + " keeps quiet: its " +
                                side + " is at " + port.Line().Text() + ", the line at " +
                                m_line.Text());
            continue;
        }
        if (auto reply = Shape(i, Answer(i, frame.data(), now), now))
            replies.push_back(std::move(*reply));
    }
    Transmit(std::move(replies));
}

void KtqSimulator::Configure(const std::vector<std::uint8_t>& frame, Micros now)
{
    const ConfigFrameParser::Result config = ConfigFrameParser::Parse(frame.data(), frame.size());
    m_log.push_back(config.text);
    if (!config.accepted)
        return;
    // Every module that hears the frame takes it; none answers it.
    bool heard = false;
    // The frame carries no old address, so all modules at this line setting get the same new one
    // and will answer together. Unlike Handle, this doesn't check the port's mode.
    for (std::size_t i = 0; i < m_modules.size(); ++i)
        if (PcPort(m_modules[i]).Line() == m_line) {
            heard = true;
            // A module that ignores the frame answers on as before.
            if (m_modules[i].fault != Fault::IgnoreConfig)
                m_moves[i] = Move{now + kMoveDelay, config.record};
        }
    if (!heard)
        m_log.push_back(std::string("no module heard it: none has its ") +
                        (m_settings.side == Side::M1 ? "M1" : "M2") + " at " + m_line.Text());
}

// Needs a move to be set for this index, as Tick makes sure.
void KtqSimulator::ApplyMove(std::size_t module)
{
    const KtqModule::ConfigRecord& r = m_moves[module]->record;
    Module& m = m_modules[module];
    const std::uint8_t before = m.address;
    m.address = static_cast<std::uint8_t>(r.localAddress);
    m.m1 = PortOf(r.m1Mode, r.modbus1_check, r.modbus1_rate);
    m.m2 = PortOf(r.m2Mode, r.modbus2_check, r.modbus2_rate);
    // `r` points into the move, so it is cleared only after the last use of `r`.
    m_moves[module].reset();
    auto words = [](const char* name, const Port& p) {
        std::string parity = SimLine::ParityName(p.parity);
        parity[0] = static_cast<char>(parity[0] - 'a' + 'A');
        return std::string(name) + (p.mode == Mode::Rtu ? " RTU " : " ASCII ") +
               std::to_string(p.baud) + " " + parity;
    };
    m_log.push_back("address " + std::to_string(before) + " became address " +
                    std::to_string(m.address) + ", " + words("M1", m.m1) + ", " +
                    words("M2", m.m2));
}

void KtqSimulator::AppendCrc(std::vector<std::uint8_t>& frame)
{
    const std::size_t length = frame.size();
    // The two bytes must exist first: appendCrc writes them behind the `length` bytes it covers.
    frame.resize(length + 2);
    modbusRTU::appendCrc(frame.data(), length);
}

std::vector<std::uint8_t> KtqSimulator::Answer(std::size_t module, const std::uint8_t* frame,
                                               Micros now) const
{
    const Module& m = m_modules[module];
    const std::uint8_t function = frame[1];
    auto exception = [&](std::uint8_t code) {
        // The top bit marks an exception: function 0x03 comes back as 0x83.
        std::vector<std::uint8_t> reply{m.address, static_cast<std::uint8_t>(function | 0x80), code};
        AppendCrc(reply);
        return reply;
    };
    // Comes before the checks of the request, so the faulty module gives code 4 to every function
    // and range.
    if (m.fault == Fault::Exception)
        return exception(4);
    if (function != KtqModule::kReadFunction)
        return exception(1);
    // Held in 32 bits, so first + count can't wrap for a start near 65535 and slip under the
    // limit.
    const std::uint32_t first = frame[2] << 8 | frame[3];
    const std::uint32_t count = frame[4] << 8 | frame[5];
    if (count < 1 || count > KtqModule::kRegisterCount || first + count > KtqModule::kRegisterCount)
        return exception(2);

    // Taken once for the whole reply, so both halves of a float belong to the same moment.
    const auto values = ValuesAt(now, module);
    std::vector<std::uint8_t> reply{m.address, function, static_cast<std::uint8_t>(2 * count)};
    for (std::uint32_t r = first; r < first + count; ++r) {
        // Register 2k holds the upper half of channel k's float; each register high byte first.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[r / 2]);
        // 2.5 is 0x40200000: the even register carries 0x4020, the odd one 0x0000.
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

std::optional<KtqSimulator::Reply> KtqSimulator::Shape(std::size_t module,
                                                       std::vector<std::uint8_t> reply, Micros now)
{
    const Module& m = m_modules[module];
    // The reply keeps the line settings of the module's own port, which Transmit compares with the
    // line's.
    Reply out{now + m.delay, {}, PcPort(m).Line(), m.fault == Fault::Stray};
    switch (m.fault) {
    case Fault::Silent:
        if (m_settings.verbose)
            m_log.push_back("out: nothing (silent)");
        return std::nullopt;
    case Fault::BadCrc:
        // Changes every bit of the last CRC byte, so the check is certain to fail.
        reply.back() ^= 0xFF;
        break;
    case Fault::WrongAddress:
        // The CRC is made anew, so the reply is sound in all but its address and only an address
        // check finds it out.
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
        out.pieces.push_back({Micros{0}, {reply.begin(), reply.begin() + cut1}});
        out.pieces.push_back({kSplitPause, {reply.begin() + cut1, reply.begin() + cut2}});
        out.pieces.push_back({2 * kSplitPause, {reply.begin() + cut2, reply.end()}});
        break;
    }
    case Fault::None:
    case Fault::Exception:
    case Fault::Stray:
    case Fault::IgnoreConfig:
        break;
    }
    // Split has filled its pieces already; each other reply goes out in one.
    if (out.pieces.empty())
        out.pieces.push_back({Micros{0}, reply});
    if (m_settings.verbose)
        m_log.push_back("out: " + Hex(reply.data(), reply.size()));
    return out;
}

void KtqSimulator::Transmit(std::vector<Reply> replies)
{
    // Enqueue keeps the order of its calls, so the earliest reply must go first; on equal starts
    // the modules' order holds.
    std::stable_sort(replies.begin(), replies.end(),
                     [](const Reply& a, const Reply& b) { return a.start < b.start; });
    auto readAs = [this](const std::vector<std::uint8_t>& bytes) {
        if (m_settings.verbose)
            m_log.push_back("read at " + m_line.Text() + ": " + Hex(bytes.data(), bytes.size()));
    };
    if (replies.size() > 1) {
        // Modules answering one request drive the wire together, whatever their delays
        // and pieces: their replies collide. Two drivers never start on the same bit edge,
        // so even replies alike bit for bit come out spoilt.
        std::vector<SimWire::Transmission> sent;
        bool stray = false;
        for (const Reply& r : replies) {
            std::vector<std::uint8_t> whole;
            for (const Chunk& piece : r.pieces)
                whole.insert(whole.end(), piece.bytes.begin(), piece.bytes.end());
            sent.push_back({r.line, whole});
            stray = stray || r.stray;
        }
        auto bytes = SimWire::Receive(sent, m_line);
        // The mixed signal can still pass the CRC, as when two replies are identical. The second
        // half is then made random, so that the collision doesn't look like one good reply.
        if (bytes.size() >= 4 && modbusRTU::crcValid(bytes.data(), bytes.size()))
            for (std::size_t k = bytes.size() / 2; k < bytes.size(); ++k)
                bytes[k] = static_cast<std::uint8_t>(NextRandom() >> 24);
        readAs(bytes);
        if (m_settings.verbose)
            m_log.push_back("collision: " + std::to_string(replies.size()) + " modules answered at once");
        Enqueue(replies.front().start, bytes);
        if (stray)
            Enqueue(m_lineFree + kStrayAfterReply, {kStrayByte});
        return;
    }
    for (const Reply& r : replies) {
        for (const Chunk& piece : r.pieces) {
            if (r.line == m_line) {
                Enqueue(r.start + piece.due, piece.bytes);
                continue;
            }
            // Sender and line differ in their settings, so the bytes queued are those a receiver
            // at the line's settings makes of the signal.
            const auto bytes = SimWire::Receive({{r.line, piece.bytes}}, m_line);
            readAs(bytes);
            Enqueue(r.start + piece.due, bytes);
        }
        if (r.stray)
            Enqueue(m_lineFree + kStrayAfterReply, {kStrayByte});
    }
}

void KtqSimulator::Enqueue(Micros due, const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return;
    // Replies never overtake one another.
    const Micros start = std::max(due, m_lineFree);
    // Marks the chunks of one call as belonging together, which is how Collide knows where a reply
    // or piece ends.
    ++m_burst;
    if (!m_settings.lineTime || m_line.baud == 0) {
        m_out.push_back({start, bytes, m_burst});
        // Without line time the chunk arrives whole and takes no time, yet later ones still can't
        // be due before it.
        m_lineFree = start;
        return;
    }
    // Each byte is there once its last bit is.
    for (std::size_t k = 0; k < bytes.size(); ++k)
        m_out.push_back({start + m_line.CharactersTime(k + 1), {bytes[k]}, m_burst});
    m_lineFree = m_out.back().due;
}

bool KtqSimulator::Collide(Micros now)
{
    if (!m_settings.lineTime || !m_settings.halfDuplex || m_line.baud == 0)
        return false;
    // The byte on the wire now: the first not yet over, if its first bit has gone out.
    const Micros character = m_line.CharactersTime(1);
    // m_out is in order of time, so the first chunk not yet over is the only one that can be on
    // the wire.
    auto onWire = std::find_if(m_out.begin(), m_out.end(), [&](const Chunk& c) { return c.due > now; });
    // With a character of 1000 microseconds, a byte due at 5000 is on the wire from 4000. A
    // request at 3500 still falls into the pause before it and is heard.
    if (onWire == m_out.end() || onWire->due - character > now)
        return false;
    const std::uint32_t burst = onWire->burst;
    std::size_t spoiled = 0;
    // Bytes already over stay good even if nobody has fetched them, and later bursts, such as the
    // next piece of a split reply, come out unharmed.
    for (auto c = onWire; c != m_out.end() && c->burst == burst; ++c, ++spoiled)
        for (auto& b : c->bytes)
            b = static_cast<std::uint8_t>(NextRandom() >> 24);
    m_lastActivity = now;
    if (m_settings.verbose)
        m_log.push_back("collision: a request came while a reply was on the wire; the request is lost, " +
                        std::to_string(spoiled) + " byte(s) of the reply are garbage");
    return true;
}

std::vector<std::uint8_t> KtqSimulator::TakeOutput(Micros now)
{
    // Also sets m_lastActivity, which is read below without a check, and may queue a stray byte
    // that leaves in this same call.
    Tick(now);
    std::vector<std::uint8_t> bytes;
    while (!m_out.empty() && m_out.front().due <= now) {
        bytes.insert(bytes.end(), m_out.front().bytes.begin(), m_out.front().bytes.end());
        // The line was last busy when the byte ended, not when it was fetched; a late call
        // therefore doesn't put off the next stray byte.
        m_lastActivity = std::max(*m_lastActivity, m_out.front().due);
        m_out.pop_front();
    }
    return bytes;
}

// Its conditions repeat those of Tick, Advance and TakeOutput and have to change with them, or the
// caller would sleep past an event or wake for nothing. Empty when nothing is planned; a moment
// already past means that a call is overdue.
std::optional<KtqSimulator::Micros> KtqSimulator::NextDeadline() const
{
    std::optional<Micros> next;
    auto consider = [&next](Micros t) {
        if (!next || t < *next)
            next = t;
    };
    if (Pending() > 0)
        consider(m_lastByte + m_silence);
    if (!m_out.empty())
        consider(m_out.front().due);
    for (const auto& move : m_moves)
        if (move)
            consider(move->due);
    if (m_stray && m_out.empty() && Pending() == 0 && m_lastActivity)
        consider(*m_lastActivity + kStrayInterval);
    return next;
}

void KtqSimulator::Plug(const Module& module)
{
    m_modules.push_back(module);
    m_values.push_back(module.values ? *module.values : DefaultValues(module.type));
    m_moves.emplace_back();
    m_stray = m_stray || module.fault == Fault::Stray;
}

// The index must be valid. Modules behind it move down by one, and replies already queued in m_out
// still go out.
void KtqSimulator::Remove(std::size_t module)
{
    const auto at = static_cast<std::ptrdiff_t>(module);
    m_modules.erase(m_modules.begin() + at);
    m_values.erase(m_values.begin() + at);
    m_moves.erase(m_moves.begin() + at);
    // Searched anew, as another module may have the same fault.
    m_stray = std::any_of(m_modules.begin(), m_modules.end(),
                          [](const Module& m) { return m.fault == Fault::Stray; });
}

std::size_t KtqSimulator::Unplug(std::uint8_t address)
{
    std::size_t removed = 0;
    // Goes backwards so that a removal shifts only modules already looked at; all with this
    // address are taken out.
    for (std::size_t i = m_modules.size(); i-- > 0;)
        if (m_modules[i].address == address) {
            Remove(i);
            ++removed;
        }
    return removed;
}

std::size_t KtqSimulator::UnplugAll()
{
    const std::size_t removed = m_modules.size();
    while (!m_modules.empty())
        Remove(m_modules.size() - 1);
    return removed;
}

std::size_t KtqSimulator::SetInputs(std::uint8_t address, const Inputs& inputs)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        Module& m = m_modules[i];
        if (m.address != address)
            continue;
        ++n;
        if (std::any_of(inputs.values.begin(), inputs.values.end(), [](const auto& v) { return v.has_value(); })) {
            // The wave is frozen at the last activity before it is switched off, so channels not
            // set here stay where they were and don't jump back to old values. New noise alone
            // lets the wave run on.
            if (m.wave)
                m_values[i] = Wave(m.type, m_lastActivity.value_or(Micros{0}));
            m.wave = false;
        }
        for (int k = 0; k < KtqModule::kChannels; ++k)
            if (inputs.values[k])
                m_values[i][k] = *inputs.values[k];
        if (inputs.noise)
            m.noise = *inputs.noise;
    }
    // 0 tells the caller that no module has this address.
    return n;
}

double KtqSimulator::Jitter(std::uint32_t seed, std::size_t module, int channel, Micros now)
{
    // A hash of the moment rather than a generator: a read stays a const question, and two
    // reads at the same instant agree.
    std::uint64_t x = (static_cast<std::uint64_t>(now.count()) * 0x9E3779B97F4A7C15ull) ^
                      (std::uint64_t{seed} << 32) ^ (module << 8) ^ static_cast<std::uint64_t>(channel);
    // The closing steps of splitmix64 spread each input bit over the whole word; without them
    // neighbouring channels, which differ in the lowest bits, would get nearly the same jitter.
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    // The top 53 bits, as many as a double holds exactly, divided by 2^52 give [0, 2) before the 1
    // is taken off.
    return static_cast<double>(x >> 11) / static_cast<double>(1ull << 52) - 1.0; // [-1, 1)
}

std::vector<std::string> KtqSimulator::TakeLog()
{
    std::vector<std::string> lines;
    // The swap leaves m_log empty, so each line is handed out once.
    lines.swap(m_log);
    return lines;
}
