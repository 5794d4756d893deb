#pragma once
// Polls the watched modules on one port in turn through a serial worker of its
// own: opens the port, sends each read when PollSchedule says, and hands each
// outcome on. Event-driven on the caller's thread: nothing here waits.

#include "modbus/LineStatistics.h"
#include "module/LineQuiet.h"
#include "module/PollSchedule.h"
#include "module/ReadOutcome.h"
#include "qtline/QueuedLine.h"
#include "serial/Endpoint.h"
#include "serial/LineEvent.h"
#include "serial/LineSettings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>


class MonitorSession : public QObject {
    Q_OBJECT
public:
    explicit MonitorSession(QObject* parent = nullptr);
    ~MonitorSession() override; // lets the port go, without `stopped`

    // Opens `port` at `settings` and starts the first round; false with the reason when
    // the port cannot be had. The statistics restart.
    bool Start(const Endpoint& port, const LineSettings& settings, const std::vector<std::uint8_t>& addresses,
               QString& error);
    // How a gateway is connected (the window's box); without it the session waits.
    void SetConnector(LineConnector connector) { m_port.SetConnector(std::move(connector)); }
    // Lets the port go at once; `stopped` says so.
    void Stop();
    bool Running() const { return m_running; }
    // The shortest period of the next Start's rounds (PollSchedule::kMinPeriod unless set).
    void SetMinPeriod(std::chrono::microseconds period) { m_minPeriod = period; }
    // The modules to read from the next read on (also while stopped).
    void SetAddresses(const std::vector<std::uint8_t>& addresses);
    // A module that is regularly late waits this long for its reply (nothing: the baud
    // rate's deadline), from its next read on.
    void SetOwnDeadline(std::uint8_t address, std::optional<std::chrono::microseconds> deadline);

    // Of the last Start (a schedule at 9600 without modules before).
    const PollSchedule& Schedule() const { return *m_schedule; }
    const LineStatistics& LineStats() const { return m_line; }
    LineStatistics ModuleStats(std::uint8_t address) const;
    void ResetStatistics();

signals:
    void roundStarted();
    // A read of `address` ended; `timeMs` since the epoch, when it ended.
    void readDone(std::uint8_t address, const ReadOutcome& outcome, qint64 timeMs);
    // Polling is over, asked for or not (the device went away, a write failed):
    // the text says which. The port has been let go.
    void stopped(const QString& status);

private:
    void Step();
    void Send(std::uint8_t address);
    // `end`: when the read's last byte came in, which the next read's gap counts from.
    void Ended(std::uint8_t address, const ReadOutcome& outcome, std::chrono::microseconds end);
    // The read's reply (empty: none) came: the line is listened to until it is quiet.
    void Answered(const std::vector<std::uint8_t>& reply, std::chrono::microseconds roundTrip);
    // The line is quiet after the read: its outcome, and late replies of others.
    void Quiet();
    void Count(std::uint8_t address, const ReadOutcome& outcome, std::chrono::microseconds roundTrip);
    void OnEvent(LineEvent event);
    void Finish(const QString& status, bool announce);
    static std::chrono::microseconds Now();

    QueuedLine m_port;
    Endpoint m_where;
    std::unique_ptr<PollSchedule> m_schedule;
    std::vector<std::uint8_t> m_addresses;
    bool m_running = false;
    std::chrono::microseconds m_written{0}; // the request in flight was written by then
    std::chrono::microseconds m_minPeriod = PollSchedule::kMinPeriod;
    QTimer m_timer;
    // The discipline after a read: quiet before the next request, late replies booked.
    std::unique_ptr<LineQuiet> m_quiet;
    std::map<std::uint8_t, std::chrono::microseconds> m_own;
    LineQuiet::Deadlines m_deadlines;             // of the read out
    bool m_quieting = false;                      // the read is over, the line not yet quiet
    bool m_askedAgain = false;                    // the read out is a second ask
    std::chrono::microseconds m_roundTrip{0};     // the read's reply, as the worker timed it
    QTimer m_quietTimer;
    LineStatistics m_line;
    std::map<std::uint8_t, LineStatistics> m_modules;
};
