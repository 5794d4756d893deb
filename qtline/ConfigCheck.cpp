/*
 * Finds out where a module answers after a new configuration, or sweeps a line at one baud rate
 * and parity. Start waits for the module to settle, then probes the new setups and, if they stay
 * silent, the old one; ConfigVerdict judges what was found. Look runs a full sweep and reports it
 * through looked(). Both use the same search session, so m_looking and m_checkingOld tell
 * OnFinished which search has ended. Each begins with Cancel, so one check runs at a time.
 */
#include "qtline/ConfigCheck.h"

#include "lang/Translated.h"
#include "line/ConfigProbes.h"
#include "line/ConfigVerdict.h"
#include "qtline/ModuleLine.h"
#include "qtline/PortLoan.h"
#include "qtline/SearchSession.h"

ConfigCheck::ConfigCheck(QObject* parent) : QObject(parent), m_session(new SearchSession(this))
{
    m_session->StopAtFirstFound(true);
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        // The port is borrowed only after the wait, not during it. Without a loan set, this step
        // is skipped.
        if (m_loan && !m_loan->Borrow(this)) {
            Finish({Outcome::Failed, std::nullopt, {}, PortLoan::BusyText()});
            return;
        }
        // With no new setup to probe, the check goes straight to the old one. m_checkingOld has to
        // be set before that search, since it decides how an answer is read.
        if (!m_newProbes.empty()) {
            Probe(m_newProbes);
            return;
        }
        m_checkingOld = true;
        Probe({ConfigVerdict::OldLook(m_request)});
    });
    connect(m_session, &SearchSession::finished, this, &ConfigCheck::OnFinished);
    connect(m_session, &SearchSession::progressed, this, [this] {
        if (m_looking)
            emit progressed();
    });
}

ConfigCheck::~ConfigCheck()
{
    // The session goes after this object's members: it ends now, telling nobody.
    m_session->disconnect(this);
    m_session->Cancel();
}

bool ConfigCheck::Running() const
{
    return m_running;
}

// Zero unless a look is under way and the session has a search; LookTotal follows the same rule.
std::size_t ConfigCheck::LookDone() const
{
    return m_looking && m_session->Search() ? m_session->Search()->Done() : 0;
}

std::size_t ConfigCheck::LookTotal() const
{
    return m_looking && m_session->Search() ? m_session->Search()->Total() : 0;
}

// A completed look ends in looked(); one that fails or is cancelled ends in finished() instead.
void ConfigCheck::Look(const Endpoint& port, int baud, int parity, std::uint8_t named)
{
    Cancel();
    m_port = port;
    m_lookBaud = baud;
    m_lookParity = parity;
    m_named = named;
    m_looking = true;
    m_running = true;
    // The session is shared and Start leaves it stopping at the first find, but a sweep has to ask
    // every address.
    m_session->StopAtFirstFound(false);
    if (m_loan && !m_loan->Borrow(this)) {
        Finish({Outcome::Failed, std::nullopt, {}, PortLoan::BusyText()});
        return;
    }
    // If the look was cancelled while the port was being borrowed, its outcome is already out and
    // the sweep must not begin.
    if (!m_running)
        return;
    QString error;
    if (!m_session->Start(m_port, ModuleSearch(LineCheck::Sweep(baud, parity, named)), error))
        Finish({Outcome::Failed, std::nullopt, {}, error});
}

void ConfigCheck::SetConnector(LineConnector connector)
{
    m_session->SetConnector(std::move(connector));
}

void ConfigCheck::Start(const Endpoint& port, std::uint8_t newAddress, const ConfigProbes::PortSetup& m1,
                        const ConfigProbes::PortSetup& m2, int oldBaud, int oldParity, std::uint8_t oldAddress)
{
    Cancel();
    m_session->StopAtFirstFound(true);
    m_port = port;
    m_request = {newAddress, m1, m2, oldBaud, oldParity,
                 oldAddress, port.kind() == Endpoint::Kind::RtuOverTcp};
    m_newProbes.clear();
    for (const ConfigProbes::Step& step : ConfigVerdict::NewLooks(m_request))
        m_newProbes.push_back(step.probe);
    m_checkingOld = false;
    m_running = true;
    // In this case finished() is emitted before Start returns, so the caller must be ready for it.
    if (!ConfigVerdict::Verifiable(m_request)) {
        // Both ports speak ASCII now: nothing to read in RTU.
        Finish(Verdict({}, {}));
        return;
    }
    // Nothing is probed until this runs out; Start returns with the check still running.
    m_settle.start(kSettleMs);
}

