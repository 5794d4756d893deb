// The main window as a user meets it: what every control shows at start, the About
// box and the links, opening and closing ports, queries and replies, polling, the
// configuration frames as they arrive at the other end of the line, the traffic
// view and its caps.

#include "BitwiseCrc.h"
#include "DeadlineSlack.h"
#include "HexBytes.h"
#include "NullModem.h"
#include "Pty.h"
#include "PymodbusSlave.h"
#include "QtWait.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "WindowFixture.h"

#include "app/CAboutDlg.h"
#include "app/CDalvexApp.h"
#include "app/CDalvexDlg.h"
#include "res/DialogTemplates.h"
#include "serial/CThreadCom.h"
#include "serial/PortDiscovery.h"
#include "trend/CWaveformDlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <termios.h>

namespace fs = std::filesystem;

namespace {

// Records the addresses handed to the system's browser instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

using DalvexDlgTest = WindowFixture<>;

// A simulator's port published under `name` where the port list looks, leading to `target`.
fs::path Publish(const std::string& name, const std::string& target)
{
    const fs::path folder = PortDiscovery::SimDirectory();
    fs::create_directories(folder);
    const fs::path link = folder / name;
    fs::remove(link);
    fs::create_symlink(target, link);
    return link;
}

// --- start-up ---------------------------------------------------------------------------

TEST_F(DalvexDlgTest, ListsStartWithTheirDefaults)
{
    const QStringList rates = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    const QStringList parities = {"Node", "Even", "Odd"};
    const QStringList modes = {"ASCII", "RTU"};
    const struct {
        int id;
        QStringList items; // empty: only the shown text is checked
        QString shown;
    } lists[] = {
        {IDC_BAUD, rates, "9600"},     {IDC_PARITY, parities, "Even"}, {IDC_M1_BAUD, rates, "9600"},
        {IDC_M1_PARITY, parities, "Even"},  {IDC_TYPE, {"KTQ-8I", "KTQ-8V", "KTQ-4V4I"}, "KTQ-8I"},
        {IDC_M2_MODE, modes, "RTU"},      {IDC_M2_BAUD, rates, "9600"},    {IDC_M2_PARITY, parities, "Even"},
        {IDC_M1_MODE, modes, "RTU"},      {IDC_MODULE_ADDR, {}, "1"},          {IDC_LOCAL_ADDR, {}, "1"},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.id);
        QComboBox* c = Combo(l.id);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isEditable());
        if (!l.items.isEmpty()) {
            QStringList items;
            for (int k = 0; k < c->count(); ++k)
                items << c->itemText(k);
            EXPECT_EQ(items, l.items);
        }
        EXPECT_EQ(c->currentText(), l.shown);
    }
    for (int id : {IDC_MODULE_ADDR, IDC_LOCAL_ADDR}) {
        QComboBox* c = Combo(id);
        ASSERT_EQ(c->count(), 255);
        EXPECT_EQ(c->itemText(0), "1");
        EXPECT_EQ(c->itemText(254), "255");
        EXPECT_EQ(c->findText("0"), -1);
    }
}

TEST_F(DalvexDlgTest, ValuesAreasAndLabelsStartBlank)
{
    EXPECT_EQ(AI(), QStringList(8, "0"));
    EXPECT_FALSE(Item<QCheckBox>(IDC_POLLING)->isChecked());
    EXPECT_EQ(Text(IDC_STATUS), "");
    EXPECT_EQ(Text(IDC_SEND_AREA), "");
    EXPECT_EQ(Text(IDC_RECEIVE_AREA), "");
    EXPECT_EQ(Text(IDC_UNIT_LEFT), "单位:  mA");
    EXPECT_EQ(Text(IDC_UNIT_RIGHT), "单位:  mA");
    EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
    EXPECT_EQ(dlg->m_pThreadCom, nullptr);
}

