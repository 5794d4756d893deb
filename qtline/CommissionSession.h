#pragma once
// The commissioning plan carried out in a window: its looks and sweeps through a search
// session, its frame through a frame writer, its pauses on a timer, its rows into the
// list the caller keeps. Event-driven on the caller's thread; the port is held only while
// a look, a sweep or a frame is under way.

#include "line/CommissionList.h"
#include "line/CommissionPlan.h"

#include "line/LinePort.h"
#include "serial/Endpoint.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>

class FrameWriter;
class SearchSession;

class CommissionSession : public QObject {
    Q_OBJECT
public:
    explicit CommissionSession(QObject* parent = nullptr);
    ~CommissionSession() override;

    // Starts on `port`; `list` (the caller's) takes the rows and outlives the run.
    void Start(const Endpoint& port, const CommissionPlan::Target& target, CommissionList& list);
    // How a gateway is connected (the window's box).
    void SetConnector(const LineConnector& connector);
    // Ends the run at once; finished() says so.
    void Stop();
    bool Running() const { return m_running; }
    // Null before the first Start.
    const CommissionPlan* Plan() const { return m_plan.get(); }

signals:
    void statusChanged(const QString& status);
    void rowAdded(const CommissionList::Row& row);
    // Over: the count reached, another module on the line, the port gone, or stopped.
    void finished(const QString& status, bool failed);

private:
    void Next();
    void OnSearchFinished(const QString& status);
    void Finish(const QString& status, bool failed);
    void ShowStatus();

    SearchSession* m_search;
    FrameWriter* m_writer;
    QTimer m_pause;
    std::unique_ptr<CommissionPlan> m_plan;
    CommissionList* m_list = nullptr;
    Endpoint m_port;
    enum class Busy { None, Look, Sweep } m_busy = Busy::None;
    QString m_shown;
    bool m_running = false;
};
