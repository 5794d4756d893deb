/*
 * Drives one plan from two sides: the monitor's reads come in through OnRead, the timer's ticks
 * through OnTick, and both move the plan and then pass to After, which compares row counts and
 * ends the check once the plan is over. A check that is done, stopped or loses its port ends in
 * Finish, which stops the monitor before finished() goes out. The plan is kept afterwards, until
 * the next Start replaces it.
 */
#include "qtline/LoopCheckSession.h"

#include "module/ReadOutcome.h"
#include "qtline/MonitorSession.h"

LoopCheckSession::LoopCheckSession(QObject* parent) : QObject(parent), m_monitor(new MonitorSession(this))
{
    // Set once: the monitor's Start hands this period to each new schedule.
    m_monitor->SetMinPeriod(kReadEvery);
    m_tick.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kReadEvery));
    connect(&m_tick, &QTimer::timeout, this, &LoopCheckSession::OnTick);
    connect(m_monitor, &MonitorSession::readDone, this,
            [this](std::uint8_t address, const ReadOutcome& outcome, qint64) { OnRead(address, outcome); });
    connect(m_monitor, &MonitorSession::stopped, this, [this](const QString& status) {
        if (m_running)
            Finish(status);
    });
}

LoopCheckSession::~LoopCheckSession()
{
    // The monitor is a child, deleted only after this object's members are gone; cut off here, its
    // signals cannot reach them.
    m_monitor->disconnect(this);
    m_running = false;
}

void LoopCheckSession::SetConnector(const LineConnector& connector)
{
    m_monitor->SetConnector(connector);
}

LoopPlan::Micros LoopCheckSession::Now() const
{
    return std::chrono::duration_cast<LoopPlan::Micros>(std::chrono::steady_clock::now() - m_start);
}

bool LoopCheckSession::Start(const Endpoint& port, const LineSettings& settings, std::uint8_t address,
                             const LoopCapture::Settings& capture, const std::vector<ChannelEntry>& channels,
                             const std::vector<double>& points, QString& error)
{
    if (m_running)
        Stop();
    m_address = address;
    m_start = std::chrono::steady_clock::now();
    // Now() counts from m_start, so that is set first. The plan is replaced before the port is
    // tried: after a failed start Plan() shows the new one.
    m_plan = std::make_unique<LoopPlan>(capture, channels, points, Now());
    m_reading.reset();
    if (!m_monitor->Start(port, settings, {address}, error))
        return false;
    m_running = true;
    m_tick.start();
    emit rowsChanged();
    emit changed();
    return true;
}

void LoopCheckSession::Stop()
{
    if (m_running)
        Finish(tr("回路校验已停止"));
}

void LoopCheckSession::Finish(const QString& status)
{
    // Cleared before the monitor stops, because its stopped() comes straight back to the
    // constructor's lambda; with the flag still set, Finish would run again and finished() go out
    // twice.
    m_running = false;
    m_tick.stop();
    m_monitor->Stop();
    const std::size_t before = m_plan ? m_plan->Rows().size() : 0;
    if (m_plan)
        m_plan->Finish();
    if (m_plan && m_plan->Rows().size() != before)
        emit rowsChanged();
    emit changed();
    emit finished(status);
}

void LoopCheckSession::OnRead(std::uint8_t address, const ReadOutcome& outcome)
{
    if (!m_running || address != m_address || m_plan->Over())
        return;
    const std::size_t before = m_plan->Rows().size();
    // Fetched before Take, which can move the plan on: the value belongs to the channel this read
    // was for. A bad read clears the reading but still goes to the plan.
    const auto channel = static_cast<std::size_t>(m_plan->Channel().channel);
    m_reading = outcome.Good() ? std::optional<double>(outcome.values[channel]) : std::nullopt;
    const auto now = Now();
    m_plan->Take(now, outcome.Good(), outcome.values, now);
    After(before);
}

void LoopCheckSession::OnTick()
{
    if (!m_running)
        return;
    const std::size_t before = m_plan->Rows().size();
    m_plan->Tick(Now());
    After(before);
}

void LoopCheckSession::After(std::size_t rowsBefore)
{
    if (m_plan->Rows().size() != rowsBefore)
        emit rowsChanged();
    if (m_plan->Over()) {
        // Finish emits changed() itself, hence the return.
        Finish(tr("回路校验完成"));
        return;
    }
    emit changed();
}

bool LoopCheckSession::TakeNow()
{
    if (!m_running)
        return false;
    const std::size_t before = m_plan->Rows().size();
    const bool taken = m_plan->TakeNow(Now());
    After(before);
    return taken;
}

void LoopCheckSession::Skip()
{
    if (!m_running)
        return;
    const std::size_t before = m_plan->Rows().size();
    m_plan->Skip(Now());
    After(before);
}

void LoopCheckSession::Repeat()
{
    if (!m_running)
        return;
    m_plan->Repeat(Now());
    // Not left to After, which tells of rows only when their count differs.
    emit rowsChanged();
    emit changed();
}
