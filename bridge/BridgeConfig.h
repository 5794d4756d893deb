#pragma once
// What dalvex-bridge is to do: the broker, the lines and their modules. Read from an INI
// file and from options, which add to the file (a line or module given as an option joins
// the file's; a broker setting given as an option wins). Pure: text in, a configuration
// or a message out; nothing is opened or resolved here (the channel maps are read after,
// by LoadChannels).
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
//   channels = FILE           the plant's channel map (CSV); relative to the file's folder
//
// Blank lines and lines starting with # or ; are skipped; a byte-order mark is too. A key
// is given once a section ([broker] keys once in the file); two lines never share a port.
// Names, prefixes, the client id and the host are UTF-8 without control characters, and
// no longer than the run can carry. A message names FILE:LINE and the key, echoes no
// secret (no password, no URL's user part) and shows control bytes as \xNN.

#include "records/ChannelMap.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct BridgeModule {
    std::uint8_t address = 1;
    int type = 0; // KtqModule::Type
    std::string name;
    std::string place; // "FILE:LINE" of its row, or "--module"
    std::optional<int> timeoutMs = std::nullopt; // its own reply deadline, for a module that is regularly late
};

struct BridgeLine {
    std::string name;
    std::string port;
    int baud = 3;        // list index (ModuleSearch::BaudRate): 9600
    int parity = 1;      // list index: 0 none, 1 even, 2 odd
    double period = 1.0; // seconds between round starts, at least
    std::vector<BridgeModule> modules;
    std::string place; // "FILE:LINE" of its section, or "--line"
    std::string channels;      // the channel map's file; none when empty
    std::string channelsPlace; // "FILE:LINE" of the key, or "--line"
    ChannelMap map;            // read from `channels` by LoadChannels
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
    // What a configuration file may be: a few hundred lines are a big plant.
    static constexpr std::size_t kLargestFile = 1 << 20;
    // Bytes: a name or prefix becomes part of topics (at most 65,535 bytes whole) and of
    // Home Assistant's ids; a host name is at most 253 in DNS.
    static constexpr std::size_t kLongestName = 128;
    static constexpr std::size_t kLongestHost = 253;
    static constexpr std::size_t kLongestCredential = 65535; // MQTT's string

    BridgeBroker broker;
    std::string prefix = "dalvex";
    bool discovery = false;
    std::string discoveryPrefix = "homeassistant";
    std::vector<BridgeLine> lines;
    // Where each [broker] key was given: "FILE:LINE" or the option.
    std::map<std::string, std::string> places;

    // The program's command line, parsed and checked whole.
    struct Parsed;
    // `readFile`: the text of a file, or nothing with why in `why` (the message then names
    // the file). `hostName` names the default client id.
    using Reader = std::optional<std::string> (*)(const std::string& path, std::string& why);
    static Parsed FromArgs(const std::vector<std::string>& args, Reader readFile, const std::string& hostName);

    // The file's text merged into `config`; false with "FILE:LINE: KEY: what" in `error`.
    static bool ApplyText(BridgeConfig& config, const std::string& text, const std::string& file,
                          std::string& error);
    // After the file and the options: every line has modules and a port of its own, names
    // and Home Assistant ids are unique, the broker is given. False with what is wrong in
    // `error`, naming the places involved.
    // `file`: the file read, if any, named in what concerns it whole.
    static bool Complete(BridgeConfig& config, const std::string& file, const std::string& hostName,
                         std::string& error);

    // Every line's channel map read and checked against the line's modules (a V signal
    // on an mA channel is refused); false with "FILE:LINE: channels: <the map's file and
    // line>: what" in `error`. Apart from the parse, which opens nothing but through its
    // reader. `warnings` gains one line for each address the map lists that the line does
    // not poll (a typing slip, or another line's map), whose channels go unused.
    static bool LoadChannels(BridgeConfig& config, std::string& error, std::vector<std::string>* warnings = nullptr);

    // The URL's parts into `broker`; false when it is no mqtt:// or mqtts:// URL.
    static bool ParseUrl(const std::string& url, BridgeBroker& broker);
    // "address=N[,type=T][,name=NAME]", with "line=NAME" too (required) when `line` is given.
    static bool ParseModule(const std::string& text, BridgeModule& module, std::string* line, std::string& error);
    static bool ParseLine(const std::string& text, BridgeLine& line, std::string& error);

    static std::string Help();
    // `text` fit for a terminal or a journal: control bytes (C0, DEL, C1) and bytes that are
    // no UTF-8 as \xNN.
    static std::string Shown(const std::string& text);
    // A URL as it may be printed: a user part (with its password) as "***@".
    static std::string Masked(const std::string& url);
};

struct BridgeConfig::Parsed {
    enum class Action { Run, Check, Help, Version, Failed };
    Action action = Action::Failed;
    std::optional<BridgeConfig> config;
    std::string file;  // the configuration file read, if any
    std::string error; // Failed: what is wrong, naming the file, line and key, or the option
};
