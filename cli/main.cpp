// dalvex-cli: the KTQ modules from a shell. Parse, run, print; see CliOptions::Help.

#include "CliOptions.h"
#include "CliRunner.h"
#include "CliText.h"
#include "SignalPipe.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    CliText::SetLanguage(CliText::FromSettingsAndLocale());
    const CliParsed parsed = CliOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "dalvex-cli: %s\n", CliText::Of(parsed.error).c_str());
        return CliOptions::kUsage;
    }
    const CliOptions& options = *parsed.options;
    if (options.version) {
        std::fputs(CliOptions::Version().c_str(), stdout);
        return CliOptions::kOk;
    }
    if (options.help) {
        std::fputs(CliOptions::Help(options.verb).c_str(), stdout);
        return CliOptions::kOk;
    }
    SignalPipe::Install();
    CliRunner runner(SignalPipe::Fd());
    return runner.Run(options);
}
