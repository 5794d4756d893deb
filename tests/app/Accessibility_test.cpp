// What a screen reader hears of every window, read in-process through QAccessible as
// the desktop's accessibility bus reads it: a name a person would say for every control
// that can be reached, in the window's language, labels linked to their boxes, the keys'
// order as the eye reads, no table that keeps the Tab key, menu letters, statuses told as
// they change; and every text legible on a dark desktop.

#include "FactoryLine.h"
#include "Pty.h"
#include "QtWait.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "TextWalk.h"
#include "WindowFixture.h"

#include "app/CAboutDlg.h"
#include "commission/CCommissionDlg.h"
#include "line/CommissionList.h"
#include "module/KtqModule.h"
#include "lang/LanguageSwitch.h"
#include "monitor/CMonitorDlg.h"
#include "search/CSearchDlg.h"
#include "trend/CTrendPlot.h"
#include "trend/CWaveformDlg.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QAccessibleInterface* Heard(QObject* o)
{
    return QAccessible::queryAccessibleInterface(o);
}

QString NameOf(QObject* o)
{
    QAccessibleInterface* i = Heard(o);
    return i ? i->text(QAccessible::Name) : QString();
}

// A table's column as a reader names it (the header row, after the corner, comes first
// among its children).
QString HeaderOf(QTableWidget* table, int column)
{
    QAccessibleInterface* header = Heard(table)->child(column + 1);
    return header ? header->text(QAccessible::Name) : QString();
}

// What a reader was told as it happened, as the bus carries it: the event, and the role
// and name of what it came from at that moment.
struct Told {
    QAccessible::Event event;
    QObject* object;
    QAccessible::Role role;
    QString name;
};

QList<Told>& AllTold()
{
    static QList<Told> told;
    return told;
}

void Record(QAccessibleEvent* event)
{
    QAccessibleInterface* i = event->accessibleInterface();
    AllTold().push_back({event->type(), event->object(), i ? i->role() : QAccessible::NoRole,
                       i ? i->text(QAccessible::Name) : QString()});
}

// A screen reader on the bus while it lives.
class Reader {
public:
    Reader()
    {
        AllTold().clear();
        m_was = QAccessible::installUpdateHandler(&Record);
        Platform()->setActive(true);
    }
    ~Reader()
    {
        Platform()->setActive(false);
        QAccessible::installUpdateHandler(m_was);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // The names `object` announced, in order, with a role as each was said.
    QList<Told> Said(QObject* object) const
    {
        QList<Told> said;
        for (const Told& t : AllTold())
            if (t.object == object && t.event == QAccessible::NameChanged)
                said << t;
        return said;
    }
    bool Alerted(QObject* object) const
    {
        return std::any_of(AllTold().begin(), AllTold().end(),
                           [&](const Told& t) { return t.object == object && t.event == QAccessible::Alert; });
    }

private:
    // Even offscreen, the platform has its accessibility: the bridge a reader listens on.
    static QPlatformAccessibility* Platform()
    {
        static QPlatformAccessibility none;
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        return platform ? platform : &none;
    }
    QAccessible::UpdateHandler m_was = nullptr;
};

// The configuration folder (where the commissioning list is kept) of the test's own.
class ConfigFolder {
public:
    explicit ConfigFolder(const std::string& path)
    {
        if (const char* v = std::getenv("XDG_CONFIG_HOME"))
            m_saved = v;
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ConfigFolder() { m_saved.empty() ? ::unsetenv("XDG_CONFIG_HOME") : ::setenv("XDG_CONFIG_HOME", m_saved.c_str(), 1); }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

private:
    std::string m_saved;
};

// Every control of `window` a user can reach with the keyboard: shown, taking focus, and
// not the inner part of another (a combo box's or a spin box's edit field).
QList<QWidget*> Reachable(QWidget* window)
{
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !(w->focusPolicy() & Qt::TabFocus) ||
            w->focusProxy())
            continue;
        QWidget* parent = w->parentWidget();
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))
            continue;
        found << w;
    }
    return found;
}