TEST_F(DalvexDlgTest, WindowIsFixedWithCaptionIconAndTemplateTabOrder)
{
    EXPECT_EQ(dlg->windowTitle(), "Dalvex V3.0");
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dlg->windowIcon().isNull());
    EXPECT_EQ(dlg->windowIcon().availableSizes().size(), 5u);

    // The tab chain runs through the tab stops in template order.
    QStringList expected;
    for (int id : {IDC_PORT, IDC_BAUD, IDC_PARITY, IDC_MODULE_ADDR, IDC_M1_MODE, IDC_M1_BAUD,
                   IDC_M1_PARITY, IDC_LOCAL_ADDR, IDC_M2_MODE, IDC_M2_BAUD, IDC_M2_PARITY, IDC_TYPE,
                   IDC_OPEN_PORT, IDC_CONFIGURE_SLAVE, IDC_QUERY_SLAVE, IDC_CLEAR_DATA, IDC_WAVEFORM,
                   IDC_ABOUT, IDC_SEND_AREA, IDC_RECEIVE_AREA, IDC_AI0, IDC_AI1, IDC_AI2, IDC_AI3,
                   IDC_AI4, IDC_AI5, IDC_AI6, IDC_AI7, IDC_POLLING, IDC_SEARCH, IDC_STATUS,
                   IDC_RESET_STATS, IDC_SHOP_LINK, IDC_SITE_LINK})
        expected << QString::number(id);
    QStringList chain;
    QWidget* w = Item(IDC_PORT);
    for (int k = 0; k < 200 && chain.size() < expected.size(); ++k) {
        if (w->focusPolicy() & Qt::TabFocus && !w->objectName().isEmpty() &&
            w->parentWidget() == dlg.get())
            chain << w->objectName();
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(DalvexDlgTest, ControlsKeepInsideTheWindowAndTextsFit)
{
    ExpectControlsInsideAndTextsFit();
}

// --- About box and links ------------------------------------------------------------------

struct AboutSeen {
    QString title;
    QStringList texts;
    QSize logo;
    int buttons = -1;
    QSize size, expectedSize; // the latter from its template, 161 x 72 dialog units
    QFont font;
};

TEST_F(DalvexDlgTest, AboutBoxFromButtonAndFromWindowMenu)
{
    auto check = [&](const std::function<void()>& open) {
        AboutSeen seen;
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
            auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.title = box->windowTitle();
            seen.font = box->font();
            for (QLabel* l : box->findChildren<QLabel*>()) {
                if (!l->pixmap().isNull())
                    seen.logo = l->pixmap().size();
                else
                    seen.texts << l->text();
            }
            seen.buttons = static_cast<int>(box->findChildren<QAbstractButton*>().size());
            seen.size = box->size();
            seen.expectedSize = box->MapDialogRect(0, 0, 161, 72).size();
            box->close();
            timer->deleteLater();
        });
        timer->start(10);
        open(); // returns once the box is closed
        EXPECT_EQ(seen.title, "关于 Dalvex V3.0");
        EXPECT_EQ(seen.texts, QStringList({"淘宝网址：https://velmora.taobao.com/",
                                           "公司网站：http://www.velmora.com.cn/"}));
        EXPECT_EQ(seen.logo, QSize(268, 60));
        EXPECT_EQ(seen.size, seen.expectedSize);
        EXPECT_EQ(QFontInfo(seen.font).pointSize(), 9);
        EXPECT_EQ(seen.buttons, 0);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(Text(IDC_STATUS), "");
    };

    check([&] { Click(IDC_ABOUT); });

    const QList<QAction*> entries = dlg->GetSystemMenu(FALSE)->actions();
    ASSERT_GE(entries.size(), 6);
    EXPECT_TRUE(entries[entries.size() - 6]->isSeparator());
    EXPECT_EQ(entries[entries.size() - 5]->text(), "搜索模块(&S)...");
    EXPECT_EQ(entries[entries.size() - 4]->text(), "多模块监视(&M)...");
    EXPECT_EQ(entries[entries.size() - 3]->text(), "逐个编址(&D)...");
    EXPECT_EQ(entries[entries.size() - 2]->text(), "回路校验(&K)...");
    EXPECT_EQ(entries.last()->text(), "关于 Dalvex V3.0(&A)...");
    check([&] { entries.last()->trigger(); });
}

TEST_F(DalvexDlgTest, LinksOpenTheirOwnAddressEachClick)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("http", &recorder, "open");
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    for (int id : {IDC_SHOP_LINK, IDC_SHOP_LINK, IDC_SITE_LINK})
        emit Item<QLabel>(id)->linkActivated("ignored");
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(recorder.urls, QStringList({"https://velmora.taobao.com/", "https://velmora.taobao.com/",
                                          "http://www.velmora.com.cn/"}));
    // Each link reads as the address it opens.
    EXPECT_TRUE(Text(IDC_SHOP_LINK).contains("velmora.taobao.com")) << Text(IDC_SHOP_LINK).toStdString();
    EXPECT_TRUE(Text(IDC_SITE_LINK).contains("www.velmora.com.cn")) << Text(IDC_SITE_LINK).toStdString();
}

// --- port list ------------------------------------------------------------------------------

