// Ports that go away or cannot be had, met through the real main window: a device
// that vanishes while open or while polling, a port another program holds, a path
// that is no terminal or does not exist, and a port this user may not open.

#include "FaultSupport.h"
#include "TempDir.h"

#include "serial/CThreadCom.h"
#include "trend/CSampleHistory.h"
#include "trend/CWaveformDlg.h"

#include <QCheckBox>

#include <cstring>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// --- a device that vanishes -----------------------------------------------------------------

// The device at the other end, always behind a fixed link (so the same name can come
// back, as /dev/ttyUSB0 does when a cable is plugged in again, whatever pseudo-terminal
// number the system hands out meanwhile): the simulator, or a bare pseudo-terminal pair
// whose master the test closes.
class Device {
public:
    enum Kind { Simulator, PtyPair };

    Device(Kind kind, const std::string& link, const std::string& values) : m_kind(kind)
    {
        if (kind == PtyPair) {
            m_pty = std::make_unique<Pty>();
            std::error_code ignored;
            fs::remove(link, ignored);
            fs::create_symlink(m_pty->path, link, ignored);
        }
#ifdef KTQ_SIM_PATH
        else
            m_sim = std::make_unique<SimProcess>(
                KTQ_SIM_PATH,
                std::vector<std::string>{"--no-publish", "--link", link, "--values", values});
#endif
        m_link = link;
    }
    // What the user types into the port box.
    std::string Name() const { return m_link; }
    bool Up() const
    {
        return m_kind == Simulator ? m_sim && !m_sim->Path().empty() : fs::is_symlink(m_link);
    }
    // The module answers one query (the simulator does so by itself).
    void Answer(const std::vector<std::uint8_t>& reply)
    {
        if (m_kind == PtyPair) {
            m_pty->Read(8);
            m_pty->Write(reply);
        }
    }
    void Vanish()
    {
        if (m_kind == Simulator)
            m_sim->Kill(SIGKILL); // no goodbye: the master just closes
        else
            m_pty->CloseMaster();
    }

private:
    Kind m_kind;
    std::string m_link;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<Pty> m_pty;
};

struct VanishCase {
    const char* name;
    Device::Kind kind;
    bool polling;
};

class VanishTest : public FaultFixture, public ::testing::WithParamInterface<VanishCase> {
protected:
    void SetUp() override
    {
        FaultFixture::SetUp();
        ASSERT_FALSE(m_folder.Path().empty());
        m_dir = m_folder.Path();
    }
    TempDir m_folder{"dalvex-fault-link"};
    std::string m_dir;
};

