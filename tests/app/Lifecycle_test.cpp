// Every way a window that borrows the port can end, against the simulator: a running
// search, a configuration check, a polling and recording monitor, a commissioning run
// with its list, a loop check, and the main window's
// own polling under a modal box, each ended by the main window's close box, Esc, SIGTERM,
// SIGINT or the device going away. Each ends without a crash, with nothing sent to the
// module afterwards, the port free and the recording whole up to its last row.

#include "app/CDalvexApp.h"
#include "app/CDalvexDlg.h"
#include "app/EndOnSignal.h"
#include "commission/CCommissionDlg.h"
#include "loopcheck/CLoopCheckDlg.h"
#include "monitor/CMonitorDlg.h"
#include "QtWait.h"
#include "search/CSearchDlg.h"
#include "search/CSearchDlg.h"
#include "serial/PortDiscovery.h"
#include "serial/PortDiscovery.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QCloseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

enum class Borrower { Search, Check, Monitor, Box, Commission, LoopCheck };
enum class Ending { CloseMain, Esc, Term, Int, Vanish };

struct LifeCase {
    const char* name;
    Borrower borrower;
    Ending ending;
};

constexpr int k1200 = 0, k2400 = 1, kEven = 1;
const std::string kHeard = "ktq-sim: in:";

// The lines of a recording and whether its last one is whole.
struct Recording {
    std::vector<std::string> lines;
    bool endsWithNewline = false;
};

Recording ReadRecording(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Recording r;
    r.endsWithNewline = !text.empty() && text.back() == '\n';
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        r.lines.push_back(line);
    return r;
}

class LifecycleTest : public ::testing::TestWithParam<LifeCase> {
protected:
    void SetUp() override
    {
        // The monitor keeps its list in the configuration folder: a private one here.
        ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        CDialogEx::SetMessageBoxHook([this](const QString& text) { boxes << text; });
    }
    void TearDown() override
    {
        CDialogEx::SetMessageBoxHook(nullptr);
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Runs `tick` every few milliseconds until `done`: also inside a modal box's own
    // loop, where the test's code would be blocked.
    bool Drive(const std::function<void()>& tick, const std::function<bool()>& done, int ms)
    {
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, tick);
        ticker.start(5);
        return WaitUntil(done, ms);
    }

    TempDir dir{"dalvex-life"};
    QStringList boxes;
};

// Those ended by Esc on their own window go on with the main window; the rest end it.
bool EndsTheProgram(const LifeCase& c)
{
    return c.ending == Ending::CloseMain || c.ending == Ending::Term || c.ending == Ending::Int ||
           (c.ending == Ending::Esc && c.borrower == Borrower::Check);
}