// The port named on the command line: its list entry chosen when it has one (so the
// entry's device is what opens), typed into the box otherwise.
TEST_F(DalvexDlgTest, PortNamedAtStartIsChosen)
{
    Pty listed, unlisted;
    const fs::path link = Publish("ktq-sim8", listed.path);

    // The simulator by its path and by its published name (as the shell takes it).
    for (const std::string& named : {link.string(), std::string("ktq-sim8"), unlisted.path}) {
        SCOPED_TRACE(named);
        const bool sim = named != unlisted.path;
        CDalvexDlg other;
        other.PresetPort(QString::fromStdString(named));
        ASSERT_TRUE(other.Create());
        auto* box = other.findChild<QComboBox*>(QString::number(IDC_PORT));
        // The simulator's entry shows its own name; a typed path stays as it was typed.
        EXPECT_EQ(box->currentText(), sim ? "ktq-sim8 (模拟器)" : QString::fromStdString(named));
        EXPECT_EQ(other.m_comboPort.GetCurSel() >= 0, sim);
        QTest::mouseClick(other.findChild<QAbstractButton*>(QString::number(IDC_OPEN_PORT)), Qt::LeftButton);
        EXPECT_TRUE(g_bComOpen);
        EXPECT_EQ(CWnd::WidgetText(other.findChild<QWidget*>(QString::number(IDC_STATUS))),
                  "打开串口" + QString::fromStdString(sim ? link.string() : named) + "成功");
        QTest::mouseClick(other.findChild<QAbstractButton*>(QString::number(IDC_OPEN_PORT)), Qt::LeftButton);
        EXPECT_FALSE(g_bComOpen);
    }
    fs::remove(link);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DalvexDlgTest, PublishedPortAppearsAndGoesOnDeviceChange)
{
    Pty pty;
    const fs::path link = Publish("ktq-sim7", pty.path);
    const QString entry = "ktq-sim7 (模拟器)"; // its own name, not a runtime folder's path
    const QString path = QString::fromStdString(link.string());

    ASSERT_TRUE(WaitUntil([&] { return Combo(IDC_PORT)->findText(entry) >= 0; }));
    EXPECT_EQ(Combo(IDC_PORT)->currentIndex(), 0); // a refresh selects the first entry
    EXPECT_EQ(Combo(IDC_PORT)->findText(path), -1);

    // The entry opens the link; a port the window holds itself is not offered again
    // after a refresh.
    Choose(IDC_PORT, Combo(IDC_PORT)->findText(entry));
    Click(IDC_OPEN_PORT);
    ASSERT_TRUE(g_bComOpen);
    EXPECT_EQ(Text(IDC_STATUS), "打开串口" + path + "成功");
    dlg->OnDeviceChange(0x8000, 0);
    EXPECT_EQ(Combo(IDC_PORT)->findText(entry), -1);
    EXPECT_EQ(Combo(IDC_PORT)->currentText(), path);
    Click(IDC_OPEN_PORT);
    EXPECT_EQ(Text(IDC_STATUS), "关闭串口" + path + "成功");

    fs::remove(link);
    EXPECT_TRUE(WaitUntil([&] { return Combo(IDC_PORT)->findText(entry) < 0; }));
}

// A narrow box still drops a list that shows its entries whole.
TEST_F(DalvexDlgTest, DroppedListIsWideEnoughForItsEntries)
{
    Pty pty;
    const fs::path link = Publish("ktq-sim-on-the-second-bench-line0", pty.path);
    dlg->OnDeviceChange(0x0007, 0);
    const QString entry = "ktq-sim-on-the-second-bench-line0 (模拟器)";
    QComboBox* box = Combo(IDC_PORT);
    ASSERT_GE(box->findText(entry), 0);
    const int need = box->view()->fontMetrics().horizontalAdvance(entry);
    ASSERT_GT(need, box->width()) << "the entry must be wider than the box for this test";

    box->showPopup();
    EXPECT_GE(box->view()->viewport()->width(), need);
    box->hidePopup();
    fs::remove(link);
}

