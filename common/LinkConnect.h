#pragma once
// Connecting a window's port when it is a network endpoint: the name lookup and the
// connect run off the window's thread (LinkOpening); a box with "取消" shows when it takes
// longer than a moment, and its cancel or close box stops the attempt. A serial port
// needs none of this and is opened by the worker at once.

#include "line/LinePort.h"
#include "serial/LinkOpening.h"

#include <QCoreApplication>

#include <optional>
#include <string>

class QWidget;

class LinkConnect {
    Q_DECLARE_TR_FUNCTIONS(LinkConnect)
public:
    // Nothing for a serial port (the one open opens it at once); otherwise the outcome,
    // for LinePort::Open.
    // The box is modal: the caller checks afterwards that what it opens for is still there.
    static std::optional<LinkOpening::Result> Connect(const Endpoint& endpoint, QWidget* parent);
    // The same, as the connecting step a window hands to its sessions.
    static LineConnector For(QWidget* parent);
};
