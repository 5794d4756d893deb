#pragma once
// Opening a line and letting it go, the same for every program and window: a worker
// started, the endpoint's link opened at typed settings (LinkOpening; a gateway's
// connection may be made first, by a window's cancellable box or by the caller's own
// wait), the worker adopting it with the events' sink; or why not, as the text both
// programs show. Nothing here shows anything.

#include "modbus/Phrase.h"
#include "serial/CThreadCom.h"
#include "serial/Endpoint.h"
#include "serial/LineEvent.h"
#include "serial/LineSettings.h"
#include "serial/LinkOpening.h"

#include <functional>
#include <memory>
#include <optional>

// Makes a gateway's connection for an open: a window's cancellable box; nothing for a
// caller that simply waits.
using LineConnector = std::function<LinkOpening::Result(const Endpoint&)>;

class LinePort {
public:
    struct Opened {
        OpenFailure failure = OpenFailure::None;
        bool noThread = false;              // the worker's thread could not start
        bool cancelled = false;             // let go while it was connecting
        Phrase box;                         // the failure as its opening words it ("Open ttyUSB0 Error")
        Phrase text;                        // the failure with its remedy (LineText::OpenFailed)
        explicit operator bool() const { return failure == OpenFailure::None && !noThread && !cancelled; }
    };

    // Opens on `worker`, started here when there is none; it is kept, open or not, so that
    // the next attempt uses it again, and lets go of its port before the new one opens.
    // `connected`: a gateway's connection already made (or failed) for `endpoint`; without
    // it the link is opened here (a gateway within LinkOpening::kLimit).
    static Opened Open(std::unique_ptr<CThreadCom>& worker, const Endpoint& endpoint, const LineSettings& settings,
                       std::shared_ptr<LineEvents> events,
                       std::optional<LinkOpening::Result> connected = std::nullopt);

    // Closes the port and ends the worker's thread within a bounded wait; a thread that does
    // not end in time finishes on its own, with the sink it still holds.
    static void Release(std::unique_ptr<CThreadCom>& worker);
};
