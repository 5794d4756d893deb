/*
 * Joins a serial worker to an opened link and parts them again. Failures come back as values, and
 * the worker outlives a failed opening.
 */
#include "line/LinePort.h"

#include "line/LineText.h"
#include "modbus/TranslateNoop.h"

#include <chrono>

LinePort::Opened LinePort::Open(std::unique_ptr<CThreadCom>& worker, const Endpoint& endpoint,
                                const LineSettings& settings, std::shared_ptr<LineEvents> events,
                                std::optional<LinkOpening::Result> connected)
{
    Opened o;
    if (!worker)
        worker.reset(CThreadCom::BeginThread());
    if (!worker) {
        o.noThread = true;
        o.failure = OpenFailure::Other;
        o.text = o.box = Phrase(LineText::kContext, QT_TRANSLATE_NOOP("LineText", "无法启动串口线程,未打开串口"));
        return o;
    }
    worker->SetPortName(endpoint.Text());
    // The port held is let go first: the same port may be opened again, exclusively.
    worker->ClosePort();
    // A connection that was tried and failed also counts as `connected`: its failure is reported
    // below and no second attempt is made here.
    LinkOpening::Result link = connected ? std::move(*connected) : LinkOpening::Open(endpoint, settings);
    if (!link.link) {
        o.failure = link.failure;
        o.box = link.text;
        o.text = LineText::OpenFailed(link, endpoint);
        return o;
    }
    worker->Adopt(std::move(link.link), settings, std::move(events));
    return o;
}

void LinePort::Release(std::unique_ptr<CThreadCom>& worker)
{
    if (!worker)
        return;
    // The port goes before the thread, and the pointer is emptied whether or not the thread ended
    // in time, so a later Open starts a new one.
    worker->ClosePort();
    (void)worker->EndThread(std::chrono::milliseconds(2000));
    worker.reset();
}
