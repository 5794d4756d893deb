// dalvex-cli loopcheck: the loop check's plan carried out on the line, one output line per
// point, the sheet written at the end (also after Ctrl-C). Apart from the rest of the
// runner: the plan and the capture rule decide, this only reads and waits.

#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "lang/ProgramText.h"
#include "line/LoopPlan.h"
#include "modbus/WallClock.h"
#include "module/KtqModule.h"
#include "module/PollSchedule.h"
#include "module/ReadOutcome.h"
#include "records/ChannelMapFile.h"
#include "records/ModuleList.h"
#include "serial/Endpoint.h"

#include "cli/LoopPdfLoader.h"
#include "report/LoopSheet.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

// How often the module is read while a point waits: often enough for a steadiness of a
// couple of seconds to be seen in many readings.
constexpr Micros kReadEvery{200000};

void Note(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// Translated first and filled afterwards, so the lookup sees the source text with its %1 markers
// still in place.
std::string Local(const char* context, const char* source, const std::vector<std::string>& args = {})
{
    return Phrase::Fill(ProgramText::Tr(context, source), args);
}

// Only the plus is added here, as a negative number brings its own sign: 0.025 gives "+0.025 %",
// and no error value gives "-".
std::string Signed(const std::optional<double>& error)
{
    if (!error)
        return "-";
    return (*error > 0 ? "+" : "") + LoopPlan::Fixed(*error) + " %";
}

// "3  AI0  PT-101  50 %  12.000 mA  12.004 mA  8.003 bar  +0.025 %  合格"
std::string RowPlain(const LoopPlan::Row& r, const std::string& engUnit)
{
    const char* unit = LoopPlan::SignalUnitText(r.signal);
    char point[32];
    // %g leaves out trailing zeros: 50.0 becomes "50 %", 12.5 stays "12.5 %".
    std::snprintf(point, sizeof point, "%g %%", r.percent);
    // A missing value becomes "-", so the columns keep their places.
    const auto measured = r.result.measured ? LoopPlan::Fixed(*r.result.measured) + " " + unit : std::string("-");
    const auto eng = r.engineering ? LoopPlan::Fixed(*r.engineering) + (engUnit.empty() ? "" : " " + engUnit)
                                   : std::string("-");
    return std::to_string(r.address) + "  " + ChannelMap::ChannelName(r.channel) + "  " +
           (r.tag.empty() ? std::string("-") : r.tag) + "  " + point + "  " + LoopPlan::Fixed(r.expected) + " " + unit +
           "  " + measured + "  " + eng + "  " + Signed(r.result.error) + "  " +
           ProgramText::Of(LoopPlan::VerdictText(r.result.verdict)) + "\n";
}

} // namespace

