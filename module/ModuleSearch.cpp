#include "module/ModuleSearch.h"

#include "modbus/modbusRTU.h"
#include "modbus/RtuTiming.h"
#include "module/KtqModule.h"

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

template <class List>
bool Has(const List& list, std::uint8_t address)
{
    return std::find(list.begin(), list.end(), address) != list.end();
}

} // namespace

std::uint32_t ModuleSearch::BaudRate(int baudIndex)
{
    return baudIndex >= 0 && baudIndex < kBaudCount ? kBaudRates[baudIndex] : 0;
}

std::optional<int> ModuleSearch::BaudIndex(long rate)
{
    for (int k = 0; k < kBaudCount; ++k)
        if (static_cast<long>(BaudRate(k)) == rate)
            return k;
    return std::nullopt;
}

const char* ModuleSearch::ParityWord(int parityIndex)
{
    static const char* const words[] = {"none", "even", "odd"};
    return parityIndex >= 0 && parityIndex < kParityCount ? words[parityIndex] : "";
}

ModuleSearch::Micros ModuleSearch::ProbeFloor(int baudIndex)
{
    const std::uint32_t baud = BaudRate(baudIndex);
    return RtuTiming::WireTime(KtqModule::kReadRequestLength, baud) + RtuTiming::FrameGap(baud);
}

ModuleSearch::Micros ModuleSearch::FirstByteWait(int baudIndex, Pace pace)
{
    if (pace == Pace::Fast)
        return ProbeFloor(baudIndex) + kFastMargin;
    if (pace == Pace::Read)
        return LateLimit(baudIndex);
    return RtuTiming::FirstByteDeadline(BaudRate(baudIndex), KtqModule::kReadRequestLength,
                                        KtqModule::kTurnaround);
}

ModuleSearch::Micros ModuleSearch::LateLimit(int baudIndex)
{
    return RtuTiming::ReplyDeadline(BaudRate(baudIndex), KtqModule::kReadRequestLength,
                                    KtqModule::kReadReplyLength, KtqModule::kTurnaround);
}

std::size_t ModuleSearch::RecheckWindow(int baudIndex)
{
    // Probes go out no closer than a fast wait apart. A byte heard after the latest was
    // sent comes from one sent at most LateLimit before it; one more for a request
    // that went out while that byte was on its way to us.
    return static_cast<std::size_t>(LateLimit(baudIndex) / FirstByteWait(baudIndex, Pace::Fast)) + 2;
}

ModuleSearch::ModuleSearch(const Options& options)
    : m_pace(options.pace), m_leadPace(options.leadPace == Pace::Read ? Pace::Read : Pace::Careful)
{
    const int first = std::max<int>(1, options.firstAddress);
    const int last = std::min<int>(kHighestAddress, options.lastAddress);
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
    m_leads = m_probes.size();
    for (const auto& [baud, parity] : settings)
        for (int address = first; address <= last; ++address) {
            const Probe p{baud, parity, static_cast<std::uint8_t>(address)};
            if (chosen(baud, parity, address) && !isLead(p))
                m_probes.push_back(p);
        }
    for (std::size_t i = 0; i < m_probes.size(); ++i)
        m_floorTotal += Floor(i);
    Plan();
}

ModuleSearch::ModuleSearch(std::vector<Probe> probes) : m_probes(std::move(probes)), m_pace(Pace::Read)
{
    for (std::size_t i = 0; i < m_probes.size(); ++i)
        m_floorTotal += Floor(i);
    Plan();
}

ModuleSearch::Pace ModuleSearch::PaceOf(std::size_t planIndex) const
{
    if (planIndex < m_leads)
        return m_pace == Pace::Read ? Pace::Read : m_leadPace;
    return m_pace;
}

ModuleSearch::Pace ModuleSearch::CarefulPace() const
{
    return m_pace == Pace::Read ? Pace::Read : Pace::Careful;
}

