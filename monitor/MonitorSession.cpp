#include "MonitorSession.h"

#include "CThreadCom.h"
#include "KtqModule.h"
#include "LineText.h"
#include "LinkConnect.h"
#include "modbusRTU.h"
#include "ModuleLine.h"
#include "QueuedSerialOwner.h"
#include "Translated.h"

#include <QDateTime>
#include <QWidget>

namespace {

constexpr std::uint32_t kDefaultBaud = 9600;

// Stateless; a copy of its own keeps this library free of the program's instance.
const modbusRTU codec;

} // namespace

// The queued owner without the copies of what was written: polling has no use for
// them, and each would be one more event on the window's thread at every read.
class MonitorSession::Owner : public CSerialOwner {
public:
    Owner(QObject* receiver, QueuedSerialOwner::Handler handler) : m_queued(receiver, std::move(handler)) {}
    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        return m_queued.SendMessage(msg, wParam, lParam);
    }
    bool PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_SERIAL_SENT)
            return m_queued.PostMessage(msg, wParam, lParam);
        delete[] reinterpret_cast<std::uint8_t*>(wParam);
        return true;
    }
    void MessageBox(const Phrase& text) override { m_queued.MessageBox(text); }
    void Detach() { m_queued.Detach(); }

private:
    QueuedSerialOwner m_queued;
};

MonitorSession::MonitorSession(QObject* parent)
    : QObject(parent), m_schedule(std::make_unique<PollSchedule>(kDefaultBaud))
{
    // The wait between two reads is a frame gap of a few milliseconds: a coarse
    // timer would stretch every read by up to 5 %.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MonitorSession::Step);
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

bool MonitorSession::Start(const std::string& port, int baudIndex, int parityIndex,
                           const std::vector<std::uint8_t>& addresses, QString& error)
{
    Finish(QString(), false);
    const auto line = ModuleLine::Settings(baudIndex, parityIndex);
    if (!line) {
        error = tr("波特率或校验位没有有效的选择,请从列表中选择");
        return false;
    }
    m_port = port;
    m_worker.reset(CThreadCom::BeginThread());
    if (!m_worker) {
        error = tr("无法启动串口线程,未开始轮询");
        return false;
    }
    m_owner = std::make_unique<Owner>(
        this, [this](unsigned msg, std::vector<std::uint8_t> bytes) { OnMessage(msg, std::move(bytes)); });
    m_worker->SetPortName(port);
    // A gateway is connected off this thread; the monitor may be stopped meanwhile.
    auto connected = LinkConnect::Connect(port, qobject_cast<QWidget*>(parent()));
    if (!m_worker) {
        error = tr("轮询已停止");
        return false;
    }
    const bool opened = connected ? m_worker->OpenConnected(std::move(*connected), *line, m_owner.get(),
                                                            WM_SERIAL_SENT, WM_SERIAL_RECEIVED)
                                  : m_worker->OpenPort(port, *line, m_owner.get(), WM_SERIAL_SENT, WM_SERIAL_RECEIVED);
    if (!opened) {
        error = Translated::Of(LineText::OpenFailed(*m_worker, port));
        Finish(QString(), false);
        return false;
    }
    m_schedule = std::make_unique<PollSchedule>(line->BaudRate);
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
    const bool sent = m_worker->SendRequest(request, length, e);
    m_written = Now();
    if (!sent)
        Finish(Translated::Of(LineText::WriteFailed(*m_worker, m_port, LineText::Activity::Poll)), true);
}

void MonitorSession::OnMessage(unsigned msg, std::vector<std::uint8_t> bytes)
{
    if (!m_running)
        return;
    const auto reading = m_schedule->Reading();
    switch (msg) {
    case WM_SERIAL_RECEIVED:
        if (reading) {
            const ReadOutcome outcome = ReadOutcome::FromReply(bytes.data(), bytes.size(), *reading);
            const auto roundTrip = m_worker->LastRoundTrip();
            m_line.RecordReply(outcome.Good() ? modbusRTU::Ok : outcome.result, roundTrip);
            m_modules[*reading].RecordReply(outcome.Good() ? modbusRTU::Ok : outcome.result, roundTrip);
            // The worker timed the reply from before the write: counted from after it,
            // the end is never too early, and the gap often over once the window gets
            // here, so the next read goes out at once instead of after a timer.
            Ended(*reading, outcome, std::min(Now(), m_written + roundTrip));
        }
        break;
    case WM_SERIAL_NO_REPLY:
        if (reading) {
            m_line.RecordNoReply();
            m_modules[*reading].RecordNoReply();
            Ended(*reading, ReadOutcome::NoReply(), Now());
        }
        break;
    case WM_SERIAL_GONE:
        Finish(Translated::Of(LineText::Gone(m_port, LineText::Activity::Poll)), true);
        break;
    default: break; // stray bytes answer no read; what was sent needs no answer
    }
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
    ModuleLine::Release(m_worker, m_owner);
    if (m_schedule)
        m_schedule->Restart();
    if (wasRunning && announce)
        emit stopped(status);
}

void MonitorSession::Stop()
{
    Finish(tr("已停止轮询"), true);
}
