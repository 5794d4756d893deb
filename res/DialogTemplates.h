#pragma once
// The program's resources: dialog templates, the string table and the texts
// that must be spelled the same everywhere (caption, the maker's addresses).

#include <cstddef>

// Dialog and string ids.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_DALVEX_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128; // the application icon
constexpr int IDB_LOGO = 130;      // the About box picture
// Controls added beside the module tool's own ids 1000-1034.
constexpr int IDC_LINE_STATS = 1035;  // the line statistics
constexpr int IDC_RESET_STATS = 1036; // sets them to zero

// The application's name: the main caption and the caption of every message box.
inline constexpr const char* kAppName = "Dalvex V3.0";
// The maker's two addresses, each held once: About text, link text and handler.
inline constexpr const char* kShopUrl = "https://velmora.taobao.com/";
inline constexpr const char* kSiteUrl = "http://www.velmora.com.cn/";
inline constexpr const char* kMakerName = "Velmora";

enum class CtlKind { GroupBox, Static, ComboBox, PushButton, CheckBox, Edit, Picture, Link };

// Style bits of a control; only the ones the dialogs use.
enum CtlStyle : unsigned {
    kTabStop = 1u << 0,
    kMultiline = 1u << 1,
    kVScroll = 1u << 2,
    kAutoHScroll = 1u << 3,
    kReadOnly = 1u << 4,
    kBorder = 1u << 5,
    kStaticEdge = 1u << 6,
};

struct DlgControl {
    int id;           // -1: a static or group box without an id
    CtlKind kind;
    const char* text; // UTF-8; for a link, the rich text of its one anchor
    int x, y, cx, cy; // dialog units
    unsigned style;
    const char* const* items = nullptr; // initial list items, null-terminated
    int bitmap = 0;                     // for a picture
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

// Null when there is no such template.
const DlgTemplate* FindDialogTemplate(int id);
// Empty when there is no such string.
const char* LoadResString(int id);
