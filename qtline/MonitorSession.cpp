#include "qtline/MonitorSession.h"

#include "lang/Translated.h"
#include "line/LineText.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "qtline/ModuleLine.h"

#include <QDateTime>

namespace {

using Micros = std::chrono::microseconds;

constexpr std::uint32_t kDefaultBaud = 9600;

// Stateless; a copy of its own keeps this library free of the program's instance.
const modbusRTU codec;

} // namespace

MonitorSession::MonitorSession(QObject* parent)
    : QObject(parent), m_schedule(std::make_unique<PollSchedule>(kDefaultBaud)),
      m_quiet(std::make_unique<LineQuiet>(kDefaultBaud))
{
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_quietTimer, &QTimer::timeout, this, &MonitorSession::Quiet);
    // The wait between two reads is a frame gap of a few milliseconds: a coarse
    // timer would stretch every read by up to 5 %.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MonitorSession::Step);
    m_port.SetTellSent(false);
}

MonitorSession::~MonitorSession()
{
    Finish(QString(), false);
}

std::chrono::microseconds MonitorSession::Now()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

LineStatistics MonitorSession::ModuleStats(std::uint8_t address) const
{
    const auto it = m_modules.find(address);
    return it == m_modules.end() ? LineStatistics{} : it->second;
}

void MonitorSession::ResetStatistics()
{
    m_line.Reset();
    m_modules.clear();
}

void MonitorSession::SetAddresses(const std::vector<std::uint8_t>& addresses)
{
    m_addresses = addresses;
    m_schedule->SetAddresses(addresses);
    // Modules added to an idle line are read at once.
    if (m_running && !m_timer.isActive())
        Step();
}

void MonitorSession::SetOwnDeadline(std::uint8_t address, std::optional<std::chrono::microseconds> deadline)
{
    if (deadline)
        m_own[address] = *deadline;
    else
        m_own.erase(address);
}

bool MonitorSession::Start(const Endpoint& port, const LineSettings& settings,
                           const std::vector<std::uint8_t>& addresses, QString& error)
{
    Finish(QString(), false);
    m_where = port;
    // A Stop while a gateway is connected lets the line go, which cancels the open.
    const LinePort::Opened opened =
        m_port.Open(this, [this](LineEvent event) { OnEvent(std::move(event)); }, port, settings);
    if (opened.cancelled) {
        error = tr("轮询已停止");
        return false;
    }
    if (!opened) {
        error = Translated::Of(opened.text);
        return false;
    }
    m_schedule = std::make_unique<PollSchedule>(settings.baudRate);
    m_quiet = std::make_unique<LineQuiet>(settings.baudRate);
    m_schedule->SetMinPeriod(m_minPeriod);
    m_addresses = addresses;
    m_schedule->SetAddresses(addresses);
    ResetStatistics();
    m_running = true;
    Step();
    return true;
}

void MonitorSession::Step()
{
    if (!m_running)
        return;
    const auto now = Now();
    const std::uint64_t rounds = m_schedule->Rounds();
    const PollSchedule::Step step = m_schedule->Next(now);
    switch (step.kind) {
    case PollSchedule::Step::Read:
        if (m_schedule->Rounds() != rounds)
            emit roundStarted();
        if (m_running)
            Send(step.address);
        break;
    case PollSchedule::Step::Wait: {
        // Whole milliseconds, rounded up: never early.
        const auto ms = (step.at - now).count() / 1000 + 1;
        m_timer.start(static_cast<int>(ms));
        break;
    }
    case PollSchedule::Step::Busy:
    case PollSchedule::Step::Idle: break; // the read's end or new modules call again
    }
}

void MonitorSession::Send(std::uint8_t address)
{
    std::uint8_t request[modbusRTU::kRequestLength];
    std::uint8_t length = 0;
    codec.packReadInputRegisters(request, length, address, KtqModule::kFirstRegister,
                                 KtqModule::kRegisterCount);
    const std::uint32_t baud = m_schedule->Baud();
    auto e = ModuleLine::ReadReply(address, baud);
    const auto own = m_own.find(address);
    m_deadlines = LineQuiet::For(baud, own == m_own.end() ? std::nullopt : std::optional(own->second),
                                 m_port.Worker()->Allowance());
    // A silent module is known as soon as its first byte is overdue, so it holds
    // up the others no longer than that.
    e.firstByte = m_deadlines.firstByte;
    e.deadline = m_deadlines.reply;
    m_line.RecordRequest();
    m_modules[address].RecordRequest();
    m_quieting = false;
    m_quiet->Sent(address, Now(), m_deadlines);
    const bool sent = m_port.Worker()->SendRequest(request, length, e);
    m_written = Now();
    if (!sent)
        Finish(Translated::Of(LineText::WriteFailed(*m_port.Worker(), m_where, LineText::Activity::Poll)), true);
}

