/*
 * Carries out a parsed command line: Run picks the verb's method, and its return value becomes the
 * exit status. The methods that talk to modules check their input, resolve the port with Where,
 * open a LineSession through Open, exchange frames and turn a failed exchange into a message and a
 * status with ExchangeFailed. RunSearch drives a ModuleSearch over the line and serves the search
 * verb as well as the line check and the verification in Configure. Data goes to standard output
 * through Out, messages to standard error through Say. The shared g_outputError holds the first
 * output failure, which silences later output and decides Run's status at the end.
 */
#include "cli/CliRunner.h"

#include "cli/CliOutput.h"
#include "lang/ProgramText.h"
#include "line/ConfigProbes.h"
#include "line/ConfigRefusal.h"
#include "line/ConfigVerdict.h"
#include "line/LineCheck.h"
#include "line/LineSetup.h"
#include "line/LineText.h"
#include "line/PollLoop.h"
#include "modbus/modbusRTU.h"
#include "modbus/RtuTiming.h"
#include "modbus/WallClock.h"
#include "module/KtqModule.h"
#include "module/PollSchedule.h"
#include "module/ReadOutcome.h"
#include "module/SearchReport.h"
#include "records/ChannelMapFile.h"
#include "records/ModuleListFile.h"
#include "records/ReadingLog.h"
#include "serial/Endpoint.h"
#include "serial/PortDiscovery.h"
#include "serial/SignalPipe.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

const modbusRTU codec;

// Why standard output refused data (0: it has not); nothing more is written then.
int g_outputError = 0;

// Data: written and flushed at once, so a pipe shows each line as it comes.
void Out(const std::string& text)
{
    if (g_outputError)
        return;
    // Cleared first, so that an old errno is not taken for the reason. If the write fails without
    // setting one, EIO stands in, because g_outputError must become non-zero for the failure to be
    // noticed.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        g_outputError = errno ? errno : EIO;
}

// Messages use standard error, so they do not mix with data piped from standard output.
// g_outputError is not consulted here, which lets Run still report that output failed.
void Say(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

std::string Tr(const char* context, const char* source, const std::vector<std::string>& args = {})
{
    // Arguments are filled in after translation, so a translation may put %1 and %2 in a different
    // order.
    return Phrase::Fill(ProgramText::Tr(context, source), args);
}

// A parity as the windows name it, in the program's language.
std::string ParityName(int parity)
{
    return ProgramText::Of(KtqModule::ParityName(parity));
}

// "M1" or "M2".

std::string Rate(int baud)
{
    // Takes the list index used in the options, not the rate itself.
    return std::to_string(ModuleSearch::BaudRate(baud));
}

// Rounds up to whole seconds, so a wait still running does not show as 0. For 61.2 s, 61200000 +
// 999999 divided by 1000000 gives 62, shown as 1 minute 2 seconds; exactly 60 s shows as 1 minute
// 0 seconds.
std::string Duration(Micros left)
{
    const auto seconds = static_cast<long long>((left.count() + 999999) / 1000000);
    if (seconds < 60)
        return Tr("CSearchDlg", QT_TRANSLATE_NOOP("CSearchDlg", "%1 秒"), {std::to_string(seconds)});
    return Tr("CSearchDlg", QT_TRANSLATE_NOOP("CSearchDlg", "%1 分 %2 秒"),
              {std::to_string(seconds / 60), std::to_string(seconds % 60)});
}

// The map of --channels, checked against the modules to be read; false, said on
// standard error, when it cannot be used.
bool LoadChannels(const CliOptions& o, const ModuleList& modules, ChannelBank& bank)
{
    // No map requested is a success and leaves the bank empty; the callers test bank.Empty() later
    // to decide whether map columns are printed.
    if (o.channelsFile.empty())
        return true;
    ChannelMapFile::Loaded loaded = ChannelMapFile::Load(o.channelsFile, &modules);
    if (loaded.status != ChannelMapFile::Status::Loaded) {
        Say(ProgramText::Of(loaded.why));
        return false;
    }
    bank.SetMap(std::move(loaded.map));
    return true;
}

} // namespace

// Follows the shell convention of 128 plus the signal number: SIGTERM (15) gives 143. When no
// signal was recorded, 2 (SIGINT) is assumed, giving 130.
int CliRunner::Interrupted() const
{
    const int signal = SignalPipe::Caught();
    return 128 + (signal ? signal : 2);
}