// A refresh never chooses for the user: a typed name, or a listed port that went, stays
// what "打开串口" opens.
TEST_F(DalvexDlgTest, DeviceChangeKeepsTheUsersChoice)
{
    Type(IDC_PORT, "./typed-port");
    EXPECT_TRUE(dlg->OnDeviceChange(0x0007, 0));
    EXPECT_EQ(Combo(IDC_PORT)->currentText(), "./typed-port");

    Pty one, two;
    const fs::path link = Publish("ktq-simTest", one.path);
    dlg->OnDeviceChange(0x0007, 0);
    const int listed = Combo(IDC_PORT)->findText("ktq-simTest", Qt::MatchStartsWith);
    ASSERT_GE(listed, 0);
    Combo(IDC_PORT)->setCurrentIndex(listed);
    emit Combo(IDC_PORT)->activated(listed); // picked from the list
    const fs::path other = Publish("ktq-simOther", two.path);
    dlg->OnDeviceChange(0x0007, 0);
    EXPECT_TRUE(Combo(IDC_PORT)->currentText().startsWith("ktq-simTest")) << Combo(IDC_PORT)->currentText().toStdString();
    // Read from its beginning, and whole in the tooltip.
    EXPECT_EQ(Combo(IDC_PORT)->lineEdit()->cursorPosition(), 0);
    EXPECT_EQ(Combo(IDC_PORT)->toolTip(), Combo(IDC_PORT)->currentText());
    fs::remove(link);
    dlg->OnDeviceChange(0x0007, 0);
    EXPECT_NE(Combo(IDC_PORT)->currentText(), Combo(IDC_PORT)->itemText(0)) << "never another port";
    EXPECT_TRUE(Combo(IDC_PORT)->currentText().endsWith("ktq-simTest")) << Combo(IDC_PORT)->currentText().toStdString();
    fs::remove(other);
}

// --- open and close -------------------------------------------------------------------------

TEST_F(DalvexDlgTest, OpenAndCloseShowCaptionsAndStatus)
{
    Pty pty;
    const QString name = QString::fromStdString(pty.path);
    ASSERT_TRUE(Open(pty.path));
    EXPECT_EQ(Text(IDC_OPEN_PORT), "关闭串口");
    EXPECT_EQ(Text(IDC_STATUS), "打开串口" + name + "成功");
    EXPECT_TRUE(boxes.isEmpty());

    Click(IDC_OPEN_PORT);
    EXPECT_FALSE(g_bComOpen);
    EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
    EXPECT_EQ(Text(IDC_STATUS), "关闭串口" + name + "成功");
    EXPECT_EQ(dlg->m_pThreadCom, nullptr);

    // Released means released: another program may take the port now.
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(DalvexDlgTest, LineSettingsFollowBaudAndParityLists)
{
    const struct {
        int baud, parity;
        speed_t speed;
        bool twoStopBits;
    } cases[] = {{3, 1, B9600, false}, {7, 0, B115200, true}, {0, 2, B1200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        Pty pty;
        Choose(IDC_BAUD, c.baud);
        Choose(IDC_PARITY, c.parity);
        ASSERT_TRUE(Open(pty.path));
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & CSIZE), static_cast<tcflag_t>(CS8));
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u) << "no echo, no line editing";
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u) << "no flow control, bytes as they come";
        Click(IDC_OPEN_PORT);
    }
}

TEST_F(DalvexDlgTest, FailedOpensExplainThemselvesAndKeepTheWorker)
{
    Pty pty;
    const int holder = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    EXPECT_FALSE(Open(pty.path));
    const QString box = "Open " + QString::fromStdString(pty.path) + " Error";
    EXPECT_EQ(boxes, QStringList{box});
    // Held by another program: said so, not the system's "Resource temporarily unavailable".
    // Its remedy is to close the other program, not to set the port up again.
    EXPECT_EQ(Text(IDC_STATUS), "串口" + QString::fromStdString(pty.path) + "正被其他程序使用: 请关闭使用它的程序后再打开");
    EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
    CThreadCom* worker = dlg->m_pThreadCom;
    ASSERT_NE(worker, nullptr);

    // Once the other program lets go, the next click opens on the same worker.
    ::close(holder);
    boxes.clear();
    EXPECT_TRUE(Open(pty.path));
    EXPECT_EQ(dlg->m_pThreadCom, worker);
    EXPECT_TRUE(boxes.isEmpty());
    Click(IDC_OPEN_PORT);
}

TEST_F(DalvexDlgTest, NotASerialPortFailsWithItsOwnText)
{
    const TempDir folder("dalvex-not-a-port");
    EXPECT_FALSE(Open(folder.File("ttyFILE")));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(boxes[0].isEmpty());
    EXPECT_TRUE(Text(IDC_STATUS).startsWith(boxes[0])) << Text(IDC_STATUS).toStdString();
    EXPECT_TRUE(Text(IDC_STATUS).endsWith(",请重新配置串口!"));
    EXPECT_FALSE(Text(IDC_STATUS).startsWith("No Error"));

    boxes.clear();
    EXPECT_FALSE(Open("/nonexistent/ttyUSB9"));
    EXPECT_EQ(boxes, QStringList{"Open /nonexistent/ttyUSB9 Error"});
}