// Every reachable control is named, never by a number or an id, and in English by no
// Chinese word.
void ExpectEveryControlNamed(QWidget* window, Language language)
{
    static const QRegularExpression number(QStringLiteral("^[-+0-9.\\s]*$"));
    const QList<QWidget*> controls = Reachable(window);
    EXPECT_GT(controls.size(), 2) << window->objectName().toStdString();
    for (QWidget* w : controls) {
        const QString name = NameOf(w);
        SCOPED_TRACE(QStringLiteral("%1 '%2' heard as \"%3\"")
                         .arg(QLatin1String(w->metaObject()->className()), w->objectName(), name)
                         .toStdString());
        EXPECT_FALSE(number.match(name).hasMatch());
        if (language == Language::English) {
            EXPECT_FALSE(HasCjk(name));
        }
        // A box is heard by its label and, as its text, by what it holds.
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(box)->textInterface();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(0, text->characterCount()), box->currentText());
        }
    }
    EXPECT_FALSE(NameOf(window).isEmpty());
}

// Relative luminance contrast, 1 (none) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A widget as drawn: its background (the commonest colour) and the contrast of its ink
// (the colour that stands out most) against it.
struct Drawn {
    QColor background;
    double inkContrast = 1;
};

Drawn Draw(QWidget* w)
{
    const QImage image = w->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    Drawn d;
    int most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            d.background = QColor::fromRgb(it.key());
        }
    for (auto it = counts.begin(); it != counts.end(); ++it)
        d.inkContrast = std::max(d.inkContrast, Contrast(QColor::fromRgb(it.key()), d.background));
    return d;
}

QPalette DarkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(35, 35, 35));
    p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(25, 25, 25));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    return p;
}

void DeliverLanguageChange()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

class Accessible : public WindowFixture<> {
protected:
    void TearDown() override
    {
        WindowFixture::TearDown();
        Speak(Language::Chinese);
    }
    void Speak(Language language)
    {
        LanguageSwitch::Apply(language);
        DeliverLanguageChange();
    }
    CSearchDlg* OpenSearch()
    {
        Type(IDC_PORT, "ttyDalvexTyped");
        Click(IDC_SEARCH);
        return dlg->Search();
    }
    // A monitor of its own, with a private module list and two modules never read.
    std::unique_ptr<CMonitorDlg> Monitor()
    {
        auto monitor = std::make_unique<CMonitorDlg>(nullptr, QString::fromStdString(m_lists.Path()) + "/modules.conf");
        monitor->SetPort("ttyDalvexTyped", 3, 1);
        monitor->AddModules({{5, 0, "A"}, {6, 2, ""}});
        monitor->show();
        return monitor;
    }

    // The commissioning window with a kept list of one module, verified, of type `type`.
    std::unique_ptr<CCommissionDlg> Commission(int type = 0)
    {
        CommissionList list;
        std::string error;
        const std::string path = CCommissionDlg::KeptPath();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (list.Open(path, error)) {
            CommissionList::Row row;
            row.address = 1;
            row.type = type;
            row.verdict = CommissionList::Verdict::Verified;
            row.time = "2026-12-18T10:00:00";
            list.Append(row, error);
        }
        list.Close();
        auto window = std::make_unique<CCommissionDlg>();
        window->SetPort(At("ttyDalvexTyped"));
        window->show();
        return window;
    }

private:
    TempDir m_lists{"dalvex-a11y"};
    ConfigFolder m_config{m_lists.Path() + "/config"};
};

class InEachLanguage : public Accessible, public ::testing::WithParamInterface<Language> {};

INSTANTIATE_TEST_SUITE_P(Languages, InEachLanguage, ::testing::Values(Language::Chinese, Language::English),
                         [](const auto& info) { return info.param == Language::English ? "English" : "Chinese"; });

struct Said {
    const char* chinese;
    const char* english;
};