int CliRunner::Run(const CliOptions& o)
{
    // The starting value is what Verb::None returns, since its case changes nothing.
    int status = CliOptions::kUsage;
    switch (o.verb) {
    case CliOptions::Verb::Ports: status = Ports(o); break;
    case CliOptions::Verb::Read: status = Read(o); break;
    case CliOptions::Verb::Poll: status = Poll(o); break;
    case CliOptions::Verb::Search: status = Search(o); break;
    case CliOptions::Verb::Configure: status = Configure(o); break;
    case CliOptions::Verb::Commission: status = Commission(o); break;
    case CliOptions::Verb::LoopCheck: status = LoopCheck(o); break;
    case CliOptions::Verb::None: break;
    }
    // Data that never arrived is no success, whatever the line said.
    if (g_outputError) {
        Say(Tr(ProgramText::kContext, QT_TRANSLATE_NOOP("DalvexCli", "无法写入标准输出: %1 (请检查磁盘空间和输出的去向)"),
               {std::strerror(g_outputError)}));
        // Takes precedence over the verb's own status, including that of an interrupted run.
        return CliOptions::kOutput;
    }
    return status;
}

// Lets a long run stop early: Poll asks this before it goes on reading.
bool CliRunner::OutputFailed()
{
    return g_outputError != 0;
}

// Gives code outside the unnamed namespace the same write, flush and error record as Out.
void CliRunner::Write(const std::string& text)
{
    Out(text);
}

// Resolves the port name first and then parses the result; `at` is changed only on success. kOk is
// 0, which is why callers can write the check as an if with an initialised status and return it
// when it is not zero.
int CliRunner::Where(const CliOptions& o, Endpoint& at)
{
    const Endpoint::Parsed parsed = Endpoint::Parse(PortDiscovery::ResolveName(o.port));
    if (!parsed.endpoint) {
        // A malformed endpoint is bad usage: nothing was sent or even connected.
        Say(ProgramText::Of(parsed.error));
        return CliOptions::kUsage;
    }
    at = *parsed.endpoint;
    return CliOptions::kOk;
}

// Opens the line at a baud and parity given as list indexes. RunSearch calls it for each probe on
// the same session, so it must cope with a line that is already in use.
int CliRunner::Open(LineSession& line, const Endpoint& at, int baud, int parity)
{
    const auto settings = LineSetup::Settings(baud, parity);
    if (settings && line.Open(at, *settings))
        return CliOptions::kOk;
    // Asked before the other causes, so that an open cut short by a signal is not reported as a
    // port fault.
    if (line.Interrupted())
        return Interrupted();
    if (line.NoThread())
        Say(Tr(LineText::kContext, QT_TRANSLATE_NOOP("LineText", "无法启动串口线程,未打开串口")));
    else
        Say(ProgramText::Of(line.OpenFailure()));
    return CliOptions::kPort;
}

// Turns the outcome of an exchange into a status. Silence counts as kOk here, because whether a
// missing reply is a failure depends on the verb; callers look at the outcome again for that.
int CliRunner::ExchangeFailed(const LineSession& line, LineSession::Outcome outcome, const Endpoint& port,
                              LineText::Activity activity)
{
    switch (outcome) {
    case LineSession::Outcome::Reply:
    case LineSession::Outcome::NoReply: return CliOptions::kOk;
    case LineSession::Outcome::Interrupted: return Interrupted();
    case LineSession::Outcome::Gone: Say(ProgramText::Of(LineText::Gone(port, activity))); return CliOptions::kPort;
    case LineSession::Outcome::WriteFailed:
        // The worker is dereferenced for the reason of the failure, so this outcome must come from
        // a line that has been opened.
        Say(ProgramText::Of(LineText::WriteFailed(*line.Worker(), port, activity)));
        return CliOptions::kPort;
    }
    return CliOptions::kPort;
}

// --- ports -------------------------------------------------------------------------

int CliRunner::Ports(const CliOptions& o)
{
    // The discovery fills three lists, but just the free ports are listed for the user.
    std::vector<std::string> present, free, held;
    const PortDiscovery discovery;
    discovery.Enumerate(present, free, held);
    const std::string simDir = PortDiscovery::SimDirectory();
    std::vector<CliOutput::Port> listed;
    for (const std::string& name : free) {
        const fs::path path(name);
        // A simulator is recognised by its directory, not by its name. If that directory were
        // /tmp/sim, /tmp/sim/A would be listed as A with its full path as device, while a bare
        // name such as ttyUSB0 gets the path /dev/ttyUSB0.
        const bool simulator = path.is_absolute() && path.parent_path() == fs::path(simDir);
        const std::string port = simulator ? path.filename().string() : name;
        const std::string device = path.is_absolute() ? name : "/dev/" + name;
        const std::string what = simulator ? std::string() : discovery.Describe(name);
        if (o.format == CliOptions::Format::Json) {
            // JSON is one object for the whole list, so the ports are collected here and printed
            // after the loop; plain lines go out at once.
            listed.push_back({port, device, what, simulator});
            continue;
        }
        // As the window's list shows it.
        if (simulator)
            Out(Tr("PortList", QT_TRANSLATE_NOOP("PortList", "%1 (模拟器)"), {port}) + '\n');
        else
            Out(what.empty() ? port + '\n' : port + " (" + what + ")\n");
    }
    if (o.format == CliOptions::Format::Json)
        Out(CliOutput::PortsJson(listed));
    return CliOptions::kOk;
}

