/*
 * Decides, one step at a time, how modules that arrive on a line one after another are each given
 * a free address, checked and listed. Next() hands the caller a Step to carry out; the caller
 * reports back through Looked, Swept, Sent or Recorded, and the report moves the phase: Waiting,
 * Checking, Sending, Verifying, Removing, then Waiting again. m_stage is the position inside a
 * phase and m_asked remembers which question the next Looked answers. A row in m_row goes out
 * ahead of everything else, so the list is up to date before the line is touched again or the run
 * ends. Nothing here does I/O on the line or the file itself.
 */
#include "line/CommissionPlan.h"

#include "line/ConfigRefusal.h"
#include "modbus/modbusRTU.h"
#include "modbus/WallClock.h"
#include "module/KtqModule.h"
#include "records/ReadingLog.h"

#include <algorithm>

namespace {

// Two probes are the same place on the line when baud, parity and address all agree; Arrivals and
// the Taken look use this to avoid asking one place twice.
bool Same(const ModuleSearch::Probe& a, const ModuleSearch::Probe& b)
{
    return a.baud == b.baud && a.parity == b.parity && a.address == b.address;
}

} // namespace

// CommissionList cannot be copied, so m_list refers to the caller's own list: rows the caller
// appends during the run are seen by FreeAddress.
CommissionPlan::CommissionPlan(const Target& target, const CommissionList& list) : m_target(target), m_list(list)
{
    m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "等待连接模块 (%1)..."), {Where(Factory())});
}

ModuleSearch::Probe CommissionPlan::Factory()
{
    return {ModuleSearch::kFactoryBaud, ModuleSearch::kFactoryParity, ModuleSearch::kFactoryAddress};
}

Phrase CommissionPlan::Where(const ModuleSearch::Probe& at)
{
    return Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "%1, 地址 %2"),
                  {LineCheck::Setting(at.baud, at.parity), std::to_string(at.address)});
}

// Ends the run and returns the matching step, so Next() can return it directly. The report methods
// drop the returned step; the following Next() builds it again from m_end, after any row still
// held in m_row.
CommissionPlan::Step CommissionPlan::Stop(End end, Phrase why)
{
    m_end = end;
    m_phase = Phase::Stopped;
    m_status = std::move(why);
    Step s;
    s.kind = Step::Kind::Stop;
    s.end = end;
    return s;
}

