/*
 * Runs a module search over one port without blocking. ModuleSearch decides each step and judges
 * the answers; the session opens the port, sends the probes and keeps the time. Next() carries out
 * a step and returns; the worker's message or the m_listen timer later records the outcome,
 * reports new modules and calls Next() again. Every end of a running search passes through
 * Finish(), which gives up the port before it emits finished().
 */
#include "SearchSession.h"

#include "CThreadCom.h"
#include "KtqModule.h"
#include "LineText.h"
#include "LinkConnect.h"
#include "ModuleLine.h"
#include "QueuedSerialOwner.h"
#include "Translated.h"

#include <QCoreApplication>
#include <QWidget>


SearchSession::SearchSession(QObject* parent) : QObject(parent)
{
    m_listen.setSingleShot(true);
    m_listen.setTimerType(Qt::PreciseTimer);
    connect(&m_listen, &QTimer::timeout, this, &SearchSession::OnListened);
}

SearchSession::~SearchSession()
{
    Cancel();
}

std::optional<ModuleSearch::Probe> SearchSession::Trying() const
{
    if (!m_running || !m_search)
        return std::nullopt;
    // While the search has no current probe, the last one sent is shown instead.
    if (const auto probe = m_search->Current())
        return probe;
    return m_lastProbe;
}

bool SearchSession::Start(const std::string& port, const ModuleSearch::Options& options,
                          QString& error)
{
    return Start(port, ModuleSearch(options), error);
}

bool SearchSession::Start(const std::string& port, ModuleSearch search, QString& error)
{
    // Ends a search still running, which emits its finished() before the new one is set up.
    Cancel();
    m_search = std::make_unique<ModuleSearch>(std::move(search));
    m_port = port;
    m_reported = 0;
    m_lastProbe.reset();
    m_worker.reset(CThreadCom::BeginThread());
    if (!m_worker) {
        error = tr("无法启动串口线程,未开始搜索");
        return false;
    }
    m_worker->SetPortName(port);
    const auto first = m_search->Current();
    if (!first) {
        error = tr("没有可搜索的设置: 请至少选择一个波特率和一个校验位,并检查地址范围");
        Cancel();
        return false;
    }
    if (!OpenAt(first->baud, first->parity, error)) {
        Cancel();
        return false;
    }
    // Set only once the port is open, so a failed start is told by the return value and not by
    // finished(). It must precede Next(), which may already end the search.
    m_running = true;
    Next();
    return true;
}

bool SearchSession::OpenAt(int baud, int parity, QString& error)
{
    // Probes that differ only in address share one opening.
    if (m_openBaud == baud && m_openParity == parity && m_worker->IsOpen())
        return true;
    // A new owner for each opening: whatever the worker handed over for the old
    // setting and is still queued goes with the old one, unread.
    if (m_owner) {
        m_owner->Detach();
        // Kept alive because the worker's thread may still be delivering to it; Finish() frees it
        // after the thread has ended.
        m_spentOwners.push_back(std::move(m_owner));
    }
    m_owner = std::make_unique<QueuedSerialOwner>(
        this, [this](unsigned msg, std::vector<std::uint8_t> bytes) { OnMessage(msg, std::move(bytes)); });
    const auto line = ModuleLine::Settings(baud, parity);
    // A gateway is connected off this thread; the search may be cancelled meanwhile.
    auto connected = line ? LinkConnect::Connect(m_port, qobject_cast<QWidget*>(parent())) : std::nullopt;
    // Cancel() can run while the connect box is up, and it resets m_worker.
    if (!m_worker) {
        error = tr("搜索已取消");
        return false;
    }
    const bool opened = line && (connected ? m_worker->OpenConnected(std::move(*connected), *line, m_owner.get(),
                                                                     WM_SERIAL_SENT, WM_SERIAL_RECEIVED)
                                           : m_worker->OpenPort(m_port, *line, m_owner.get(), WM_SERIAL_SENT,
                                                                WM_SERIAL_RECEIVED));
    if (!opened) {
        error = Translated::Of(LineText::OpenFailed(*m_worker, m_port));
        // Forgets the old setting, so no later call takes the port for open at it.
        m_openBaud = m_openParity = -1;
        return false;
    }
    m_openBaud = baud;
    m_openParity = parity;
    return true;
}