// A name typed too long for any screen is told whole; the box wraps it.
TEST_F(DalvexDlgTest, LongTypedPortNameIsToldWhole)
{
    const QString name = "/dev/serial/by-id/" + QString(600, 'x') + "-port0";
    Combo(IDC_PORT)->setEditText(name);
    Click(IDC_OPEN_PORT);
    EXPECT_FALSE(g_bComOpen);
    EXPECT_EQ(boxes, QStringList{"Open " + name + " Error"});
}

TEST_F(DalvexDlgTest, MissingOrTypedSettingsOpenNothing)
{
    const struct {
        int combo;
        QString typed;
        QString box;
    } cases[] = {
        {IDC_PORT, "", "请选择或输入串口名称"},
        {IDC_BAUD, "12345", "波特率 没有有效的选择,请从列表中选择"},
        {IDC_PARITY, "Mark", "校验位 没有有效的选择,请从列表中选择"},
    };
    Pty pty;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combo);
        boxes.clear();
        Type(IDC_PORT, QString::fromStdString(pty.path));
        Type(c.combo, c.typed);
        Click(IDC_OPEN_PORT);
        EXPECT_EQ(boxes, QStringList{c.box});
        EXPECT_FALSE(g_bComOpen);
        EXPECT_EQ(dlg->m_pThreadCom, nullptr);
        Choose(IDC_BAUD, 3);
        Choose(IDC_PARITY, 1);
    }
    // Typed text that names an entry counts as that entry, in any case.
    boxes.clear();
    Type(IDC_PARITY, "odd");
    ASSERT_TRUE(Open(pty.path));
    EXPECT_TRUE(boxes.isEmpty());
    Click(IDC_OPEN_PORT);
}

// --- query, replies, polling ------------------------------------------------------------------

TEST_F(DalvexDlgTest, QueryFramesForSeveralAddresses)
{
    Pty pty;
    // Each query is answered well, so that no no-reply status replaces the sent line,
    // however late a loaded machine lets the answer come.
    const DeadlineSlack slack;
    ASSERT_TRUE(Open(pty.path));
    const struct {
        int index;
        std::string frame;
    } cases[] = {{0, "01 04 00 00 00 10 F1 C6"}, {4, "05 04 00 00 00 10 F0 42"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        Choose(IDC_MODULE_ADDR, c.index);
        Click(IDC_QUERY_SLAVE);
        const auto frame = Bytes(c.frame);
        EXPECT_EQ(pty.Read(8), frame);
        ASSERT_TRUE(pty.Write(ReadReplyOfSingles(frame[0], 0x41200000u))); // 10.0 on every channel
        EXPECT_EQ(Text(IDC_SEND_AREA), QString::fromStdString(c.frame) + " ");
        // The sent-data line follows the status once the worker reports the write.
        EXPECT_TRUE(WaitUntil([&] {
            return AI().front() == "10" &&
                   Text(IDC_STATUS) == "查询从机数据···\n发送数据=" + QString::fromStdString(c.frame);
        }, 10000)) << Text(IDC_STATUS).toStdString() << " / " << AI().join(' ').toStdString();
        Click(IDC_CLEAR_DATA);
    }
    Click(IDC_OPEN_PORT);
}

TEST_F(DalvexDlgTest, QueryWithPortClosedShowsTheFrameAndTheBox)
{
    Click(IDC_QUERY_SLAVE);
    EXPECT_EQ(boxes, QStringList{"检查串口是否打开"});
    EXPECT_EQ(Text(IDC_SEND_AREA), "01 04 00 00 00 10 F1 C6 ");
    EXPECT_EQ(Text(IDC_STATUS), "查询从机数据···");
}

TEST_F(DalvexDlgTest, RepliesFillOrZeroTheValues)
{
    std::vector<std::uint8_t> glued = Bytes(kGoodReply);
    const std::vector<std::uint8_t> second = Bytes(kGoodReply);
    glued.insert(glued.end(), second.begin(), second.end());
    std::vector<std::uint8_t> corrupted = Bytes(kGoodReply);
    corrupted[10] ^= 0x01;
    const QStringList good = {"4", "20", "12.345", "4.024", "9.999", "0", "0", "0"};

    const struct {
        const char* name;
        int addressIndex;
        std::vector<std::uint8_t> reply;
        bool accepted;
    } cases[] = {
        {"good", 0, Bytes(kGoodReply), true},
        {"wrong address", 4, Bytes(kGoodReply), false},
        {"corrupted", 0, corrupted, false},
        {"two glued", 0, glued, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Deliver(Bytes(kGoodReply)); // start from shown values
        dlg->SetStatus("before");
        Choose(IDC_MODULE_ADDR, c.addressIndex);
        Deliver(c.reply);
        EXPECT_EQ(AI(), c.accepted ? good : QStringList(8, "0"));
        EXPECT_EQ(Text(IDC_STATUS), c.accepted ? "before" : "解析数据出错···");
        Choose(IDC_MODULE_ADDR, 0);
    }
}

// The reply is the one to the address asked, whatever the box says by the time it comes.
TEST_F(DalvexDlgTest, AReplyIsJudgedByTheAddressAsked)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    Click(IDC_QUERY_SLAVE);
    ASSERT_EQ(pty.Read(8), Bytes("01 04 00 00 00 10 F1 C6"));
    Choose(IDC_MODULE_ADDR, 4);
    ASSERT_TRUE(pty.Write(Bytes(kGoodReply)));
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_AI0) == "4"; })) << Text(IDC_STATUS).toStdString();
    EXPECT_EQ(dlg->Statistics().good, 1u);
}

