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

ModuleSearch::ModuleSearch(const Options& options) : m_options(options)
{
    auto chosen = [&](int baud, int parity) {
        return baud >= 0 && baud < kBaudCount && parity >= 0 && parity < kParityCount &&
               m_options.bauds[static_cast<std::size_t>(baud)] &&
               m_options.parities[static_cast<std::size_t>(parity)];
    };
    auto add = [&](int baud, int parity) {
        if (chosen(baud, parity) && !Contains(m_settings, {baud, parity}))
            m_settings.emplace_back(baud, parity);
    };
    add(options.currentBaud, options.currentParity);
    add(kFactoryBaud, kFactoryParity);
    for (int baud : kBaudsByUse)
        for (int parity : kParitiesByUse)
            add(baud, parity);

    for (const auto& [baud, parity] : m_settings) {
        const std::size_t count = AddressesFor(baud, parity).size();
        m_total += count;
        m_floorTotal += ProbeFloor(baud) * static_cast<Micros::rep>(count);
    }
    // Skip settings that have no address to try.
    for (; m_setting < m_settings.size(); ++m_setting) {
        m_addresses = AddressesFor(m_settings[m_setting].first, m_settings[m_setting].second);
        if (!m_addresses.empty())
            break;
    }
}

std::vector<std::uint8_t> ModuleSearch::AddressesFor(int baud, int parity) const
{
    std::vector<std::uint8_t> addresses;
    const int first = std::max<int>(1, m_options.firstAddress);
    const int last = std::min<int>(kLastAddress, m_options.lastAddress);
    if (first > last)
        return addresses;
    auto inRange = [&](int a) { return a >= first && a <= last; };
    // Where a module was last known to answer, ask its address first.
    std::optional<int> lead;
    if (baud == m_options.currentBaud && parity == m_options.currentParity)
        lead = m_options.currentAddress;
    else if (baud == kFactoryBaud && parity == kFactoryParity)
        lead = kFactoryAddress;
    if (lead && inRange(*lead))
        addresses.push_back(static_cast<std::uint8_t>(*lead));
    for (int a = first; a <= last; ++a)
        if (!lead || a != *lead)
            addresses.push_back(static_cast<std::uint8_t>(a));
    return addresses;
}

std::optional<ModuleSearch::Probe> ModuleSearch::Current() const
{
    if (m_setting >= m_settings.size() || m_address >= m_addresses.size())
        return std::nullopt;
    return Probe{m_settings[m_setting].first, m_settings[m_setting].second, m_addresses[m_address]};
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
    Advance();
    return found;
}

void ModuleSearch::Advance()
{
    if (++m_address < m_addresses.size())
        return;
    m_address = 0;
    while (++m_setting < m_settings.size()) {
        m_addresses = AddressesFor(m_settings[m_setting].first, m_settings[m_setting].second);
        if (!m_addresses.empty())
            return;
    }
}

ModuleSearch::Micros ModuleSearch::FloorLeft() const
{
    return m_floorTotal - m_floorDone;
}