TEST_P(VanishTest, WindowStaysQuietAndResponsiveAndTheDeviceCanReturn)
{
#ifndef KTQ_SIM_PATH
    GTEST_SKIP() << "ktq-sim is not built";
#endif
    const VanishCase& c = GetParam();
    const DeadlineSlack slack; // the queries before and after are not about a deadline
    const std::string link = m_dir + "/ttyKTQ0";
    auto device = std::make_unique<Device>(c.kind, link, "4,20,12.345,4.024,9.999,0,0,0");
    ASSERT_TRUE(device->Up());
    const std::string name = device->Name();
    ASSERT_TRUE(Open(name)) << Text(IDC_STATUS).toStdString();

    // It works before it goes.
    Click(IDC_QUERY_SLAVE);
    device->Answer(Bytes(kGoodReply));
    ASSERT_TRUE(WaitUntil([&] { return AI() == kGoodValues; })) << AI().join(' ').toStdString();
    if (c.polling) {
        Click(IDC_POLLING);
        ASSERT_TRUE(dlg->m_bPolling);
    }

    device->Vanish();

    // A second and a half with the line gone: the event loop keeps turning (a timer
    // of the test fires) and the process does not spin on the dead line.
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(20);
    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    RunFor(1500);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    beat.stop();
    EXPECT_LT(cpu, 0.25 * seconds) << cpu << " s of processor time in " << seconds << " s";
    // How often a loaded machine lets it fire is no measure of the window.
    EXPECT_GT(ticks, 0) << "the window stopped taking events";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    // Told, naming the port; the port is closed, polling is off and the last
    // reading is no longer shown as if it were live.
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).startsWith("串口" + QString::fromStdString(name) + "已断开"); },
                          5000))
        << Text(IDC_STATUS).toStdString();
    EXPECT_FALSE(g_bComOpen);
    EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
    EXPECT_FALSE(Item<QCheckBox>(IDC_POLLING)->isChecked());
    EXPECT_FALSE(dlg->m_bPolling);
    EXPECT_EQ(AI(), QStringList(8, "0"));
    const CSampleHistory& history = dlg->Waveform()->History();
    EXPECT_TRUE(history.Size() > 0 && history.IsGapAt(history.Size() - 1)) << "the trend gets a gap";

    // The device returns (the simulator under the same name, or a new pair) and opens.
    device.reset();
    device = std::make_unique<Device>(c.kind, link, "4,20,12.345,4.024,9.999,0,0,0");
    ASSERT_TRUE(device->Up());
    // One click reopens it: the port is still the one chosen.
    Click(IDC_OPEN_PORT);
    ASSERT_TRUE(g_bComOpen) << Text(IDC_STATUS).toStdString();
    EXPECT_EQ(Text(IDC_STATUS), "打开串口" + QString::fromStdString(device->Name()) + "成功");
    Click(IDC_QUERY_SLAVE);
    device->Answer(Bytes(kGoodReply));
    EXPECT_TRUE(WaitUntil([&] { return AI() == kGoodValues; })) << AI().join(' ').toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Devices, VanishTest,
                         ::testing::Values(VanishCase{"SimKilledWhileOpen", Device::Simulator, false},
                                           VanishCase{"SimKilledWhilePolling", Device::Simulator, true},
                                           VanishCase{"PtyClosedWhileOpen", Device::PtyPair, false},
                                           VanishCase{"PtyClosedWhilePolling", Device::PtyPair, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- ports that cannot be opened -----------------------------------------------------------------

using OpenFaultTest = FaultFixture;

// Another program holds the port: it keeps it, and the user is told which port.
TEST_F(OpenFaultTest, PortHeldByAnotherProgram)
{
    Pty pty;
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // Only plain system calls here: the parent has threads.
        const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        char byte;
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');

    EXPECT_FALSE(Open(pty.path));
    const QString box = "Open " + QString::fromStdString(pty.path) + " Error";
    EXPECT_EQ(boxes, QStringList{box});
    // In use, as the technician would say it, not the system's EWOULDBLOCK.
    EXPECT_EQ(Text(IDC_STATUS), "串口" + QString::fromStdString(pty.path) + "正被其他程序使用: 请关闭使用它的程序后再打开");
    EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
    ASSERT_NE(dlg->m_pThreadCom, nullptr);

    // Once the other program has let go, the next click opens the port.
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    ::close(ready[0]);
    ::close(release[1]);
    boxes.clear();
    EXPECT_TRUE(Open(pty.path));
    EXPECT_TRUE(boxes.isEmpty());
}

// A regular file typed into the port box is no serial line: it is refused with a
// text that says so, and not a byte is written into it, also by later commands.
TEST_F(OpenFaultTest, RegularFileIsRefusedAndLeftAlone)
{
    const TempDir folder("dalvex-fault-file");
    const std::string content = "not a serial port\n";
    const std::string path = folder.File("ttyFILE", content);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    EXPECT_FALSE(Open(path));
    EXPECT_EQ(boxes, QStringList{"获取串口状态错误!"});
    EXPECT_EQ(Text(IDC_STATUS), "获取串口状态错误! (" + QString::fromLocal8Bit(std::strerror(ENOTTY)) +
                              "),请重新配置串口!");
    ASSERT_NE(dlg->m_pThreadCom, nullptr);
    Click(IDC_QUERY_SLAVE); // query and configure find no open port
    Click(IDC_CONFIGURE_SLAVE);
    EXPECT_EQ(boxes, QStringList({"获取串口状态错误!", "检查串口是否打开", "检查串口是否打开"}));

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

TEST_F(OpenFaultTest, MissingPathIsRefused)
{
    const std::string path = "/tmp/dalvex-fault-no-such-dir/ttyUSB9";
    EXPECT_FALSE(Open(path));
    const QString box = "Open " + QString::fromStdString(path) + " Error";
    EXPECT_EQ(boxes, QStringList{box});
    EXPECT_EQ(Text(IDC_STATUS), box + " (" + QString::fromLocal8Bit(std::strerror(ENOENT)) + "),请重新配置串口!");
    ASSERT_NE(dlg->m_pThreadCom, nullptr);
    EXPECT_FALSE(fs::exists("/tmp/dalvex-fault-no-such-dir"));
}

// A port this user may not open. As root the test starts this program again as
// "nobody" on a root-owned 0600 line; as another user it takes the access away
// from a line of its own.
TEST_F(OpenFaultTest, PermissionDenied)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(pty.path.c_str(), 0), 0);
        EXPECT_FALSE(Open(pty.path));
        EXPECT_EQ(boxes, QStringList{"Open " + QString::fromStdString(pty.path) + " Error"});
        ASSERT_NE(dlg->m_pThreadCom, nullptr);
        EXPECT_TRUE(Text(IDC_STATUS).startsWith("没有权限打开串口" + QString::fromStdString(pty.path)));
        return;
    }
    ASSERT_EQ(::chown(pty.path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(pty.path.c_str(), 0600), 0);

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("DALVEX_TEST_RUN_AS", "65534", 1);
        ::setenv("DALVEX_FAULT_PORT", pty.path.c_str(), 1);
        ::execl("/proc/self/exe", "DeviceFault_test", "--gtest_filter=UnprivilegedUser.*",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "cannot drop privileges here: " << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// The half of PermissionDenied that runs as the unprivileged user.
TEST(UnprivilegedUser, OpenThroughTheWindow)
{
    const char* port = std::getenv("DALVEX_FAULT_PORT");
    if (!port || !std::getenv("DALVEX_TEST_RUN_AS"))
        GTEST_SKIP() << "started by OpenFaultTest.PermissionDenied";
    ASSERT_NE(::geteuid(), 0u);
    QStringList boxes;
    CDialogEx::SetMessageBoxHook([&](const QString& text) { boxes << text; });
    {
        CDalvexDlg dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.show();
        auto* edit = dlg.findChild<QComboBox*>(QString::number(IDC_PORT))->lineEdit();
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, port);
        QTest::mouseClick(dlg.findChild<QAbstractButton*>(QString::number(IDC_OPEN_PORT)), Qt::LeftButton);
        EXPECT_FALSE(g_bComOpen);
        const QString name = QString::fromUtf8(port);
        EXPECT_EQ(boxes, QStringList{"Open " + name + " Error"});
        ASSERT_NE(dlg.m_pThreadCom, nullptr);
        EXPECT_EQ(CWnd::WidgetText(dlg.findChild<QWidget*>(QString::number(IDC_STATUS))),
                  "没有权限打开串口" + name +
                      "：请把当前用户加入串口所属的组(通常是 dialout)后重新登录");
    }
    CDialogEx::SetMessageBoxHook(nullptr);
}

} // namespace
