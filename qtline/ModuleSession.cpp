/*
 * Carries the reads and the configuration frame over one open line and turns the worker's events
 * into signals. After Open the caller records the line with Use, since Ask, Look and Verify work
 * from what Use noted. A configuration goes in order: Look holds it, TakeConfig and Write follow
 * once looked() has come, then Verify, and GiveBack after checked(). ConfigCheck does the look and
 * the check, with the same connector as this session.
 */
#include "qtline/ModuleSession.h"

#include "line/LineText.h"
#include "modbus/modbusRTU.h"
#include "qtline/ModuleLine.h"
#include "qtline/PortLoan.h"
#include "serial/CThreadCom.h"

#include <type_traits>
#include <variant>

namespace {

const modbusRTU codec; // stateless

} // namespace

ModuleSession::ModuleSession(QObject* parent) : QObject(parent), m_check(new ConfigCheck(this))
{
    connect(m_check, &ConfigCheck::looked, this, &ModuleSession::looked);
    connect(m_check, &ConfigCheck::progressed, this, &ModuleSession::lookProgressed);
    connect(m_check, &ConfigCheck::finished, this, [this](const ConfigCheck::Outcome& outcome) {
        // A look that failed or was cancelled leaves its configuration held. Dropped before
        // checked() goes out, so that a slot no longer finds a frame pending.
        m_pending = {};
        emit checked(outcome);
    });
}

ModuleSession::~ModuleSession()
{
    // The check goes after this object's members: it ends now, telling nobody.
    m_check->disconnect(this);
    m_check->Cancel();
}

void ModuleSession::SetConnector(const LineConnector& connector)
{
    m_line.SetConnector(connector);
    m_check->SetConnector(connector);
}

void ModuleSession::SetLoan(PortLoan* loan)
{
    m_loan = loan;
    m_check->SetLoan(loan);
}

LinePort::Opened ModuleSession::Open(const Endpoint& endpoint, const LineSettings& settings)
{
    return m_line.Open(this, [this](LineEvent event) { Take(std::move(event)); }, endpoint, settings);
}

void ModuleSession::Use(const Endpoint& endpoint, std::uint32_t baud, int baudIndex, int parityIndex)
{
    // The baud rate sets the reply deadline in Ask, and the two indexes are the old settings for
    // Verify, so they must match the port just opened.
    m_openEndpoint = endpoint;
    m_openBaud = baud;
    m_openBaudIndex = baudIndex;
    m_openParityIndex = parityIndex;
    m_stats.Reset();
}

void ModuleSession::Release()
{
    m_line.Release();
}

void ModuleSession::Take(LineEvent event)
{
    std::visit(
        [this](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, LineSent>) {
                if (!e.wire.empty())
                    emit sent(e.wire);
            } else if constexpr (std::is_same_v<E, LineReply>) {
                OnReply(e);
            } else if constexpr (std::is_same_v<E, LineStray>) {
                // Shown, never checked: these bytes answer no request.
                if (!e.bytes.empty())
                    emit stray(e.bytes);
            } else if constexpr (std::is_same_v<E, LineNoReply>) {
                m_stats.RecordNoReply();
                emit noReply();
            } else {
                emit gone();
            }
        },
        event);
}

std::uint8_t ModuleSession::Asked() const
{
    // The last address asked wins over the window's box: after Ask(5) a box changed to 9 still
    // gives 5. Zero means no read was asked yet; then the box decides, or the factory address if
    // SetNamed was not called.
    if (m_requestSlave)
        return m_requestSlave;
    return m_named ? m_named() : ModuleSearch::kFactoryAddress;
}

void ModuleSession::OnReply(const LineReply& reply)
{
    // An empty reply is neither counted nor shown.
    if (reply.bytes.empty())
        return;
    Reply r;
    // Judged against the address asked, as the no-reply text names it: the window's box
    // may have changed since.
    r.slave = Asked();
    // The read's one rule, as the monitor and the shell judge it.
    r.outcome = ReadOutcome::FromReply(reply.bytes.data(), reply.bytes.size(), r.slave);
    m_stats.RecordReply(r.outcome.Good() ? modbusRTU::Ok : r.outcome.result, reply.roundTrip);
    // Without a separate link form, the reply bytes themselves are what came over the link.
    r.wire = reply.wire.empty() ? reply.bytes : reply.wire;
    emit replied(r);
}