// --- read --------------------------------------------------------------------------

int CliRunner::Read(const CliOptions& o)
{
    const auto address = static_cast<std::uint8_t>(o.address);
    ModuleList modules;
    std::string added;
    // A list with this one module, so that the channel map can be checked against its address and
    // type.
    modules.Add({address, o.type, ""}, added);
    ChannelBank bank;
    // Done before the port is opened, so an unusable map ends as bad usage with nothing sent.
    if (!LoadChannels(o, modules, bank))
        return CliOptions::kUsage;
    Endpoint port;
    if (const int status = Where(o, port))
        return status;
    LineSession line(m_interrupt);
    if (const int status = Open(line, port, o.baud, o.parity))
        return status;
    // ReadInputs wants the rate itself, whereas Open above takes the list index.
    const auto x = line.ReadInputs(address, ModuleSearch::BaudRate(o.baud));
    if (const int status = ExchangeFailed(line, x.outcome, port, LineText::Activity::Port))
        return status;
    // ExchangeFailed has already returned for the other failures, so only a reply or silence gets
    // here. Silence has no bytes to parse and gets its outcome directly; a reply is checked
    // against the address asked.
    const ReadOutcome outcome = x.outcome == LineSession::Outcome::NoReply
                                    ? ReadOutcome::NoReply()
                                    : ReadOutcome::FromReply(x.bytes.data(), x.bytes.size(), address);
    // A script reading JSON gets a line either way.
    if (!outcome.Good() && o.format == CliOptions::Format::Json)
        Out(CliOutput::ReadFailedJson(WallClock::NowMs(), {o.port, o.baud, o.parity}, address, o.type, outcome));
    if (x.outcome == LineSession::Outcome::NoReply) {
        // Silence has its own message, naming address, rate and parity, since a wrong one of these
        // is a common cause.
        Say(Tr("CDalvexDlg", QT_TRANSLATE_NOOP("CDalvexDlg", "从机无应答 (地址 %1, %2 %3)"),
               {std::to_string(address), Rate(o.baud), ParityName(o.parity)}));
        return CliOptions::kNoAnswer;
    }
    if (!outcome.Good()) {
        Say(ProgramText::Tr(outcome.textContext, outcome.text));
        // A gateway's word that nothing answered behind it is no reply.
        return outcome.kind == ReadOutcome::Kind::NoReply ? CliOptions::kNoAnswer : CliOptions::kBadReply;
    }
    const std::int64_t now = WallClock::NowMs();
    // Reached with good values only. Take runs even without a map, and `mapped` is then null so
    // that no map fields are printed.
    const MappedReadings readings = bank.Take(address, outcome.values);
    const MappedReadings* mapped = bank.Empty() ? nullptr : &readings;
    switch (o.format) {
    case CliOptions::Format::Plain: Out(CliOutput::ReadPlain(outcome.values, o.type, mapped)); break;
    case CliOptions::Format::Json:
        Out(CliOutput::ReadJson(now, {o.port, o.baud, o.parity}, address, o.type, outcome.values, mapped));
        break;
    case CliOptions::Format::Csv:
        // The pointer converts to bool for the header, so header and row agree on whether there
        // are map columns.
        Out(CliOutput::ReadCsvHeader(o.type, mapped) + CliOutput::ReadCsvRow(now, outcome.values, mapped));
        break;
    }
    return CliOptions::kOk;
}

// --- poll --------------------------------------------------------------------------

