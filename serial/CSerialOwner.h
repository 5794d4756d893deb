#pragma once
// The window side of the serial worker: where its two notifications and its
// open-failure boxes go. The worker library knows nothing of any toolkit.

#include "Phrase.h"

#include <cstdint>
#include <string>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_SERIAL_SENT = WM_USER + 200;     // 1224
constexpr unsigned WM_SERIAL_RECEIVED = WM_USER + 201; // 1225
// Sent with the worker's own buffer: bytes that answer no request.
constexpr unsigned WM_SERIAL_STRAY = WM_USER + 202;    // 1226
// Sent without bytes: the request's deadline passed without a reply.
constexpr unsigned WM_SERIAL_NO_REPLY = WM_USER + 203; // 1227
// Posted without bytes: the open device vanished; the worker reads it no more.
constexpr unsigned WM_SERIAL_GONE = WM_USER + 204;     // 1228

class CSerialOwner {
public:
    virtual ~CSerialOwner() = default;
    // Called on the worker's thread; returns once the owner has handled the message.
    // An owner that is shutting down returns at once with 0 instead, so the worker
    // can never be stuck behind a window that no longer takes messages.
    virtual LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) = 0;
    // Queued for the owner's thread. WM_SERIAL_SENT carries a new[]-allocated copy of
    // the bytes in wParam; on true the owner releases it (also when it drops the
    // message unhandled), on false the caller still owns it. WM_SERIAL_GONE carries
    // nothing.
    virtual bool PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam) = 0;
    // A modal box with an OK button on the calling thread (the open failures), in the
    // owner's language.
    virtual void MessageBox(const Phrase& text) = 0;
};
