// dalvex-cli: the KTQ modules from a shell. Parse, run, print; see CliOptions::Help.

#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "lang/ProgramText.h"
#include "serial/SignalPipe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    ProgramText::SetLanguage(ProgramText::FromSettingsAndLocale());
    // No verb is no command: the help, as bad usage, where a script's error goes.
    if (argc <= 1) {
        std::fputs(CliOptions::Help(CliOptions::Verb::None).c_str(), stderr);
        return CliOptions::kUsage;
    }
    const CliParsed parsed = CliOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "dalvex-cli: %s\n", ProgramText::Of(parsed.error).c_str());
        return CliOptions::kUsage;
    }
    const CliOptions& options = *parsed.options;
    if (options.version || options.help) {
        const std::string text = options.version ? CliOptions::Version() : CliOptions::Help(options.verb);
        if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "dalvex-cli: %s\n", std::strerror(errno));
            return CliOptions::kOutput;
        }
        return CliOptions::kOk;
    }
    SignalPipe::Install();
    CliRunner runner(SignalPipe::Fd());
    return runner.Run(options);
}