TEST_P(LifecycleTest, EndsCleanlyAndLetsThePortGo)
{
    const LifeCase& c = GetParam();
    std::vector<std::string> args{"--no-publish", "--verbose"};
    if (c.borrower == Borrower::Search)
        args.insert(args.end(), {"--address", "200"}); // far along: the search runs a while
    if (c.borrower == Borrower::Check)
        args.insert(args.end(), {"--fault", "ignore-config"}); // slow probes at the new settings first
    SimProcess sim(KTQ_SIM_PATH, args);
    ASSERT_FALSE(sim.Path().empty());
    const QString port = QString::fromStdString(sim.Path());
    const std::string recording = dir.Path() + "/monitor.csv";

    auto dlg = std::make_unique<CDalvexDlg>();
    dlg->PresetPort(port);
    ASSERT_TRUE(dlg->Create());
    dlg->show();
    theApp.m_pMainWnd = dlg.get();
    EndOnSignal ending;

    auto click = [&](int id) {
        QTest::mouseClick(dlg->findChild<QAbstractButton*>(QString::number(id)), Qt::LeftButton);
    };
    auto combo = [&](int id) { return dlg->findChild<QComboBox*>(QString::number(id)); };
    QPointer<QDialog> about; // the modal box of the Box case

    // The borrower at work.
    switch (c.borrower) {
    case Borrower::Search:
        dlg->OnBnClickedSearch();
        dlg->Search()->StartSearch();
        break;
    case Borrower::Check:
        click(IDC_OPEN_PORT);
        ASSERT_TRUE(g_bComOpen);
        click(IDC_POLLING);
        combo(IDC_M1_BAUD)->setCurrentIndex(k1200);
        combo(IDC_M2_BAUD)->setCurrentIndex(k2400);
        combo(IDC_M1_PARITY)->setCurrentIndex(kEven);
        click(IDC_CONFIGURE_SLAVE);
        ASSERT_TRUE(dlg->ConfigChecking());
        break;
    case Borrower::Monitor: {
        dlg->ShowMonitor();
        CMonitorDlg* monitor = dlg->Monitor();
        monitor->AddModules({{1, 0, "a"}});
        ASSERT_TRUE(monitor->StartRecording(QString::fromStdString(recording)));
        monitor->StartPolling();
        ASSERT_TRUE(monitor->Polling());
        break;
    }
    case Borrower::Box:
        click(IDC_OPEN_PORT);
        ASSERT_TRUE(g_bComOpen);
        click(IDC_POLLING);
        QTimer::singleShot(0, dlg.get(), [&] { click(IDC_ABOUT); }); // runs until it is closed
        break;
    case Borrower::Commission:
        click(IDC_OPEN_PORT);
        ASSERT_TRUE(g_bComOpen);
        dlg->ShowCommission();
        dlg->Commission()->Start();
        ASSERT_TRUE(dlg->Commission()->Running());
        EXPECT_FALSE(g_bComOpen) << "lent";
        break;
    case Borrower::LoopCheck: {
        click(IDC_OPEN_PORT);
        ASSERT_TRUE(g_bComOpen);
        dlg->ShowLoopCheck();
        const std::string map = recording + ".map.csv";
        std::ofstream(map) << "address,channel,tag,signal,low,high,unit\n1,AI0,PT-1,4-20mA,0,16,bar\n";
        QString why;
        ASSERT_TRUE(dlg->LoopCheck()->LoadChannels(QString::fromStdString(map), &why)) << why.toStdString();
        dlg->LoopCheck()->Start();
        ASSERT_TRUE(dlg->LoopCheck()->Running()) << dlg->LoopCheck()->Status().toStdString();
        EXPECT_FALSE(g_bComOpen) << "lent";
        break;
    }
    }

    // Once it is seen at work, the ending comes.
    auto atWork = [&] {
        switch (c.borrower) {
        case Borrower::Search: return dlg->Search()->Searching() && sim.StderrLines(kHeard) >= 2;
        case Borrower::Check: return dlg->ConfigChecking() && dlg->PortLent();
        case Borrower::Monitor: return ReadRecording(recording).lines.size() >= 3;
        // Looking at the line before its frame.
        case Borrower::Commission: return dlg->Commission()->Running() && sim.StderrLines(kHeard) >= 5;
        case Borrower::LoopCheck: return dlg->LoopCheck()->Running() && sim.StderrLines(kHeard) >= 3;
        case Borrower::Box:
            if (!about)
                about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return about && about != dlg.get() && sim.StderrLines(kHeard) >= 1;
        }
        return false;
    };
    QPointer<QWidget> escTarget; // the About box goes with its Esc
    bool ended = false;
    auto end = [&] {
        ended = true;
        switch (c.ending) {
        case Ending::CloseMain: dlg->close(); break;
        case Ending::Esc:
            escTarget = c.borrower == Borrower::Search    ? static_cast<QWidget*>(dlg->Search())
                        : c.borrower == Borrower::Monitor ? static_cast<QWidget*>(dlg->Monitor())
                        : c.borrower == Borrower::Box     ? static_cast<QWidget*>(about.data())
                        : c.borrower == Borrower::Commission ? static_cast<QWidget*>(dlg->Commission())
                        : c.borrower == Borrower::LoopCheck  ? static_cast<QWidget*>(dlg->LoopCheck())
                                                          : static_cast<QWidget*>(dlg.get());
            QTest::keyClick(escTarget, Qt::Key_Escape);
            break;
        case Ending::Term: ::raise(SIGTERM); break;
        case Ending::Int: ::raise(SIGINT); break;
        case Ending::Vanish: sim.Stop(); break;
        }
    };
    // What stops with the ending: the borrower, and with the program all of it.
    auto stopped = [&] {
        if (EndsTheProgram(c) && dlg->isVisible())
            return false;
        switch (c.borrower) {
        case Borrower::Search: return !dlg->Search()->Searching();
        case Borrower::Check: return !dlg->ConfigChecking();
        case Borrower::Monitor: return !dlg->Monitor()->Polling() && !dlg->Monitor()->Recording();
        case Borrower::Box: return c.ending == Ending::Esc ? !about : !g_bComOpen;
        case Borrower::Commission: return !dlg->Commission()->Running();
        case Borrower::LoopCheck: return !dlg->LoopCheck()->Running();
        }
        return false;
    };
    const bool finished = Drive(
        [&] {
            if (!ended && atWork())
                end();
            // The box left up by an ending that does not close it is answered, as a
            // user would.
            if (ended && stopped() && about)
                about->reject();
        },
        [&] { return ended && stopped() && !about; }, 30000);
    ASSERT_TRUE(ended) << "the borrower was never seen at work";
    ASSERT_TRUE(finished) << "what borrowed the port did not stop";

    EXPECT_FALSE(dlg->PortLent()) << "the port was given back";
    if (c.ending == Ending::Esc && !EndsTheProgram(c)) {
        EXPECT_TRUE(dlg->isVisible()) << "Esc on another window leaves the main window open";
        EXPECT_FALSE(escTarget && escTarget->isVisible());
    }
    // Dalvex's own timers never ask for the port in a box.
    for (const QString& box : boxes)
        EXPECT_FALSE(box.contains("串口正由")) << box.toStdString();

    // The user ends the program where the ending did not.
    if (dlg->isVisible())
        dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    dlg.reset();
    theApp.m_pMainWnd = nullptr;
    EXPECT_FALSE(g_bComOpen);

    if (c.ending != Ending::Vanish) {
        // Every worker has ended with the window: nothing more reaches the module.
        const int heard = sim.StderrLines(kHeard);
        RunFor(300);
        EXPECT_EQ(sim.StderrLines(kHeard), heard) << "a request after the end";
        EXPECT_EQ(PortDiscovery::Probe(sim.Path()), PortDiscovery::State::Free) << "the port is free";
    }
    if (c.borrower == Borrower::Monitor) {
        const Recording r = ReadRecording(recording);
        ASSERT_GE(r.lines.size(), 3u);
        EXPECT_TRUE(r.endsWithNewline) << "the last row is whole";
        const auto columns = std::count(r.lines[0].begin(), r.lines[0].end(), ',');
        for (const std::string& line : r.lines)
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), columns) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Borrowers, LifecycleTest,
    ::testing::ValuesIn([] {
        std::vector<LifeCase> cases;
        const std::pair<Borrower, const char*> borrowers[] = {
            {Borrower::Search, "Search"}, {Borrower::Check, "Check"}, {Borrower::Monitor, "Monitor"}, {Borrower::Box, "Box"},
            {Borrower::Commission, "Commission"}, {Borrower::LoopCheck, "LoopCheck"}};
        const std::pair<Ending, const char*> endings[] = {{Ending::CloseMain, "CloseMain"}, {Ending::Esc, "Esc"},
                                                          {Ending::Term, "Term"},           {Ending::Int, "Int"},
                                                          {Ending::Vanish, "Vanish"}};
        static std::vector<std::string> names;
        names.reserve(std::size(borrowers) * std::size(endings));
        for (const auto& [borrower, b] : borrowers)
            for (const auto& [end, e] : endings) {
                names.push_back(std::string(b) + "_" + e);
                cases.push_back({names.back().c_str(), borrower, end});
            }
        return cases;
    }()),
    [](const auto& info) { return std::string(info.param.name); });

