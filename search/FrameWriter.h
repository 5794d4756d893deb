#pragma once
// Writes one frame that expects no answer (the configuration frame) on a port borrowed for
// the moment: opened at the given settings with a worker of its own, written, held open
// until the frame has crossed the wire (closing sooner could put other settings on the
// line under its last bytes), then let go. Event-driven on the caller's thread.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CThreadCom;
class QueuedSerialOwner;

class FrameWriter : public QObject {
    Q_OBJECT
public:
    explicit FrameWriter(QObject* parent = nullptr);
    ~FrameWriter() override;

    // False with the reason when the port cannot be had or refused the write; else
    // written() follows once the frame is on the wire.
    bool Write(const std::string& port, int baud, int parity, const std::vector<std::uint8_t>& frame, QString& error);
    void Cancel();
    bool Writing() const { return m_onTheWire.isActive(); }

signals:
    void written();

private:
    void Release();

    std::unique_ptr<CThreadCom> m_worker;
    std::unique_ptr<QueuedSerialOwner> m_owner;
    QTimer m_onTheWire;
};