TEST_F(DalvexDlgTest, ReplyThroughThePortReachesTheBoxesAndTheReceiveArea)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    Click(IDC_QUERY_SLAVE);
    ASSERT_EQ(pty.Read(8), Bytes("01 04 00 00 00 10 F1 C6"));
    ASSERT_TRUE(pty.Write(Bytes(kGoodReply)));
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_AI7) != "0" || Text(IDC_AI0) == "4"; }));
    EXPECT_EQ(AI(), QStringList({"4", "20", "12.345", "4.024", "9.999", "0", "0", "0"}));
    EXPECT_EQ(Text(IDC_RECEIVE_AREA).size(), 111);
    EXPECT_TRUE(Text(IDC_RECEIVE_AREA).startsWith("01 04 20 40 80 00 00 41 a0"));
    Click(IDC_OPEN_PORT);
}

TEST_F(DalvexDlgTest, UnitLabelsFollowTheType)
{
    const struct {
        int type;
        QString left, right;
    } cases[] = {{2, "单位: V", "单位: mA"}, {1, "单位: V", "单位: V"}, {0, "单位: mA", "单位: mA"}};
    for (const auto& c : cases) {
        Choose(IDC_TYPE, c.type);
        emit Combo(IDC_TYPE)->activated(c.type);
        EXPECT_EQ(Text(IDC_UNIT_LEFT), c.left);
        EXPECT_EQ(Text(IDC_UNIT_RIGHT), c.right);
    }
}

TEST_F(DalvexDlgTest, PollingTicksQueryOnlyWhileOpen)
{
    Click(IDC_POLLING);
    EXPECT_TRUE(dlg->m_bPolling);
    dlg->OnTimer(1); // port closed: nothing at all
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(Text(IDC_SEND_AREA), "");
    EXPECT_EQ(Text(IDC_STATUS), "");

    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    // The real timer, once a second.
    EXPECT_EQ(Collect(pty, 16, 10000), Bytes("01 04 00 00 00 10 F1 C6 01 04 00 00 00 10 F1 C6"));

    // Closing switches polling off and unticks the box; later ticks send nothing.
    Click(IDC_OPEN_PORT);
    EXPECT_FALSE(dlg->m_bPolling);
    EXPECT_FALSE(Item<QCheckBox>(IDC_POLLING)->isChecked());
    ASSERT_TRUE(Open(pty.path));
    pty.Drain();
    dlg->OnTimer(1);
    EXPECT_TRUE(pty.Read(1, 100).empty());
    EXPECT_TRUE(boxes.isEmpty());

    // Ticking it off again stops the ticks.
    Click(IDC_POLLING);
    dlg->OnTimer(1);
    EXPECT_EQ(pty.Read(8), Bytes("01 04 00 00 00 10 F1 C6"));
    Click(IDC_POLLING);
    dlg->OnTimer(1);
    EXPECT_TRUE(pty.Read(1, 100).empty());
    Click(IDC_OPEN_PORT);
}

// --- configuration ------------------------------------------------------------------------------