// The switch to a configured module's new settings is offered with "是" as the answer
// Enter gives; SIGTERM while the offer is up, with the module gone meanwhile, ends the
// program at once without trying the port again.
TEST_F(LifecycleTest, TermDuringTheSwitchOfferEndsWithoutReopening)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--verbose"});
    ASSERT_FALSE(sim.Path().empty());
    auto dlg = std::make_unique<CDalvexDlg>();
    dlg->PresetPort(QString::fromStdString(sim.Path()));
    ASSERT_TRUE(dlg->Create());
    dlg->show();
    theApp.m_pMainWnd = dlg.get();
    EndOnSignal ending;
    QTest::mouseClick(dlg->findChild<QAbstractButton*>(QString::number(IDC_OPEN_PORT)), Qt::LeftButton);
    ASSERT_TRUE(g_bComOpen);
    dlg->findChild<QComboBox*>(QString::number(IDC_M1_BAUD))->setCurrentIndex(4); // 19200
    dlg->SetLineCheck(false); // straight to the check and its offer
    QTest::mouseClick(dlg->findChild<QAbstractButton*>(QString::number(IDC_CONFIGURE_SLAVE)), Qt::LeftButton);
    EXPECT_EQ(CWnd::WidgetText(dlg->findChild<QWidget*>(QString::number(IDC_STATUS))), "配置帧已发送, 正在检查...")
        << "no success before the check has said so";

    QPointer<QMessageBox> offer;
    bool signalled = false;
    bool yesIsDefault = false;
    const bool done = Drive(
        [&] {
            if (!offer)
                offer = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (offer && !signalled) {
                signalled = true;
                yesIsDefault = offer->defaultButton() &&
                               offer->standardButton(offer->defaultButton()) == QMessageBox::Yes;
                sim.Stop(); // the module's line goes while the offer is up
                ::raise(SIGTERM);
            }
        },
        [&] { return signalled && !offer && !dlg->isVisible(); }, 20000);
    ASSERT_TRUE(done) << "the offer came: " << signalled;
    EXPECT_FALSE(dlg->ConfigChecking());
    EXPECT_FALSE(g_bComOpen) << "nothing was reopened on the way out";
    EXPECT_EQ(offer.data(), nullptr);
    EXPECT_TRUE(yesIsDefault) << "Enter switches";
    for (const QString& box : boxes)
        ADD_FAILURE() << "a box on the way out: " << box.toStdString();
    dlg.reset();
    theApp.m_pMainWnd = nullptr;
}

} // namespace

