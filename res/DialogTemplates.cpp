// Dialog templates 100 (About box) and 102 (main window), and the string table.
// Rectangles are x, y, width, height in dialog units of the dialog's own font.

#include "res/DialogTemplates.h"

#include <QCoreApplication>

#include <iterator>
#include <string>

namespace {

// "Node" is what the Chinese window has always shown; English reads "None".
const char* const kParityItems[] = {QT_TRANSLATE_NOOP("DialogTemplates", "Node"),
                                    QT_TRANSLATE_NOOP("DialogTemplates", "Even"),
                                    QT_TRANSLATE_NOOP("DialogTemplates", "Odd"), nullptr};
// These names carry no translation mark: they are product names, spelled alike in Chinese and
// English. The closing nullptr is part of the data, since a control row passes just the pointer
// and the reader has no count to stop at.
const char* const kTypeItems[] = {"KTQ-8I", "KTQ-8V", "KTQ-4V4I", nullptr};
const char* const kModeItems[] = {"ASCII", "RTU", nullptr};

// Style sets shared by the rows below, so boxes of one kind behave alike.
constexpr unsigned kCombo = kTabStop | kVScroll;
constexpr unsigned kButton = kTabStop;
// The two traffic boxes hold many lines, hence vertical scrolling. They are not read-only at
// template level, unlike the value boxes.
constexpr unsigned kArea = kTabStop | kMultiline | kVScroll;
// Read-only, yet still a tab stop, so the keyboard can reach a reading to copy it.
constexpr unsigned kValue = kTabStop | kReadOnly | kAutoHScroll;

// Template order is tab order, as the eye reads the window: the PC's port, the module's
// settings (M1, then M2), the buttons, the traffic, AI0-AI7, the status and the links.
// A static or titled frame right before a box is its label. The PC's boxes are as wide as
// their frame allows: a simulator's port reads whole ("ktq-sim0 (模拟器)").
const DlgControl kMainControls[] = {
    {-1, CtlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "串口设置"), 1, 7, 109, 85, 0},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "选择端口"), 8, 23, 33, 8, 0},
    {IDC_PORT, CtlKind::ComboBox, "", 43, 20, 64, 30, kCombo},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "波特率"), 8, 41, 30, 8, 0},
    {IDC_BAUD, CtlKind::ComboBox, "", 43, 38, 64, 30, kCombo},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "校验位"), 8, 58, 29, 8, 0},
    {IDC_PARITY, CtlKind::ComboBox, "", 43, 56, 64, 30, kCombo, kParityItems},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "模块地址"), 8, 77, 35, 8, 0},
    {IDC_MODULE_ADDR, CtlKind::ComboBox, "", 43, 75, 64, 26, kCombo},
    {-1, CtlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "模块设置"), 109, 7, 225, 85, 0},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "M1模式"), 119, 21, 29, 8, 0},
    {IDC_M1_MODE, CtlKind::ComboBox, "", 163, 20, 45, 30, kCombo, kModeItems},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "M1波特率"), 119, 40, 38, 8, 0},
    {IDC_M1_BAUD, CtlKind::ComboBox, "", 163, 36, 45, 30, kCombo},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "M1校验位"), 119, 58, 38, 8, 0},
    {IDC_M1_PARITY, CtlKind::ComboBox, "", 163, 55, 46, 30, kCombo, kParityItems},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "本机地址"), 120, 75, 35, 8, 0},
    {IDC_LOCAL_ADDR, CtlKind::ComboBox, "", 163, 73, 46, 24, kCombo},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "M2模式"), 229, 21, 31, 8, 0},
    {IDC_M2_MODE, CtlKind::ComboBox, "", 271, 20, 47, 30, kCombo, kModeItems},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "M2波特率"), 225, 40, 39, 8, 0},
    {IDC_M2_BAUD, CtlKind::ComboBox, "", 271, 38, 47, 30, kCombo},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "M2校验位"), 226, 58, 40, 8, 0},
    {IDC_M2_PARITY, CtlKind::ComboBox, "", 271, 57, 47, 30, kCombo, kParityItems},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "类型选择"), 226, 75, 34, 8, 0},
    {IDC_TYPE, CtlKind::ComboBox, "", 271, 75, 47, 30, kCombo, kTypeItems},
    {IDC_OPEN_PORT, CtlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "打开串口"), 8, 96, 39, 14, kButton},
    {IDC_CONFIGURE_SLAVE, CtlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "配置从机"), 8, 118, 39, 14, kButton},
    {IDC_QUERY_SLAVE, CtlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "查询从机"), 8, 139, 39, 14, kButton},
    {IDC_CLEAR_DATA, CtlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "清除数据"), 8, 160, 37, 14, kButton},
    {IDC_WAVEFORM, CtlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "波形显示"), 8, 181, 37, 14, kButton},
    {IDC_ABOUT, CtlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "关于"), 8, 201, 38, 14, kButton},
    {-1, CtlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "发送数据区"), 49, 92, 122, 46, 0},
    {IDC_SEND_AREA, CtlKind::Edit, "", 51, 103, 116, 35, kArea},
    {-1, CtlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "接收数据区"), 49, 138, 123, 79, 0},
    {IDC_RECEIVE_AREA, CtlKind::Edit, "", 51, 149, 116, 65, kArea},
    {-1, CtlKind::GroupBox, "", 1, 86, 171, 133, 0},
    {-1, CtlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "模拟量显示"), 171, 92, 164, 126, 0},
    {-1, CtlKind::GroupBox, "", 175, 99, 75, 102, 0},
    {-1, CtlKind::GroupBox, "", 255, 99, 73, 102, 0},
    {-1, CtlKind::Static, "AI0:", 183, 109, 14, 8, 0},
    {IDC_AI0, CtlKind::Edit, "", 202, 107, 36, 14, kValue},
    {-1, CtlKind::Static, "AI1:", 183, 130, 14, 8, 0},
    {IDC_AI1, CtlKind::Edit, "", 202, 128, 36, 14, kValue},
    {-1, CtlKind::Static, "AI2:", 183, 152, 14, 8, 0},
    {IDC_AI2, CtlKind::Edit, "", 202, 149, 36, 14, kValue},
    {-1, CtlKind::Static, "AI3:", 183, 174, 14, 8, 0},
    {IDC_AI3, CtlKind::Edit, "", 202, 171, 36, 14, kValue},
    {-1, CtlKind::Static, "AI4:", 263, 107, 14, 8, 0},
    {IDC_AI4, CtlKind::Edit, "", 283, 107, 36, 14, kValue},
    {-1, CtlKind::Static, "AI5:", 263, 128, 14, 8, 0},
    {IDC_AI5, CtlKind::Edit, "", 283, 128, 36, 14, kValue},
    {-1, CtlKind::Static, "AI6:", 263, 149, 14, 8, 0},
    {IDC_AI6, CtlKind::Edit, "", 283, 149, 36, 14, kValue},
    {-1, CtlKind::Static, "AI7:", 263, 171, 14, 8, 0},
    {IDC_AI7, CtlKind::Edit, "", 283, 171, 36, 14, kValue},
    {IDC_UNIT_LEFT, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "单位:  mA"), 191, 190, 42, 8, 0},
    {IDC_UNIT_RIGHT, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "单位:  mA"), 271, 190, 42, 8, 0},
    {IDC_POLLING, CtlKind::CheckBox, QT_TRANSLATE_NOOP("DialogTemplates", "轮询"), 188, 204, 30, 10, kTabStop},
    {IDC_SEARCH, CtlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "搜索模块"), 266, 202, 48, 13, kButton},
    {IDC_STATUS, CtlKind::Edit, "", 1, 216, 334, 28, kTabStop | kMultiline | kAutoHScroll | kStaticEdge},
    {IDC_LINE_STATS, CtlKind::Static, "", 3, 247, 296, 9, 0},
    {IDC_RESET_STATS, CtlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "清零"), 302, 246, 30, 11, kButton},
    {-1, CtlKind::Static, QT_TRANSLATE_NOOP("DialogTemplates", "淘宝网址："), 5, 262, 46, 8, 0},
    {IDC_SHOP_LINK, CtlKind::Link, kShopUrl, 54, 262, 114, 10, kTabStop},
    {-1, CtlKind::Static, "Velmora ", 189, 262, 35, 8, 0},
    {IDC_SITE_LINK, CtlKind::Link, kSiteUrl, 228, 262, 97, 10, kTabStop},
};

