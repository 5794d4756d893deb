#pragma once
// The loop check carried out in a window: the module read five times a second through a
// monitor session, each read handed to the plan (LoopPlan, on the capture rule), the
// plan's clock ticking between reads. Event-driven on the caller's thread; the port is
// held from Start to the end of the check.

#include "line/LinePort.h"
#include "line/LoopPlan.h"
#include "serial/Endpoint.h"
#include "serial/LineSettings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class MonitorSession;
class ReadOutcome;

class LoopCheckSession : public QObject {
    Q_OBJECT
public:
    // Between two reads of the module; the capture rule's clock ticks as often.
    static constexpr std::chrono::microseconds kReadEvery{200000};

    explicit LoopCheckSession(QObject* parent = nullptr);
    ~LoopCheckSession() override;

    void SetConnector(const LineConnector& connector);
    // Opens the port and asks for the first point; false with the reason when the port
    // cannot be had.
    bool Start(const Endpoint& port, const LineSettings& settings, std::uint8_t address,
               const LoopCapture::Settings& capture, const std::vector<ChannelEntry>& channels,
               const std::vector<double>& points, QString& error);
    // Ends the check now; the points not reached are rows, not applied. finished() says so.
    void Stop();
    bool Running() const { return m_running; }
    // Null before the first Start; kept after the end for the sheet.
    const LoopPlan* Plan() const { return m_plan.get(); }
    std::uint8_t Address() const { return m_address; }
    // The newest reading of the channel being checked, when the last read was good.
    std::optional<double> Reading() const { return m_reading; }

    // "取当前读数", "跳过", "重复": false when there was nothing to take.
    bool TakeNow();
    void Skip();
    void Repeat();

signals:
    // A reading, the steadiness, the point or the pause changed.
    void changed();
    // Rows were added or one taken back.
    void rowsChanged();
    // Over: every point done, stopped, or the port gone; the port has been let go.
    void finished(const QString& status);

private:
    void OnRead(std::uint8_t address, const ReadOutcome& outcome);
    void OnTick();
    void Finish(const QString& status);
    LoopPlan::Micros Now() const;
    // After the plan moved: rows, the end.
    void After(std::size_t rowsBefore);

    MonitorSession* m_monitor;
    QTimer m_tick;
    std::unique_ptr<LoopPlan> m_plan;
    std::uint8_t m_address = 1;
    std::chrono::steady_clock::time_point m_start;
    std::optional<double> m_reading;
    bool m_running = false;
};
