/*
 * Carries out a commissioning plan step by step. Next asks the plan for a step, gives it to the
 * search session, the frame writer or the pause timer, and returns; when that work ends, its
 * signal handler tells the plan the result where there is one and calls Next again. m_running
 * marks a run under way, and m_busy what the current search is for, so late signals can be told
 * from awaited ones. Finish closes a run, whether it succeeded, failed or was stopped.
 */
#include "qtline/CommissionSession.h"

#include "lang/Translated.h"
#include "qtline/FrameWriter.h"
#include "qtline/SearchSession.h"

CommissionSession::CommissionSession(QObject* parent)
    : QObject(parent), m_search(new SearchSession(this)), m_writer(new FrameWriter(this))
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &CommissionSession::Next);
    connect(m_search, &SearchSession::finished, this, &CommissionSession::OnSearchFinished);
    connect(m_writer, &FrameWriter::written, this, [this] {
        // A frame reported after the run has ended must not move the plan on.
        if (!m_running)
            return;
        m_plan->Sent();
        Next();
    });
}

CommissionSession::~CommissionSession()
{
    // The children go after this object's members: they end now, telling nobody.
    m_search->disconnect(this);
    m_writer->disconnect(this);
    m_search->Cancel();
    m_writer->Cancel();
}

void CommissionSession::SetConnector(const LineConnector& connector)
{
    m_search->SetConnector(connector);
    m_writer->SetConnector(connector);
}

void CommissionSession::Start(const Endpoint& port, const CommissionPlan::Target& target, CommissionList& list)
{
    // A run still under way ends first, with its own finished(), before its plan and list are
    // replaced.
    Stop();
    m_port = port;
    m_list = &list;
    m_plan = std::make_unique<CommissionPlan>(target, list);
    m_running = true;
    // Forgetting the last status lets the new run announce its first one even if the words are the
    // same.
    m_shown.clear();
    Next();
}

void CommissionSession::Stop()
{
    if (m_running)
        Finish(tr("已停止"), false);
}

// Next calls this before every step, and only a changed text is passed on.
void CommissionSession::ShowStatus()
{
    const QString now = Translated::Of(m_plan->Status());
    if (now == m_shown)
        return;
    m_shown = now;
    emit statusChanged(now);
}

void CommissionSession::Next()
{
    // Steps that need no port follow at once; the first that does ends this turn.
    while (m_running) {
        ShowStatus();
        const CommissionPlan::Step step = m_plan->Next();
        QString error;
        switch (step.kind) {
        case CommissionPlan::Step::Kind::Look:
        case CommissionPlan::Step::Kind::Search:
        case CommissionPlan::Step::Kind::Sweep: {
            const bool sweep = step.kind == CommissionPlan::Step::Kind::Sweep;
            // Set before the search starts, because OnSearchFinished ignores an end that comes
            // while this is None.
            m_busy = sweep ? Busy::Sweep : Busy::Look;
            // A look needs one answer only, as just the first is handed to the plan; a sweep has
            // to ask every address.
            m_search->StopAtFirstFound(!sweep);
            ModuleSearch search = sweep ? ModuleSearch(LineCheck::Sweep(step.probes[0].baud, step.probes[0].parity,
                                                                        step.probes[0].address))
                                  : step.kind == CommissionPlan::Step::Kind::Look ? ModuleSearch(step.probes)
                                                                                  : ModuleSearch(step.search);
            if (!m_search->Start(m_port, std::move(search), error))
                Finish(error, true);
            return;
        }
        case CommissionPlan::Step::Kind::Send:
            if (!m_writer->Write(m_port, step.probes[0].baud, step.probes[0].parity, step.frame, error))
                Finish(error, true);
            return;
        case CommissionPlan::Step::Kind::Pause:
            // The timer takes milliseconds: a count of 1500000 becomes 1500, and anything under
            // 1000 becomes 0.
            m_pause.start(static_cast<int>(step.span.count() / 1000));
            return;
        case CommissionPlan::Step::Kind::Record: {
            std::string why;
            // The plan and the window hear of the row even if the list could not keep it; only
            // then does the run end with the reason.
            const bool kept = m_list->Append(step.row, why);
            m_plan->Recorded();
            emit rowAdded(step.row);
            if (!kept) {
                Finish(QString::fromStdString(why), true);
                return;
            }
            break;
        }
        case CommissionPlan::Step::Kind::Stop:
            // Only an end of Done counts as success; for any other, failed is true.
            Finish(Translated::Of(m_plan->Status()), step.end != CommissionPlan::End::Done);
            return;
        }
    }
}

void CommissionSession::OnSearchFinished(const QString& status)
{
    if (!m_running || m_busy == Busy::None)
        return;
    const Busy busy = m_busy;
    // Cleared before Next, which may start another search and set it again.
    m_busy = Busy::None;
    const ModuleSearch* search = m_search->Search();
    const bool found = search && !search->Results().empty();
    // A look cut short without an answer, or a sweep that did not ask every address,
    // tells nothing about the line: the port failed.
    if (!search || (!found && search->Done() < search->Total()) ||
        (busy == Busy::Sweep && search->Done() < search->Total())) {
        // A look that ends at 4 of 10 probes with no find lands here; with a find at the fourth it
        // goes on. A sweep that ends at 4 of 10 lands here either way.
        Finish(status, true);
        return;
    }
    if (busy == Busy::Sweep)
        m_plan->Swept(*search);
    else
        m_plan->Looked(found ? std::optional<ModuleSearch::Found>(search->Results().front()) : std::nullopt,
                       search->BadReplies() > 0);
    Next();
}

// The flags go down before the cancels, so a signal from the search or the writer is ignored.
// finished() comes last, when the state is already at rest.
void CommissionSession::Finish(const QString& status, bool failed)
{
    m_running = false;
    m_busy = Busy::None;
    m_pause.stop();
    m_search->Cancel();
    m_writer->Cancel();
    emit finished(status, failed);
}
