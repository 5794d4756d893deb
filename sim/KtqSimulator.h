#pragma once
// Protocol engine of the module simulator: bytes in, bytes out, given a clock.
// It frames what arrives (by length as soon as a frame is complete, otherwise at a silence of
// 3.5 characters), and lets each module on the line answer reads of its sixteen input
// registers, take configuration frames and misbehave on purpose. A module hears the PC only
// when the PC's line settings are those of the module port it is wired to. No I/O, no
// threads; the caller owns time and says what the PC's side of the line is set to.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "module/KtqModule.h"
#include "sim/SimLine.h"

class KtqSimulator {
public:
    using Micros = std::chrono::microseconds; // since any origin the caller keeps fixed
    using Values = std::array<float, KtqModule::kChannels>;

    enum class Fault {
        None, Silent, BadCrc, WrongAddress, Garbage, Split, Extra, Exception, Stray, IgnoreConfig
    };
    static constexpr Fault kLastFault = Fault::IgnoreConfig;
    enum class Mode { Rtu, Ascii };
    // The module port the PC is wired to.
    enum class Side { M1, M2 };
    // What the PC gets from a module whose port is set otherwise than the PC's side.
    enum class Mismatch { Silence, Garbage };

    // One of a module's two serial ports.
    struct Port {
        Mode mode = Mode::Rtu;
        std::uint32_t baud = 9600;
        SimLine::Parity parity = SimLine::Parity::Even;

        SimLine Line() const { return SimLine::Module(baud, parity); }
        bool operator==(const Port&) const = default;
    };
    struct Module {
        std::uint8_t address = 1;
        KtqModule::Type type = KtqModule::KTQ_8I;
        std::optional<Values> values; // none: DefaultValues
        bool wave = false;
        Fault fault = Fault::None;
        Micros delay{0}; // answers this much later
        float noise = 0;  // every reading jitters by up to this much either way
        Port m1, m2;
    };
    // A calibrator on a module's terminals: the channels given hold these values from now
    // on (a wave stops), and the noise, when given, replaces the module's.
    struct Inputs {
        std::array<std::optional<float>, KtqModule::kChannels> values{};
        std::optional<float> noise;
    };
    struct Settings {
        std::vector<Module> modules{Module{}};
        SimLine line;         // the PC's side, until SetLine says otherwise
        Side side = Side::M1;
        Mismatch mismatch = Mismatch::Silence;
        bool lineTime = false; // pace output at the line's speed instead of all at once
        // With lineTime: one pair of wires for both ways. A request that arrives while a
        // reply is on the wire collides with it: the rest of the reply is garbage and the
        // request is lost.
        bool halfDuplex = true;
        bool verbose = false;  // every frame in and out, in hex, to the log
        std::uint32_t seed = 1; // for the garbage fault
    };

    // Between the pieces of a split reply: as long as a USB adapter's latency timer
    // holds a packet, so the whole reply still arrives within its deadline.
    static constexpr Micros kSplitPause{16000};
    // A module takes a new set-up this long after the configuration frame, as it restarts.
    static constexpr Micros kMoveDelay{200000};
    // The stray fault: one byte this long after each reply, and one per quiet interval.
    static constexpr Micros kStrayAfterReply{5000};
    static constexpr Micros kStrayInterval{1000000};
    static constexpr std::uint8_t kStrayByte = 0x00;
    static constexpr std::size_t kMaxFrame = 256; // longest Modbus RTU frame
    // The trailing bytes of the extra fault.
    static constexpr std::array<std::uint8_t, 3> kExtraBytes{0x00, 0xA5, 0xFF};

    static Values DefaultValues(KtqModule::Type type);
    // 3.5 characters of 11 bits; a fixed 1.75 ms above 19200 baud.
    static Micros Silence(std::uint32_t baud);
    static const char* FaultName(Fault fault);

    explicit KtqSimulator(const Settings& settings);