TEST_F(DalvexDlgTest, ConfigurationFramesArriveByteForByte)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    dlg->SetLineCheck(false); // the look at the line has tests of its own
    Click(IDC_CONFIGURE_SLAVE);
    EXPECT_EQ(pty.Read(30), Bytes("FF FE 00 01 00 01 04 00 03 C0 00 01 04 00 03 C0 00*12 0B 67"));
    EXPECT_EQ(Text(IDC_STATUS), "配置帧已发送, 正在检查...") << "written, not yet known to be taken";
    EXPECT_EQ(Text(IDC_SEND_AREA).size(), 90);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).contains("发送数据"); }));
    // Then the check reads where the module went (nothing answers here) and gives the
    // port back.
    ASSERT_TRUE(WaitUntil([&] { return !dlg->ConfigChecking() && g_bComOpen; }, 5000));
    EXPECT_TRUE(Text(IDC_STATUS).startsWith("配置帧已发送, 但模块未在新设置下应答")) << Text(IDC_STATUS).toStdString();
    pty.Drain();
    answer = true; // M1 to ASCII: yes, send it

    Choose(IDC_LOCAL_ADDR, 2);
    Choose(IDC_M1_MODE, 0);
    Choose(IDC_M1_BAUD, 7);
    Choose(IDC_M1_PARITY, 2);
    Choose(IDC_M2_MODE, 1);
    Choose(IDC_M2_BAUD, 6);
    Choose(IDC_M2_PARITY, 0);
    Choose(IDC_MODULE_ADDR, 9);  // the query address and the type take no part
    Choose(IDC_TYPE, 2);
    Click(IDC_CONFIGURE_SLAVE);
    EXPECT_EQ(pty.Read(30), Bytes("FF FE 00 03 00 00 06 00 2D 00 00 01 00 00 16 26 00*12 7D 78"));
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).startsWith("配置帧已发送, 正在检查...\n发送数据=FF FE 00 03"); }));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("M1将设为ASCII模式")) << questions[0].toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !dlg->ConfigChecking() && g_bComOpen; }, 5000));
    // M1, where the PC may be, speaks ASCII now as chosen: said so, not blamed on the wiring.
    EXPECT_EQ(Text(IDC_STATUS), "配置帧已发送: M1已按所选设为ASCII模式, 该端口不再以RTU应答; M2的新设置下无应答");
    Click(IDC_OPEN_PORT);
}

TEST_F(DalvexDlgTest, ConfigurationWithPortClosedOrTypedChoiceSendsNothing)
{
    dlg->SetStatus("earlier");
    Click(IDC_CONFIGURE_SLAVE);
    EXPECT_EQ(boxes, QStringList{"检查串口是否打开"});
    EXPECT_TRUE(Text(IDC_SEND_AREA).startsWith("FF FE 00 01"));
    EXPECT_EQ(Text(IDC_STATUS), "earlier");

    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    pty.Drain();
    const struct {
        int combo;
        QString box;
    } cases[] = {{IDC_LOCAL_ADDR, "本机地址 没有有效的选择,未发送配置"},
                 {IDC_M2_BAUD, "M2波特率 没有有效的选择,未发送配置"}};
    for (const auto& c : cases) {
        boxes.clear();
        dlg->SetStatus("kept");
        Type(c.combo, "0");
        Click(IDC_CONFIGURE_SLAVE);
        EXPECT_EQ(boxes, QStringList{c.box});
        EXPECT_TRUE(pty.Read(1, 100).empty());
        EXPECT_EQ(Text(IDC_STATUS), "kept");
        Choose(c.combo, 0);
    }
    Click(IDC_OPEN_PORT);
}

// A frame that is not written says why, naming the port: never "No Error", never a
// success. The device is gone before the window hears of it.
TEST_F(DalvexDlgTest, FrameNotWrittenSaysWhy)
{
    const struct {
        const char* name;
        void (CDalvexDlg::*click)();
    } cases[] = {{"configuration", &CDalvexDlg::OnBnClickedConfigureSlave},
                 {"query", &CDalvexDlg::OnBnClickedQuerySlave}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(Open(pty.path));
        dlg->SetLineCheck(false); // the frame itself is written
        pty.CloseMaster();
        ((*dlg).*c.click)();
        EXPECT_EQ(Text(IDC_STATUS), "串口发送数据错误 (串口" + QString::fromStdString(pty.path) + ")");
        EXPECT_TRUE(boxes.isEmpty());
        // Then the window learns that the device went, and closes the port.
        EXPECT_TRUE(WaitUntil([] { return !g_bComOpen; }));
    }
}

// --- traffic view ---------------------------------------------------------------------------------

TEST_F(DalvexDlgTest, ReceiveAreaIsEmptiedOnlyPastItsCap)
{
    for (int before : {1000, 1001}) {
        dlg->m_strReceiveArea = QString(before, 'x');
        Deliver(Bytes(kGoodReply));
        EXPECT_EQ(Text(IDC_RECEIVE_AREA).size(), before == 1000 ? 1111 : 111) << before;
    }
}

TEST_F(DalvexDlgTest, StatusIsEmptiedOnlyPastItsCap)
{
    const QString line = "\n发送数据=01 04 00 00 00 10 F1 C6";
    for (int before : {50000, 50001}) {
        dlg->SetStatus(QString(before, 'x'));
        Sent(Bytes("01 04 00 00 00 10 F1 C6"));
        EXPECT_EQ(Text(IDC_STATUS), before == 50000 ? QString(before, 'x') + line : line) << before;
    }
    dlg->SetStatus("same");
    Sent({});
    EXPECT_EQ(Text(IDC_STATUS), "same");
}