// Call it once per step carried out, with the report in between: in Waiting, Verifying and
// Removing it advances m_stage as it hands a step out, so an extra call would skip a question.
// Record, Sweep, Send and Stop are repeated until their report or for good.
CommissionPlan::Step CommissionPlan::Next()
{
    Step s;
    // A row due is written first, even when the run is over.
    if (m_row) {
        // The same row is handed out again until Recorded() clears m_row.
        s.kind = Step::Kind::Record;
        s.row = *m_row;
        return s;
    }
    if (m_end) {
        s.kind = Step::Kind::Stop;
        s.end = *m_end;
        return s;
    }
    // A pause, sweep or send leaves this at None, so a Looked that follows one of them changes
    // nothing.
    m_asked = Ask::None;
    switch (m_phase) {
    case Phase::Waiting: return Waiting();
    case Phase::Checking:
        s.kind = Step::Kind::Sweep;
        s.probes = {*m_candidate};
        return s;
    case Phase::Sending: {
        // Built on every pass through this phase, though only the last stage uses it: a
        // configuration that is refused stops the run at stage 0, before a "sent" row exists. The
        // call is given the address less one, so address 5 goes in as 4.
        const auto config = KtqModule::MakeConfigRecord(m_newAddress - 1, m_target.m1.mode, m_target.m1.parity,
                                                        m_target.m1.baud, m_target.m2.mode, m_target.m2.parity,
                                                        m_target.m2.baud);
        if (!config.record)
            return Stop(End::Full, Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "配置无效,未发送配置")));
        if (m_stage == 0) {
            // Where the module is to answer, someone else may answer already.
            m_stage = 1;
            // The module's present place is left out, because it would answer there itself and its
            // own address would look taken.
            for (const ModuleSearch::Probe& p : m_verify)
                if (!Same(p, *m_candidate))
                    s.probes.push_back(p);
            if (!s.probes.empty()) {
                m_asked = Ask::Taken;
                s.kind = Step::Kind::Look;
                return s;
            }
        }
        // Reached when the look found nobody, or when there was no other place to ask. Recorded()
        // moves on to stage 2 once the row is on disk.
        if (m_stage == 1) {
            // The journal: on disk before the frame can be.
            m_row = MakeRow(CommissionList::Verdict::Sent);
            s.kind = Step::Kind::Record;
            s.row = *m_row;
            return s;
        }
        if (m_stage == 2) {
            // The last word before the frame: still one module, the same, alone.
            m_asked = Ask::Final;
            s.kind = Step::Kind::Look;
            s.probes = {*m_candidate};
            return s;
        }
        // Stage 3, set by a good final look. The step stays Send until Sent() is called.
        const KtqModule::ConfigRecord& r = *config.record;
        // The buffer gets the full frame size first, since the packer writes through a raw
        // pointer, and is then cut to the length it reports.
        s.frame.resize(KtqModule::kConfigFrameLength);
        std::uint8_t length = 0;
        modbusRTU().packModuleConfig(s.frame.data(), length, r.localAddress, r.m1Mode, r.modbus1_check,
                                     r.modbus1_rate, r.m2Mode, r.modbus2_check, r.modbus2_rate);
        s.frame.resize(length);
        s.kind = Step::Kind::Send;
        s.probes = {*m_candidate};
        return s;
    }
    case Phase::Verifying:
        // Pause, then the new settings, then the old one. A module found at a new setting sets
        // m_row, so the old-setting look is only reached when the new ones stayed quiet.
        switch (m_stage++) {
        case 0:
            s.kind = Step::Kind::Pause;
            s.span = kSettle;
            return s;
        case 1:
            if (!m_verify.empty()) {
                m_asked = Ask::Verify;
                s.kind = Step::Kind::Look;
                s.probes = m_verify;
                return s;
            }
            // With no new setting to ask, the old one is the only question left, and its answer
            // settles the verdict.
            [[fallthrough]];
        default:
            m_asked = Ask::Old;
            s.kind = Step::Kind::Look;
            s.probes = {*m_candidate};
            return s;
        }
    case Phase::Removing:
        // One round is watch, arrival, confirm, pause. A break leaves only the inner switch, so a
        // stage with nothing to ask goes straight on to the next one in the same call.
        for (;;)
            switch (m_stage++) {
            case 0:
                m_asked = Ask::Watch;
                s.kind = Step::Kind::Look;
                s.probes = m_watch;
                return s;
            case 1:
                // Asked only while the last module still answers; once it is quiet, a module at
                // the factory setting is simply the next one, and Waiting will find it.
                if (m_stillThere && !Arrivals().empty()) {
                    m_asked = Ask::Arrival;
                    s.kind = Step::Kind::Look;
                    s.probes = Arrivals();
                    return s;
                }
                break;
            case 2:
                // A newcomer: is the last one really still there, or was it swapped?
                if (m_arrived) {
                    m_asked = Ask::Confirm;
                    s.kind = Step::Kind::Look;
                    s.probes = m_watch;
                    return s;
                }
                break;
            default:
                m_stage = 0;
                s.kind = Step::Kind::Pause;
                s.span = kRound;
                return s;
            }
    case Phase::Stopped: break;
    }
    s.kind = Step::Kind::Stop;
    return s;
}

