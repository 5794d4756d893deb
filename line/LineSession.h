#pragma once
// One port and its serial worker for a program without an event loop: open at some
// settings, send a request and wait for its reply or its deadline, write a frame that
// expects none, wait a while. Every wait also ends when the interrupt descriptor
// becomes readable (a signal's pipe), so a stop request is seen at once.

#include "modbus/Phrase.h"
#include "serial/BlockingLineEvents.h"
#include "serial/CThreadCom.h"
#include "serial/Endpoint.h"
#include "serial/LineSettings.h"
#include "serial/ReplyFramer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LineSession {
public:
    using Micros = std::chrono::microseconds;

    // `interrupt`: readable once the program is to stop; -1 for none. Not read here.
    explicit LineSession(int interrupt = -1);
    ~LineSession();
    LineSession(const LineSession&) = delete;
    LineSession& operator=(const LineSession&) = delete;

    // Opens `port` at `settings`, or reopens it when it is open at others. False when
    // the worker's thread could not start (NoThread()) or the port would not open
    // (OpenFailure() tells why).
    bool Open(const Endpoint& endpoint, const LineSettings& settings);
    bool IsOpen() const;
    bool NoThread() const { return m_noThread; }
    const CThreadCom* Worker() const { return m_worker.get(); }
    // Why the last Open failed, with the remedy (LineText::OpenFailed).
    const Phrase& OpenFailure() const { return m_failure; }
    const Endpoint& Where() const { return m_endpoint; }
    void Close();

    enum class Outcome { Reply, NoReply, Gone, Interrupted, WriteFailed };
    struct Exchange {
        Outcome outcome = Outcome::NoReply;
        std::vector<std::uint8_t> bytes; // Reply
    };
    Exchange Ask(const std::uint8_t* request, std::size_t length, const ReplyFramer::Expectation& expect);
    // A read of a module's inputs at `address`, waited for as long as a read at `baud` may take.
    Exchange ReadInputs(std::uint8_t address, std::uint32_t baud);
    // A search keeps the bytes that answer no request (late replies, what collided with
    // them) for TakeStray(); otherwise they are dropped. Reopening drops them always.
    void KeepStray(bool keep) { m_keepStray = keep; }
    std::vector<std::vector<std::uint8_t>> TakeStray();
    // Listens `span` for stray bytes: NoReply when the time is over.
    Outcome Listen(Micros span);
    // Listens at most `span` for the next stray bytes: Reply with them in `bytes` (the
    // worker hands them on after a frame gap's silence), NoReply when the time is over.
    Outcome Hear(Micros span, std::vector<std::uint8_t>& bytes);
    // What the link adds to every wait (a gateway's round trip).
    Micros Allowance() const;
    // Writes bytes that expect no answer; false when the write failed (Error()).
    bool Send(const std::uint8_t* data, std::size_t length);
    // Why the last write failed, in the source language (context CThreadCom::kTextContext).
    std::string Error() const;

    // Waits `span`; false when interrupted first.
    bool Pause(Micros span);
    bool Interrupted() const;
    // The device vanished while open.
    bool Gone() const { return m_gone; }

private:
    // Waits for a delivery or the interrupt until `ceiling` from now.
    // With `stray`, stray bytes end the wait too (Reply, in `*stray`).
    Outcome Await(Micros ceiling, std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>* stray = nullptr);
    void EndWorker();

    int m_interrupt;
    std::unique_ptr<CThreadCom> m_worker;
    std::shared_ptr<BlockingLineEvents> m_events;
    bool m_noThread = false;
    bool m_gone = false;
    bool m_keepStray = false;
    std::vector<std::vector<std::uint8_t>> m_stray;
    Endpoint m_endpoint;
    LineSettings m_settings{};
    Phrase m_failure;
};
