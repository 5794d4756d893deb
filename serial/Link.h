#pragma once
// The worker's way to a module: a serial port on this PC, or a TCP connection to an
// Ethernet gateway. The worker speaks RTU frames (address, PDU, CRC) to every link;
// a link that carries something else (Modbus TCP) translates both ways, and tells the
// worker the bytes as they went over it for the traffic view. Nothing above the worker
// knows which link it has. No Qt.
//
// Threads: the worker's caller writes; the worker's loop waits on Handle() and reads.
// The worker serialises BeginRequest, Read and OnWire under its own lock.

#include "serial/SerialPort.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Link {
public:
    using Outcome = SerialPort::Outcome;

    virtual ~Link() = default;

    virtual int Handle() const = 0;
    virtual bool IsOpen() const = 0;
    // Gives the link back (a serial port with its settings restored); safe when closed.
    virtual void Close() = 0;
    // Why the last operation failed, in the system's words.
    const std::string& Reason() const { return m_reason; }

    // A request is about to be written: from now on only its reply may be taken.
    virtual void BeginRequest() {}
    // Writes an RTU frame as the link carries it; `wire` gets the bytes that go out.
    // NotCarried (nothing written) when the link cannot carry such a frame.
    virtual Outcome Write(const std::uint8_t* frame, std::size_t count, std::vector<std::uint8_t>& wire,
                          std::size_t& written) = 0;
    // Finishes an interrupted write of `wire`, for at most `timeoutMs` in total.
    virtual Outcome WriteRest(const std::vector<std::uint8_t>& wire, std::size_t& written, int timeoutMs) = 0;
    // Moves what has arrived into `frame` (at most `room` bytes, in RTU form); bytes
    // that can be no part of the awaited reply go to `stray` as they came. `taken` is
    // how many bytes left the system (0 with Ok: nothing was waiting after all). Gone
    // when the device vanished or the peer closed the connection.
    virtual Outcome Read(std::size_t room, std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& stray,
                         std::size_t& taken) = 0;
    // The bytes as they came over the link for a reply delivered as `frame`.
    virtual std::vector<std::uint8_t> OnWire(const std::vector<std::uint8_t>& frame) const { return frame; }

    // Frames arrive whole: no silence is needed to tell where one ends.
    virtual bool WholeFrames() const { return false; }
    // Added to every reply deadline: the round trip across a network and a gateway.
    virtual std::chrono::microseconds Allowance() const { return std::chrono::microseconds{0}; }

protected:
    std::string m_reason;
};

// A serial port on this PC, set to the module's line settings.
class SerialLink final : public Link {
public:
    // Opens `path` exclusively; Ok or why not (Reason() in the system's words).
    Outcome Open(const std::string& path);
    Outcome Configure(const SerialPort::LineSettings& settings);

    int Handle() const override { return m_port.Handle(); }
    bool IsOpen() const override { return m_port.IsOpen(); }
    void Close() override { m_port.Close(); }
    Outcome Write(const std::uint8_t* frame, std::size_t count, std::vector<std::uint8_t>& wire,
                  std::size_t& written) override;
    Outcome WriteRest(const std::vector<std::uint8_t>& wire, std::size_t& written, int timeoutMs) override;
    Outcome Read(std::size_t room, std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& stray,
                 std::size_t& taken) override;

private:
    SerialPort m_port;
};
