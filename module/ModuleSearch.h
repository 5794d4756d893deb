#pragma once
// The search for modules whose address and line settings are not known: which
// probe comes next, how long it listens, what each costs on the wire, and what was
// found. Pure: the caller sends each probe's request, waits for its reply or its
// first-byte deadline, listens when told to, and hands back what it heard.
//
// Order: first the two places a module most likely is (the port's current setting
// at its current address, the factory setting 9600 Even at address 1), then every
// address of the port's current setting, of the factory setting, and of the other
// settings from the most common up; within a setting, addresses upwards.
//
// Pace. Careful: each probe waits for a first byte as long as a module may take (the
// request on the wire, the turnaround, the adapter margin). Fast (the sweeps): the
// next probe goes out once the request and the frame-end silence are over, and what
// comes later is evidence. A reply carries its address and a CRC, so a whole valid
// reply that comes late is a module at the address it names, at the setting in force.
// Any other late bytes (noise, a reply cut short or garbled by a collision with a
// later request) send the search back: it listens until every reply still due is
// over, then asks the recent addresses again, one at a time, carefully. At the end of
// a setting it listens once for as long as the last probes' replies may take. So a
// module the careful search finds is found here too, whether its reply comes whole
// or collides with a later request.

#include "module/LateReplyReader.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class ModuleSearch {
public:
    using Micros = std::chrono::microseconds;

    static constexpr int kBaudCount = 8;   // list indexes of the baud rates
    static constexpr int kParityCount = 3; // 0 "Node", 1 "Even", 2 "Odd"
    // A search ends at the highest standard unicast address unless widened; modules
    // take any address up to 255, and so does everything that reads them.
    static constexpr std::uint8_t kLastAddress = 247;
    static constexpr std::uint8_t kHighestAddress = 255;
    static constexpr int kFactoryBaud = 3;   // 9600
    static constexpr int kFactoryParity = 1; // Even
    static constexpr std::uint8_t kFactoryAddress = 1;
    // A fast probe listens this much beyond the request and the frame-end silence
    // (the host's timers).
    static constexpr Micros kFastMargin{1000};

    // Read: as long as a read waits for its whole reply (checking a configured module,
    // whose turnaround may be anything a read accepts).
    enum class Pace { Careful, Fast, Read };

    struct Options {
        std::uint8_t firstAddress = 1;
        std::uint8_t lastAddress = kLastAddress;
        std::array<bool, kBaudCount> bauds{true, true, true, true, true, true, true, true};
        std::array<bool, kParityCount> parities{true, true, true};
        // The port's settings now; tried first.
        int currentBaud = kFactoryBaud;
        int currentParity = kFactoryParity;
        std::uint8_t currentAddress = kFactoryAddress;
        // The sweeps' pace; the two likeliest places are asked at `leadPace`, carefully
        // unless told to wait as long as a read.
        Pace pace = Pace::Fast;
        Pace leadPace = Pace::Careful;
    };

    struct Probe {
        int baud = 0;   // list index
        int parity = 0; // list index
        std::uint8_t address = 0;
    };

    struct Found {
        Probe at;
        std::array<std::uint32_t, 8> raw{}; // the eight channel values as sent
        // A device answered with this exception instead of its values: it is there, but
        // nothing was read (raw means nothing). 0 for a read.
        std::uint8_t exception = 0;
    };

    // What the caller does now.
    struct Step {
        enum class Kind { Probe, Listen, Over };
        Kind kind = Kind::Over;
        Probe probe;          // Probe: whom to ask; Listen: the setting (address 0)
        bool careful = true;  // Probe
        Micros firstByte{0};  // Probe: no byte by then, from the start of the request: silence
        Micros listen{0};     // Listen: how long, bytes or not
    };

    static std::uint32_t BaudRate(int baudIndex);
    // The list index of a rate in bits per second; none for a rate the module lacks.
    static std::optional<int> BaudIndex(long rate);
    // "none", "even", "odd" by list index (the words of options, INI keys and JSON);
    // empty for none of them.
    static const char* ParityWord(int parityIndex);
    // The least a probe without an answer can cost: the request on the wire and the
    // frame-end silence after it.
    static Micros ProbeFloor(int baudIndex);
    // How long a probe waits for the first byte of a reply, by pace.
    static Micros FirstByteWait(int baudIndex, Pace pace);
    // From the start of a request, when the last byte of any reply to it is over.
    static Micros LateLimit(int baudIndex);
    // How many fast probes back a late byte may come from (and a collided request
    // may lie), counted from the latest one sent.
    static std::size_t RecheckWindow(int baudIndex);

    explicit ModuleSearch(const Options& options);
    // Exactly these probes, in this order, each waiting as long as a read (checking
    // where a configured module went).
    explicit ModuleSearch(std::vector<Probe> probes);

    const Step& Next() const { return m_step; }
    // The probe to send now; nothing while listening or when the search is over.
    std::optional<Probe> Current() const;
    // The read request of the current probe (8 bytes).
    std::array<std::uint8_t, 8> Request() const;
    // The outcome of the current probe: its reply bytes, or none for no reply.
    // Moves on; true when a module was found (by these bytes or a late reply in them).
    bool Record(const std::uint8_t* reply, std::size_t length);
    // Bytes that came outside any probe's wait; true when they found a module.
    bool Stray(const std::uint8_t* bytes, std::size_t length);
    // The current Listen step's time is over. Moves on; true when a module was found.
    bool Listened();

    std::size_t Total() const { return m_probes.size(); }
    // Probes of the plan asked so far (asking again does not count).
    std::size_t Done() const { return m_done; }
    std::size_t BadReplies() const { return m_bad; }
    // Each module once, in the order found.
    const std::vector<Found>& Results() const { return m_found; }
    // Addresses whose reply to a careful probe failed its CRC, where no good reply came.
    std::vector<Probe> Damaged() const;
    // Settings (address 0) where bytes came but neither a module nor a damaged reply.
    const std::vector<Probe>& Unreadable() const { return m_unreadable; }
    // The sum of the floors of the probes still to come.
    Micros FloorLeft() const;
    // The sum of the floors of every probe of the search: a fast probe's ProbeFloor, a
    // careful one's first-byte wait.
    Micros FloorTotal() const { return m_floorTotal; }

