#pragma once
// Runs a module search on one port: opens it at each setting in turn, sends each
// probe's read request through a serial worker of its own, listens when the search
// asks to, and hands everything heard to ModuleSearch (replies, silence, and the
// bytes that answered no request). Event-driven on the caller's thread: nothing here
// waits.

#include "module/ModuleSearch.h"
#include "qtline/QueuedLine.h"
#include "serial/Endpoint.h"
#include "serial/LineEvent.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>


class SearchSession : public QObject {
    Q_OBJECT
public:
    explicit SearchSession(QObject* parent = nullptr);
    ~SearchSession() override;

    // Opens `port` and sends the first probe; false with the reason when the port
    // cannot be had (the texts "打开串口" gives).
    bool Start(const Endpoint& port, const ModuleSearch::Options& options, QString& error);
    bool Start(const Endpoint& port, ModuleSearch search, QString& error);
    // How a gateway is connected (the window's box); without it the session waits.
    void SetConnector(LineConnector connector) { m_line.SetConnector(std::move(connector)); }
    // Ends the search with its first find (finished() then says where).
    void StopAtFirstFound(bool stop) { m_stopAtFirst = stop; }
    // Stops at once and lets the port go.
    void Cancel();
    bool Running() const { return m_running; }
    // The search of the last Start (null before).
    const ModuleSearch* Search() const { return m_search.get(); }
    // The probe being tried now, if any (while listening: the last one).
    std::optional<ModuleSearch::Probe> Trying() const;

signals:
    void progressed();
    void found(const ModuleSearch::Found& module);
    // The search is over: completed, cancelled or failed (the text says which).
    void finished(const QString& status);

private:
    bool OpenAt(int baud, int parity, QString& error);
    void Next();
    void OnEvent(LineEvent event);
    void OnListened();
    // Tells the modules found since the last call; false when that ended the search.
    bool Report();
    void Finish(const QString& status);

    QueuedLine m_line;
    QTimer m_listen;
    std::optional<ModuleSearch::Probe> m_lastProbe;
    std::size_t m_reported = 0;
    std::unique_ptr<ModuleSearch> m_search;
    Endpoint m_port;
    int m_openBaud = -1, m_openParity = -1;
    bool m_running = false;
    bool m_stopAtFirst = false;
};