void MonitorSession::OnEvent(LineEvent event)
{
    if (!m_running)
        return;
    const auto reading = m_schedule->Reading();
    if (auto* reply = std::get_if<LineReply>(&event)) {
        if (reading && !m_quieting)
            Answered(reply->bytes, reply->roundTrip);
    } else if (std::holds_alternative<LineNoReply>(event)) {
        if (reading && !m_quieting)
            Answered({}, Micros{0});
    } else if (auto* stray = std::get_if<LineStray>(&event)) {
        // Stray bytes answer no read, but may be a module's late reply.
        m_quiet->Heard(stray->bytes.data(), stray->bytes.size(), Now());
        if (m_quieting && m_quiet->QuietAt() <= Now())
            Quiet();
    } else if (std::holds_alternative<LineGone>(event)) {
        Finish(Translated::Of(LineText::Gone(m_where, LineText::Activity::Poll)), true);
    }
}

void MonitorSession::Answered(const std::vector<std::uint8_t>& reply, Micros roundTrip)
{
    m_roundTrip = roundTrip;
    const Micros now = Now();
    m_quiet->Ended(reply, now);
    m_quieting = true;
    if (m_quiet->QuietAt() <= now) {
        Quiet();
        return;
    }
    // Whole milliseconds, rounded up: never early.
    m_quietTimer.start(static_cast<int>((m_quiet->QuietAt() - now).count() / 1000 + 1));
}

void MonitorSession::Quiet()
{
    const auto reading = m_schedule->Reading();
    if (!m_running || !m_quieting || !reading)
        return;
    m_quieting = false;
    m_quietTimer.stop();
    const bool again = m_quiet->AskAgain() && !m_askedAgain;
    const ReadOutcome outcome = m_quiet->Close(Now());
    for (const LineQuiet::Late& late : m_quiet->TakeLate()) {
        const ReadOutcome told = ReadOutcome::Late(late.after);
        Count(late.address, told, late.after);
        emit readDone(late.address, told, QDateTime::currentMSecsSinceEpoch());
        if (!m_running)
            return;
    }
    if (again) {
        // Its reply was another module's late one: it has not answered yet.
        m_askedAgain = true;
        Send(*reading);
        return;
    }
    m_askedAgain = false;
    Count(*reading, outcome, m_roundTrip);
    // The worker timed a good reply from before the write: counted from after it, the
    // end is never too early, and the gap often over once the window gets here, so the
    // next read goes out at once instead of after a timer.
    const Micros end = outcome.Good() ? std::min(Now(), m_written + m_roundTrip) : Now();
    Ended(*reading, outcome, end);
}

void MonitorSession::Count(std::uint8_t address, const ReadOutcome& outcome, Micros roundTrip)
{
    for (LineStatistics* s : {&m_line, &m_modules[address]}) {
        switch (outcome.kind) {
        case ReadOutcome::Kind::Good: s->RecordReply(modbusRTU::Ok, roundTrip); break;
        case ReadOutcome::Kind::BadReply: s->RecordReply(outcome.result, roundTrip); break;
        case ReadOutcome::Kind::NoReply: s->RecordNoReply(); break;
        case ReadOutcome::Kind::Late: s->RecordLate(); break;
        }
    }
}

void MonitorSession::Ended(std::uint8_t address, const ReadOutcome& outcome, std::chrono::microseconds end)
{
    m_schedule->Ended(end, m_deadlines.late);
    emit readDone(address, outcome, QDateTime::currentMSecsSinceEpoch());
    Step();
}

void MonitorSession::Finish(const QString& status, bool announce)
{
    const bool wasRunning = m_running;
    m_running = false;
    m_timer.stop();
    m_quietTimer.stop();
    m_quieting = false;
    m_askedAgain = false;
    m_port.Release();
    if (m_schedule)
        m_schedule->Restart();
    if (wasRunning && announce)
        emit stopped(status);
}

void MonitorSession::Stop()
{
    Finish(tr("已停止轮询"), true);
}
