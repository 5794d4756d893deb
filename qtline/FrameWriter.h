#pragma once
// Writes one frame that expects no answer (the configuration frame) on a port borrowed for
// the moment: opened at the given settings through the one open, written, held open until
// the frame has crossed the wire (closing sooner could put other settings on the line
// under its last bytes), then let go. Event-driven on the caller's thread.

#include "line/LinePort.h"
#include "qtline/QueuedLine.h"
#include "serial/Endpoint.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

class FrameWriter : public QObject {
    Q_OBJECT
public:
    explicit FrameWriter(QObject* parent = nullptr);
    ~FrameWriter() override;

    // How a gateway is connected (the window's box); without it the writer waits.
    void SetConnector(LineConnector connector) { m_line.SetConnector(std::move(connector)); }
    // False with the reason when the port cannot be had or refused the write; else
    // written() follows once the frame is on the wire.
    bool Write(const Endpoint& port, int baud, int parity, const std::vector<std::uint8_t>& frame, QString& error);
    void Cancel();
    bool Writing() const { return m_onTheWire.isActive(); }

signals:
    void written();

private:
    QueuedLine m_line;
    QTimer m_onTheWire;
};