// First asks after each "sent" row from an earlier run, one look per row, then goes round: factory
// setting, the place the last module was found, now and then a full search, pause.
CommissionPlan::Step CommissionPlan::Waiting()
{
    Step s;
    // A module a cut run left unverified may still be on the line, at its new address.
    if (!m_resumeRead) {
        // Read once only. Rows this run marks "sent" later are settled by its own Verifying phase
        // and must not be taken for leftovers.
        m_resumeRead = true;
        for (const CommissionList::Row& r : m_list.Rows())
            if (r.verdict == CommissionList::Verdict::Sent)
                m_resume.push_back(r);
    }
    while (m_stage == 0 && !m_resume.empty()) {
        m_resumed = m_resume.front();
        m_resume.erase(m_resume.begin());
        for (const ConfigProbes::Step& step : ConfigProbes::NewSettings(m_resumed->address, m_resumed->m1, m_resumed->m2))
            s.probes.push_back(step.probe);
        // A row whose settings give nothing to ask is passed over and stays "sent".
        if (s.probes.empty())
            continue;
        m_asked = Ask::Resume;
        s.kind = Step::Kind::Look;
        m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "正在查看地址 %1 (已发送, 未验证) 的模块是否还在线路上..."),
                          {std::to_string(m_resumed->address)});
        return s;
    }
    for (;;)
        switch (m_stage++) {
        case 0:
            // Said before the next module is touched.
            if (!FreeAddress())
                return Stop(End::Full, NoneFree());
            m_asked = Ask::Factory;
            s.kind = Step::Kind::Look;
            s.probes = {Factory()};
            return s;
        case 1:
            // Modules from one batch often share a setting, so the place where the previous one
            // was found is tried as well, unless that is the factory setting just asked.
            if (m_last && !Same(*m_last, Factory())) {
                m_asked = Ask::Last;
                s.kind = Step::Kind::Look;
                s.probes = {*m_last};
                return s;
            }
            break;
        case 2:
            // The search is kept for after kSearchAfter fruitless rounds, and the count starts
            // again so the quick looks get their turn between searches.
            if (m_quietRounds >= kSearchAfter) {
                m_quietRounds = 0;
                m_asked = Ask::Search;
                s.kind = Step::Kind::Search;
                s.search.pace = ModuleSearch::Pace::Fast;
                if (m_last) {
                    s.search.currentBaud = m_last->baud;
                    s.search.currentParity = m_last->parity;
                    s.search.currentAddress = m_last->address;
                }
                return s;
            }
            break;
        default:
            m_stage = 0;
            ++m_quietRounds;
            s.kind = Step::Kind::Pause;
            s.span = kRound;
            return s;
        }
}

// Places where a next module could show up while the last is still connected: the factory setting
// and where the last one was found. Places in m_watch are dropped, as an answer there is the last
// module itself. For a module found at the factory setting and now watched at address 5, that
// leaves one probe; had it ignored the frame, none.
std::vector<ModuleSearch::Probe> CommissionPlan::Arrivals() const
{
    std::vector<ModuleSearch::Probe> out;
    for (const auto& p : {std::optional<ModuleSearch::Probe>(Factory()), m_last}) {
        if (!p || std::any_of(m_watch.begin(), m_watch.end(), [&](const auto& w) { return Same(w, *p); }) ||
            std::any_of(out.begin(), out.end(), [&](const auto& o) { return Same(o, *p); }))
            continue;
        out.push_back(*p);
    }
    return out;
}

