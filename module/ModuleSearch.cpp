#include "ModuleSearch.h"

#include "KtqModule.h"
#include "RtuTiming.h"
#include "modbusRTU.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kBaudRates[ModuleSearch::kBaudCount] = {1200,  2400,  4800,  9600,
                                                               19200, 38400, 57600, 115200};
// Most common first: the factory rate, then the usual faster ones, then the slow.
constexpr int kBaudsByUse[ModuleSearch::kBaudCount] = {3, 4, 7, 5, 6, 2, 1, 0};
constexpr int kParitiesByUse[ModuleSearch::kParityCount] = {1, 0, 2}; // Even, Node, Odd

// Stateless; a copy of its own keeps this library free of the program's instance.
const modbusRTU codec;

bool Contains(const std::vector<std::pair<int, int>>& list, std::pair<int, int> item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

std::uint32_t ModuleSearch::BaudRate(int baudIndex)
{
    return baudIndex >= 0 && baudIndex < kBaudCount ? kBaudRates[baudIndex] : 0;
}

ModuleSearch::Micros ModuleSearch::ProbeFloor(int baudIndex)
{
    return RtuTiming::FirstByteDeadline(BaudRate(baudIndex), KtqModule::kReadRequestLength,
                                        KtqModule::kTurnaround);
}

ModuleSearch::ModuleSearch(const Options& options)
{
    const int first = std::max<int>(1, options.firstAddress);
    const int last = std::min<int>(kLastAddress, options.lastAddress);
    auto chosen = [&](int baud, int parity, int address) {
        return baud >= 0 && baud < kBaudCount && parity >= 0 && parity < kParityCount &&
               options.bauds[static_cast<std::size_t>(baud)] &&
               options.parities[static_cast<std::size_t>(parity)] && address >= first &&
               address <= last;
    };
    std::vector<std::pair<int, int>> settings;
    auto addSetting = [&](int baud, int parity) {
        if (!Contains(settings, {baud, parity}))
            settings.emplace_back(baud, parity);
    };
    addSetting(options.currentBaud, options.currentParity);
    addSetting(kFactoryBaud, kFactoryParity);
    for (int baud : kBaudsByUse)
        for (int parity : kParitiesByUse)
            addSetting(baud, parity);

    // Where a module most likely is, asked before anything else: the port's own
    // setting at its address, then the factory setting at address 1.
    const Probe leads[] = {{options.currentBaud, options.currentParity, options.currentAddress},
                           {kFactoryBaud, kFactoryParity, kFactoryAddress}};
    auto same = [](const Probe& a, const Probe& b) {
        return a.baud == b.baud && a.parity == b.parity && a.address == b.address;
    };
    auto isLead = [&](const Probe& p) {
        return std::any_of(std::begin(leads), std::end(leads), [&](const Probe& l) { return same(l, p); });
    };
    for (const Probe& lead : leads)
        if (chosen(lead.baud, lead.parity, lead.address) &&
            std::none_of(m_probes.begin(), m_probes.end(), [&](const Probe& p) { return same(p, lead); }))
            m_probes.push_back(lead);
    for (const auto& [baud, parity] : settings)
        for (int address = first; address <= last; ++address) {
            const Probe p{baud, parity, static_cast<std::uint8_t>(address)};
            if (chosen(baud, parity, address) && !isLead(p))
                m_probes.push_back(p);
        }
    for (const Probe& p : m_probes)
        m_floorTotal += ProbeFloor(p.baud);
}

ModuleSearch::ModuleSearch(std::vector<Probe> probes) : m_probes(std::move(probes))
{
    for (const Probe& p : m_probes)
        m_floorTotal += ProbeFloor(p.baud);
}

std::optional<ModuleSearch::Probe> ModuleSearch::Current() const
{
    if (m_done >= m_probes.size())
        return std::nullopt;
    return m_probes[m_done];
}

std::array<std::uint8_t, 8> ModuleSearch::Request() const
{
    std::array<std::uint8_t, 8> frame{};
    std::uint8_t length = 0;
    if (const auto probe = Current())
        codec.packReadInputRegisters(frame.data(), length, probe->address,
                                         KtqModule::kFirstRegister, KtqModule::kRegisterCount);
    return frame;
}

bool ModuleSearch::Record(const std::uint8_t* reply, std::size_t length)
{
    const auto probe = Current();
    if (!probe)
        return false;
    bool found = false;
    if (reply && length > 0) {
        Found f;
        f.at = *probe;
        const std::int32_t result =
            codec.checkReadReply(reply, static_cast<std::uint32_t>(length), probe->address,
                                     KtqModule::kReadFunction, f.raw.data());
        // An exception reply is a module too: it answered at this address and setting.
        if (result == modbusRTU::Ok || modbusRTU::IsException(result)) {
            if (result != modbusRTU::Ok)
                f.raw.fill(0);
            m_found.push_back(f);
            found = true;
        } else {
            ++m_bad;
        }
    }
    m_floorDone += ProbeFloor(probe->baud);
    ++m_done;
    return found;
}

ModuleSearch::Micros ModuleSearch::FloorLeft() const
{
    return m_floorTotal - m_floorDone;
}
