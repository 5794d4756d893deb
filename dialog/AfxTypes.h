#pragma once
// The few framework words the window code is written in.

#include <cstdint>

using BOOL = int;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
using UINT = unsigned;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
// A message's arguments, for the messages windows send each other.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Dialog results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Notifications that the message map routes.
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr int NM_CLICK = -2;

// System commands.
constexpr UINT IDM_ABOUTBOX = 0x0010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_CLOSE = 0xF060;

struct NMHDR {
    int idFrom;
    int code;
};