private:
    // How long a probe of the plan waits for its first byte, by pace.
    Pace PaceOf(std::size_t planIndex) const;
    Pace CarefulPace() const;
    Micros Floor(std::size_t planIndex) const;
    bool SameSetting(const Probe& a) const;
    bool FoundAt(const Probe& p) const;
    void Plan();
    void Ask(const Probe& p, Pace pace, bool again);
    void Judge(const Probe& p, const std::uint8_t* reply, std::size_t length);
    void Take(const std::vector<LateReplyReader::Reply>& replies);
    void Noise();
    void CheckNoise();
    void CloseSetting();

    std::vector<Probe> m_probes; // in the order tried
    Pace m_pace = Pace::Careful;
    Pace m_leadPace = Pace::Careful;
    std::size_t m_leads = 0;     // the first probes of the plan, asked carefully
    std::size_t m_done = 0;
    std::size_t m_bad = 0;
    Micros m_floorTotal{0};
    Micros m_floorDone{0};
    std::vector<Found> m_found;
    std::vector<Probe> m_damaged;
    std::vector<Probe> m_unreadable;

    Step m_step;
    bool m_again = false;                  // the current probe asks again
    std::optional<Probe> m_setting;        // the line's setting now (address 0)
    std::deque<std::uint8_t> m_recent;     // fast probes whose replies may still come, latest last
    std::vector<std::uint8_t> m_askAgain;    // to ask again, carefully, in order
    std::vector<std::uint8_t> m_asking;    // the addresses of this going back
    bool m_unsettled = false;              // fast probes out whose replies may still come
    bool m_goBack = false;
    bool m_noiseHere = false;              // bytes that were no reply, at this setting
    LateReplyReader m_late;
};