// Takes the answer to the question in m_asked. `found` is the module that answered, if one did;
// `damaged` is read as two modules answering at once.
void CommissionPlan::Looked(const std::optional<ModuleSearch::Found>& found, bool damaged)
{
    switch (m_asked) {
    case Ask::Resume: {
        const CommissionList::Row left = *m_resumed;
        m_resumed.reset();
        if (!found && !damaged) {
            m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "等待连接模块 (%1)..."), {Where(Factory())});
            return; // not there: the row stays "sent", its address taken
        }
        m_newAddress = left.address;
        // Record and MakeRow read type and ports from m_target, so it is swapped for the old row's
        // settings and put back afterwards. The row is copied into m_row before that, so restoring
        // does not alter it.
        const Target run = m_target;
        // Its row is completed with the settings it was sent, which may not be this run's.
        m_target.type = left.type;
        m_target.m1 = left.m1;
        m_target.m2 = left.m2;
        if (damaged)
            TwoModules();
        else
            Record(CommissionList::Verdict::Verified, Phrase(), found);
        m_target = run;
        return;
    }
    case Ask::Factory:
    case Ask::Last:
    case Ask::Search:
        if (!found)
            return;
        m_candidate = found->at;
        // Kept for the final look: a reply that was an exception and now is not, or the reverse,
        // is taken as a different module.
        m_candidateException = found->exception != 0;
        m_phase = Phase::Checking;
        m_stage = 0;
        m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "找到模块 (%1), 正在检查线路上是否只有它..."),
                          {Where(found->at)});
        return;
    case Ask::Final:
        if (damaged || (found && (found->exception != 0) != m_candidateException)) {
            // The "sent" row is already on disk but no frame went out, so it is withdrawn and the
            // address becomes free. Setting m_row before Stop is enough for it to be written
            // before the run ends.
            m_row = MakeRow(CommissionList::Verdict::Withdrawn);
            Stop(End::Several,
                 Phrase(kContext,
                        QT_TRANSLATE_NOOP("CommissionPlan",
                                          "发送配置前又有一个模块在 %1 应答: 已停止, 未发送配置。请一次只连接一个模块"),
                        {Where(*m_candidate)}));
            return;
        }
        if (!found) {
            m_row = MakeRow(CommissionList::Verdict::Withdrawn);
            // The phase changes now, but Next() still hands out the withdrawal first; Recorded()
            // then leaves this phase alone.
            m_phase = Phase::Waiting;
            m_stage = 0;
            m_candidate.reset();
            m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "模块已断开, 未发送配置。等待连接模块..."));
            return;
        }
        m_stage = 3;
        return;
    case Ask::Verify:
        // No answer here is not a verdict: nothing is recorded, and Next() goes on to ask at the
        // old setting.
        if (damaged)
            TwoModules();
        else if (found)
            Record(CommissionList::Verdict::Verified, Phrase(), found);
        return;
    case Ask::Old:
        // Quiet everywhere it could be: gone already, and what comes next is the next one.
        m_stillThere = found.has_value();
        if (!found && ConfigProbes::AsciiSide(m_target.m1, m_target.m2) == ConfigProbes::kM1)
            // Quiet on the PC's side is what ASCII there looks like, not a lost module.
            Record(CommissionList::Verdict::Failed,
                   Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "模块已在M1上改为ASCII: 请在M2上验证")),
                   std::nullopt);
        else if (!found && ConfigProbes::AsciiSide(m_target.m1, m_target.m2) == ConfigProbes::kM2)
            Record(CommissionList::Verdict::Failed,
                   Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "模块已在M2上改为ASCII: 请在M1上验证")),
                   std::nullopt);
        else if (found)
            Record(CommissionList::Verdict::Failed,
                   Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan",
                                                      "模块未接受配置帧, 仍在原设置下应答: 请检查模块, 重新连接后再试")),
                   std::nullopt);
        else
            Record(CommissionList::Verdict::Failed,
                   Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan",
                                                      "模块在新设置和原设置下均无应答 (是否已断开?): 请检查接线, 重新连接后再试")),
                   std::nullopt);
        return;
    case Ask::Watch:
    case Ask::Confirm:
        if (damaged && m_asked == Ask::Watch && m_last) {
            // Where the last one was left, two answer at once.
            m_newAddress = m_watch.front().address;
            Stop(End::Several, Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "两个模块取得了地址 %1: 请把两个都断开, 再逐个编址"),
                                      {std::to_string(m_newAddress)}));
            return;
        }
        // A newcomer was heard. If the last module still answers as well, two are connected and
        // the run stops; if not, it was a swap and the newcomer is next.
        m_stillThere = found.has_value();
        if (m_stillThere && m_asked == Ask::Confirm) {
            Stop(End::Several,
                 Phrase(kContext,
                        QT_TRANSLATE_NOOP("CommissionPlan",
                                          "上一个模块还在线路上时又连接了一个模块 (%1): 已停止, 未发送配置。请一次只连接一个模块"),
                        {Where(*m_arrived)}));
            return;
        }
        if (m_stillThere) {
            // Only quiet rounds in a row count: quiet, answer, quiet leaves the counter at 1, so
            // one lost reply does not pass for a disconnected module.
            m_goneRounds = 0;
            return;
        }
        // Swapped in one go: the newcomer is the next module.
        if (++m_goneRounds < kGoneRounds && m_asked != Ask::Confirm)
            return;
        m_arrived.reset();
        m_phase = Phase::Waiting;
        m_stage = 0;
        m_quietRounds = 0;
        m_candidate.reset();
        m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "模块已断开。等待连接下一个模块..."));
        return;
    case Ask::Arrival:
        if (found)
            m_arrived = found->at;
        return;
    case Ask::Taken:
        if (!found)
            return;
        // Someone already answers there, so the address is ruled out for the rest of the run and
        // another chosen. Stage 0 makes the new address go through the same look before its row is
        // written. When none is left, ChooseAddress has already stopped the run.
        m_seen.insert(m_newAddress);
        if (ChooseAddress())
            m_stage = 0;
        return;
    case Ask::None: return;
    }
}

