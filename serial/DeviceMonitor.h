#pragma once
// A descriptor that becomes readable when serial devices appear or vanish, or a
// simulator publishes or withdraws a port. The window watches it and refreshes.

#include <string>

class DeviceMonitor {
public:
    explicit DeviceMonitor(const std::string& simDir = std::string());
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    int fd() const; // -1 when no source could be set up
    // Consumes what made fd() readable; true when it was a change of serial ports.
    bool Drain();

private:
    struct Impl;
    Impl* d;
};
