#pragma once
// Runs one parsed command of dalvex-cli on the line: opens the port, talks to the
// module through the serial worker, prints data on standard output and messages on
// standard error, and gives the exit status.

#include "cli/CliOptions.h"
#include "line/LineSession.h"
#include "line/LineText.h"
#include "serial/Endpoint.h"

#include <functional>
#include <string>

class CliRunner {
public:
    // `interrupt`: readable once the program is to stop (SignalPipe).
    explicit CliRunner(int interrupt = -1) : m_interrupt(interrupt) {}

    // Data that standard output refused (a full disk) ends the run with kOutput and a
    // message; a closed pipe ends it by SIGPIPE, quietly.
    int Run(const CliOptions& options);
    static bool OutputFailed();
    // Data on standard output, flushed; a refusal is kept for OutputFailed().
    static void Write(const std::string& text);

private:
    int Ports(const CliOptions& o);
    int Read(const CliOptions& o);
    int Poll(const CliOptions& o);
    int Search(const CliOptions& o);
    int Configure(const CliOptions& o);
    int Commission(const CliOptions& o);
    int LoopCheck(const CliOptions& o);

    // Opens the line; a status other than kOk when it would not open (said on stderr).
    // The port option resolved and parsed, once; a malformed endpoint is bad usage.
    int Where(const CliOptions& o, Endpoint& at);
    int Open(LineSession& line, const Endpoint& at, int baud, int parity);
    // The status of an exchange that went wrong (said on stderr); kOk for replies.
    int ExchangeFailed(const LineSession& line, LineSession::Outcome outcome, const Endpoint& port,
                       LineText::Activity activity);

    enum class SearchEnd { Done, Interrupted, Failed };
    // Probes until the search is over (or, with `stopAtFirst`, something answers).
    SearchEnd RunSearch(LineSession& line, const Endpoint& port, ModuleSearch& search, bool stopAtFirst,
                        const std::function<void(const ModuleSearch::Found&)>& found,
                        const std::function<void()>& progress, int& status);
    int Interrupted() const;

    int m_interrupt;
};