// Judges the sweep around the candidate: alone, it gets an address and the phase becomes Sending;
// with company, the run stops; gone or elsewhere, the wait begins again. A call outside Checking
// is ignored.
void CommissionPlan::Swept(const ModuleSearch& sweep)
{
    if (m_phase != Phase::Checking || !m_candidate)
        return;
    const ModuleSearch::Probe at = *m_candidate;
    const LineCheck::Verdict look = LineCheck::Judge(sweep, at.baud, at.parity, at.address);
    // Noted before the verdict is acted on, so that ChooseAddress below cannot hand out an address
    // that another device answers at.
    for (std::uint8_t a : look.answered)
        if (a != at.address)
            m_seen.insert(a);
    switch (look.kind) {
    case LineCheck::Kind::Alone: break;
    case LineCheck::Kind::Several:
        Stop(End::Several, Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "%1 已停止, 未发送配置"), {look.text}));
        return;
    case LineCheck::Kind::None:
    case LineCheck::Kind::Elsewhere:
        // Gone before anything was sent: nothing to list, wait for it again.
        m_phase = Phase::Waiting;
        m_stage = 0;
        m_candidate.reset();
        m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "%1 未发送配置, 等待连接模块..."), {look.text});
        return;
    }
    if (!ChooseAddress())
        return;
    m_stage = 0;
    m_phase = Phase::Sending;
    m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "正在把模块 (%1) 设为地址 %2..."),
                      {Where(at), std::to_string(m_newAddress)});
}

// Picks one above the highest listed address when that is allowed, else the lowest free one from
// the target's first address. With rows 3, 4 and 7 and first 1 it gives 8; if something answered
// at 8, NextFree searches from 1. With first 10, 8 is too low and the search starts at 10.
std::optional<std::uint8_t> CommissionPlan::FreeAddress() const
{
    std::set<std::uint8_t> taken = m_seen;
    for (const ConfigProbes::Step& step : ConfigProbes::NewSettings(1, m_target.m1, m_target.m2)) {
        // A module left at the factory address and setting could not be told from the
        // next one fresh from the factory.
        if (step.probe.baud == Factory().baud && step.probe.parity == Factory().parity)
            taken.insert(Factory().address);
    }
    int highest = 0;
    for (const CommissionList::Row& r : m_list.Rows())
        highest = std::max<int>(highest, r.address);
    // Held as an int, so that one above a high address does not wrap round to a small one before
    // the range check.
    const int above = highest + 1;
    if (highest > 0 && above <= ModuleSearch::kLastAddress && above >= m_target.first &&
        !m_list.Holds(static_cast<std::uint8_t>(above)) && !taken.count(static_cast<std::uint8_t>(above)))
        return static_cast<std::uint8_t>(above);
    return m_list.NextFree(m_target.first, taken);
}