TEST_P(InEachLanguage, EveryWindowNamesEveryControlAsAPersonWould)
{
    Speak(GetParam());
    const bool english = GetParam() == Language::English;
    auto said = [english](const Said& s) { return QString::fromUtf8(english ? s.english : s.chinese); };

    ExpectEveryControlNamed(dlg.get(), GetParam());
    // The key ones word for word: the visible label, buttons by their text, the value
    // boxes with their unit.
    const std::pair<int, Said> main[] = {
        {IDC_PORT, {"选择端口", "Port"}},
        {IDC_BAUD, {"波特率", "Baud rate"}},
        {IDC_PARITY, {"校验位", "Parity"}},
        {IDC_MODULE_ADDR, {"模块地址", "Address"}},
        {IDC_M1_BAUD, {"M1波特率", "M1 baud"}},
        {IDC_M2_PARITY, {"M2校验位", "M2 parity"}},
        {IDC_LOCAL_ADDR, {"本机地址", "New address"}},
        {IDC_TYPE, {"类型选择", "Module type"}},
        {IDC_OPEN_PORT, {"打开串口", "Open port"}},
        {IDC_SEND_AREA, {"发送数据区", "Sent data"}},
        {IDC_RECEIVE_AREA, {"接收数据区", "Received data"}},
        {IDC_STATUS, {"状态信息", "Status"}},
        {IDC_AI0, {"AI0 (mA)", "AI0 (mA)"}},
        {IDC_AI7, {"AI7 (mA)", "AI7 (mA)"}},
        {IDC_POLLING, {"轮询", "Polling"}},
        {IDC_SHOP_LINK, {kShopUrl, kShopUrl}},
    };
    for (const auto& [id, name] : main)
        EXPECT_EQ(NameOf(Item(id)), said(name)) << id;
    EXPECT_EQ(Heard(Combo(IDC_BAUD))->role(), QAccessible::ComboBox);
    EXPECT_EQ(Heard(Combo(IDC_BAUD))->text(QAccessible::Value), "9600");
    EXPECT_EQ(Heard(Item(IDC_AI0))->role(), QAccessible::EditableText);
    // What is only read says what it shows.
    for (int id : {IDC_LINE_STATS, IDC_UNIT_LEFT, IDC_UNIT_RIGHT})
        EXPECT_EQ(NameOf(Item(id)), Text(id)) << id;

    // The units follow the type, in every language.
    Choose(IDC_TYPE, 2);
    emit Combo(IDC_TYPE)->activated(2);
    QStringList boxes;
    for (int id : kChannelBoxIds)
        boxes << NameOf(Item(id));
    EXPECT_EQ(boxes, QStringList({"AI0 (V)", "AI1 (V)", "AI2 (V)", "AI3 (V)", "AI4 (mA)", "AI5 (mA)",
                                  "AI6 (mA)", "AI7 (mA)"}));

    CAboutDlg about(dlg.get());
    ASSERT_TRUE(about.Create());
    about.show();
    EXPECT_EQ(NameOf(&about), english ? "About Dalvex V3.0" : "关于 Dalvex V3.0");
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (label->pixmap().isNull()) {
            EXPECT_EQ(NameOf(label), label->text());
        }
    }

    CSearchDlg* search = OpenSearch();
    ASSERT_NE(search, nullptr);
    ExpectEveryControlNamed(search, GetParam());
    EXPECT_EQ(NameOf(search->findChild<QSpinBox*>("firstAddress")), said({"起始地址", "First address"}));
    EXPECT_EQ(NameOf(search->findChild<QSpinBox*>("lastAddress")), said({"结束地址", "Last address"}));
    EXPECT_EQ(NameOf(search->findChild<QCheckBox*>("baud3")), said({"波特率 9600", "Baud rate 9600"}));
    EXPECT_EQ(NameOf(search->findChild<QProgressBar*>("progress")), said({"搜索进度", "Search progress"}));
    auto* results = search->findChild<QTableWidget*>("results");
    EXPECT_EQ(NameOf(results), said({"找到的模块", "Modules found"}));
    // A table is read by its column headers.
    QAccessibleTableInterface* table = Heard(results)->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount(), 12);
    EXPECT_EQ(Heard(results)->child(4)->text(QAccessible::Name), said({"类型", "Type"}));

    const auto monitor = Monitor();
    ExpectEveryControlNamed(monitor.get(), GetParam());
    EXPECT_EQ(NameOf(monitor->findChild<QLineEdit*>("port")), said({"串口", "Port"}));
    EXPECT_EQ(NameOf(monitor->findChild<QSpinBox*>("newAddress")), said({"地址", "Address"}));
    auto* newType = monitor->findChild<QComboBox*>("newType");
    EXPECT_EQ(NameOf(newType), said({"类型", "Type"}));
    newType->setCurrentIndex(2);
    QAccessibleTextInterface* typeText = Heard(newType)->textInterface();
    ASSERT_NE(typeText, nullptr);
    EXPECT_EQ(typeText->text(0, -1), newType->itemText(2)) << "the value changes with the choice, list closed";
    EXPECT_EQ(NameOf(monitor->findChild<QLineEdit*>("newName")), said({"名称", "Name"}));
    EXPECT_EQ(NameOf(monitor->findChild<QComboBox*>("type6")), said({"地址 6 的类型", "Type of address 6"}));
    // The inputs' columns with their units (the list holds a KTQ-8I and a KTQ-4V4I); the
    // type's cell under its box is heard as the type.
    auto* modules = monitor->findChild<QTableWidget*>("modules");
    EXPECT_EQ(HeaderOf(modules, CMonitorDlg::kFirstValueColumn).toStdString(), "AI0 (mA/V)");
    EXPECT_EQ(HeaderOf(modules, CMonitorDlg::kFirstValueColumn + 7).toStdString(), "AI7 (mA)");
    ASSERT_NE(Heard(modules)->tableInterface(), nullptr);
    EXPECT_EQ(
        Heard(modules)->tableInterface()->cellAt(1, CMonitorDlg::kTypeColumn)->text(QAccessible::Name).toStdString(),
        "KTQ-4V4I");
    QAccessibleInterface* monitorTrend = Heard(monitor->findChild<QWidget*>("trend"));
    EXPECT_EQ(monitorTrend->role(), QAccessible::Chart);
    EXPECT_EQ(monitorTrend->text(QAccessible::Name), said({"趋势图", "Trend chart"}));
    EXPECT_TRUE(monitorTrend->text(QAccessible::Description).contains("AI0-AI7"));

    // "逐个编址": its boxes as the main window names their twins, without keys' letters
    // or colons; the table named, its inputs' columns with their units.
    const auto commission = Commission(KtqModule::KTQ_8V);
    ExpectEveryControlNamed(commission.get(), GetParam());
    const std::pair<const char*, Said> commissioning[] = {
        {"firstAddress", {"首个地址", "First address"}},
        {"count", {"模块数", "Number of modules"}},
        {"type", {"类型", "Type"}},
        {"m1Mode", {"M1模式", "M1 mode"}},
        {"m1Baud", {"M1波特率", "M1 baud"}},
        {"m1Parity", {"M1校验位", "M1 parity"}},
        {"m2Mode", {"M2模式", "M2 mode"}},
        {"m2Baud", {"M2波特率", "M2 baud"}},
        {"m2Parity", {"M2校验位", "M2 parity"}},
        {"start", {"开始", "Start"}},
        {"printLabels", {"打印标签...", "Print labels..."}},
        {"continueList", {"继续上次的列表 (1 个模块, 1 个已验证)", "Continue the last list (1 module, 1 verified)"}},
        {"list", {"编址的模块", "Commissioned modules"}},
    };
    for (const auto& [name, heard] : commissioning)
        EXPECT_EQ(NameOf(commission->findChild<QWidget*>(name)).toStdString(), said(heard).toStdString()) << name;
    auto* parity = commission->findChild<QComboBox*>("m1Parity");
    EXPECT_EQ(parity->itemText(0), english ? "None" : "Node") << "as in the main window's lists";
    auto* commissioned = commission->findChild<QTableWidget*>("list");
    EXPECT_EQ(HeaderOf(commissioned, 4).toStdString(), "AI0 (mA/V)") << "a KTQ-8V listed, a KTQ-8I chosen";
    commission->findChild<QComboBox*>("type")->setCurrentIndex(KtqModule::KTQ_8V);
    EXPECT_EQ(HeaderOf(commissioned, 4).toStdString(), "AI0 (V)");
    QAccessibleInterface* status = Heard(commission->findChild<QLabel*>("status"));
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), said({"连接一个出厂设置的模块, 然后按\"开始\"",
                                                      "Connect a module with its factory settings, then press \"Start\""}));

    Click(IDC_WAVEFORM);
    CWaveformDlg* trend = dlg->Waveform();
    ASSERT_TRUE(trend->isVisible());
    ExpectEveryControlNamed(trend, GetParam());
    EXPECT_EQ(Heard(trend)->role(), QAccessible::Window) << "a window, not a filler";
    EXPECT_EQ(NameOf(trend), trend->windowTitle());
    EXPECT_EQ(NameOf(trend->findChild<QComboBox*>("rangeCombo")), said({"时间范围", "Time range"}));
    QAccessibleInterface* plot = Heard(trend->Plot());
    EXPECT_EQ(plot->role(), QAccessible::Chart);
    EXPECT_EQ(plot->text(QAccessible::Name), said({"趋势图", "Trend chart"}));
    // The description follows what is shown: channels, span, units.
    trend->ChannelBox(3)->click();
    EXPECT_EQ(plot->text(QAccessible::Description),
              said({"AI0, AI1, AI2, AI4, AI5, AI6, AI7 的读数, 最近10分钟, 单位 V, mA; 灰色带为通信失败",
                    "Readings of AI0, AI1, AI2, AI4, AI5, AI6, AI7, Last 10 minutes, in V, mA; grey bands are "
                    "failed replies"}));
}

