#pragma once
// What both programs say when a line would not open, went away or would not take a frame:
// one text per case, in one catalogue context, translated by the window and the shell
// alike. A network endpoint is never called a serial port.

#include "modbus/Phrase.h"
#include "serial/Endpoint.h"
#include "serial/LinkOpening.h"

#include <string>

class CThreadCom;

class LineText {
public:
    static constexpr const char* kContext = "LineText";

    // What stopped with the line; it ends the text.
    enum class Activity {
        Port,   // the main window's own port (and a single read or configuration)
        Poll,   // the monitor's polling, and the shell's poll
        Search, // a search
    };

    // Why `port` would not open (`failed` has no link), with the remedy where one is known.
    static Phrase OpenFailed(const LinkOpening::Result& failed, const Endpoint& port);
    // The device vanished, or the gateway closed the connection.
    static Phrase Gone(const Endpoint& port, Activity activity);
    // `worker`'s last write failed.
    static Phrase WriteFailed(const CThreadCom& worker, const Endpoint& port, Activity activity);
};
