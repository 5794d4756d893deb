#pragma once
// Protocol engine of the module simulator: bytes in, bytes out, given a clock.
// It frames what arrives (by length as soon as a frame is complete, otherwise at a silence of
// 3.5 characters), answers reads of the sixteen input registers at its address, applies
// configuration frames and can misbehave on purpose. No I/O, no threads; the caller owns time.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "KtqModule.h"

class KtqSimulator {
public:
    using Micros = std::chrono::microseconds; // since any origin the caller keeps fixed

    enum class Fault { None, Silent, BadCrc, WrongAddress, Garbage, Split, Extra, Exception };

    struct Settings {
        std::uint8_t address = 1;
        KtqModule::Type type = KtqModule::KTQ_8I;
        std::optional<std::array<float, KtqModule::kChannels>> values; // none: DefaultValues
        bool wave = false;
        Fault fault = Fault::None;
        std::uint32_t baud = 9600; // sets the silence that ends a frame
        bool verbose = false;      // every frame in and out, in hex, to the log
        std::uint32_t seed = 1;    // for the garbage fault
    };

    static constexpr Micros kSplitPause{100000};
    static constexpr std::size_t kMaxFrame = 256; // longest Modbus RTU frame
    // The trailing bytes of the extra fault.
    static constexpr std::array<std::uint8_t, 3> kExtraBytes{0x00, 0xA5, 0xFF};

    static std::array<float, KtqModule::kChannels> DefaultValues(KtqModule::Type type);
    // 3.5 characters of 11 bits; a fixed 1.75 ms above 19200 baud.
    static Micros Silence(std::uint32_t baud);
    static const char* FaultName(Fault fault);

    explicit KtqSimulator(const Settings& settings);

    // Bytes that arrived at `now` (times never go back).
    void Receive(const std::uint8_t* data, std::size_t length, Micros now);
    // Time passed without input: ends a pending frame once the line has been silent long enough.
    void Advance(Micros now);
    // Reply bytes due by `now`, in order; empty when nothing is due.
    std::vector<std::uint8_t> TakeOutput(Micros now);
    // When Advance or TakeOutput has something to do next; nothing while idle.
    std::optional<Micros> NextDeadline() const;
    // Lines for the operator (configuration outcomes; with verbose, frames in hex).
    std::vector<std::string> TakeLog();

    std::uint8_t Address() const { return m_address; }
    std::array<float, KtqModule::kChannels> ValuesAt(Micros now) const;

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
    };

    std::size_t Pending() const { return m_rx.size() - m_head; }
    const std::uint8_t* At(std::size_t offset) const { return m_rx.data() + m_head + offset; }
    bool CrcOk(std::size_t offset, std::size_t length) const;
    Candidate MatchAt(std::size_t offset) const;
    void Process(bool silence, Micros now);
    void Skip(std::size_t count);
    void FlushSkipped();
    void Handle(std::size_t length, Micros now);
    std::vector<std::uint8_t> Answer(const std::uint8_t* frame, Micros now) const;
    void Send(std::vector<std::uint8_t> reply, Micros now);
    void AppendCrc(std::vector<std::uint8_t>& frame) const;
    std::uint32_t NextRandom();

    Settings m_settings;
    std::array<float, KtqModule::kChannels> m_values;
    std::uint8_t m_address;
    Micros m_silence;
    std::vector<std::uint8_t> m_rx;
    std::size_t m_head = 0;
    Micros m_lastByte{0};
    std::size_t m_skipped = 0;
    std::deque<Chunk> m_out;
    std::vector<std::string> m_log;
    std::uint32_t m_random;
};
