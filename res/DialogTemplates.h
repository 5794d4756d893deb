#pragma once
// The program's resources: dialog templates, the string table and the texts
// that must be spelled the same everywhere (caption, the maker's addresses).

#include "dialog/DlgTemplate.h"

#include <QString>

#include <span>

// Dialog and string ids.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_DALVEX_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128; // the application icon
constexpr int IDB_LOGO = 130;      // the About box picture
// Controls of the main window.
constexpr int IDC_PORT = 1000;            // 选择端口
constexpr int IDC_BAUD = 1001;            // 波特率 of the PC's port
constexpr int IDC_PARITY = 1002;          // 校验位 of the PC's port
constexpr int IDC_MODULE_ADDR = 1003;     // 模块地址: where queries go
constexpr int IDC_LOCAL_ADDR = 1004;      // 本机地址: the address the module is to take
constexpr int IDC_M1_BAUD = 1005;
constexpr int IDC_M1_PARITY = 1006;
constexpr int IDC_STATUS = 1007;          // the status line and the sent frames
constexpr int IDC_TYPE = 1008;            // 类型选择
constexpr int IDC_OPEN_PORT = 1009;       // 打开串口 / 关闭串口
constexpr int IDC_QUERY_SLAVE = 1010;     // 查询从机
constexpr int IDC_SHOP_LINK = 1011;
constexpr int IDC_ABOUT = 1012;
constexpr int IDC_CLEAR_DATA = 1013;      // 清除数据
constexpr int IDC_SEND_AREA = 1014;       // 发送数据区
constexpr int IDC_RECEIVE_AREA = 1015;    // 接收数据区
constexpr int IDC_WAVEFORM = 1016;        // 波形显示
constexpr int IDC_AI1 = 1017;
constexpr int IDC_POLLING = 1018;         // 轮询
constexpr int IDC_AI0 = 1019;
constexpr int IDC_AI2 = 1020;
constexpr int IDC_AI3 = 1021;
constexpr int IDC_AI4 = 1022;
constexpr int IDC_AI5 = 1023;
constexpr int IDC_AI6 = 1024;
constexpr int IDC_AI7 = 1025;
constexpr int IDC_SITE_LINK = 1026;
constexpr int IDC_CONFIGURE_SLAVE = 1027; // 配置从机
constexpr int IDC_UNIT_LEFT = 1029;       // the unit of AI0-AI3
constexpr int IDC_UNIT_RIGHT = 1030;      // the unit of AI4-AI7
constexpr int IDC_M2_MODE = 1031;
constexpr int IDC_M2_BAUD = 1032;
constexpr int IDC_M2_PARITY = 1033;
constexpr int IDC_M1_MODE = 1034;
constexpr int IDC_LINE_STATS = 1035;      // the line statistics
constexpr int IDC_RESET_STATS = 1036;     // sets them to zero
constexpr int IDC_SEARCH = 1037;          // 搜索模块
// Entries of the window menu beside About (ids of the window's own menu).
constexpr unsigned IDM_SEARCH = 0x0020;
constexpr unsigned IDM_MONITOR = 0x0030;
constexpr unsigned IDM_COMMISSION = 0x0040;
constexpr unsigned IDM_LOOPCHECK = 0x0050;
// The value boxes in channel order (their ids are not).
inline constexpr int kChannelBoxIds[8] = {IDC_AI0, IDC_AI1, IDC_AI2, IDC_AI3,
                                          IDC_AI4, IDC_AI5, IDC_AI6, IDC_AI7};

// The application's name: the main caption and the caption of every message box.
inline constexpr const char* kAppName = "Dalvex V3.0";
// The maker's two addresses, each held once: About text, link text and handler.
inline constexpr const char* kShopUrl = "https://velmora.taobao.com/";
inline constexpr const char* kSiteUrl = "http://www.velmora.com.cn/";
inline constexpr const char* kMakerName = "Velmora";

// The About box and the main window, for DialogResources.
std::span<const DlgTemplate> ProgramTemplates();
// Empty when there is no such string.
const char* LoadResString(int id);
// The translation context of the templates' and the string table's texts.
inline constexpr const char* kTemplateContext = "DialogTemplates";
// A text of the templates or the string table (the source, Chinese) in the language
// the windows speak now; for DialogResources' translator.
QString TemplateText(const char* text);
