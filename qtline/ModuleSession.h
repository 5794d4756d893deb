#pragma once
// The main window's own line to the one module it shows: the port as the user opened
// it, the read of the eight inputs (asked by hand or by the poll) with its statistics,
// and the configuration frame with the look at the line before it and the check of
// where the module went after it. Event-driven on the caller's thread; what happens
// comes back as typed values, for the window to show.

#include "line/ConfigProbes.h"
#include "line/LineCheck.h"
#include "line/LinePort.h"
#include "modbus/LineStatistics.h"
#include "modbus/Phrase.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "module/ReadOutcome.h"
#include "qtline/ConfigCheck.h"
#include "qtline/QueuedLine.h"
#include "serial/Endpoint.h"
#include "serial/LineEvent.h"
#include "serial/LineSettings.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

class PortLoan;

class ModuleSession : public QObject {
    Q_OBJECT
public:
    // A read asked of the module.
    struct Query {
        bool sent = false;              // the worker took it
        std::vector<std::uint8_t> wire; // as it went over the link (empty: nothing written)
        Phrase failure;                 // why it was not sent
    };
    // The reply to a read, judged against the address asked.
    struct Reply {
        std::uint8_t slave = 0;
        ReadOutcome outcome;
        std::vector<std::uint8_t> wire; // as it came over the link
    };
    // A configuration frame and the set-up it gives the module.
    struct Config {
        std::vector<std::uint8_t> frame;
        ConfigProbes::PortSetup m1, m2;
        std::uint8_t newAddress = 1;
        bool gateway = false; // RTU over TCP: the gateway keeps the line's settings
    };
    struct Written {
        bool sent = false;
        Phrase failure;
    };

    explicit ModuleSession(QObject* parent = nullptr);
    ~ModuleSession() override;

    // How a gateway is connected (the window's box), for the port and the check alike.
    void SetConnector(const LineConnector& connector);
    // Where the check borrows the port from; the session gives it back when told.
    void SetLoan(PortLoan* loan);
    // The address a reply is judged against when none was asked yet (the window's box).
    void SetNamed(std::function<std::uint8_t()> named) { m_named = std::move(named); }

    // Opens the port (the worker is kept after a failure, for the next attempt).
    LinePort::Opened Open(const Endpoint& endpoint, const LineSettings& settings);
    // The port opened is taken into use: its line as opened, the statistics anew.
    void Use(const Endpoint& endpoint, std::uint32_t baud, int baudIndex, int parityIndex);
    // Closes the port and ends the worker; the line last opened is remembered.
    void Release();
    CThreadCom* Worker() const { return m_line.Worker(); }
    // One of the worker's events, as it comes.
    void Take(LineEvent event);

    // The read of the module's inputs for `slave`: the frame (empty if it cannot be made).
    static std::vector<std::uint8_t> ReadRequest(std::uint8_t slave);
    // Sends that read on the open port; the statistics count it.
    Query Ask(std::uint8_t slave);
    // Why the last write failed, naming the port.
    Phrase WriteFailure() const;

    // The frame that gives the module `record` (empty if it cannot be made).
    static std::vector<std::uint8_t> ConfigFrame(const KtqModule::ConfigRecord& record);
    // Holds `config` while every address is asked at the open line's settings, `named`
    // first; looked() tells who answered.
    void Look(Config config, std::uint8_t named);
    bool Looking() const { return m_check->Looking(); }
    std::size_t LookDone() const { return m_check->LookDone(); }
    std::size_t LookTotal() const { return m_check->LookTotal(); }
    // The configuration held since Look, taken out.
    Config TakeConfig();
    // Writes the frame on the open port.
    Written Write(const Config& config);
    // After a written frame: where does the module answer now? checked() says.
    void Verify(const Config& config);
    // The port goes back to the window once it has taken the verdict.
    void GiveBack();
    void CancelCheck() { m_check->Cancel(); }
    void DropConfig() { m_pending = {}; }
    // A configuration under way: the line looked at, the user asked, or the check.
    bool Configuring() const { return m_check->Running() || !m_pending.frame.empty(); }

    const LineStatistics& Statistics() const { return m_stats; }
    void ResetStatistics() { m_stats.Reset(); }
    const Endpoint& OpenEndpoint() const { return m_openEndpoint; }
    std::uint32_t OpenBaud() const { return m_openBaud; }
    int OpenBaudIndex() const { return m_openBaudIndex; }
    int OpenParityIndex() const { return m_openParityIndex; }
    // The address of the last read asked (0: none yet).
    std::uint8_t RequestSlave() const { return m_requestSlave; }

signals:
    void sent(const std::vector<std::uint8_t>& wire);
    void replied(const ModuleSession::Reply& reply);
    void stray(const std::vector<std::uint8_t>& bytes);
    void noReply();
    void gone();
    void looked(const LineCheck::Verdict& verdict);
    void lookProgressed();
    void checked(const ConfigCheck::Outcome& outcome);

private:
    void OnReply(const LineReply& reply);
    std::uint8_t Asked() const;

    QueuedLine m_line;
    ConfigCheck* m_check;
    PortLoan* m_loan = nullptr;
    std::function<std::uint8_t()> m_named;
    LineStatistics m_stats; // of the port open now
    Endpoint m_openEndpoint;
    std::uint32_t m_openBaud = 0;
    int m_openBaudIndex = ModuleSearch::kFactoryBaud;
    int m_openParityIndex = ModuleSearch::kFactoryParity;
    std::uint8_t m_requestSlave = 0;
    Config m_pending; // while the line is looked at
};