int CliRunner::Poll(const CliOptions& o)
{
    ModuleList modules;
    if (!o.modulesFile.empty()) {
        const ModuleListFile::Loaded loaded = ModuleListFile::Load(o.modulesFile);
        if (loaded.status == ModuleListFile::Status::Failed) {
            Say(ProgramText::Of(loaded.why));
            return CliOptions::kUsage;
        }
        // Polling needs at least one module, so a missing file and an empty list are both bad
        // usage, though the loader does not call either a failure.
        if (loaded.status == ModuleListFile::Status::Missing || loaded.list.Empty()) {
            Say(Tr(ProgramText::kContext, QT_TRANSLATE_NOOP("DalvexCli", "%1: 模块列表为空或不存在"), {o.modulesFile}));
            return CliOptions::kUsage;
        }
        modules = loaded.list;
    } else {
        for (std::uint8_t address : o.addresses) {
            std::string error;
            // An address given twice is added once. That matters for --count too, which is
            // multiplied by the size of this list.
            if (!modules.Find(address))
                modules.Add({address, o.type, ""}, error);
        }
    }
    ChannelBank bank;
    // Comes after the list is complete, because the map is checked against its modules.
    if (!LoadChannels(o, modules, bank))
        return CliOptions::kUsage;

    Endpoint port;
    if (const int status = Where(o, port))
        return status;
    LineSession line(m_interrupt);
    if (const int status = Open(line, port, o.baud, o.parity))
        return status;

    const std::uint32_t baud = ModuleSearch::BaudRate(o.baud);
    PollLoop loop(line, baud);
    // Seconds become microseconds: 0.5 gives 500000.
    loop.SetMinPeriod(Micros(static_cast<std::int64_t>(o.every * 1e6)));
    loop.SetModules(modules.Addresses());
    // A deadline on the command line, else the module list's.
    for (const WatchedModule& m : modules.Modules()) {
        // The order is the module's own deadline from the command line, then the one under key 0,
        // then the list's. With 0:200 and 5:500, module 5 gets 500 ms and module 3 gets 200 ms
        // even if the list names another. With none of these, no deadline is set here.
        auto own = o.replyTimeout.find(m.address);
        if (own == o.replyTimeout.end())
            own = o.replyTimeout.find(0);
        if (own != o.replyTimeout.end())
            loop.SetOwnDeadline(m.address, std::chrono::milliseconds(own->second));
        else if (m.timeoutMs)
            loop.SetOwnDeadline(m.address, std::chrono::milliseconds(*m.timeoutMs));
    }
    // Without --duration the largest value stands for no time limit.
    const Micros end = o.duration ? Micros(static_cast<std::int64_t>(*o.duration * 1e6)) : Micros::max();
    // The count is per module: 3 with 4 modules makes 12 reads. The 0 used without --count is not
    // a limit, since goOn tests o.count first.
    const std::uint64_t reads = o.count ? *o.count * modules.Size() : 0;

    // Written once, before the loop starts. It uses the same bank.Empty() test as the rows, which
    // keeps their columns in step.
    if (o.format == CliOptions::Format::Csv)
        Out(ReadingLog::Header(!bank.Empty()));
    // Both stay set once raised, so a single failed read in a long run is enough to change the
    // exit status.
    bool noReply = false, badReply = false;
    std::uint64_t done = 0;
    PollLoop::Events events;
    // Ends the loop when enough reads are done, or when standard output has refused data and
    // further readings would be lost.
    events.goOn = [&] { return !(o.count && done >= reads) && !OutputFailed(); };
    events.read = [&](std::uint8_t address, const ReadOutcome& outcome, bool asked) {
        // A late reply counts as no reply for the exit status, although it is printed with its
        // delay.
        noReply = noReply || outcome.kind == ReadOutcome::Kind::NoReply || outcome.kind == ReadOutcome::Kind::Late;
        badReply = badReply || outcome.kind == ReadOutcome::Kind::BadReply;
        if (asked) // a late reply heard during another module's read is news, not a read
            ++done;
        const WatchedModule* module = modules.Find(address);
        // An address not in the list is still shown, with the type from the command line and no
        // name.
        const WatchedModule shown = module ? *module : WatchedModule{address, o.type, ""};
        const std::int64_t ms = WallClock::NowMs();
        // Only good values go into the bank. For a failed read the entries are empty, but with a
        // map loaded `mapped` is still not null, so the row functions know that map columns are in
        // use.
        const MappedReadings readings = outcome.Good() ? bank.Take(address, outcome.values) : MappedReadings{};
        const MappedReadings* mapped = bank.Empty() ? nullptr : &readings;
        switch (o.format) {
        case CliOptions::Format::Plain: Out(CliOutput::PollPlain(ms, shown, outcome, mapped)); break;
        case CliOptions::Format::Json: Out(CliOutput::PollJson(ms, shown, outcome, mapped)); break;
        case CliOptions::Format::Csv: Out(ReadingLog::Row(ms, shown, outcome, mapped)); break;
        }
    };
    const PollLoop::End ended = loop.Run(events, end);
    // The line's counts, where a technician reads how often a module was late; a run
    // where every read was good has nothing to tell.
    if (ended == PollLoop::End::Stopped && (noReply || badReply))
        Say(ProgramText::Of(loop.LineStats().SummaryPhrase()));
    // An interrupt or a lost port decides the status before the quality of the replies is
    // considered.
    switch (ended) {
    case PollLoop::End::Interrupted: return Interrupted();
    case PollLoop::End::Gone:
        return ExchangeFailed(line, LineSession::Outcome::Gone, port, LineText::Activity::Poll);
    case PollLoop::End::WriteFailed:
        return ExchangeFailed(line, LineSession::Outcome::WriteFailed, port, LineText::Activity::Poll);
    case PollLoop::End::Stopped: break;
    }
    // No reply outranks a bad one: a run that saw both returns kNoAnswer.
    return noReply ? CliOptions::kNoAnswer : badReply ? CliOptions::kBadReply : CliOptions::kOk;
}