std::vector<std::uint8_t> ModuleSession::ReadRequest(std::uint8_t slave)
{
    std::vector<std::uint8_t> frame(KtqModule::kReadRequestLength);
    std::uint8_t length = 0;
    // The codec sets the length that the buffer is then cut to; when it refuses, the empty frame
    // tells Ask to send nothing.
    if (!codec.packReadInputRegisters(frame.data(), length, slave, KtqModule::kFirstRegister,
                                      KtqModule::kRegisterCount))
        return {};
    frame.resize(length);
    return frame;
}

ModuleSession::Query ModuleSession::Ask(std::uint8_t slave)
{
    Query q;
    const std::vector<std::uint8_t> frame = ReadRequest(slave);
    CThreadCom* worker = m_line.Worker();
    // Nothing is counted here, and `failure` stays empty: only a refused write gives a reason.
    if (frame.empty() || !worker)
        return q;
    // Noted before the send, as OnReply judges the answer against it. The request is counted
    // before the send too, so a refused one is in the statistics.
    m_requestSlave = slave;
    m_stats.RecordRequest();
    q.sent = worker->SendRequest(frame.data(), static_cast<std::uint32_t>(frame.size()),
                                 ModuleLine::ReadReply(slave, m_openBaud));
    if (!q.sent)
        q.failure = WriteFailure();
    // As it went over the link (with its MBAP header over Modbus TCP).
    q.wire = worker->LastWritten();
    return q;
}

Phrase ModuleSession::WriteFailure() const
{
    // Needs a worker, which it dereferences; Ask and Write test for one before they call.
    return LineText::WriteFailed(*m_line.Worker(), m_openEndpoint, LineText::Activity::Port);
}

std::vector<std::uint8_t> ModuleSession::ConfigFrame(const KtqModule::ConfigRecord& r)
{
    std::vector<std::uint8_t> frame(KtqModule::kConfigFrameLength);
    std::uint8_t length = 0;
    if (!codec.packModuleConfig(frame.data(), length, r.localAddress, r.m1Mode, r.modbus1_check, r.modbus1_rate,
                                r.m2Mode, r.modbus2_check, r.modbus2_rate))
        return {};
    frame.resize(length);
    return frame;
}

void ModuleSession::Look(Config config, std::uint8_t named)
{
    // The frame reaches every module that hears it: who is on the line?
    m_pending = std::move(config);
    // Asked at the open line's settings, where the frame itself will be heard.
    m_check->Look(m_openEndpoint, m_openBaudIndex, m_openParityIndex, named);
}

ModuleSession::Config ModuleSession::TakeConfig()
{
    Config config = std::move(m_pending);
    // Moving out leaves plain fields such as newAddress as they were; the reset returns them to
    // their defaults. With the frame gone, Configuring() rests on the check alone.
    m_pending = {};
    return config;
}

ModuleSession::Written ModuleSession::Write(const Config& config)
{
    Written w;
    CThreadCom* worker = m_line.Worker();
    if (!worker)
        return w;
    // Sent as plain data, with no reply expectation as in Ask: the frame gets no answer, and
    // Verify finds out what became of it.
    w.sent = worker->SendData(config.frame.data(), static_cast<std::uint32_t>(config.frame.size()));
    if (!w.sent)
        w.failure = WriteFailure();
    return w;
}

void ModuleSession::Verify(const Config& config)
{
    // The open line's settings and Asked() serve as the old side: for a module last read at 5 and
    // given 9, the check gets 9 as new and 5 as old. Another Ask in between would change the old
    // address.
    m_check->Start(m_openEndpoint, config.newAddress, config.m1, config.m2, m_openBaudIndex, m_openParityIndex,
                   Asked());
}

void ModuleSession::GiveBack()
{
    // The check is named as the borrower, since the loan was handed to it in SetLoan; without a
    // loan there is nothing to return.
    if (m_loan)
        m_loan->GiveBack(m_check);
}