// Texts made of a translated pattern and a name or address that no language changes.
struct Composed {
    // Kept apart from `text` because this is the key the translator knows; the filled-in text is
    // not in the catalogue.
    const char* pattern; // "%1" stands for `name`
    const char* name;
    // The templates below point into this string through c_str(), so the object must neither move
    // nor change once they are built.
    std::string text;    // the source text, as the templates hold it
};

// Fills the source pattern in once, at start-up: "关于 %1" with "Dalvex V3.0" gives "关于 Dalvex
// V3.0". TemplateText later finds the entry by that result and repeats the filling on the
// translated pattern.
Composed Compose(const char* pattern, const char* name)
{
    std::string text = pattern;
    // The pattern must contain "%1": without it find() gives npos and replace() throws
    // std::out_of_range, which during static initialization ends the program. The first "%1" alone
    // is replaced; the 2 is its length.
    text.replace(text.find("%1"), 2, name);
    return {pattern, name, text};
}

// These four must stay above the tables that use their c_str(): objects of one source file are
// initialized in the order they are defined, and a table built earlier would read strings that do
// not exist yet.
const Composed kAboutCaption = Compose(QT_TRANSLATE_NOOP("DialogTemplates", "关于 %1"), kAppName);
const Composed kAboutMenuText = Compose(QT_TRANSLATE_NOOP("DialogTemplates", "关于 %1(&A)..."), kAppName);
const Composed kAboutShopText = Compose(QT_TRANSLATE_NOOP("DialogTemplates", "淘宝网址：%1"), kShopUrl);
const Composed kAboutSiteText = Compose(QT_TRANSLATE_NOOP("DialogTemplates", "公司网站：%1"), kSiteUrl);
// What TemplateText searches. A new composed text has to be added here too, or its filled-in form
// is looked up as it stands and stays Chinese in other languages. Pointers, not copies, keep each
// string at its one address.
const Composed* const kComposed[] = {&kAboutCaption, &kAboutMenuText, &kAboutShopText, &kAboutSiteText};