// A label is linked to its box: a screen reader finds it as the box's label, and a click
// on it puts the focus in the box.
TEST_F(Accessible, LabelsAreLinkedToTheirBoxes)
{
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    const std::pair<const char*, int> labels[] = {
        {"选择端口", IDC_PORT}, {"波特率", IDC_BAUD},   {"M1模式", IDC_M1_MODE}, {"M2波特率", IDC_M2_BAUD},
        {"本机地址", IDC_LOCAL_ADDR}, {"类型选择", IDC_TYPE}, {"AI0:", IDC_AI0},     {"AI5:", IDC_AI5},
    };
    for (const auto& [text, id] : labels) {
        SCOPED_TRACE(text);
        QLabel* label = nullptr;
        for (QLabel* l : dlg->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->text() == QString::fromUtf8(text))
                label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->buddy(), Item(id));
        const auto related = Heard(Item(id))->relations(QAccessible::Label);
        ASSERT_EQ(related.size(), 1);
        EXPECT_EQ(related.first().first->object(), label);
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget() == Item(id) || Item(id)->isAncestorOf(QApplication::focusWidget()),
                  true);
    }
}

// Tab goes as the eye reads: the PC's port, the module's settings (M1, then M2), the
// buttons, the traffic, AI0 to AI7, then polling, the search, the status and the links.
TEST_F(Accessible, TabFollowsTheEye)
{
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    Item(IDC_PORT)->setFocus(Qt::TabFocusReason);
    // Once round, back to the start. A link takes a second Tab, to its address inside.
    QStringList heard;
    for (int k = 0; k < 60; ++k) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        while (focus->parentWidget() && focus->parentWidget() != dlg.get())
            focus = focus->parentWidget();
        if (k > 0 && focus == Item(IDC_PORT))
            break;
        if (heard.isEmpty() || heard.last() != NameOf(focus))
            heard << NameOf(focus);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QStringList ring({"选择端口", "波特率", "校验位", "模块地址", "M1模式", "M1波特率", "M1校验位",
                            "本机地址", "M2模式", "M2波特率", "M2校验位", "类型选择", "打开串口", "配置从机",
                            "查询从机", "清除数据", "波形显示", "关于", "发送数据区", "接收数据区", "AI0 (mA)",
                            "AI1 (mA)", "AI2 (mA)", "AI3 (mA)", "AI4 (mA)", "AI5 (mA)", "AI6 (mA)",
                            "AI7 (mA)", "轮询", "搜索模块", "状态信息", "清零", kShopUrl, kSiteUrl});
    EXPECT_EQ(heard, ring);
    EXPECT_TRUE(dlg->isVisible()) << "Tab never ends the window";

    // Shift+Tab walks the same ring backwards, through the links and on.
    Item(IDC_PORT)->setFocus(Qt::TabFocusReason);
    QStringList back;
    for (int k = 0; k < 80; ++k) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        while (focus->parentWidget() && focus->parentWidget() != dlg.get())
            focus = focus->parentWidget();
        if (k > 0 && focus == Item(IDC_PORT))
            break;
        if (back.isEmpty() || back.last() != NameOf(focus))
            back << NameOf(focus);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    }
    QStringList reversed(ring.crbegin(), ring.crend());
    reversed.prepend(reversed.takeLast());
    EXPECT_EQ(back, reversed);
}