TEST_F(DalvexDlgTest, ClearEmptiesValuesAndReceiveAreaOnly)
{
    Choose(IDC_MODULE_ADDR, 0);
    Click(IDC_QUERY_SLAVE); // the send area shows the frame
    Deliver(Bytes(kGoodReply));
    Click(IDC_CLEAR_DATA);
    EXPECT_EQ(Text(IDC_RECEIVE_AREA), " ");
    EXPECT_EQ(AI(), QStringList(8, "0"));
    EXPECT_EQ(Text(IDC_SEND_AREA), "01 04 00 00 00 10 F1 C6 ");
    Deliver(Bytes(kGoodReply));
    EXPECT_TRUE(Text(IDC_RECEIVE_AREA).startsWith(" 01 04 20"));
}

TEST_F(DalvexDlgTest, ReceiveAreaScrollsToItsEnd)
{
    for (int k = 0; k < 8; ++k)
        Deliver(Bytes(kGoodReply));
    auto* area = Item<QPlainTextEdit>(IDC_RECEIVE_AREA);
    QCoreApplication::processEvents();
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum());
}

// --- ending -------------------------------------------------------------------------------------

TEST_F(DalvexDlgTest, ClosingTheWindowReleasesAnOpenPort)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    dlg->close(); // the close box
    EXPECT_FALSE(g_bComOpen);
    EXPECT_EQ(dlg->result(), IDCANCEL);
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(DalvexDlgTest, WaveformButtonOnlyShowsTheTrendWindow)
{
    ASSERT_NE(dlg->Waveform(), nullptr);
    EXPECT_FALSE(dlg->Waveform()->isVisible());
    Click(IDC_WAVEFORM);
    EXPECT_TRUE(dlg->Waveform()->isVisible());
    EXPECT_EQ(Text(IDC_STATUS), "");
    EXPECT_TRUE(boxes.isEmpty());
}

// --- against the simulator --------------------------------------------------------------------

TEST_F(DalvexDlgTest, SimulatorValuesShowAfterAQuery)
{
#ifndef KTQ_SIM_PATH
    GTEST_SKIP() << "ktq-sim is not built";
#else
    SimProcess sim(KTQ_SIM_PATH,
                   {"--no-publish", "--values", "4,20,12.345,4.024,9.999,-1.2345,0.0009,0"});
    ASSERT_FALSE(sim.Path().empty());
    ASSERT_TRUE(Open(sim.Path()));
    Click(IDC_QUERY_SLAVE);
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_AI0) == "4"; }));
    EXPECT_EQ(AI(), QStringList({"4", "20", "12.345", "4.024", "9.999", "-1.234", "0", "0"}));
    EXPECT_TRUE(Text(IDC_STATUS).startsWith("查询从机数据···"));
    Click(IDC_OPEN_PORT);
#endif
}

TEST_F(DalvexDlgTest, StandardSlaveValuesShowAfterAQuery)
{
#ifndef PYMODBUS_SLAVE_PATH
    GTEST_SKIP() << "no pymodbus slave script";
#else
    if (!PymodbusSlave::Available())
        GTEST_SKIP() << "python3-pymodbus is not installed";
    NullModem cable;
    ASSERT_TRUE(cable.Ready());
    PymodbusSlave slave(PYMODBUS_SLAVE_PATH, cable.a.path, 7,
                        "4,20,12.345,4.024,9.999,-1.2345,0.0009,0");
    ASSERT_TRUE(slave.Ready());
    Choose(IDC_MODULE_ADDR, 6); // module address 7
    ASSERT_TRUE(Open(cable.b.path));
    // The slave may still be opening its end: ask again until it answers.
    for (int attempt = 0; attempt < 20 && Text(IDC_AI0) != "4"; ++attempt) {
        Click(IDC_QUERY_SLAVE);
        WaitUntil([&] { return Text(IDC_AI0) == "4"; }, 500);
    }
    EXPECT_EQ(AI(), QStringList({"4", "20", "12.345", "4.024", "9.999", "-1.234", "0", "0"}));
    EXPECT_TRUE(Text(IDC_STATUS).contains("发送数据=07 04 00 00 00 10")) << Text(IDC_STATUS).toStdString();
    EXPECT_TRUE(boxes.isEmpty());
    Click(IDC_OPEN_PORT);
#endif
}

} // namespace

#include "CDalvexDlg_test.moc"