// --- search ------------------------------------------------------------------------

CliRunner::SearchEnd CliRunner::RunSearch(LineSession& line, const Endpoint& port, ModuleSearch& search,
                                          bool stopAtFirst,
                                          const std::function<void(const ModuleSearch::Found&)>& found,
                                          const std::function<void()>& progress, int& status)
{
    // Late replies and what collided with them are evidence for the search, as in the
    // window's session.
    line.KeepStray(true);
    // Counts the results already handed on, so each is reported once while the list grows.
    std::size_t reported = 0;
    // Hands on what was found since last time; true when the search is to stop there.
    const auto report = [&] {
        // Stray replies go to the search before its results are counted, because they may add one
        // themselves.
        for (auto& stray : line.TakeStray())
            search.Stray(stray.data(), stray.size());
        const bool any = reported < search.Results().size();
        // The counter advances even without a callback: Configure passes none, yet still relies on
        // `any` to stop at the first hit.
        for (; reported < search.Results().size(); ++reported)
            if (found)
                found(search.Results()[reported]);
        return any && stopAtFirst;
    };
    // Sorts an outcome into going on or ending. Done means here that the exchange needs no ending,
    // as a search expects both replies and silence; the other outcomes set `status` as well.
    const auto ended = [&](LineSession::Outcome outcome) {
        switch (outcome) {
        case LineSession::Outcome::Interrupted: status = Interrupted(); return SearchEnd::Interrupted;
        case LineSession::Outcome::Gone:
        case LineSession::Outcome::WriteFailed:
            status = ExchangeFailed(line, outcome, port, LineText::Activity::Search);
            return SearchEnd::Failed;
        case LineSession::Outcome::Reply:
        case LineSession::Outcome::NoReply: break;
        }
        return SearchEnd::Done;
    };
    // The search chooses each step, and the loop does it and tells the result: Listened after a
    // listening step, Record after a probe. Both calls are needed before the next Next, since they
    // are how the search learns what happened.
    for (;;) {
        const ModuleSearch::Step step = search.Next();
        if (step.kind == ModuleSearch::Step::Kind::Over)
            break;
        if (step.kind == ModuleSearch::Step::Kind::Listen) {
            // A listening step sends nothing; it waits for the time the search asked for and lets
            // replies still under way come in.
            if (const SearchEnd end = ended(line.Listen(step.listen)); end != SearchEnd::Done)
                return end;
            if (report())
                break;
            // Results are reported on both sides of this call: first those from the strays just
            // heard, then those that the end of listening brings.
            search.Listened();
            if (report())
                break;
            continue;
        }
        // Called before the port is set, so the user sees the setting about to be tried.
        if (progress)
            progress();
        // Probes may differ in baud and parity, so the line is opened at the settings of each one.
        // On failure `status` already holds the exit status, and the callers return it for an end
        // other than Done.
        if ((status = Open(line, port, step.probe.baud, step.probe.parity)) != CliOptions::kOk)
            return SearchEnd::Failed;
        auto expect = LineSetup::ReadReply(step.probe.address, ModuleSearch::BaudRate(step.probe.baud));
        // The wait for the first byte comes from the search step and replaces the value set by
        // ReadReply.
        expect.firstByte = step.firstByte;
        const auto request = search.Request();
        const auto x = line.Ask(request.data(), request.size(), expect);
        if (const SearchEnd end = ended(x.outcome); end != SearchEnd::Done)
            return end;
        // Strays heard during this exchange are passed on before its own result is recorded, so
        // the search gets them while this probe is still current.
        if (report())
            break;
        // Silence is recorded too, as a reply of length 0; the search has to know that this
        // setting was tried.
        search.Record(x.bytes.data(), x.outcome == LineSession::Outcome::Reply ? x.bytes.size() : 0);
        if (report())
            break;
    }
    // Reached when the search is over or stopped at its first hit. Finding nothing is still Done
    // with kOk, so callers must look at search.Results() for that.
    status = CliOptions::kOk;
    return SearchEnd::Done;
}