// Focus in a table's cell, Tab and Shift+Tab each leave the table within a few presses:
// the cells are walked with the arrows, the boxes in a row are stops of their own.
TEST_F(Accessible, TabAndShiftTabLeaveEveryTable)
{
    const auto monitor = Monitor();
    const auto commission = Commission();
    CSearchDlg* search = OpenSearch();
    ASSERT_NE(search, nullptr);
    const std::pair<QWidget*, const char*> tables[] = {
        {monitor.get(), "modules"}, {commission.get(), "list"}, {search, "results"}};
    for (const auto& [window, name] : tables) {
        auto* table = window->findChild<QTableWidget*>(name);
        ASSERT_NE(table, nullptr) << name;
        SCOPED_TRACE(name);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << name;
        for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            SCOPED_TRACE(std::string(name) + (key == Qt::Key_Tab ? " Tab" : " Shift+Tab"));
            table->setFocus(Qt::TabFocusReason);
            if (table->rowCount() > 0)
                table->setCurrentCell(0, 0);
            ASSERT_EQ(QApplication::focusWidget(), table);
            // One stop per box in the table, then out.
            int presses = 0;
            const int most = 2 * table->rowCount() + 2;
            auto inside = [&] {
                QWidget* f = QApplication::focusWidget();
                return f == table || table->isAncestorOf(f);
            };
            do {
                QTest::keyClick(QApplication::focusWidget(), key,
                                key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            } while (inside() && ++presses < most);
            EXPECT_FALSE(inside()) << "still in the table after " << presses << " presses";
        }
    }
}