// Callers pass one find at most: moved for an answer at a new setup, stayed for one at the old.
// Both empty means nobody answered, or nothing could be asked. The judge sees only the place of a
// find, while the outcome keeps the whole of it.
ConfigCheck::Outcome ConfigCheck::Verdict(std::optional<ModuleSearch::Found> moved,
                                          std::optional<ModuleSearch::Found> stayed) const
{
    const ConfigVerdict::Verdict v =
        ConfigVerdict::Judge(m_request, moved ? std::optional(moved->at) : std::nullopt,
                             stayed ? std::optional(stayed->at) : std::nullopt);
    Outcome o;
    switch (v.kind) {
    case ConfigVerdict::Kind::Moved: o.kind = Outcome::Moved; break;
    case ConfigVerdict::Kind::StayedOld: o.kind = Outcome::StayedOld; break;
    case ConfigVerdict::Kind::Quiet: o.kind = Outcome::Quiet; break;
    case ConfigVerdict::Kind::AsciiChosen: o.kind = Outcome::AsciiChosen; break;
    case ConfigVerdict::Kind::BeyondGateway: o.kind = Outcome::BeyondGateway; break;
    case ConfigVerdict::Kind::NotVerifiable: o.kind = Outcome::Failed; break;
    }
    o.where = moved ? moved : stayed;
    // Without a side in the verdict, the outcome's side stays empty.
    if (v.side)
        o.side = QString::fromStdString(ConfigProbes::SideName(v.side));
    o.status = Translated::Of(v.text);
    return o;
}

void ConfigCheck::Probe(std::vector<ModuleSearch::Probe> probes)
{
    QString error;
    if (!m_session->Start(m_port, ModuleSearch(std::move(probes)), error))
        Finish({Outcome::Failed, std::nullopt, {}, error});
}

void ConfigCheck::OnFinished(const QString& status)
{
    if (!m_running)
        return;
    const ModuleSearch* search = m_session->Search();
    if (m_looking) {
        // A look that did not ask every address tells nothing about the line.
        if (!search || search->Done() < search->Total()) {
            Finish({Outcome::Failed, std::nullopt, {}, status});
            return;
        }
        // Cleared before the signal, so a slot that calls Start at once does not have this look
        // reported as cancelled.
        m_looking = false;
        m_running = false;
        emit looked(LineCheck::Judge(*search, m_lookBaud, m_lookParity, m_named));
        return;
    }
    const bool found = search && !search->Results().empty();
    if (found) {
        const ModuleSearch::Found f = search->Results().front();
        // The same find means opposite things in the two rounds: the module stayed if the old
        // setup was asked, and moved if a new one was.
        Finish(m_checkingOld ? Verdict({}, f) : Verdict(f, {}));
        return;
    }
    // Ended without a find: the port failed or vanished, or nobody answered.
    if (search && search->Done() < search->Total()) {
        // Silence counts only when all were asked: 2 of 3 probes done is a failure, 3 of 3 is an
        // answer of its own.
        Finish({Outcome::Failed, std::nullopt, {}, status});
        return;
    }
    // The new setups were silent, so the old one is asked next. The flag lets this happen once; a
    // second silence falls through to the verdict.
    if (!m_checkingOld) {
        m_checkingOld = true;
        Probe({ConfigVerdict::OldLook(m_request)});
        return;
    }
    Finish(Verdict({}, {}));
}

// Does not cancel the session, unlike Cancel: it is called when the search has ended, failed to
// start or was not needed.
void ConfigCheck::Finish(Outcome outcome)
{
    m_running = false;
    m_looking = false;
    m_settle.stop();
    emit finished(outcome);
}

// Does nothing when idle, so Look and Start can call it freely.
void ConfigCheck::Cancel()
{
    if (!m_running)
        return;
    // Remembered before the flags are cleared, because it picks the text below.
    const bool looking = m_looking;
    // Must be false before the session is cancelled: OnFinished then ignores the session's own
    // end, and only the Cancelled outcome goes out.
    m_running = false;
    m_looking = false;
    m_settle.stop();
    m_session->Cancel();
    Outcome cancelled;
    cancelled.kind = Outcome::Cancelled;
    cancelled.status = looking ? tr("线路检查已取消, 未发送配置") : tr("配置验证已取消");
    emit finished(cancelled);
}
