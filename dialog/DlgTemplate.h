#pragma once
// What a dialog is built from: a table of controls placed in dialog units of the
// dialog's own font. The tables themselves belong to the program (DialogResources).

#include <cstddef>

enum class CtlKind { GroupBox, Static, ComboBox, PushButton, CheckBox, Edit, Picture, Link };

// Style bits of a control; only the ones the dialogs use.
enum CtlStyle : unsigned {
    kTabStop = 1u << 0,
    kMultiline = 1u << 1,
    kVScroll = 1u << 2,
    kAutoHScroll = 1u << 3,
    kReadOnly = 1u << 4,
    kStaticEdge = 1u << 5,
};

struct DlgControl {
    int id;           // -1: a static or group box without an id
    CtlKind kind;
    const char* text; // UTF-8; for a link, the address it shows
    int x, y, cx, cy; // dialog units
    unsigned style;
    const char* const* items = nullptr; // initial list items, null-terminated
    int bitmap = 0;                     // for a picture: its id with DialogResources
};

struct DlgTemplate {
    int id;
    const char* caption;
    int cx, cy; // client size in dialog units
    const char* fontFamily;
    int pointSize;
    bool bold;
    bool minimizeBox;
    const DlgControl* controls;
    std::size_t count;
};