// The box that says the line is looked at before a frame goes: its text told with what
// takes the focus (a reader passes over a dialog's loose Chinese text), its bar named.
TEST_P(InEachLanguage, LineCheckProgressIsHeard)
{
    Speak(GetParam());
    const bool english = GetParam() == Language::English;
    Pty pty(Pty::Raw);
    ASSERT_TRUE(Open(pty.path));
    Click(IDC_CONFIGURE_SLAVE); // nobody answers: the look goes on long enough
    auto* box = dlg->findChild<QProgressDialog*>("lineCheckProgress");
    ASSERT_NE(box, nullptr);
    box->show();
    const QString doing = english ? "Checking which modules are on the line: every module that hears the configuration frame takes it"
                                  : "正在检查线路上有哪些模块: 配置帧会被所有模块接收";
    EXPECT_EQ(NameOf(box->findChild<QProgressBar*>()).toStdString(), english ? "Line check progress" : "检查进度");
    auto* cancel = box->findChild<QPushButton*>();
    EXPECT_EQ(NameOf(cancel).toStdString(), english ? "Cancel" : "取消");
    EXPECT_EQ(Heard(cancel)->text(QAccessible::Description).toStdString(), doing.toStdString());
    EXPECT_EQ(Heard(box)->text(QAccessible::Description).toStdString(), doing.toStdString());
    QAccessibleInterface* label = Heard(box->findChild<QLabel*>());
    EXPECT_EQ(label->role(), QAccessible::StatusBar);
    EXPECT_EQ(label->text(QAccessible::Name).toStdString(), doing.toStdString());
    box->cancel();
    ASSERT_TRUE(WaitUntil([&] { return !dlg->ConfigChecking() && !dlg->PortLent(); }, 30000));
    Click(IDC_OPEN_PORT);
}