// Works in three stages. Options, channel map and PDF module are checked first, and a fault there
// returns before the port is opened. The loop then alternates between waiting and reading, handing
// readings, Enter and the passing time to the plan. Last come the summary and the report, also
// when the loop was cut short, so ending the loop means setting `status` and breaking out, not
// returning.
int CliRunner::LoopCheck(const CliOptions& o)
{
    const auto address = static_cast<std::uint8_t>(o.address);
    ModuleList modules;
    std::string error;
    modules.Add({address, o.type, ""}, error);
    const ChannelMapFile::Loaded loaded = ChannelMapFile::Load(o.channelsFile, &modules);
    if (loaded.status != ChannelMapFile::Status::Loaded) {
        Note(ProgramText::Of(loaded.why));
        return CliOptions::kUsage;
    }
    std::vector<ChannelEntry> channels;
    if (o.only.empty()) {
        // Without a selection, raw channels are passed over silently; a channel asked for by
        // number is refused with the reason instead.
        for (const ChannelEntry& e : loaded.map.Entries())
            if (e.address == address && e.scale.signal != SignalKind::Raw)
                channels.push_back(e);
    } else {
        for (const int channel : o.only) {
            const ChannelEntry* e = loaded.map.Find(address, channel);
            if (!e) {
                Note(Local(ProgramText::kContext, QT_TRANSLATE_NOOP("DalvexCli", "loopcheck: 通道表 %1 中没有地址 %2 的 %3"),
                        {o.channelsFile, std::to_string(address), ChannelMap::ChannelName(channel)}));
                return CliOptions::kUsage;
            }
            if (const Phrase unfit = LoopPlan::Unfit(*e); !unfit.Empty()) {
                Note(ProgramText::Of(unfit));
                return CliOptions::kUsage;
            }
            channels.push_back(*e);
        }
    }
    // Reached only without a selection, since each selected channel was either added or ended the
    // run.
    if (channels.empty()) {
        Note(Local(ProgramText::kContext,
                QT_TRANSLATE_NOOP("DalvexCli", "loopcheck: 通道表 %1 中没有地址 %2 可校验的通道 (需填写信号类型和量程)"),
                {o.channelsFile, std::to_string(address)}));
        return CliOptions::kUsage;
    }
    // The PDF's module is found before the line is touched, not after the technician's work.
    LoopPdfLoader pdf;
    // pdf.Write further down stands under the same test, so it is never called on a loader that
    // was not loaded.
    if (!o.reportFile.empty()) {
        std::string why;
        switch (pdf.Load(why)) {
        case LoopPdfLoader::Status::Loaded:
            break;
        case LoopPdfLoader::Status::Missing:
            Note(Local(ProgramText::kContext, QT_TRANSLATE_NOOP("DalvexCli", "loopcheck: 此版本不含报告 (构建时未包含 Qt)")));
            return CliOptions::kUsage;
        case LoopPdfLoader::Status::Broken:
            Note(Local(ProgramText::kContext,
                    QT_TRANSLATE_NOOP("DalvexCli", "loopcheck: 无法载入报告组件: %1 (请重新安装 dalvex)"), {why}));
            return CliOptions::kUsage;
        }
    }

    Endpoint port;
    if (const int status = Where(o, port))
        return status;
    LineSession line(m_interrupt);
    if (const int status = Open(line, port, o.baud, o.parity))
        return status;

    const auto start = Clock::now();
    // Plan and schedule share this time base, microseconds since `start` on the steady clock, so
    // setting the machine's clock does not disturb them.
    const auto now = [&] { return std::chrono::duration_cast<Micros>(Clock::now() - start); };
    LoopCapture::Settings settings;
    settings.tolerance = o.tolerance;
    // Seconds, possibly with a fraction, to whole microseconds: 2.5 becomes 2500000.
    settings.settle = Micros(static_cast<std::int64_t>(o.settle * 1e6));
    settings.timeout = Micros(static_cast<std::int64_t>(o.timeout * 1e6));
    // Made after the port is open, so the time spent opening it is not charged to the plan.
    LoopPlan plan(settings, channels, o.points, now());

    const std::uint32_t baud = ModuleSearch::BaudRate(o.baud);
    PollSchedule schedule(baud);
    schedule.SetMinPeriod(kReadEvery);
    schedule.SetAddresses({address});
    // Enter takes a reading only from a person at a terminal; a script's input is left alone.
    int input = ::isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
    const bool json = o.format == CliOptions::Format::Json;

    LoopSheet sheet;
    sheet.port = o.port;
    sheet.address = address;
    sheet.type = o.type;
    sheet.baud = baud;
    sheet.parity = o.parity;
    // The sheet carries the time the check began, not the time the report is written.
    sheet.timeMs = WallClock::NowMs();
    sheet.technician = o.technician;
    sheet.calibrator = o.calibrator;
    sheet.tolerance = o.tolerance;
    sheet.settle = o.settle;
    sheet.channels = channels;
    const auto engUnit = [&](int channel) {
        for (const ChannelEntry& e : channels)
            if (e.channel == channel)
                return e.scale.unit;
        return std::string();
    };
    // Index of the first row not yet printed. print may therefore be called as often as
    // convenient: each row goes out once, in the plan's order.
    std::size_t printed = 0;
    const auto print = [&] {
        for (; printed < plan.Rows().size(); ++printed) {
            const LoopPlan::Row& r = plan.Rows()[printed];
            Write(json ? LoopSheet::RowJson(sheet, r) + "\n" : RowPlain(r, engUnit(r.channel)));
        }
    };

    // Any value from 0 up ends the loop and becomes the exit status; if it is still -1 afterwards,
    // the rows' verdicts decide.
    int status = -1; // still running
    std::optional<std::pair<std::size_t, std::size_t>> prompted;
    bool paused = false;
    while (!plan.Over() && status < 0) {
        if (OutputFailed()) {
            status = CliOptions::kOutput;
            break;
        }
        const std::pair<std::size_t, std::size_t> at{plan.ChannelIndex(), plan.PointIndex()};
        // An empty `prompted` differs from any pair, so the first point is prompted too; after
        // that a prompt appears only when the channel or the point changes.
        if (prompted != at) {
            prompted = at;
            std::string prompt = ProgramText::Of(
                LoopPlan::Prompt(plan.Channel(), plan.Capture().Percent(), plan.Capture().ExpectedValue()));
            if (input >= 0)
                prompt += Local(ProgramText::kContext, QT_TRANSLATE_NOOP("DalvexCli", "  (回车: 取当前稳定读数)"));
            Note(prompt);
        }
        const Micros t = now();
        const PollSchedule::Step step = schedule.Next(t);
        if (step.kind == PollSchedule::Step::Wait) {
            // poll skips an entry whose descriptor is negative, so an `input` of -1 needs no
            // separate case.
            pollfd p[2] = {{m_interrupt, POLLIN, 0}, {input, POLLIN, 0}};
            // Rounded up to whole milliseconds: 300 µs left gives 1299 µs, hence 1 ms. Rounded
            // down it would be 0, and the loop would spin until the step is due. A step already
            // overdue is held at 0, because a negative timeout would wait without end.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(step.at - t + Micros(999)).count();
            const int ready = ::poll(p, 2, static_cast<int>(std::max<std::int64_t>(ms, 0)));
            if (ready < 0 && errno != EINTR) {
                status = Interrupted();
                break;
            }
            // Looked at before the terminal, so an interrupt wins over an Enter that arrives with
            // it.
            if (ready > 0 && (p[0].revents & POLLIN)) {
                status = Interrupted();
                break;
            }
            // A terminal that hangs up may report no POLLIN. The read then fails or returns 0 and
            // `input` is dropped; left in the set, it would wake poll at once on every round.
            if (ready > 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                char typed[256];
                // What was typed does not matter, any line counts as Enter.
                const ssize_t n = ::read(input, typed, sizeof typed);
                if (n <= 0)
                    input = -1; // the terminal is gone: points are captured by themselves
                else if (!plan.TakeNow(now()))
                    Note(Local(ProgramText::kContext,
                            QT_TRANSLATE_NOOP("DalvexCli", "尚无稳定读数: 请等读数稳定后再按回车")));
            }
            // The plan gets the time between readings as well, and print follows because Enter or
            // the tick may have completed a row.
            plan.Tick(now());
            print();
            continue;
        }
        // Nothing to wait for or read: the loop ends with `status` still -1, and the rows so far
        // are judged.
        if (step.kind != PollSchedule::Step::Read)
            break;
        const auto x = line.ReadInputs(address, baud);
        // Told before the outcome is looked at, so a failed exchange counts for the schedule as
        // well.
        schedule.Ended(now());
        if (x.outcome == LineSession::Outcome::Interrupted) {
            status = Interrupted();
            break;
        }
        // Only a lost port or a failed write ends the run here. Other outcomes without a reply go
        // to the plan as a bad reading, and the check carries on.
        if (x.outcome == LineSession::Outcome::Gone || x.outcome == LineSession::Outcome::WriteFailed) {
            status = ExchangeFailed(line, x.outcome, port, LineText::Activity::Poll);
            break;
        }
        const ReadOutcome outcome = x.outcome == LineSession::Outcome::Reply
                                        ? ReadOutcome::FromReply(x.bytes.data(), x.bytes.size(), address)
                                        : ReadOutcome::NoReply();
        // Taken after the exchange, so the reading is dated by its arrival and not by its request.
        const Micros when = now();
        plan.Take(when, outcome.Good(), outcome.values, when);
        // Over is asked first, so that Capture is consulted only while a point is current. The
        // note appears only when the state changes, not with each reading.
        const bool pausedNow = !plan.Over() && plan.Capture().GetState() == LoopCapture::State::Paused;
        if (pausedNow != paused)
            Note(ProgramText::Of(pausedNow ? LoopPlan::Paused(address) : LoopPlan::Resumed(address)));
        paused = pausedNow;
        print();
    }
    // Stands before Finish: whatever Finish changes shows in the summary and the report, not in
    // the lines printed per point.
    print();
    plan.Finish();

    const LoopPlan::Summary sum = LoopPlan::Summarize(plan.Rows());
    Note(ProgramText::Of(LoopPlan::SummaryText(plan.Rows())));
    if (!o.reportFile.empty()) {
        // The rows must be in before `sheets` copies the sheet. The call holds only a pointer to
        // `sheets`, which therefore has to outlive Write.
        sheet.rows = plan.Rows();
        const std::vector<LoopSheet> sheets{sheet};
        LoopPdfCall call;
        call.path = o.reportFile;
        call.sheets = &sheets;
        call.translate = [](const Phrase& phrase) { return ProgramText::Of(phrase); };
        std::string failed;
        // The CSV and JSON files are written only once the PDF has succeeded, so `failed` names
        // the first thing that went wrong.
        if (!pdf.Write(call))
            failed = call.error.empty() ? ProgramText::Of(LoopSheet::CannotWrite(o.reportFile)) : call.error;
        else if (const Phrase beside = LoopSheet::WriteBeside(o.reportFile, sheets); !beside.Empty())
            failed = ProgramText::Of(beside);
        if (!failed.empty()) {
            Note(failed);
            // What ended the loop outranks the failed report: after Ctrl-C the exit status is
            // still that of the interruption.
            return status >= 0 ? status : CliOptions::kOutput;
        }
        Note(Local(ProgramText::kContext, QT_TRANSLATE_NOOP("DalvexCli", "报告已写入 %1 (及 %2, %3)"),
                {o.reportFile, LoopSheet::Beside(o.reportFile, "csv"), LoopSheet::Beside(o.reportFile, "json")}));
    }
    if (status >= 0)
        return status;
    // A point never applied counts like a failed one: five passed and one not applied give
    // kLoopFailed.
    return sum.fail == 0 && sum.notApplied == 0 ? CliOptions::kOk : CliOptions::kLoopFailed;
}
