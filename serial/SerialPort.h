#pragma once
// The platform side of the serial layer: one open port, and the wait of the
// receive loop. Everything that touches a descriptor of a port lives behind
// this header, so another platform's backend can sit beside the POSIX one.

#include "serial/LineSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

class SerialPort {
public:
    // What a system error means to the layers above; the system's own text is kept
    // beside it for messages.
    enum class Outcome {
        Ok,
        Absent,           // no such device (any more)
        Held,             // another handle or process holds it
        PermissionDenied, // we may not open it
        NotATerminal,     // opens, but is no serial line
        SettingsRefused,  // the line settings were not taken
        Gone,             // the device vanished while open
        InProgress,       // not all bytes could be written yet
        NotCarried,       // the link cannot carry such a frame; nothing was written
        Other
    };

    using LineSettings = ::LineSettings;

    SerialPort() = default;
    ~SerialPort(); // Close()
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens exclusively: the device is opened, marked exclusive and locked.
    Outcome Open(const std::string& path);
    // Raw line with the given settings; the state found is saved for Close().
    Outcome Configure(const LineSettings& settings);
    // Discards both queues (after a successful set-up).
    void FlushBoth();
    // Undoes the exclusive mark, restores the saved settings, discards the input
    // and closes. Safe to call when nothing is open.
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }
    const std::string& Reason() const { return m_reason; } // of the last failure

    // Writes all bytes or reports why not; on InProgress `written` tells how many
    // went out, and WaitWritable() may be used to go on.
    Outcome Write(const std::uint8_t* data, std::size_t count, std::size_t& written);
    // Writes the rest of an interrupted write, for at most `timeoutMs` in total.
    Outcome WriteRest(const std::uint8_t* data, std::size_t count, std::size_t& written,
                      int timeoutMs);

    // Moves what the kernel holds (at most `room` bytes) into `buffer`. Ok with
    // `got` 0 when nothing was waiting after all; Gone when the device vanished.
    static Outcome ReadAvailable(int handle, std::uint8_t* buffer, std::size_t room,
                                 std::size_t& got);

    // Tries an exclusive open and releases it at once; nothing is written.
    static Outcome Probe(const std::string& path);

    // The one place where errno becomes an outcome.
    static Outcome Decode(int error);
    static std::string ReasonText(int error);

    // A wake-up signal for a thread that waits on a port, so another thread can
    // end or redirect the wait without closing a descriptor under it.
    class Waker {
    public:
        Waker();
        ~Waker();
        Waker(const Waker&) = delete;
        Waker& operator=(const Waker&) = delete;
        bool Valid() const { return m_fd >= 0; }
        void Signal();

        struct Event {
            bool woken = false;    // Signal() was called (and is consumed)
            bool readable = false; // the port has bytes
            bool hangup = false;   // the port reports a hang-up or an error
        };
        // Waits for Signal() or, when `handle` >= 0, for the port: readable (only
        // if `wantData`) or hung up; at most `timeoutUs` microseconds (-1: no limit).
        Event Wait(int handle, bool wantData, int timeoutUs = -1);

    private:
        int m_fd = -1;
    };

private:
    Outcome Fail(int error);

    int m_fd = -1;
    bool m_haveSaved = false;
    unsigned char m_saved[64]; // the termios found at open, kept opaque here
    std::string m_reason;
};
