#include "qtline/MonitorSession.h"

#include "lang/Translated.h"
#include "line/LineText.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "qtline/ModuleLine.h"

#include <QDateTime>

namespace {

constexpr std::uint32_t kDefaultBaud = 9600;

// Stateless; a copy of its own keeps this library free of the program's instance.
const modbusRTU codec;

} // namespace

MonitorSession::MonitorSession(QObject* parent)
    : QObject(parent), m_schedule(std::make_unique<PollSchedule>(kDefaultBaud))
{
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
    // A silent module is known as soon as its first byte is overdue, so it holds
    // up the others no longer than that.
    e.firstByte = PollSchedule::FirstByteDeadline(baud);
    m_line.RecordRequest();
    m_modules[address].RecordRequest();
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
    if (const auto* reply = std::get_if<LineReply>(&event)) {
        if (reading) {
            const ReadOutcome outcome = ReadOutcome::FromReply(reply->bytes.data(), reply->bytes.size(), *reading);
            m_line.RecordReply(outcome.Good() ? modbusRTU::Ok : outcome.result, reply->roundTrip);
            m_modules[*reading].RecordReply(outcome.Good() ? modbusRTU::Ok : outcome.result, reply->roundTrip);
            // The worker timed the reply from before the write: counted from after it,
            // the end is never too early, and the gap often over once the window gets
            // here, so the next read goes out at once instead of after a timer.
            Ended(*reading, outcome, std::min(Now(), m_written + reply->roundTrip));
        }
    } else if (std::holds_alternative<LineNoReply>(event)) {
        if (reading) {
            m_line.RecordNoReply();
            m_modules[*reading].RecordNoReply();
            Ended(*reading, ReadOutcome::NoReply(), Now());
        }
    } else if (std::holds_alternative<LineGone>(event)) {
        Finish(Translated::Of(LineText::Gone(m_where, LineText::Activity::Poll)), true);
    }
    // Stray bytes answer no read.
}

void MonitorSession::Ended(std::uint8_t address, const ReadOutcome& outcome, std::chrono::microseconds end)
{
    m_schedule->Ended(end);
    emit readDone(address, outcome, QDateTime::currentMSecsSinceEpoch());
    Step();
}

void MonitorSession::Finish(const QString& status, bool announce)
{
    const bool wasRunning = m_running;
    m_running = false;
    m_timer.stop();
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
