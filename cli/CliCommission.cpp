// dalvex-cli commission: the commissioning plan carried out on the line, one output line
// per module. Apart from the rest of the runner: the plan decides, this only drives it.

#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "lang/ProgramText.h"
#include "line/CommissionList.h"
#include "line/CommissionPlan.h"
#include "line/LineCheck.h"
#include "modbus/RtuTiming.h"
#include "module/KtqModule.h"
#include "records/ModuleList.h"
#include "serial/Endpoint.h"

#include <cerrno>
#include <cstdio>

namespace {

void Tell(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

int CliRunner::Commission(const CliOptions& o)
{
    Endpoint port;
    if (const int status = Where(o, port))
        return status;
    if (const auto refused = CommissionPlan::Refused(port, o.m1, o.m2)) {
        Tell(ProgramText::Of(*refused));
        return CliOptions::kUsage;
    }
    if (const auto ascii = CommissionPlan::AsciiWarning(o.m1, o.m2); ascii && !o.yes) {
        Tell(ProgramText::Of(*ascii) + "\n" +
             ProgramText::Tr("DalvexCli", QT_TRANSLATE_NOOP("DalvexCli", "确认后加 --yes 再运行; 未发送任何配置")));
        return CliOptions::kUsage;
    }
    CommissionList list;
    if (!o.listFile.empty()) {
        std::string error;
        if (!list.Open(o.listFile, error)) {
            Tell(error);
            return CliOptions::kUsage;
        }
        for (const std::string& note : list.Notes())
            Tell(note);
        if (!list.Rows().empty())
            Tell(ProgramText::Of(Phrase::Counted(
                "CommissionPlan", QT_TRANSLATE_N_NOOP("CommissionPlan", "继续列表 %1: 已有 %n 个模块, 其中 %2 个已验证"),
                static_cast<long long>(list.Rows().size()), {o.listFile, std::to_string(list.Verified())})));
        // A run cut between a frame and its verdict: that address is never given again.
        for (std::uint8_t address : list.Unverified())
            Tell(ProgramText::Of(CommissionPlan::Unverified(address)));
    }
    CommissionPlan::Target target;
    // The plan proposes one above the list's highest address first.
    target.first = o.first ? static_cast<std::uint8_t>(o.first) : std::uint8_t{1};
    target.count = o.count ? static_cast<std::size_t>(*o.count) : 0;
    target.m1 = o.m1;
    target.m2 = o.m2;
    target.type = o.type;
    CommissionPlan plan(target, list);

    LineSession line(m_interrupt);
    std::string said;
    int status = CliOptions::kOk;
    // A look or a sweep run to its end (or its first module); false when the run is over.
    const auto run = [&](ModuleSearch& search, bool stopAtFirst) {
        return RunSearch(line, port, search, stopAtFirst, {}, {}, status) == SearchEnd::Done;
    };
    for (;;) {
        if (const std::string now = ProgramText::Of(plan.Status()); now != said) {
            Tell(now);
            said = now;
        }
        if (OutputFailed())
            return CliOptions::kOutput;
        const CommissionPlan::Step step = plan.Next();
        switch (step.kind) {
        case CommissionPlan::Step::Kind::Look:
        case CommissionPlan::Step::Kind::Search: {
            ModuleSearch look = step.kind == CommissionPlan::Step::Kind::Look ? ModuleSearch(step.probes)
                                                                              : ModuleSearch(step.search);
            if (!run(look, true))
                return status;
            plan.Looked(look.Results().empty() ? std::nullopt
                                               : std::optional<ModuleSearch::Found>(look.Results().front()),
                        look.BadReplies() > 0);
            break;
        }
        case CommissionPlan::Step::Kind::Sweep: {
            const ModuleSearch::Probe at = step.probes.front();
            ModuleSearch sweep(LineCheck::Sweep(at.baud, at.parity, at.address));
            if (!run(sweep, false))
                return status;
            plan.Swept(sweep);
            break;
        }
        case CommissionPlan::Step::Kind::Send: {
            const ModuleSearch::Probe at = step.probes.front();
            if (const int failed = Open(line, port, at.baud, at.parity))
                return failed;
            if (!line.Send(step.frame.data(), step.frame.size()))
                return ExchangeFailed(line, LineSession::Outcome::WriteFailed, port, LineText::Activity::Port);
            // Reopening at other settings would put them on the line before the frame left.
            if (!line.Pause(RtuTiming::WireTime(step.frame.size(), ModuleSearch::BaudRate(at.baud)) +
                            RtuTiming::kAdapterMargin))
                return Interrupted();
            plan.Sent();
            break;
        }
        case CommissionPlan::Step::Kind::Pause:
            if (!line.Pause(step.span))
                return Interrupted();
            break;
        case CommissionPlan::Step::Kind::Record: {
            std::string error;
            const bool kept = list.Append(step.row, error);
            // One output line per module, with its verdict; the journal's rows are the file's.
            if (step.row.verdict == CommissionList::Verdict::Verified ||
                step.row.verdict == CommissionList::Verdict::Failed)
                Write(CliOutput::CommissionRow(step.row, o.format == CliOptions::Format::Json, o.lineName));
            if (!kept) {
                Tell(error);
                return CliOptions::kOutput;
            }
            plan.Recorded();
            break;
        }
        case CommissionPlan::Step::Kind::Stop:
            // Why it ended, when the step that ended it said so only now.
            if (const std::string now = ProgramText::Of(plan.Status()); now != said)
                Tell(now);
            switch (step.end) {
            case CommissionPlan::End::Done: return CliOptions::kOk;
            case CommissionPlan::End::Several: return CliOptions::kSeveral;
            case CommissionPlan::End::Full: return CliOptions::kNoAnswer;
            }
            return CliOptions::kNoAnswer;
        }
    }
}