// "逐个编址" tells each status as it comes, in the window's language: a refusal said
// again is told again; another module beside the last one stops the run as an alert.
TEST_P(InEachLanguage, CommissioningStatusIsToldAndASafetyStopIsAnAlert)
{
    Speak(GetParam());
    const bool english = GetParam() == Language::English;
    const TempDir folder("dalvex-a11y-sim");
    const std::string fifo = folder.Path() + "/control";
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--control", fifo});
    ASSERT_FALSE(sim.Path().empty()) << sim.Stderr();
    auto tell = [&](const char* command) { std::ofstream(fifo) << command << "\n"; };
    Reader reader;

    CCommissionDlg lone;
    lone.show();
    auto* loneStatus = lone.findChild<QLabel*>("status");
    lone.Start();
    lone.Start();
    const QString refusal = english ? "First choose or type a serial port in the main window (\"Port\")"
                                    : "请先在主窗口\"选择端口\"中选择或输入串口";
    int refused = 0;
    for (const Told& t : reader.Said(loneStatus)) {
        EXPECT_EQ(t.role, QAccessible::StatusBar);
        refused += t.name == refusal;
    }
    EXPECT_EQ(refused, 2);

    CCommissionDlg window;
    window.SetPort(At(sim.Path()));
    window.show();
    auto* status = window.findChild<QLabel*>("status");
    auto* rows = window.findChild<QTableWidget*>("list");
    // Started from a box that the run disables: the focus goes once, to "停止".
    window.findChild<QSpinBox*>("firstAddress")->setFocus();
    window.Start();
    EXPECT_EQ(window.focusWidget(), window.findChild<QPushButton*>("stop"));
    const QString waiting = english ? "0 modules verified  |  Waiting for a module to be connected"
                                    : "已验证 0 个模块  |  等待连接模块";
    const QString verified = english ? "1 module verified  |  Address 2 verified. Disconnect this module"
                                     : "已验证 1 个模块  |  地址 2 已验证。请断开该模块";
    tell("plug");
    // Its row is there from before the frame; the second module comes once it is verified.
    ASSERT_TRUE(WaitUntil([&] { return rows->rowCount() == 1 && window.Status().startsWith(verified); }, 60000))
        << window.Status().toStdString();
    tell("plug");
    ASSERT_TRUE(WaitUntil([&] { return !window.Running(); }, 60000)) << window.Status().toStdString();

    QStringList names;
    for (const Told& t : reader.Said(status))
        names << t.name;
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.startsWith(waiting); }))
        << names.join('\n').toStdString();
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.startsWith(verified); }))
        << names.join('\n').toStdString();
    for (const QString& n : names)
        EXPECT_EQ(HasCjk(n), !english) << n.toStdString();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), window.Status());
    EXPECT_TRUE(window.Status().contains(english ? "nothing sent" : "未发送配置")) << window.Status().toStdString();
    EXPECT_TRUE(window.Status().endsWith(english ? "(1 module verified in this run)" : "(本次已验证 1 个模块)"))
        << window.Status().toStdString();
    EXPECT_EQ(reader.Said(status).last().role, QAccessible::AlertMessage);
    EXPECT_TRUE(reader.Alerted(status));

    // Started again: the alert is over, news again.
    window.Start();
    EXPECT_EQ(Heard(status)->role(), QAccessible::StatusBar);
    window.Stop();
}

// Every entry of the window menu, submenus too, has its keyboard letter, once per menu.
TEST_P(InEachLanguage, EveryMenuEntryHasItsLetter)
{
    Speak(GetParam());
    std::function<void(const QMenu*)> check = [&](const QMenu* menu) {
        QSet<QChar> letters;
        static const QRegularExpression letter(QStringLiteral("&([^&])"));
        for (const QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const auto m = letter.match(a->text());
            ASSERT_TRUE(m.hasMatch()) << a->text().toStdString();
            const QChar key = m.captured(1).at(0).toLower();
            EXPECT_FALSE(letters.contains(key)) << a->text().toStdString();
            letters.insert(key);
            if (a->menu())
                check(a->menu());
        }
    };
    check(dlg->GetSystemMenu(FALSE));
}

// At 1.5 times the size (a large screen's scale factor) the main window still fits a
// 1920 x 1080 screen, frame and all.
TEST_F(Accessible, MainWindowFitsAFullHdScreenAtOneAndAHalf)
{
    const QSize frame = dlg->frameGeometry().size().expandedTo(dlg->size());
    EXPECT_LE(frame.width() * 1.5, 1920);
    EXPECT_LE(frame.height() * 1.5, 1080 - 48); // a panel's height left for the desktop
}