int CliRunner::Search(const CliOptions& o)
{
    ModuleSearch::Options options;
    options.firstAddress = o.firstAddress;
    options.lastAddress = o.lastAddress;
    options.bauds = o.bauds;
    options.parities = o.parities;
    // The line's present settings are passed along so the search can try them first.
    options.currentBaud = o.baud;
    options.currentParity = o.parity;
    options.currentAddress = static_cast<std::uint8_t>(o.address);
    Endpoint port;
    if (const int status = Where(o, port))
        return status;
    if (port.IsNetwork()) {
        // The line's settings belong to the gateway: only the addresses are searched.
        options.bauds.fill(false);
        // Leaves one baud and one parity: with all 8 rates and 3 parities chosen, 24 settings per
        // address shrink to 1.
        options.parities.fill(false);
        options.bauds[static_cast<std::size_t>(o.baud)] = true;
        options.parities[static_cast<std::size_t>(o.parity)] = true;
        Say(Tr("CSearchDlg", QT_TRANSLATE_NOOP("CSearchDlg", "经网络网关: 波特率和校验位由网关决定, 只搜索地址")));
    }
    ModuleSearch search(options);
    // No current probe before the first step means the options leave nothing to try, for example
    // when no parity is chosen. Checked before the port is opened.
    if (!search.Current()) {
        Say(Tr("SearchSession", QT_TRANSLATE_NOOP("SearchSession",
                                                  "没有可搜索的设置: 请至少选择一个波特率和一个校验位,并检查地址范围")));
        return CliOptions::kUsage;
    }
    // The progress line rewrites itself with control codes, which would only fill a file with
    // noise, so it is shown when standard error is a terminal.
    const bool terminal = ::isatty(2) == 1;
    const auto clearProgress = [&] {
        if (terminal)
            std::fputs("\r\033[K", stderr);
    };
    const auto progress = [&] {
        const auto probe = search.Current();
        if (!terminal || !probe)
            return;
        const std::string trying =
            Tr("CSearchDlg", QT_TRANSLATE_NOOP("CSearchDlg", "正在尝试: %1, 地址 %2"),
               {ProgramText::Of(SearchReport::Setting(probe->baud, probe->parity)), std::to_string(probe->address)});
        const std::string status = ProgramText::Of(
            Phrase::Counted("CSearchDlg", QT_TRANSLATE_N_NOOP("CSearchDlg", "已找到 %n 个模块, 剩余约 %1"),
                            static_cast<long long>(search.Results().size()), {Duration(search.FloorLeft())}));
        // Returns to the start of the line and erases it before writing, with no newline, so each
        // probe overwrites the last.
        std::fprintf(stderr, "\r\033[K%s  %s", trying.c_str(), status.c_str());
        std::fflush(stderr);
    };
    const auto found = [&](const ModuleSearch::Found& f) {
        // The progress text is removed first, or the hit would be printed at its end when both
        // streams share a terminal. The next probe draws it again.
        clearProgress();
        Out(o.format == CliOptions::Format::Json ? CliOutput::FoundJson(f, o.type) : CliOutput::FoundPlain(f, o.type));
    };

    LineSession line(m_interrupt);
    int status = CliOptions::kOk;
    // With stopAtFirst false the search runs through its whole range, as several modules may be on
    // the line.
    const SearchEnd end = RunSearch(line, port, search, false, found, progress, status);
    // Done before `end` is looked at, so no progress text stays behind after a failure or an
    // interrupt.
    clearProgress();
    if (end != SearchEnd::Done)
        return status;
    // What the search window lists below its table: settings with damaged or unreadable replies.
    for (const Phrase& notice : SearchReport::Notices(search))
        Say(ProgramText::Of(notice));
    if (terminal)
        Say(ProgramText::Of(Phrase::Counted("SearchSession", QT_TRANSLATE_N_NOOP("SearchSession", "搜索完成: 找到 %n 个模块"),
                                        static_cast<long long>(search.Results().size()))));
    return search.Results().empty() ? CliOptions::kNoAnswer : CliOptions::kOk;
}

// --- configure ---------------------------------------------------------------------

