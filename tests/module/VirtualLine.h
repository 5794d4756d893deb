#pragma once
// The search driven as its session drives it, against the simulator's engine and the
// serial worker's reply framing, on a clock that moves only here: the search's
// mechanism with real late replies and collisions, without a port or a wall clock.

#include "modbus/RtuTiming.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "serial/ReplyFramer.h"
#include "sim/KtqSimulator.h"

#include <optional>
#include <vector>

class VirtualLine {
public:
    using Micros = std::chrono::microseconds;

    explicit VirtualLine(const KtqSimulator::Settings& settings) : sim(settings) {}

    // Runs the search to its end; false if it was still going at `limit` (virtual).
    bool Run(ModuleSearch& search, Micros limit = std::chrono::hours(1))
    {
        const Micros end = now + limit;
        for (;;) {
            const ModuleSearch::Step step = search.Next();
            if (step.kind == ModuleSearch::Step::Kind::Over)
                return true;
            if (now > end)
                return false;
            Open(step.probe);
            if (step.kind == ModuleSearch::Step::Kind::Listen) {
                const Micros until = now + step.listen;
                while (now < until)
                    Pass(search, until);
                search.Listened();
                continue;
            }
            ReplyFramer::Expectation e;
            e.length = KtqModule::kReadReplyLength;
            e.header = {step.probe.address, KtqModule::kReadFunction, 2 * KtqModule::kRegisterCount};
            e.deadline = RtuTiming::ReplyDeadline(ModuleSearch::BaudRate(step.probe.baud),
                                                  KtqModule::kReadRequestLength, KtqModule::kReadReplyLength,
                                                  KtqModule::kTurnaround);
            e.firstByte = step.firstByte;
            const auto request = search.Request();
            // As the worker does: what waits now is stray, then the request goes out.
            const std::vector<std::uint8_t> stale = framer.Begin(e, now);
            sim.Receive(request.data(), request.size(), now);
            ++asked;
            if (!stale.empty())
                search.Stray(stale.data(), stale.size());
            answered = false;
            while (!answered)
                Pass(search, now + std::chrono::hours(1));
        }
    }

    KtqSimulator sim;
    ReplyFramer framer{2048, 100};
    Micros now{1000000};
    std::size_t asked = 0;

private:
    // The port opened at the probe's setting, as the session reopens it: what was
    // on its way is dropped.
    void Open(const ModuleSearch::Probe& at)
    {
        if (open && open->baud == at.baud && open->parity == at.parity)
            return;
        open = at;
        const std::uint32_t baud = ModuleSearch::BaudRate(at.baud);
        const auto parity = at.parity == 0 ? SimLine::Parity::None
                            : at.parity == 1 ? SimLine::Parity::Even
                                             : SimLine::Parity::Odd;
        sim.SetLine(SimLine::Module(baud, parity));
        sim.Advance(now);
        (void)sim.TakeOutput(now);
        framer.Reset();
        framer.SetLine(RtuTiming::FrameGap(baud), RtuTiming::WireTime(1, baud));
    }

    // Moves the clock to the next thing that happens (at most to `until`) and hands
    // the search what the worker would.
    void Pass(ModuleSearch& search, Micros until)
    {
        Micros next = until;
        if (const auto t = sim.NextDeadline())
            next = std::min(next, *t);
        if (const auto t = framer.NextDeadline())
            next = std::min(next, *t);
        now = std::max(next, now + Micros{1});
        sim.Advance(now);
        const auto bytes = sim.TakeOutput(now);
        framer.Arrive(bytes.data(), bytes.size(), now);
        for (auto d = framer.Take(now); d.kind != ReplyFramer::Kind::None; d = framer.Take(now)) {
            switch (d.kind) {
            case ReplyFramer::Kind::Reply:
                search.Record(d.bytes.data(), d.bytes.size());
                answered = true;
                break;
            case ReplyFramer::Kind::NoReply:
                search.Record(nullptr, 0);
                answered = true;
                break;
            case ReplyFramer::Kind::Stray:
                search.Stray(d.bytes.data(), d.bytes.size());
                break;
            case ReplyFramer::Kind::None: break;
            }
        }
    }

    std::optional<ModuleSearch::Probe> open;
    bool answered = false;
};
