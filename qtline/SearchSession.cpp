/*
 * Drives a ModuleSearch over a line: Start opens the port at the first probe's setting, then Next
 * either sends a request or starts the listen timer. The reply, silence or timeout that follows is
 * recorded, reported and leads to Next again. Completion, cancelling and failure all end in
 * Finish, which releases the line. Slots may cancel the search from inside a signal, so m_running
 * is tested again after each emit before going on.
 */
#include "qtline/SearchSession.h"

#include "lang/Translated.h"
#include "line/LineText.h"
#include "module/KtqModule.h"
#include "qtline/ModuleLine.h"

#include <QCoreApplication>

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
    if (const auto probe = m_search->Current())
        return probe;
    return m_lastProbe;
}

bool SearchSession::Start(const Endpoint& port, const ModuleSearch::Options& options, QString& error)
{
    return Start(port, ModuleSearch(options), error);
}

bool SearchSession::Start(const Endpoint& port, ModuleSearch search, QString& error)
{
    Cancel();
    m_search = std::make_unique<ModuleSearch>(std::move(search));
    m_port = port;
    m_reported = 0;
    m_lastProbe.reset();
    const auto first = m_search->Current();
    if (!first) {
        error = tr("没有可搜索的设置: 请至少选择一个波特率和一个校验位,并检查地址范围");
        Cancel();
        return false;
    }
    // m_running is still false here, so Cancel emits no finished: a failed start is told through
    // the return value and `error`.
    if (!OpenAt(first->baud, first->parity, error)) {
        Cancel();
        return false;
    }
    // Set before Next, which may already fail to send: Finish then emits finished, although Start
    // still returns true.
    m_running = true;
    Next();
    return true;
}

bool SearchSession::OpenAt(int baud, int parity, QString& error)
{
    // Probes that share a setting reuse the open port; only a change of baud rate or parity, or a
    // port no longer open, leads to a new opening.
    if (m_openBaud == baud && m_openParity == parity && m_line.IsOpen())
        return true;
    // Forgotten first, so that a failed opening cannot pass for a match on the next call.
    m_openBaud = m_openParity = -1;
    const auto settings = ModuleLine::Settings(baud, parity);
    if (!settings) {
        error = tr("搜索已取消");
        return false;
    }
    // A new sink for each opening: whatever the worker handed over for the old setting
    // and is still queued goes with the old one, unread.
    const LinePort::Opened opened =
        m_line.Open(this, [this](LineEvent event) { OnEvent(std::move(event)); }, m_port, *settings);
    if (opened.cancelled) {
        error = tr("搜索已取消");
        return false;
    }
    if (!opened) {
        error = Translated::Of(opened.text);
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
        Finish(tr("搜索完成: 找到 %n 个模块", nullptr, static_cast<int>(m_search->Results().size())));
        return;
    case ModuleSearch::Step::Kind::Listen:
        // Rounds up to the timer's whole milliseconds, so listening is not cut short: a count of
        // 1500 gives 2499 / 1000 = 2.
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
    e.firstByte = step.firstByte;
    const auto request = m_search->Request();
    if (!m_line.Worker()->SendRequest(request.data(), static_cast<std::uint32_t>(request.size()), e))
        Finish(Translated::Of(LineText::WriteFailed(*m_line.Worker(), m_port, LineText::Activity::Search)));
}

bool SearchSession::Report()
{
    bool any = false;
    while (m_running && m_reported < m_search->Results().size()) {
        // The index moves on before the slots run, so a find is not told twice.
        emit found(m_search->Results()[m_reported++]);
        any = true;
    }
    if (any && m_stopAtFirst && m_running) {
        Finish(tr("找到模块"));
        return false;
    }
    return m_running;
}

void SearchSession::OnEvent(LineEvent event)
{
    if (!m_running)
        return;
    if (std::holds_alternative<LineReply>(event) || std::holds_alternative<LineNoReply>(event)) {
        const auto* reply = std::get_if<LineReply>(&event);
        // Silence is recorded too, as a null pointer with size 0.
        m_search->Record(reply ? reply->bytes.data() : nullptr, reply ? reply->bytes.size() : 0);
        if (!Report())
            return;
        emit progressed();
        if (m_running)
            Next();
    } else if (auto* stray = std::get_if<LineStray>(&event)) {
        // Late replies and what collided with them: evidence for the search.
        m_search->Stray(stray->bytes.data(), stray->bytes.size());
        // Stray bytes may reveal a module but do not end the step: only the pending reply, its
        // absence or the timer leads to Next.
        Report();
    } else if (std::holds_alternative<LineGone>(event)) {
        Finish(Translated::Of(LineText::Gone(m_port, LineText::Activity::Search)));
    }
    // A written frame tells the search nothing.
}

void SearchSession::OnListened()
{
    if (!m_running)
        return;
    m_search->Listened();
    if (!Report())
        return;
    emit progressed();
    if (m_running)
        Next();
}

void SearchSession::Finish(const QString& status)
{
    // Taken before the flag is cleared, so finished comes once per search and a Cancel while idle
    // stays silent. The signal goes out last, when the line is already released.
    const bool wasRunning = m_running;
    m_running = false;
    m_listen.stop();
    m_line.Release();
    m_openBaud = m_openParity = -1;
    if (wasRunning)
        emit finished(status);
}

void SearchSession::Cancel()
{
    Finish(tr("搜索已取消"));
}
