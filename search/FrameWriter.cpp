/*
 * Sends a single frame through a short-lived worker and keeps the port open until a timer says the
 * last byte has left. Write() drops an earlier write, opens the port, sends the frame and starts
 * m_onTheWire; the timeout releases worker and owner, then emits written(). A failure on the way
 * releases them at once and starts no timer.
 */
#include "FrameWriter.h"

#include "CThreadCom.h"
#include "LineText.h"
#include "LinkConnect.h"
#include "ModuleLine.h"
#include "ModuleSearch.h"
#include "QueuedSerialOwner.h"
#include "RtuTiming.h"
#include "Translated.h"

#include <QWidget>

FrameWriter::FrameWriter(QObject* parent) : QObject(parent)
{
    m_onTheWire.setSingleShot(true);
    m_onTheWire.setTimerType(Qt::PreciseTimer);
    connect(&m_onTheWire, &QTimer::timeout, this, [this] {
        // Released first, so a slot on written() finds the port free and may call Write() again.
        Release();
        emit written();
    });
}

FrameWriter::~FrameWriter()
{
    Cancel();
}

void FrameWriter::Release()
{
    ModuleLine::Release(m_worker, m_owner);
}

void FrameWriter::Cancel()
{
    m_onTheWire.stop();
    Release();
}

bool FrameWriter::Write(const std::string& port, int baud, int parity, const std::vector<std::uint8_t>& frame,
                        QString& error)
{
    Cancel();
    m_worker.reset(CThreadCom::BeginThread());
    if (!m_worker) {
        error = Translated::Text("CDalvexDlg", "无法启动串口线程,未打开串口");
        return false;
    }
    m_worker->SetPortName(port);
    // What the worker hears meanwhile answers nothing asked here.
    m_owner = std::make_unique<QueuedSerialOwner>(this, [](unsigned, std::vector<std::uint8_t>) {});
    const auto line = ModuleLine::Settings(baud, parity);
    auto connected = line ? LinkConnect::Connect(port, qobject_cast<QWidget*>(parent())) : std::nullopt;
    // The connect box is modal and lets events run, so Cancel() can have reset m_worker by now.
    if (!m_worker)
        return false; // cancelled while connecting
    const bool opened = line && (connected ? m_worker->OpenConnected(std::move(*connected), *line, m_owner.get(),
                                                                     WM_SERIAL_SENT, WM_SERIAL_RECEIVED)
                                           : m_worker->OpenPort(port, *line, m_owner.get(), WM_SERIAL_SENT,
                                                                WM_SERIAL_RECEIVED));
    if (!opened) {
        error = Translated::Of(LineText::OpenFailed(*m_worker, port));
        Release();
        return false;
    }
    if (!m_worker->SendData(frame.data(), static_cast<std::uint32_t>(frame.size()))) {
        error = Translated::Of(LineText::WriteFailed(*m_worker, port, LineText::Activity::Port));
        Release();
        return false;
    }
    const auto wire = RtuTiming::WireTime(static_cast<std::uint32_t>(frame.size()), ModuleSearch::BaudRate(baud)) +
                      RtuTiming::kAdapterMargin;
    // Rounded up to whole milliseconds, 4001 us giving 5 ms, so the port is not let go before the
    // computed time.
    m_onTheWire.start(static_cast<int>((wire.count() + 999) / 1000));
    return true;
}
