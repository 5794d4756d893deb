#include "qtline/ConfigCheck.h"

#include "lang/Translated.h"
#include "line/ConfigProbes.h"
#include "qtline/ModuleLine.h"
#include "qtline/PortLoan.h"
#include "qtline/SearchSession.h"

namespace {

QString Where(const ModuleSearch::Probe& p)
{
    return QStringLiteral("%1, %2").arg(ModuleSearch::BaudRate(p.baud)).arg(ModuleLine::ParityName(p.parity));
}

} // namespace

ConfigCheck::ConfigCheck(QObject* parent) : QObject(parent), m_session(new SearchSession(this))
{
    m_session->StopAtFirstFound(true);
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (m_loan)
            m_loan->Borrow(this);
        if (!m_newProbes.empty()) {
            Probe(m_newProbes);
            return;
        }
        m_checkingOld = true;
        Probe({m_old});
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

std::size_t ConfigCheck::LookDone() const
{
    return m_looking && m_session->Search() ? m_session->Search()->Done() : 0;
}

std::size_t ConfigCheck::LookTotal() const
{
    return m_looking && m_session->Search() ? m_session->Search()->Total() : 0;
}

void ConfigCheck::Look(const Endpoint& port, int baud, int parity, std::uint8_t named)
{
    Cancel();
    m_port = port;
    m_lookBaud = baud;
    m_lookParity = parity;
    m_named = named;
    m_looking = true;
    m_running = true;
    m_session->StopAtFirstFound(false);
    if (m_loan)
        m_loan->Borrow(this);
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

void ConfigCheck::Start(const Endpoint& port, std::uint8_t newAddress, PortSetup m1,
                        PortSetup m2, int oldBaud, int oldParity, std::uint8_t oldAddress)
{
    const bool gateway = port.kind() == Endpoint::Kind::RtuOverTcp;
    Cancel();
    m_session->StopAtFirstFound(true);
    m_port = port;
    m_newProbes.clear();
    m_sides.clear();
    m_old = {oldBaud, oldParity, oldAddress};
    m_checkingOld = false;
    const ConfigProbes::PortSetup p1{m1.mode, m1.baud, m1.parity}, p2{m2.mode, m2.baud, m2.parity};
    auto steps = ConfigProbes::NewSettings(newAddress, p1, p2);
    const bool bothAscii = steps.empty();
    m_beyondGateway.clear();
    if (gateway) {
        // The gateway's serial side keeps the old settings: only a port that kept them
        // can be read through it.
        steps = ConfigProbes::AtSetting(steps, oldBaud, oldParity);
        m_beyondGateway = Translated::Of(LineCheck::BeyondGateway(p1, p2, oldBaud, oldParity));
    }
    for (const ConfigProbes::Step& step : steps) {
        m_newProbes.push_back(step.probe);
        m_sides.push_back(QString::fromStdString(ConfigProbes::SideName(step.side)));
    }
    m_asciiSide = QString::fromStdString(ConfigProbes::SideName(ConfigProbes::AsciiSide(p1, p2)));
    m_running = true;
    if (bothAscii) {
        // Both ports speak ASCII now: nothing to read in RTU.
        Finish({Outcome::Failed, std::nullopt, {},
                tr("配置帧已发送; M1和M2均为ASCII模式,无法用RTU验证")});
        return;
    }
    m_settle.start(kSettleMs);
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
        m_looking = false;
        m_running = false;
        emit looked(LineCheck::Judge(*search, m_lookBaud, m_lookParity, m_named));
        return;
    }
    const bool found = search && !search->Results().empty();
    if (found) {
        const ModuleSearch::Found f = search->Results().front();
        if (m_checkingOld) {
            Finish({Outcome::StayedOld, f, {},
                    tr("配置帧已发送, 但模块未在新设置下应答: 模块仍在原设置下应答 (地址 %1, %2)")
                        .arg(f.at.address)
                        .arg(Where(f.at))});
            return;
        }
        QString side;
        for (std::size_t k = 0; k < m_newProbes.size(); ++k)
            if (m_newProbes[k].baud == f.at.baud && m_newProbes[k].parity == f.at.parity)
                side = m_sides[k];
        Finish({Outcome::Moved, f, side,
                tr("配置成功: 模块在地址 %1 应答 (%2, %3)").arg(f.at.address).arg(Where(f.at), side)});
        return;
    }
    // Ended without a find: the port failed or vanished, or nobody answered.
    if (search && search->Done() < search->Total()) {
        Finish({Outcome::Failed, std::nullopt, {}, status});
        return;
    }
    if (!m_checkingOld) {
        m_checkingOld = true;
        Probe({m_old});
        return;
    }
    if (!m_beyondGateway.isEmpty()) {
        Finish({Outcome::BeyondGateway, std::nullopt, {}, m_beyondGateway});
        return;
    }
    if (!m_asciiSide.isEmpty()) {
        // As chosen: the port the PC is on most likely speaks ASCII now, which RTU
        // cannot read; the wiring is not to blame.
        Finish({Outcome::AsciiChosen, std::nullopt, {},
                tr("配置帧已发送: %1已按所选设为ASCII模式, 该端口不再以RTU应答; %2的新设置下无应答")
                    .arg(m_asciiSide, m_sides.empty() ? QString() : m_sides.front())});
        return;
    }
    Finish({Outcome::Quiet, std::nullopt, {},
            tr("配置帧已发送, 但模块未在新设置下应答: 模块在原设置下也无应答,请检查接线或搜索模块")});
}

void ConfigCheck::Finish(Outcome outcome)
{
    m_running = false;
    m_looking = false;
    m_settle.stop();
    emit finished(outcome);
}

void ConfigCheck::Cancel()
{
    if (!m_running)
        return;
    const bool looking = m_looking;
    m_running = false;
    m_looking = false;
    m_settle.stop();
    m_session->Cancel();
    Outcome cancelled;
    cancelled.kind = Outcome::Cancelled;
    cancelled.status = looking ? tr("线路检查已取消, 未发送配置") : tr("配置验证已取消");
    emit finished(cancelled);
}