// Each row here is a picture or plain text with id -1, so no handler can address it by id. In the
// picture row the nullptr fills the item-list slot, so that IDB_LOGO lands in the picture field
// after it.
const DlgControl kAboutControls[] = {
    {-1, CtlKind::Picture, "", 3, 2, 158, 34, 0, nullptr, IDB_LOGO},
    {-1, CtlKind::Static, kAboutShopText.text.c_str(), 17, 45, 137, 8, 0},
    {-1, CtlKind::Static, kAboutSiteText.text.c_str(), 19, 60, 120, 8, 0},
};

// Each template carries a pointer to its rows and their number, taken with std::size so that
// adding or removing a row needs no second edit. Unlike the item lists, the row arrays have no end
// marker.
const DlgTemplate kTemplates[] = {
    {IDD_ABOUTBOX, kAboutCaption.text.c_str(), 161, 72, "MS Shell Dlg", 9, false, false, kAboutControls,
     std::size(kAboutControls)},
    {IDD_DALVEX_DIALOG, kAppName, 336, 274, "MS Shell Dlg", 10, true, true, kMainControls,
     std::size(kMainControls)},
};

} // namespace

// The span views a static array, so it stays valid while the program runs and the caller owns
// nothing. The table is filled during static initialization because it holds c_str() results, so a
// static object in another source file must not ask for it.
std::span<const DlgTemplate> ProgramTemplates()
{
    return kTemplates;
}

// Gives the Chinese source text, not the translated one; passing the result to TemplateText yields
// the current language. The pointer belongs to a static string and must not be freed.
const char* LoadResString(int id)
{
    switch (id) {
    case IDS_ABOUTBOX:
        return kAboutMenuText.text.c_str();
    default:
        // An unknown id gives an empty string and not null, so callers can use the result without
        // a null check.
        return "";
    }
}

// Looks the text up anew on each call, so calling it again after a language change gives the new
// language. Composed texts are recognized by content, so a copy of the string works as well as the
// template's own pointer.
QString TemplateText(const char* text)
{
    // The null test has to come before the loop, as comparing a std::string with a null pointer is
    // undefined.
    if (!text || !*text)
        return QString();
    // For "关于 Dalvex V3.0" the first entry matches: "关于 %1" is translated, then the name is put
    // in, so a translation may place the name anywhere in the sentence. The name is UTF-8 and is
    // not translated itself.
    for (const Composed* c : kComposed)
        if (c->text == text)
            return QCoreApplication::translate(kTemplateContext, c->pattern).arg(QString::fromUtf8(c->name));
    // Plain texts are their own key. Qt returns the source text when the catalogue has no entry,
    // which is how names such as the window caption or "RTU" come through unchanged.
    return QCoreApplication::translate(kTemplateContext, text);
}
