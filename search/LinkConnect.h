#pragma once
// Connecting a window's port when it is a network endpoint: the name lookup and the
// connect run off the window's thread (LinkOpening); a box with "取消" shows when it takes
// longer than a moment, and its cancel or close box stops the attempt. A serial port
// needs none of this and is opened by the worker at once.

#include "LinkOpening.h"

#include <QCoreApplication>

#include <optional>
#include <string>

class QWidget;

class LinkConnect {
    Q_DECLARE_TR_FUNCTIONS(LinkConnect)
public:
    // Nothing for a serial port or a text that is no endpoint (the worker's OpenPort then
    // opens it or tells what is wrong); otherwise the outcome, for CThreadCom::OpenConnected.
    // The box is modal: the caller checks afterwards that what it opens for is still there.
    static std::optional<LinkOpening::Result> Connect(const std::string& port, QWidget* parent);
};