void SearchSession::Next()
{
    const ModuleSearch::Step& step = m_search->Next();
    switch (step.kind) {
    case ModuleSearch::Step::Kind::Over:
        Finish(tr("搜索完成: 找到 %1 个模块").arg(m_search->Results().size()));
        return;
    case ModuleSearch::Step::Kind::Listen:
        // Rounded up, 1500 us giving 2 ms, so the listening time is never cut short.
        m_listen.start(static_cast<int>((step.listen.count() + 999) / 1000));
        return;
    case ModuleSearch::Step::Kind::Probe:
        break;
    }
    const ModuleSearch::Probe probe = step.probe;
    QString error;
    if (!OpenAt(probe.baud, probe.parity, error)) {
        Finish(error);
        return;
    }
    m_lastProbe = probe;
    auto e = ModuleLine::ReadReply(probe.address, ModuleSearch::BaudRate(probe.baud));
    // How long to wait for the first byte is the search's choice for this step and replaces the
    // value from ModuleLine.
    e.firstByte = step.firstByte;
    const auto request = m_search->Request();
    if (!m_worker->SendRequest(request.data(), static_cast<std::uint32_t>(request.size()), e))
        Finish(Translated::Of(LineText::WriteFailed(*m_worker, m_port, LineText::Activity::Search)));
}

// Emits each result once and tells whether the search still runs. With m_reported at 1 and three
// results, it emits those at index 1 and 2.
bool SearchSession::Report()
{
    bool any = false;
    // m_running is tested each time round because a slot on found() may cancel the search.
    while (m_running && m_reported < m_search->Results().size()) {
        emit found(m_search->Results()[m_reported++]);
        any = true;
    }
    if (any && m_stopAtFirst && m_running) {
        Finish(tr("找到模块"));
        return false;
    }
    return m_running;
}

void SearchSession::OnMessage(unsigned msg, std::vector<std::uint8_t> bytes)
{
    if (!m_running)
        return;
    switch (msg) {
    case WM_SERIAL_RECEIVED:
    case WM_SERIAL_NO_REPLY:
        // No reply is recorded as zero bytes, so a silent address also completes its probe.
        m_search->Record(bytes.data(), msg == WM_SERIAL_RECEIVED ? bytes.size() : 0);
        if (!Report())
            break;
        emit progressed();
        // A slot on progressed() may have cancelled; Next() would then use a released worker.
        if (m_running)
            Next();
        break;
    case WM_SERIAL_STRAY:
        // Late replies and what collided with them: evidence for the search.
        m_search->Stray(bytes.data(), bytes.size());
        // New results are told, but Next() is not called: the pending reply, its deadline or the
        // listen timer moves the search on.
        Report();
        break;
    case WM_SERIAL_GONE:
        Finish(Translated::Of(LineText::Gone(m_port, LineText::Activity::Search)));
        break;
    default: break; // sent notices tell the search nothing
    }
}

void SearchSession::OnListened()
{
    if (!m_running)
        return;
    m_search->Listened();
    // What the listening yielded is told before the next step is taken.
    if (!Report())
        return;
    emit progressed();
    if (m_running)
        Next();
}

void SearchSession::Finish(const QString& status)
{
    // Remembered so that finished() is emitted once per search, and not at all when nothing was
    // running.
    const bool wasRunning = m_running;
    m_running = false;
    m_listen.stop();
    ModuleLine::Release(m_worker, m_owner);
    // The thread has ended (a queued owner never holds it up), so nothing uses these now.
    m_spentOwners.clear();
    m_openBaud = m_openParity = -1;
    // Emitted last, when the port is free and the state reset, so a slot may start another search.
    if (wasRunning)
        emit finished(status);
}

void SearchSession::Cancel()
{
    Finish(tr("搜索已取消"));
}