int CliRunner::Configure(const CliOptions& o)
{
    // The order matters: refuse what the options and port already rule out, build the frame, ask
    // who is on the line, send once, then look for the module at its new settings and after that
    // at the old ones. Until the send, leaving this method means that no configuration has gone
    // out.
    const bool json = o.format == CliOptions::Format::Json;
    // Nothing was sent: the reason on standard error, and under --json a line that says so.
    const auto refuse = [&](const char* word, const std::string& text, int status,
                            const std::vector<std::uint8_t>& answered = {}) {
        // Hands back the status it was given, so a refusal fits into one return statement.
        Say(text);
        if (json)
            Out(CliOutput::RefusedJson(word, answered, text));
        return status;
    };
    Endpoint port;
    if (const int status = Where(o, port))
        return status;
    // Said before anything is connected; with --yes the user accepted what may be accepted.
    if (const auto refusal = ConfigRefusal::Check(port.kind(), o.m1, o.m2, o.baud, o.parity,
                                                  {.ascii = o.yes, .gateway = o.yes})) {
        // ASCII mode and a gateway can be accepted with --yes, which Check is told about above; a
        // Modbus TCP port has no such way through.
        switch (refusal->kind) {
        case ConfigRefusal::Kind::ModbusTcp: return refuse("refused", ProgramText::Of(refusal->text), CliOptions::kUsage);
        case ConfigRefusal::Kind::Ascii:
            return refuse("ascii",
                          Tr(ProgramText::kContext,
                             QT_TRANSLATE_NOOP("DalvexCli", "%1将设为ASCII模式: 模块在该端口不再以RTU应答,电脑若接在该端口,之后将无法读取模块。确定要发送请加 --yes; 未发送配置"),
                             {ProgramText::Of(refusal->text)}),
                          CliOptions::kUsage);
        case ConfigRefusal::Kind::Gateway:
            return refuse("gateway",
                          ProgramText::Of(refusal->text) +
                              Tr(ProgramText::kContext, QT_TRANSLATE_NOOP("DalvexCli", " 确定要发送请加 --yes; 未发送配置")),
                          CliOptions::kUsage);
        }
    }
    const bool gateway = port.kind() == Endpoint::Kind::RtuOverTcp;
    // The record takes the address counted from zero: a new address of 1 goes in as 0.
    const KtqModule::ConfigResult config = KtqModule::MakeConfigRecord(
        o.newAddress - 1, o.m1.mode, o.m1.parity, o.m1.baud, o.m2.mode, o.m2.parity, o.m2.baud);
    std::uint8_t frame[KtqModule::kConfigFrameLength] = {};
    std::uint8_t length = 0;
    // Without a record there is nothing to pack, so an invalid combination stops here, before the
    // line is touched.
    if (!config.record)
        return refuse("invalid", Tr(ProgramText::kContext, QT_TRANSLATE_NOOP("DalvexCli", "配置无效,未发送配置")),
                      CliOptions::kUsage);
    const KtqModule::ConfigRecord& r = *config.record;
    // Fills the frame and sets `length`, which is used again for sending and for working out the
    // time on the wire.
    codec.packModuleConfig(frame, length, r.localAddress, r.m1Mode, r.modbus1_check, r.modbus1_rate, r.m2Mode,
                           r.modbus2_check, r.modbus2_rate);

    // One session serves the line check, the send and the searches afterwards; its destruction on
    // return closes the port.
    LineSession line(m_interrupt);
    if (o.lineCheck) {
        // Every module that hears the frame takes it: who is on the line?
        ModuleSearch sweep(LineCheck::Sweep(o.baud, o.parity, static_cast<std::uint8_t>(o.address)));
        if (::isatty(2) == 1)
            Say(Tr(LineCheck::kContext, QT_TRANSLATE_NOOP("LineCheck", "正在检查线路上有哪些模块 (约 %1)..."),
                   {Duration(sweep.FloorTotal())}));
        int status = CliOptions::kOk;
        // Does not stop at the first hit, since the aim is to learn of everyone who answers. It
        // runs without callbacks, and Judge reads the results from `sweep`.
        if (RunSearch(line, port, sweep, false, {}, {}, status) != SearchEnd::Done)
            return status;
        const LineCheck::Verdict look =
            LineCheck::Judge(sweep, o.baud, o.parity, static_cast<std::uint8_t>(o.address));
        switch (look.kind) {
        case LineCheck::Kind::Alone: break;
        case LineCheck::Kind::Several:
            // The option lifts this refusal alone: a module found elsewhere or not at all still
            // stops the send.
            if (o.allModules)
                break;
            return refuse("several",
                          ProgramText::Of(look.text) +
                              Tr(ProgramText::kContext,
                                 QT_TRANSLATE_NOOP("DalvexCli", " 要一次配置所有这些模块请加 --all-modules; 未发送配置")),
                          CliOptions::kSeveral, look.answered);
        case LineCheck::Kind::None:
        case LineCheck::Kind::Elsewhere:
            return refuse(look.kind == LineCheck::Kind::None ? "none" : "elsewhere",
                          ProgramText::Of(look.text) +
                              Tr(ProgramText::kContext,
                                 QT_TRANSLATE_NOOP("DalvexCli", " 确知线路情况时可加 --no-line-check; 未发送配置")),
                          CliOptions::kNoAnswer, look.answered);
        }
    }
    // Opened again at the module's present settings, because the sweep may have left the line at
    // others, and with --no-line-check it has not been opened yet.
    if (const int status = Open(line, port, o.baud, o.parity))
        return status;
    if (!line.Send(frame, length))
        return ExchangeFailed(line, LineSession::Outcome::WriteFailed, port, LineText::Activity::Port);

    // The verdict is this verb's data and goes to standard output in both forms; in JSON the same
    // text becomes the "message".
    const auto verdict = [&](const char* word, const std::string& text, const ModuleSearch::Probe* at,
                             int side) {
        if (!json) {
            Out(text + '\n');
            return;
        }
        Out(CliOutput::SentJson(word, at, side, text));
    };
    // Closing the port puts its earlier settings back at once: the frame must have left
    // at these first.
    const auto onTheWire = [&] {
        // The time for `length` bytes at the present rate, plus a margin for the adapter. False
        // means the wait was interrupted.
        return line.Pause(RtuTiming::WireTime(length, ModuleSearch::BaudRate(o.baud)) + RtuTiming::kAdapterMargin);
    };
    if (!o.verify) {
        if (!onTheWire())
            return Interrupted();
        // Written, and by choice never checked: not called a success.
        verdict("sent", Tr("DalvexCli", QT_TRANSLATE_NOOP("DalvexCli", "配置帧已发送, 未检查")), nullptr, 0);
        // Skipping the check was the user's choice, so the status is kOk although the outcome is
        // unknown.
        return CliOptions::kOk;
    }
    // Holds the new set-up beside the present settings, so the same request can produce both the
    // new and the old places to look.
    const ConfigVerdict::Request request{static_cast<std::uint8_t>(o.newAddress), o.m1, o.m2, o.baud, o.parity,
                                        static_cast<std::uint8_t>(o.address), gateway};
    const auto told = [&](const ConfigVerdict::Verdict& v) {
        // The pointer refers into `v`, which outlives the call; it is null when the module was not
        // seen anywhere.
        verdict(v.word, ProgramText::Of(v.text), v.at ? &*v.at : nullptr, v.side);
        // A set-up that cannot be checked from here is no failure, so it returns kOk like a
        // confirmed move; other verdicts return kNoAnswer.
        return v.kind == ConfigVerdict::Kind::Moved || v.kind == ConfigVerdict::Kind::NotVerifiable
                   ? CliOptions::kOk
                   : CliOptions::kNoAnswer;
    };
    const auto steps = ConfigVerdict::NewLooks(request);
    if (!ConfigVerdict::Verifiable(request)) {
        // No search follows on this path and returning closes the port, so it needs its own wait
        // for the frame to leave.
        if (!onTheWire())
            return Interrupted();
        // Both places are empty because nobody looked; the verdict then rests on the request
        // alone.
        return told(ConfigVerdict::Judge(request, {}, {}));
    }
    // The module restarts with its new set-up.
    if (!line.Pause(std::chrono::milliseconds(500)))
        return Interrupted();

    int status = CliOptions::kOk;
    if (!steps.empty()) {
        std::vector<ModuleSearch::Probe> probes;
        for (const auto& s : steps)
            probes.push_back(s.probe);
        // Searches just these probes, in place of the address range and settings of a full search.
        // One answer is enough, hence stopAtFirst in the call below.
        ModuleSearch moved(probes);
        if (RunSearch(line, port, moved, true, {}, {}, status) != SearchEnd::Done)
            return status;
        if (!moved.Results().empty())
            return told(ConfigVerdict::Judge(request, moved.Results().front().at, {}));
    }
    // Reached when the new settings brought no answer. One probe at the old settings shows whether
    // the module still answers there or is silent in both places.
    ModuleSearch old(std::vector<ModuleSearch::Probe>{ConfigVerdict::OldLook(request)});
    if (RunSearch(line, port, old, true, {}, {}, status) != SearchEnd::Done)
        return status;
    // The second argument is the answer at the new settings, the third the one at the old. Both
    // are empty when neither look got a reply.
    return told(ConfigVerdict::Judge(request, {}, old.Results().empty() ? std::nullopt
                                                                         : std::optional(old.Results().front().at)));
}