Phrase CommissionPlan::NoneFree() const
{
    return Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "从地址 %1 到 247 已没有空闲地址: 未发送配置"),
                  {std::to_string(m_target.first)});
}

// Sets m_newAddress and m_verify together, since the probes carry the address. On failure the run
// is already stopped, and callers only have to return.
bool CommissionPlan::ChooseAddress()
{
    m_verify.clear();
    const auto next = FreeAddress();
    if (!next) {
        Stop(End::Full, NoneFree());
        return false;
    }
    m_newAddress = *next;
    for (const ConfigProbes::Step& step : ConfigProbes::NewSettings(m_newAddress, m_target.m1, m_target.m2))
        m_verify.push_back(step.probe);
    return true;
}

// To be called once the frame has gone out. From here the row can no longer be withdrawn: it ends
// as verified or failed, or stays "sent" if the run is cut.
void CommissionPlan::Sent()
{
    if (m_phase != Phase::Sending)
        return;
    m_phase = Phase::Verifying;
    m_stage = 0;
    m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "正在验证地址 %1..."), {std::to_string(m_newAddress)});
}

// Time is taken when the row is made, so a verdict carries its own time and not that of the "sent"
// row it replaces. Note and values are left empty for Record to fill.
CommissionList::Row CommissionPlan::MakeRow(CommissionList::Verdict verdict) const
{
    CommissionList::Row row;
    row.time = ReadingLog::Timestamp(WallClock::NowMs());
    row.address = m_newAddress;
    row.type = m_target.type;
    row.m1 = m_target.m1;
    row.m2 = m_target.m2;
    row.verdict = verdict;
    return row;
}

// Lists the address as failed and ends the run. The end is set after Record, whose status text is
// replaced here by one naming the address; the row itself still goes out before the stop.
void CommissionPlan::TwoModules()
{
    Record(CommissionList::Verdict::Failed,
           Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "两个模块取得了此地址: 请把两个都断开, 再逐个编址")),
           std::nullopt);
    m_end = End::Several;
    m_phase = Phase::Stopped;
    m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "两个模块取得了地址 %1: 请把两个都断开, 再逐个编址"),
                      {std::to_string(m_newAddress)});
}

// Prepares the verdict row and what Removing will watch; the caller writes it on the next step.
// The watch is the place that answered, or the old place when the module ignored the frame, or
// nothing when it was heard nowhere.
void CommissionPlan::Record(CommissionList::Verdict verdict, Phrase note,
                            const std::optional<ModuleSearch::Found>& found)
{
    CommissionList::Row row = MakeRow(verdict);
    row.note = note.Text();
    m_watch.clear();
    if (found) {
        m_watch.push_back(found->at);
        // A module that answers with an exception is there at its new address, so it still counts
        // as verified, but it gave no readings and the row's values stay empty.
        if (!found->exception) {
            std::array<double, 8> values{};
            for (std::size_t k = 0; k < values.size(); ++k)
                values[k] = KtqModule::DisplayedValue(KtqModule::ChannelValue(found->raw[k]));
            row.values = values;
        }
    } else if (m_stillThere) {
        m_watch.push_back(*m_candidate); // still where it was found: it ignored the frame
    }
    // Where this module was found, not where it is now: the next one may well arrive with the same
    // setting. After a resumed row there may be no candidate, and then there is no such place.
    m_last = m_candidate;
    m_row = row;
    const Phrase prompt(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "请断开该模块, 连接下一个"));
    if (verdict == CommissionList::Verdict::Verified)
        m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "地址 %1 已验证。%2"),
                          {std::to_string(m_newAddress), prompt});
    else // the note says what to do: one instruction
        m_status = Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "地址 %1 未验证: %2"),
                          {std::to_string(m_newAddress), std::move(note)});
}

