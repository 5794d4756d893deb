#pragma once
// After a configuration frame has been written: where does the module answer now?
// Waits for the module to take its new set-up, then reads the new address at the
// new settings of M1, then of M2 (the PC is wired to one of them); when neither
// answers, one read at the old settings tells a module that ignored the frame from
// one that went quiet. Ports in ASCII mode are not tried: they speak no RTU.
// Before the frame it looks at the line: every address at the PC's settings, since
// every module that hears the frame takes it.

#include "line/ConfigProbes.h"
#include "line/ConfigVerdict.h"
#include "line/LineCheck.h"
#include "line/LinePort.h"
#include "module/ModuleSearch.h"
#include "serial/Endpoint.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <string>

class PortLoan;
class SearchSession;

class ConfigCheck : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        // AsciiChosen: nothing answers where RTU can be read, and one port was set to
        // ASCII, where the PC most likely is.
        // BeyondGateway: nothing answers through an RTU over TCP gateway, and the module
        // was moved off the gateway's settings.
        enum Kind { Moved, StayedOld, Quiet, AsciiChosen, BeyondGateway, Failed, Cancelled } kind = Quiet;
        std::optional<ModuleSearch::Found> where; // Moved and StayedOld
        QString side;                             // "M1", "M2" or "M1/M2" for Moved
        QString status;                           // for the status line
    };

    // The module takes its set-up this long after the frame (it restarts).
    static constexpr int kSettleMs = 500;

    explicit ConfigCheck(QObject* parent = nullptr);
    ~ConfigCheck() override;

    // Before the frame: asks every address at `baud`/`parity`, `named` first, then
    // emits looked(); progressed() as it goes. A port that fails or vanishes ends it
    // with finished(Failed), Cancel() with finished(Cancelled).
    void Look(const Endpoint& port, int baud, int parity, std::uint8_t named);
    bool Looking() const { return m_running && m_looking; }
    // How far the look has come: probes asked of the plan's total.
    std::size_t LookDone() const;
    std::size_t LookTotal() const;

    // `old*`: the port's settings and the query address when the frame was written.
    // Behind an RTU over TCP gateway the gateway's serial side stays at the old settings.
    void Start(const Endpoint& port, std::uint8_t newAddress, const ConfigProbes::PortSetup& m1,
               const ConfigProbes::PortSetup& m2, int oldBaud, int oldParity, std::uint8_t oldAddress);
    // How a gateway is connected (the window's box).
    void SetConnector(LineConnector connector);
    // Where the port is borrowed from before the look and the reads; the owner gives it
    // back once it has taken the verdict.
    void SetLoan(PortLoan* loan) { m_loan = loan; }
    void Cancel();
    bool Running() const;

signals:
    void looked(const LineCheck::Verdict& verdict);
    void progressed();
    void finished(const ConfigCheck::Outcome& outcome);

private:
    void Probe(std::vector<ModuleSearch::Probe> probes);
    void OnFinished(const QString& status);
    void Finish(Outcome outcome);
    // The one rule's verdict, in this window's terms.
    Outcome Verdict(std::optional<ModuleSearch::Found> moved, std::optional<ModuleSearch::Found> stayed) const;

    SearchSession* m_session;
    PortLoan* m_loan = nullptr;
    QTimer m_settle;
    Endpoint m_port;
    ConfigVerdict::Request m_request;
    std::vector<ModuleSearch::Probe> m_newProbes;
    int m_lookBaud = 0, m_lookParity = 0;
    std::uint8_t m_named = 0;
    bool m_looking = false;
    bool m_checkingOld = false;
    bool m_running = false;
};
