#pragma once
// What dalvex-bridge is to do: the broker, the lines and their modules. Read from an INI
// file and from options, which add to the file (a line or module given as an option joins
// the file's; a broker setting given as an option wins). Pure: text in, a configuration
// or a message out; nothing is opened or resolved here.
//
//   [broker]
//   url = mqtt://HOST[:PORT] | mqtts://HOST[:PORT]   (1883 / 8883 unless given)
//   ca_file = PATH            required with mqtts://
//   user = NAME               password = SECRET
//   client_id = ID            default dalvex-bridge-<host name>
//   prefix = dalvex           discovery = on|off      discovery_prefix = homeassistant
//
//   [line NAME]
//   port = ENDPOINT           serial port, tcp://HOST:PORT or modbus-tcp://HOST[:PORT]
//   baud = 9600               parity = none|even|odd   period = 1 (seconds)
//   module = address=N[,type=8I|8V|4V4I][,name=NAME]   (repeatable)
//
// Blank lines and lines starting with # or ; are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BridgeModule {
    std::uint8_t address = 1;
    int type = 0; // KtqModule::Type
    std::string name;
    std::optional<int> timeoutMs = std::nullopt; // its own reply deadline, for a module that is regularly late
};

struct BridgeLine {
    std::string name;
    std::string port;
    int baud = 3;        // list index (ModuleSearch::BaudRate): 9600
    int parity = 1;      // list index: 0 none, 1 even, 2 odd
    double period = 1.0; // seconds between round starts, at least
    std::vector<BridgeModule> modules;
};

struct BridgeBroker {
    std::string url;
    bool tls = false;
    std::string host;
    int port = 0;
    std::string caFile;
    std::string user;
    std::string password;
    std::string clientId;
};

struct BridgeConfig {
    static constexpr const char* kDefaultFile = "/etc/dalvex/bridge.conf";
    static constexpr double kShortestPeriod = 0.1;
    static constexpr double kLongestPeriod = 86400;

    BridgeBroker broker;
    std::string prefix = "dalvex";
    bool discovery = false;
    std::string discoveryPrefix = "homeassistant";
    std::vector<BridgeLine> lines;

    // The program's command line, parsed and checked whole.
    struct Parsed;
    // `readFile`: the text of a file, nothing when it cannot be read (the message then
    // names the file). `hostName` names the default client id.
    using Reader = std::optional<std::string> (*)(const std::string& path);
    static Parsed FromArgs(const std::vector<std::string>& args, Reader readFile, const std::string& hostName);

    // The file's text merged into `config`; false with "FILE:LINE: KEY: what" in `error`.
    static bool ApplyText(BridgeConfig& config, const std::string& text, const std::string& file,
                          std::string& error);
    // After the file and the options: every line has modules and a port, names are unique,
    // the broker is given. False with what is wrong in `error`.
    static bool Complete(BridgeConfig& config, const std::string& hostName, std::string& error);

    // The URL's parts into `broker`; false when it is no mqtt:// or mqtts:// URL.
    static bool ParseUrl(const std::string& url, BridgeBroker& broker);
    // "address=N[,type=T][,name=NAME]", with "line=NAME" too (required) when `line` is given.
    static bool ParseModule(const std::string& text, BridgeModule& module, std::string* line, std::string& error);
    static bool ParseLine(const std::string& text, BridgeLine& line, std::string& error);

    static std::string Help();
};

struct BridgeConfig::Parsed {
    enum class Action { Run, Check, Help, Version, Failed };
    Action action = Action::Failed;
    std::optional<BridgeConfig> config;
    std::string file;  // the configuration file read, if any
    std::string error; // Failed: what is wrong, naming the file, line and key, or the option
};