    // The PC's side of the line from now on (a program may reopen the port at other settings).
    void SetLine(const SimLine& line);
    const SimLine& Line() const { return m_line; }
    // Bytes that arrived at `now` (times never go back).
    void Receive(const std::uint8_t* data, std::size_t length, Micros now);
    // Time passed without input: ends a pending frame once the line has been silent long
    // enough, applies configurations that are due, sends stray bytes.
    void Advance(Micros now);
    // Reply bytes due by `now`, in order; empty when nothing is due.
    std::vector<std::uint8_t> TakeOutput(Micros now);
    // When Advance or TakeOutput has something to do next; nothing while idle.
    std::optional<Micros> NextDeadline() const;
    // Lines for the operator (configuration outcomes; with verbose, frames in hex).
    std::vector<std::string> TakeLog();

    // The modules as they are now, configurations applied.
    const std::vector<Module>& Modules() const { return m_modules; }
    // A technician's hands: a module connected to the line from now on, or taken off it
    // by the address it has now (a configuration it had taken stays with it). Unplugging
    // gives how many modules left the line; a configuration still due goes with them.
    void Plug(const Module& module);
    std::size_t Unplug(std::uint8_t address);
    std::size_t UnplugAll();
    // How many modules at that address took the inputs.
    std::size_t SetInputs(std::uint8_t address, const Inputs& inputs);
    // The port of a module that the PC is wired to.
    const Port& PcPort(const Module& module) const;
    Values ValuesAt(Micros now, std::size_t module = 0) const;

private:
    enum class Match { Complete, NeedMore, Invalid };
    struct Candidate {
        Match match = Match::Invalid;
        std::size_t length = 0;
        bool config = false;        // starts FF FE
        bool unknownLength = false; // function whose frame ends only at a silence
    };
    struct Chunk {
        Micros due;
        std::vector<std::uint8_t> bytes;
        std::uint32_t burst = 0; // the bytes sent back to back with it share its number
    };
    // A module's answer to one request: pieces sent at offsets from its start.
    struct Reply {
        Micros start;
        std::vector<Chunk> pieces;
        SimLine line;      // the module's port
        bool stray = false; // a stray byte follows
    };
    struct Move {
        Micros due;
        KtqModule::ConfigRecord record;
    };

    std::size_t Pending() const { return m_rx.size() - m_head; }
    const std::uint8_t* At(std::size_t offset) const { return m_rx.data() + m_head + offset; }
    bool CrcOk(std::size_t offset, std::size_t length) const;
    Candidate MatchAt(std::size_t offset) const;
    void Tick(Micros now);
    void Process(bool silence, Micros now);
    void Skip(std::size_t count);
    void FlushSkipped();
    void Handle(std::size_t length, Micros now);
    void Configure(const std::vector<std::uint8_t>& frame, Micros now);
    void ApplyMove(std::size_t module);
    void Remove(std::size_t module);
    std::vector<std::uint8_t> Answer(std::size_t module, const std::uint8_t* frame,
                                     Micros now) const;
    std::optional<Reply> Shape(std::size_t module, std::vector<std::uint8_t> reply, Micros now);
    void Transmit(std::vector<Reply> replies);
    void Enqueue(Micros due, const std::vector<std::uint8_t>& bytes);
    // A request arriving at `now` meets a reply on the wire: spoils the rest of it.
    bool Collide(Micros now);
    static void AppendCrc(std::vector<std::uint8_t>& frame);
    // Each channel's swing of the wave option at `now`.
    static Values Wave(KtqModule::Type type, Micros now);
    // A repeatable number in [-1, 1) for that channel at that moment.
    static double Jitter(std::uint32_t seed, std::size_t module, int channel, Micros now);
    std::uint32_t NextRandom();

    Settings m_settings;
    std::vector<Module> m_modules;
    std::vector<Values> m_values;
    std::vector<std::optional<Move>> m_moves;
    SimLine m_line;
    Micros m_silence;
    bool m_stray = false; // some module has the stray fault
    std::vector<std::uint8_t> m_rx;
    std::size_t m_head = 0;
    Micros m_lastByte{0};
    std::optional<Micros> m_lastActivity; // last byte in or out, for the quiet-line strays
    Micros m_lineFree{0};                 // when what is queued has all gone out
    std::size_t m_skipped = 0;
    std::deque<Chunk> m_out;
    std::uint32_t m_burst = 0;
    std::vector<std::string> m_log;
    std::uint32_t m_random;
};
