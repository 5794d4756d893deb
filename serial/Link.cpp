/*
 * Passes a link's operations on to a serial port, where the bytes on the wire are the RTU frame
 * itself, and copies the port's failure text after opening, configuring and writing, so that
 * Reason() still reads the same after Close().
 */
#include "serial/Link.h"

SerialLink::Outcome SerialLink::Open(const std::string& path)
{
    const Outcome outcome = m_port.Open(path);
    m_reason = m_port.Reason();
    return outcome;
}

SerialLink::Outcome SerialLink::Configure(const SerialPort::LineSettings& settings)
{
    const Outcome outcome = m_port.Configure(settings);
    m_reason = m_port.Reason();
    if (outcome == Outcome::Ok)
        m_port.FlushBoth();
    return outcome;
}

SerialLink::Outcome SerialLink::Write(const std::uint8_t* frame, std::size_t count, std::vector<std::uint8_t>& wire,
                                      std::size_t& written)
{
    // Filled before the write, so that WriteRest can carry on from `written` in the same bytes.
    wire.assign(frame, frame + count);
    const Outcome outcome = m_port.Write(frame, count, written);
    m_reason = m_port.Reason();
    return outcome;
}

SerialLink::Outcome SerialLink::WriteRest(const std::vector<std::uint8_t>& wire, std::size_t& written, int timeoutMs)
{
    return m_port.WriteRest(wire.data(), wire.size(), written, timeoutMs);
}

SerialLink::Outcome SerialLink::Read(std::size_t room, std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>&,
                                     std::size_t& taken)
{
    std::uint8_t buffer[2048];
    // At most 2048 bytes a call, fewer when `room` is smaller; none are sorted out as stray here.
    const Outcome outcome = SerialPort::ReadAvailable(m_port.Handle(), buffer, std::min(room, sizeof buffer), taken);
    frame.insert(frame.end(), buffer, buffer + taken);
    return outcome;
}