// Run once as is and once at QT_SCALE_FACTOR=2: every text whole, in both languages.
TEST_P(InEachLanguage, TextsFitAtTheScaleRun)
{
    Speak(GetParam());
    ExpectControlsInsideAndTextsFit();
}

// Fusion with a dark palette, as a dark desktop gives it.
class DarkDesktop : public Accessible {
protected:
    void SetUp() override
    {
        m_style = QApplication::style()->name();
        m_palette = QApplication::palette();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(DarkPalette());
        Accessible::SetUp();
    }
    void TearDown() override
    {
        Accessible::TearDown();
        QApplication::setStyle(QStyleFactory::create(m_style));
        QApplication::setPalette(m_palette);
    }

private:
    QString m_style;
    QPalette m_palette;
};

TEST_F(DarkDesktop, EveryTextStaysLegible)
{
    Type(IDC_PORT, "ttyDalvexTyped");
    dlg->m_strReceiveArea = "01 04 20 40 80";
    dlg->m_strSendArea = "01 04 00 00 00 10 F1 C6";
    dlg->UpdateData(FALSE);
    dlg->SetStatus("从机无应答 (地址 1, 9600 Even)");
    for (int id : {IDC_RECEIVE_AREA, IDC_SEND_AREA, IDC_STATUS, IDC_LINE_STATS, IDC_UNIT_LEFT, IDC_AI0, IDC_PORT,
                   IDC_OPEN_PORT, IDC_POLLING, IDC_SHOP_LINK}) {
        const Drawn d = Draw(Item(id));
        EXPECT_LT(d.background.lightnessF(), 0.5) << id << " follows the dark palette";
        EXPECT_GE(d.inkContrast, 4.5) << id;
    }

    // The monitor's rows not read yet are greyed, and still legible.
    const auto monitor = Monitor();
    auto* table = monitor->findChild<QTableWidget*>("modules");
    const QColor base = table->palette().color(QPalette::Base);
    const QColor stale = table->item(0, CMonitorDlg::kFirstValueColumn)->foreground().color();
    EXPECT_NE(stale, table->palette().color(QPalette::Text)) << "greyed";
    EXPECT_GE(Contrast(stale, base), 4.5);

    // Its small trend: the legend's swatches (blocks of one colour) stand out as the main
    // trend's lines do. Only the plot's frame may be faint.
    monitor->findChild<QComboBox*>("trendModule")->setCurrentIndex(0);
    QWidget* small = monitor->findChild<QWidget*>("trend");
    const QImage drawn = small->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ++counts[drawn.pixel(x, y)];
    const QColor smallBase = small->palette().color(QPalette::Base);
    int swatches = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        const QColor c = QColor::fromRgb(it.key());
        if (it.value() < 40 || c == smallBase || c == small->palette().color(QPalette::Mid) || c.hsvSaturation() < 60)
            continue;
        ++swatches;
        EXPECT_GE(Contrast(c, smallBase), 3.0) << c.name().toStdString();
    }
    EXPECT_GE(swatches, 4) << "the legend is drawn";

    // The trend: background, axes, legend and lines on the dark base.
    Click(IDC_WAVEFORM);
    CTrendPlot* plot = dlg->Waveform()->Plot();
    const Drawn empty = Draw(plot);
    EXPECT_EQ(empty.background, plot->palette().color(QPalette::Base));
    EXPECT_GE(empty.inkContrast, 4.5);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_GE(Contrast(CTrendPlot::ChannelColor(ch, plot->palette()), empty.background), 3.0) << ch;
}

// The same greyed rows on the light palette: greyed, not faint.
TEST_F(Accessible, GreyedMonitorRowsStayLegible)
{
    const auto monitor = Monitor();
    auto* table = monitor->findChild<QTableWidget*>("modules");
    const QColor stale = table->item(1, CMonitorDlg::kFirstValueColumn)->foreground().color();
    EXPECT_NE(stale, table->palette().color(QPalette::Text));
    EXPECT_GE(Contrast(stale, table->palette().color(QPalette::Base)), 4.5);
}

} // namespace