ModuleSearch::Micros ModuleSearch::Floor(std::size_t planIndex) const
{
    const int baud = m_probes[planIndex].baud;
    const Pace pace = PaceOf(planIndex);
    return pace == Pace::Fast ? ProbeFloor(baud) : FirstByteWait(baud, pace);
}

bool ModuleSearch::SameSetting(const Probe& a) const
{
    return m_setting && m_setting->baud == a.baud && m_setting->parity == a.parity;
}

bool ModuleSearch::FoundAt(const Probe& p) const
{
    return std::any_of(m_found.begin(), m_found.end(), [&](const Found& f) {
        return f.at.baud == p.baud && f.at.parity == p.parity && f.at.address == p.address;
    });
}

std::optional<ModuleSearch::Probe> ModuleSearch::Current() const
{
    if (m_step.kind != Step::Kind::Probe)
        return std::nullopt;
    return m_step.probe;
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

void ModuleSearch::Plan()
{
    auto listen = [this] {
        m_step = Step{};
        m_step.kind = Step::Kind::Listen;
        m_step.probe = *m_setting;
        // The stray bytes' frame-end silence on top, so the last of them is handed over.
        m_step.listen = LateLimit(m_setting->baud) + RtuTiming::FrameGap(BaudRate(m_setting->baud));
    };
    if (m_goBack && m_unsettled)
        return listen();
    if (!m_askAgain.empty())
        return Ask({m_setting->baud, m_setting->parity, m_askAgain.front()}, CarefulPace(), true);
    if (m_done < m_probes.size()) {
        const Probe& p = m_probes[m_done];
        if (SameSetting(p))
            return Ask(p, PaceOf(m_done), false);
        // The line's setting changes: what is still due at this one is heard first.
        if (m_unsettled)
            return listen();
        CloseSetting();
        m_setting = Probe{p.baud, p.parity, 0};
        return Ask(p, PaceOf(m_done), false);
    }
    if (m_unsettled)
        return listen();
    CloseSetting();
    m_step = Step{};
}

void ModuleSearch::Ask(const Probe& p, Pace pace, bool again)
{
    const bool careful = pace != Pace::Fast;
    m_step = Step{};
    m_step.kind = Step::Kind::Probe;
    m_step.probe = p;
    m_step.careful = careful;
    m_step.firstByte = FirstByteWait(p.baud, pace);
    m_again = again;
    // A lead asked as long as a read, ahead of a fast sweep (the look before a
    // configuration): its reply, should it come later still, counts like a sweep's.
    const bool leadInSweep = pace == Pace::Read && m_pace == Pace::Fast && !again;
    if (!careful || leadInSweep) {
        m_recent.push_back(p.address);
        while (m_recent.size() > RecheckWindow(p.baud))
            m_recent.pop_front();
        m_unsettled = true;
    }
}

bool ModuleSearch::Record(const std::uint8_t* reply, std::size_t length)
{
    if (m_step.kind != Step::Kind::Probe)
        return false;
    const std::size_t before = m_found.size();
    const Probe p = m_step.probe;
    const bool silent = !reply || length == 0;
    if (m_step.careful) {
        Judge(p, reply, length);
    } else {
        Take(m_late.Add(reply, length));
        CheckNoise();
    }
    // A whole wait without a byte: a reply begun before it will not be finished.
    if (silent && m_late.Waiting()) {
        Take(m_late.Settle());
        CheckNoise();
    }
    if (m_again) {
        m_askAgain.erase(m_askAgain.begin());
    } else {
        m_floorDone += Floor(m_done);
        ++m_done;
    }
    Plan();
    return m_found.size() > before;
}

bool ModuleSearch::Stray(const std::uint8_t* bytes, std::size_t length)
{
    const std::size_t before = m_found.size();
    Take(m_late.Add(bytes, length));
    CheckNoise();
    return m_found.size() > before;
}

bool ModuleSearch::Listened()
{
    if (m_step.kind != Step::Kind::Listen)
        return false;
    const std::size_t before = m_found.size();
    Take(m_late.Settle());
    CheckNoise();
    // Every reply to the fast probes is over: nothing more can come late.
    m_unsettled = false;
    if (m_goBack) {
        m_goBack = false;
        for (std::uint8_t address : m_recent)
            if (!FoundAt({m_setting->baud, m_setting->parity, address}) && !Has(m_askAgain, address))
                m_askAgain.push_back(address);
        m_asking = m_askAgain;
        m_recent.clear();
    }
    Plan();
    return m_found.size() > before;
}

void ModuleSearch::Judge(const Probe& p, const std::uint8_t* reply, std::size_t length)
{
    if (!reply || length == 0)
        return;
    Found f;
    f.at = p;
    const std::int32_t result = codec.checkReadReply(reply, static_cast<std::uint32_t>(length), p.address,
                                                     KtqModule::kReadFunction, f.raw.data());
    // A gateway's "nothing answered behind it" is silence at this address.
    if (modbusRTU::IsGatewayNoTarget(result))
        return;
    // Any other exception is a device all the same: it answered at this address and
    // setting, though it would not be read.
    if (result == modbusRTU::Ok || modbusRTU::IsException(result)) {
        if (result != modbusRTU::Ok) {
            f.raw.fill(0);
            f.exception = length >= 3 ? reply[2] : 0xFF;
        }
        if (!FoundAt(p))
            m_found.push_back(f);
        return;
    }
    ++m_bad;
    // Its own address, a broken CRC: a module is there, the line spoils its replies.
    if (result == modbusRTU::CrcMismatch) {
        m_damaged.push_back(p);
        return;
    }
    m_noiseHere = true;
}

void ModuleSearch::Take(const std::vector<LateReplyReader::Reply>& replies)
{
    for (const LateReplyReader::Reply& r : replies) {
        // A gateway's word that nobody answered is no evidence of anything on the line.
        if (r.exception && (r.code == 0x0A || r.code == 0x0B))
            continue;
        // Only an address asked lately at this setting can be answering late; anything
        // else (a module answering with another address, a reply out of nowhere) is
        // no evidence of a module but of something on the line.
        if (!m_setting || (!Has(m_recent, r.address) && !Has(m_asking, r.address))) {
            Noise();
            continue;
        }
        Found f;
        f.at = Probe{m_setting->baud, m_setting->parity, r.address};
        f.raw = r.raw;
        f.exception = r.exception ? (r.code ? r.code : 0xFF) : 0;
        if (!FoundAt(f.at))
            m_found.push_back(f);
    }
}

void ModuleSearch::Noise()
{
    m_noiseHere = true;
    if (m_unsettled)
        m_goBack = true;
}

void ModuleSearch::CheckNoise()
{
    if (m_late.TakeNoise())
        Noise();
}

void ModuleSearch::CloseSetting()
{
    if (!m_setting)
        return;
    Take(m_late.Settle());
    CheckNoise();
    const Probe s = *m_setting;
    auto here = [&](const Probe& p) { return p.baud == s.baud && p.parity == s.parity; };
    if (m_noiseHere && std::none_of(m_found.begin(), m_found.end(), [&](const Found& f) { return here(f.at); }) &&
        std::none_of(m_damaged.begin(), m_damaged.end(), here))
        m_unreadable.push_back(s);
    m_noiseHere = false;
    m_recent.clear();
    m_asking.clear();
    m_askAgain.clear();
    m_late.Clear();
    m_unsettled = false;
    m_goBack = false;
}

std::vector<ModuleSearch::Probe> ModuleSearch::Damaged() const
{
    std::vector<Probe> damaged;
    for (const Probe& p : m_damaged)
        if (!FoundAt(p) && std::none_of(damaged.begin(), damaged.end(), [&](const Probe& d) {
                return d.baud == p.baud && d.parity == p.parity && d.address == p.address;
            }))
            damaged.push_back(p);
    return damaged;
}

ModuleSearch::Micros ModuleSearch::FloorLeft() const
{
    return m_floorTotal - m_floorDone;
}
