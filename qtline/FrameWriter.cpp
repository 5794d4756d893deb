/*
 * Keeps a borrowed line for one frame until a timer says its last byte has gone. Write opens the
 * port, sends and starts the timer; the timeout lets the line go before written() is emitted, so a
 * slot finds the port already released. Cancel stops both.
 */
#include "qtline/FrameWriter.h"

#include "lang/Translated.h"
#include "line/LineText.h"
#include "modbus/RtuTiming.h"
#include "module/ModuleSearch.h"
#include "qtline/ModuleLine.h"

FrameWriter::FrameWriter(QObject* parent) : QObject(parent)
{
    m_onTheWire.setSingleShot(true);
    m_onTheWire.setTimerType(Qt::PreciseTimer);
    connect(&m_onTheWire, &QTimer::timeout, this, [this] {
        m_line.Release();
        emit written();
    });
}

FrameWriter::~FrameWriter()
{
    Cancel();
}

void FrameWriter::Cancel()
{
    m_onTheWire.stop();
    m_line.Release();
}

bool FrameWriter::Write(const Endpoint& port, int baud, int parity, const std::vector<std::uint8_t>& frame,
                        QString& error)
{
    // A frame still waiting out its wire time is given up, and its written() never comes.
    Cancel();
    const auto settings = ModuleLine::Settings(baud, parity);
    if (!settings) {
        error = tr("波特率或校验位没有有效的选择");
        return false;
    }
    // What the line says meanwhile answers nothing asked here.
    const LinePort::Opened opened = m_line.Open(this, [](LineEvent) {}, port, *settings);
    // Called off during the open: false, with `error` left as it was.
    if (opened.cancelled)
        return false;
    if (!opened) {
        error = Translated::Of(opened.text);
        m_line.Release();
        return false;
    }
    if (!m_line.Worker()->SendData(frame.data(), static_cast<std::uint32_t>(frame.size()))) {
        error = Translated::Of(LineText::WriteFailed(*m_line.Worker(), port, LineText::Activity::Port));
        m_line.Release();
        return false;
    }
    const auto wire = RtuTiming::WireTime(static_cast<std::uint32_t>(frame.size()), ModuleSearch::BaudRate(baud)) +
                      RtuTiming::kAdapterMargin;
    // Rounded up to whole milliseconds, so 12001 µs waits 13 ms and the port is not let go early.
    m_onTheWire.start(static_cast<int>((wire.count() + 999) / 1000));
    return true;
}
