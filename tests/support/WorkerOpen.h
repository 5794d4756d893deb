#pragma once
// A port opened on a worker the way the programs open one (LinePort), for tests and
// benchmarks below the line layer: the worker lets go of its port, the link opens
// (LinkOpening), the worker adopts it.

#include "serial/CThreadCom.h"
#include "serial/LinkOpening.h"

#include <memory>

// True when `endpoint` opened; otherwise `failed`, when given, tells why.
inline bool OpenOn(CThreadCom& worker, const Endpoint& endpoint, const LineSettings& settings,
                   std::shared_ptr<LineEvents> events, LinkOpening::Result* failed = nullptr)
{
    worker.ClosePort();
    LinkOpening::Result opened = LinkOpening::Open(endpoint, settings);
    if (opened.link)
        return worker.Adopt(std::move(opened.link), settings, std::move(events));
    if (failed)
        *failed = std::move(opened);
    return false;
}