namespace {

// The window manager's close on the main window while a search runs, with the main
// window in its own modal loop as the program runs it: every try ends the loop, the
// search and the requests.
TEST(LifecycleModal, WindowManagerCloseDuringASearchEndsTheProgram)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--verbose", "--address", "200"});
    ASSERT_FALSE(sim.Path().empty());
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE(attempt);
        CDalvexDlg dlg;
        dlg.PresetPort(QString::fromStdString(sim.Path()));
        theApp.m_pMainWnd = &dlg;
        bool closed = false;
        int heardAtClose = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!dlg.isVisible() || closed)
                return;
            if (!dlg.Search()) {
                dlg.OnBnClickedSearch();
                dlg.Search()->StartSearch();
                return;
            }
            if (dlg.Search()->Searching() && sim.StderrLines(kHeard) >= 2 + attempt * 3) {
                closed = true;
                heardAtClose = sim.StderrLines(kHeard);
                // As the window system delivers it: to the native window.
                QCloseEvent close;
                QCoreApplication::sendEvent(dlg.windowHandle(), &close);
            }
        });
        driver.start(attempt % 4 + 1);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { dlg.EndDialog(-2); });
        guard.start(20000);
        const int result = dlg.DoModal();
        driver.stop();
        guard.stop();
        theApp.m_pMainWnd = nullptr;
        ASSERT_TRUE(closed) << "the search was never seen at work";
        EXPECT_NE(result, -2) << "the close did not end the window";
        EXPECT_FALSE(dlg.Search()->Searching());
        const int heard = sim.StderrLines(kHeard);
        RunFor(200);
        EXPECT_EQ(sim.StderrLines(kHeard), heard) << "a request after the end";
        EXPECT_LE(heardAtClose, heard);
    }
}

} // namespace