// To be called after the row is in the list, because FreeAddress below reads the list and must see
// the new address as used.
void CommissionPlan::Recorded()
{
    if (!m_row)
        return;
    const CommissionList::Verdict verdict = m_row->verdict;
    m_row.reset();
    if (verdict == CommissionList::Verdict::Sent) {
        m_stage = 2;
        return;
    }
    // The frame did not go out: the step that withdrew it said what comes next.
    if (verdict == CommissionList::Verdict::Withdrawn || m_end)
        return;
    if (verdict == CommissionList::Verdict::Verified)
        ++m_done;
    // A count of zero means no limit. Only verified rows add to m_done: with a target of 3, two
    // verified and one failed leave it at 2 and the run goes on.
    if (m_target.count && m_done >= m_target.count) {
        // The last one is told to go, as every one before it was.
        const Phrase done = Phrase::Counted(kContext, QT_TRANSLATE_N_NOOP("CommissionPlan", "已完成 %n 个模块"),
                                            static_cast<long long>(m_done));
        const Phrase last(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "请断开最后一个模块 (地址 %1)"),
                          {std::to_string(m_newAddress)});
        Stop(End::Done, Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "%1。%2"), {done, last}));
        return;
    }
    // None left: said now, before the next module is connected.
    if (!FreeAddress()) {
        Stop(End::Full, NoneFree());
        return;
    }
    m_stage = 0;
    m_goneRounds = 0;
    m_stillThere = true;
    m_arrived.reset();
    // With nothing left to watch, the module was heard nowhere, so there is no departure to wait
    // for.
    m_phase = m_watch.empty() ? Phase::Waiting : Phase::Removing;
    m_quietRounds = 0;
}

Phrase CommissionPlan::Unverified(std::uint8_t address)
{
    return Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "地址 %1: 已发送, 未验证"), {std::to_string(address)});
}

// Gives a text only when AsciiSide names one of the two ports. The PC may be on either port, so
// the text says what happens if it is on the one that changes.
std::optional<Phrase> CommissionPlan::AsciiWarning(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2)
{
    switch (ConfigProbes::AsciiSide(m1, m2)) {
    case ConfigProbes::kM1:
        return Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan",
                                                  "M1将改为ASCII: 电脑接在M1上时, 配置后无法再读取模块, 只能在M2上验证"));
    case ConfigProbes::kM2:
        return Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan",
                                                  "M2将改为ASCII: 电脑接在M2上时, 配置后无法再读取模块, 只能在M1上验证"));
    default: return std::nullopt;
    }
}

// Returns the reason a run must not start on this port with these settings, or nothing when it
// may. The factory baud and parity are passed as the present setting, since that is how new
// modules are expected.
std::optional<Phrase> CommissionPlan::Refused(const Endpoint& port, const ConfigProbes::PortSetup& m1,
                                              const ConfigProbes::PortSetup& m2)
{
    // A port set to ASCII is warned of, not refused: the other port verifies.
    const ModuleSearch::Probe factory = Factory();
    const auto refusal = ConfigRefusal::Check(port.kind(), m1, m2, factory.baud, factory.parity, {.ascii = true});
    if (!refusal)
        return std::nullopt;
    // The gateway text gets the words that nothing was sent added to it; other refusals are passed
    // on as they are.
    if (refusal->kind == ConfigRefusal::Kind::Gateway)
        return Phrase(kContext, QT_TRANSLATE_NOOP("CommissionPlan", "%1 已停止, 未发送配置"), {refusal->text});
    return refusal->text;
}
