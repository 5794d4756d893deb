#pragma once
// The search for modules whose address and line settings are not known: which
// probe comes next, what each costs on the wire, and what was found. Pure: the
// caller sends each probe's request, waits for its reply or its deadline, and
// hands the outcome back.
//
// Order: first the two places a module most likely is (the port's current setting
// at its current address, the factory setting 9600 Even at address 1), then every
// address of the port's current setting, of the factory setting, and of the other
// settings from the most common up; within a setting, addresses upwards.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class ModuleSearch {
public:
    using Micros = std::chrono::microseconds;

    static constexpr int kBaudCount = 8;   // list indexes of the baud rates
    static constexpr int kParityCount = 3; // 0 "Node", 1 "Even", 2 "Odd"
    static constexpr std::uint8_t kLastAddress = 247; // highest unicast address
    static constexpr int kFactoryBaud = 3;   // 9600
    static constexpr int kFactoryParity = 1; // Even
    static constexpr std::uint8_t kFactoryAddress = 1;

    struct Options {
        std::uint8_t firstAddress = 1;
        std::uint8_t lastAddress = kLastAddress;
        std::array<bool, kBaudCount> bauds{true, true, true, true, true, true, true, true};
        std::array<bool, kParityCount> parities{true, true, true};
        // The port's settings now; tried first.
        int currentBaud = kFactoryBaud;
        int currentParity = kFactoryParity;
        std::uint8_t currentAddress = kFactoryAddress;
    };

    struct Probe {
        int baud = 0;   // list index
        int parity = 0; // list index
        std::uint8_t address = 0;
    };

    struct Found {
        Probe at;
        std::array<std::uint32_t, 8> raw{}; // the eight channel values as sent
    };

    static std::uint32_t BaudRate(int baudIndex);
    // A probe without an answer costs the request on the wire and the wait for the
    // first byte of the reply.
    static Micros ProbeFloor(int baudIndex);

    explicit ModuleSearch(const Options& options);
    // Exactly these probes, in this order (checking where a configured module went).
    explicit ModuleSearch(std::vector<Probe> probes);

    // Nothing when the search is over (or nothing was chosen to try).
    std::optional<Probe> Current() const;
    // The read request of the current probe (8 bytes).
    std::array<std::uint8_t, 8> Request() const;
    // The outcome of the current probe: its reply bytes, or none for no reply.
    // Moves on to the next probe; true when the reply found a module.
    bool Record(const std::uint8_t* reply, std::size_t length);

    std::size_t Total() const { return m_probes.size(); }
    std::size_t Done() const { return m_done; }
    std::size_t BadReplies() const { return m_bad; }
    const std::vector<Found>& Results() const { return m_found; }
    // The sum of the floors of the probes still to come.
    Micros FloorLeft() const;
    // The sum of the floors of every probe of the search.
    Micros FloorTotal() const { return m_floorTotal; }

private:
    std::vector<Probe> m_probes; // in the order tried
    std::size_t m_done = 0;
    std::size_t m_bad = 0;
    Micros m_floorTotal{0};
    Micros m_floorDone{0};
    std::vector<Found> m_found;
};
