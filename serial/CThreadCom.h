#pragma once
// The serial worker: owns one open link (a serial port, or a TCP connection to a gateway,
// opened by LinkOpening), writes on the caller's thread, and runs a receive loop on a
// thread of its own that cuts what arrives into replies, stray bytes and missing replies
// (ReplyFramer) and hands them to its owner synchronously.

#include "modbus/Phrase.h"
#include "serial/Endpoint.h"
#include "serial/LineEvent.h"
#include "serial/LineSettings.h"
#include "serial/Link.h"
#include "serial/ReplyFramer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CThreadCom {
public:
    CThreadCom();
    ~CThreadCom(); // ends the thread (bounded) and closes the port
    CThreadCom(const CThreadCom&) = delete;
    CThreadCom& operator=(const CThreadCom&) = delete;

    // Creates a worker and starts its thread; null when the thread cannot start.
    static CThreadCom* BeginThread();

    // Takes an open link (LinkOpening), in place of the port it had. Over the network the
    // line settings are the gateway's: the baud rate only sets the reply deadlines, which
    // get the link's allowance on top. What happens on the line goes to `events`, which the
    // worker keeps until it ends. False, with the old port closed, when there is no link.
    bool Adopt(std::unique_ptr<Link> link, const LineSettings& settings, std::shared_ptr<LineEvents> events);
    bool ClosePort();
    // Writes bytes that expect no reply (what arrives is stray).
    bool SendData(const std::uint8_t* data, std::uint32_t count);
    // Writes a request: bytes already waiting go to the owner as stray, and what
    // arrives next is cut into its reply (LineReply) or LineNoReply.
    bool SendRequest(const std::uint8_t* data, std::uint32_t count,
                     const ReplyFramer::Expectation& expectation);
    // What the link adds to every reply's wait: through a gateway, its round trip as
    // measured (NetworkAllowance); zero for a serial port.
    std::chrono::microseconds Allowance() const;
    // The last frame written, as it went over the link.
    std::vector<std::uint8_t> LastWritten() const;
    void SetPortName(const std::string& name);
    std::string GetPortName() const;

    // The translation context of the error texts (GetError), which are in the source
    // language.
    static constexpr const char* kTextContext = "CThreadCom";
    std::string GetError() const;            // why the last write failed, or "No Error"
    Phrase GetErrorPhrase() const;           // the same, to be translated
    bool IsOpen() const;

    // Asks the thread to end and waits at most `timeout`; true when it has ended.
    // A thread still inside a delivery when the time runs out is detached: it keeps
    // the events' sink alive and leaves on its own when the delivery returns. The port stays open until ClosePort.
    bool EndThread(std::chrono::milliseconds timeout);

    // Tests only: added to every request's deadline and first-byte limit from now
    // on, in every worker, so that a test about something else cannot lose a race
    // with a deadline on a loaded machine. Zero, the program's value, adds nothing.
    static void SetDeadlineSlackForTests(std::chrono::milliseconds slack);

private:
    bool Write(const std::uint8_t* data, std::uint32_t count);

    struct Impl;
    Impl* d;
};
