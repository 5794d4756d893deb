// The windows in English and in Chinese: the locale at start, the texts a technician
// expects, nothing Chinese left in English, the layout holding English texts, Qt's own
// texts following, and the window menu's choice switching every open window at once,
// kept in the settings file.

#include "DeadlineSlack.h"
#include "FactoryLine.h"
#include "HexBytes.h"
#include "LoopbackPort.h"
#include "Pty.h"
#include "QtWait.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "TextWalk.h"
#include "WindowFixture.h"

#include "app/CAboutDlg.h"
#include "commission/CCommissionDlg.h"
#include "lang/LanguageMenu.h"
#include "lang/LanguageSwitch.h"
#include "modbus/modbusRTU.h"
#include "monitor/CMonitorDlg.h"
#include "search/CSearchDlg.h"
#include "trend/CTrendPlot.h"
#include "trend/CWaveformDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// The language menu names each language in its own words, in either language.
bool LanguageMenuOwnText(const SeenText& seen)
{
    return seen.text == QStringLiteral("&Language / 语言") || seen.text == QStringLiteral("中文(&Z)");
}

QList<SeenText> ChineseLeft(const QList<SeenText>& seen)
{
    QList<SeenText> left;
    for (const SeenText& s : ChineseIn(seen))
        if (!LanguageMenuOwnText(s))
            left.push_back(s);
    return left;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void DeliverLanguageChange()
{
    // Qt posts the change to each top-level window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// What the configuration check says, in the window's language: that it is checking,
// a module found where both ports have the same settings, and a port set to ASCII as
// chosen; the ASCII question whole, to its last word.
struct CheckTexts {
    const char* checking;
    const char* bothPorts;   // the start of the switch offer
    const char* asciiChosen; // the verdict
    const char* askEnds;     // how the ASCII question ends
};

// The real main window, started with `locale` as the only locale variable and a
// settings file of its own.
class LocaleWindow : public WindowFixture<> {
protected:
    explicit LocaleWindow(const char* locale) : m_locale(locale) {}
    void SetUp() override
    {
        for (const char* name : kVariables) {
            if (const char* v = std::getenv(name))
                m_saved.emplace_back(name, v);
            ::unsetenv(name);
        }
        ::setenv("LANG", m_locale, 1);
        // The monitor keeps its list in the configuration folder: a private one.
        if (const char* v = std::getenv("XDG_CONFIG_HOME"))
            m_savedConfig = v;
        ::setenv("XDG_CONFIG_HOME", m_settings.Path().c_str(), 1);
        settingsPath = m_settings.Path() + "/dalvex/settings.conf";
        LanguageSwitch::SetSettingsPath(settingsPath);
        LanguageSwitch::Start();
        WindowFixture::SetUp();
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        LanguageSwitch::Apply(Language::Chinese);
        DeliverLanguageChange();
        for (const char* name : kVariables)
            ::unsetenv(name);
        for (const auto& [name, value] : m_saved)
            ::setenv(name.c_str(), value.c_str(), 1);
        m_savedConfig ? ::setenv("XDG_CONFIG_HOME", m_savedConfig->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    }

    // The About box as it shows, run modally from the button.
    // `cut`: the labels whose text the box does not show whole.
    QList<SeenText> AboutBoxTexts(QStringList* cut = nullptr)
    {
        QList<SeenText> seen;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
                seen = VisibleTexts(box);
                for (const QLabel* label : box->findChildren<QLabel*>())
                    if (cut && !label->text().isEmpty() &&
                        (label->width() < label->sizeHint().width() || label->geometry().right() >= box->width()))
                        *cut << label->text();
                box->close();
            }
        });
        timer.start(10);
        Click(IDC_ABOUT);
        return seen;
    }
    // The search window for a typed port, opened from the main window.
    CSearchDlg* OpenSearch()
    {
        Type(IDC_PORT, "ttyDalvexTyped");
        Click(IDC_SEARCH);
        return dlg->Search();
    }
    // The monitor for a typed port, opened from the main window, with two modules.
    CMonitorDlg* OpenMonitor()
    {
        Type(IDC_PORT, "ttyDalvexTyped");
        dlg->ShowMonitor();
        CMonitorDlg* monitor = dlg->Monitor();
        if (monitor)
            monitor->AddModules({{5, 0, "A"}, {6, 2, ""}});
        return monitor;
    }
    void ExpectCheckTexts(const CheckTexts& t)
    {
        // The simulator is a process a loaded machine may hold up past a reply's deadline.
        const DeadlineSlack slack;
        SimProcess sim(KTQ_SIM_PATH, {"--no-publish"});
        ASSERT_FALSE(sim.Path().empty());
        ASSERT_TRUE(Open(sim.Path()));
        dlg->SetLineCheck(false); // the texts of the check after the frame
        answer = false; // keep the port where it is
        Click(IDC_CONFIGURE_SLAVE); // both ports RTU 9600 Even: one read for both
        EXPECT_EQ(Text(IDC_STATUS), t.checking);
        ASSERT_TRUE(WaitUntil([&] { return !dlg->ConfigChecking() && !dlg->PortLent(); }, 30000));
        ASSERT_EQ(questions.size(), 1) << Text(IDC_STATUS).toStdString();
        EXPECT_TRUE(questions[0].startsWith(t.bothPorts)) << questions[0].toStdString();

        Choose(IDC_M1_MODE, 0); // ASCII, confirmed
        answer = true;
        Click(IDC_CONFIGURE_SLAVE);
        ASSERT_EQ(questions.size(), 2);
        EXPECT_TRUE(questions[1].endsWith(t.askEnds)) << questions[1].toStdString();
        ASSERT_TRUE(WaitUntil([&] { return !dlg->ConfigChecking() && !dlg->PortLent(); }, 8000));
        EXPECT_EQ(Text(IDC_STATUS).section('\n', 0, 0), t.asciiChosen);
        Click(IDC_OPEN_PORT);
    }
    LanguageMenu* Menu() const { return dlg->findChild<LanguageMenu*>(); }
    void Pick(const QString& entry)
    {
        // An entry as read, without its keyboard letter.
        static const QRegularExpression letter(QStringLiteral("\\(&.\\)|&"));
        for (QAction* a : Menu()->actions())
            if (QString(a->text()).remove(letter) == entry)
                a->trigger();
        DeliverLanguageChange();
    }

    std::string settingsPath;

private:
    static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    const char* m_locale;
    TempDir m_settings{"dalvex-language"};
    std::vector<std::pair<std::string, std::string>> m_saved;
    std::optional<std::string> m_savedConfig;
};

class EnglishWindow : public LocaleWindow {
protected:
    EnglishWindow() : LocaleWindow("en_US.UTF-8") {}
};

class PlainCWindow : public LocaleWindow {
protected:
    PlainCWindow() : LocaleWindow("C") {}
};

TEST_F(EnglishWindow, TemplateTextsReadAsATechnicianExpects)
{
    EXPECT_EQ(LanguageSwitch::Current(), Language::English);
    const std::pair<int, const char*> controls[] = {
        {IDC_OPEN_PORT, "Open port"}, {IDC_QUERY_SLAVE, "Query"},   {IDC_CONFIGURE_SLAVE, "Configure"},
        {IDC_POLLING, "Polling"},     {IDC_CLEAR_DATA, "Clear data"}, {IDC_WAVEFORM, "Trend"},
        {IDC_SEARCH, "Search modules"}, {IDC_ABOUT, "About"},        {IDC_RESET_STATS, "Reset"},
    };
    for (auto [id, text] : controls)
        EXPECT_EQ(Text(id), text) << id;
    // "Node" is the Chinese window's word for no parity; English says None.
    for (int id : {IDC_PARITY, IDC_M1_PARITY, IDC_M2_PARITY}) {
        EXPECT_EQ(Combo(id)->itemText(0), "None") << id;
        EXPECT_EQ(Combo(id)->currentText(), "Even") << id;
    }
    EXPECT_EQ(dlg->windowTitle(), "Dalvex V3.0");
    QStringList entries;
    for (QAction* a : dlg->GetSystemMenu(FALSE)->actions())
        entries << a->text();
    EXPECT_EQ(entries, QStringList({"Mi&nimize", "&Close", "&Language / 语言", "", "&Search modules...",
                                    "&Module monitor...", "Commission mo&dules...", "Loop chec&k...",
                                    "&About Dalvex V3.0..."}));
}

TEST_F(EnglishWindow, AboutBoxAndSearchWindowHoldNoChinese)
{
    QStringList cut;
    const QList<SeenText> about = AboutBoxTexts(&cut);
    ASSERT_FALSE(about.isEmpty());
    EXPECT_EQ(cut, QStringList()) << "every line whole, inside the box";
    EXPECT_EQ(about.first().text, "About Dalvex V3.0");
    EXPECT_EQ(ChineseLeft(about), QList<SeenText>());

    CSearchDlg* search = OpenSearch();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->windowTitle(), "Search modules - ttyDalvexTyped");
    EXPECT_EQ(ChineseLeft(VisibleTexts(search)), QList<SeenText>());

    // Its own refusal, for a port not chosen.
    CSearchDlg lone;
    lone.StartSearch();
    EXPECT_EQ(lone.Status(), "First choose or type a serial port in the main window (\"Port\")");
}

TEST_F(EnglishWindow, QtsOwnDialogsSpeakEnglish)
{
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

TEST_F(PlainCWindow, QtsOwnDialogsSpeakChinese)
{
    EXPECT_EQ(LanguageSwitch::Current(), Language::Chinese);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "查找范围：");
}

TEST_F(EnglishWindow, ControlsKeepInsideTheWindowAndTextsFit)
{
    ExpectControlsInsideAndTextsFit();
}

TEST_F(EnglishWindow, TrendWindowHoldsNoChinese)
{
    Click(IDC_WAVEFORM);
    CWaveformDlg* trend = dlg->Waveform();
    ASSERT_TRUE(trend->isVisible());
    EXPECT_EQ(trend->windowTitle(), "Trend");
    EXPECT_EQ(ChineseLeft(VisibleTexts(trend)), QList<SeenText>());
    // The readout under the mouse, before and after a failed reading.
    const int middle = trend->Plot()->width() / 2;
    EXPECT_FALSE(HasCjk(trend->Plot()->ReadoutAt(middle)));
    trend->AddGap();
    EXPECT_EQ(trend->Plot()->ReadoutAt(trend->Plot()->width() - 2).section('\n', 1), "No reply");
}

// The main window from the start through the outcomes of its commands: every box,
// question and status in English, and those a technician reads most, word for word.
TEST_F(EnglishWindow, MainWindowSpeaksEnglishInEveryOutcome)
{
    EXPECT_EQ(ChineseLeft(VisibleTexts(dlg.get())), QList<SeenText>());
    EXPECT_EQ(Text(IDC_LINE_STATS),
              "Sent 0 OK 0 No reply 0 Late 0 CRC 0 Addr 0 Exc 0 Other 0 RTT -");
    QStringList statuses;

    Click(IDC_QUERY_SLAVE);
    Type(IDC_PORT, "");
    Click(IDC_OPEN_PORT);
    Type(IDC_M1_BAUD, "12345");
    Click(IDC_CONFIGURE_SLAVE);
    Choose(IDC_M1_BAUD, 3);
    EXPECT_EQ(boxes, QStringList({"Open the serial port first", "Choose or type a serial port name",
                                  "M1 baud: no valid choice, configuration not sent"}));
    Type(IDC_PORT, "/dev/ttyDalvexNowhere");
    Click(IDC_OPEN_PORT);
    statuses << Text(IDC_STATUS);
    // A gateway that refuses: its box and status in English too.
    Type(IDC_PORT, QStringLiteral("tcp://127.0.0.1:%1").arg(FreeLoopbackPort()));
    Click(IDC_OPEN_PORT);
    EXPECT_TRUE(Text(IDC_STATUS).startsWith("Cannot connect to tcp://127.0.0.1:")) << Text(IDC_STATUS).toStdString();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.back(), Text(IDC_STATUS));
    statuses << Text(IDC_STATUS);

    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    EXPECT_EQ(Text(IDC_OPEN_PORT), "Close port");
    EXPECT_EQ(Text(IDC_STATUS), "Opened serial port " + QString::fromStdString(pty.path));
    Click(IDC_QUERY_SLAVE);
    EXPECT_EQ(Text(IDC_STATUS), "Querying the module...");
    dlg->OnLineEvent(LineNoReply{});
    EXPECT_EQ(Text(IDC_STATUS), "No reply from module (address 1, 9600 Even)");
    std::vector<std::uint8_t> exception = {0x01, 0x84, 0x02, 0, 0};
    modbusRTU::appendCrc(exception.data(), 3);
    Deliver(exception);
    EXPECT_EQ(Text(IDC_STATUS), "Exception code 2 (illegal data address)!");
    Deliver(Bytes("01 04 02 00"));
    EXPECT_EQ(Text(IDC_STATUS), "Reply not understood...");
    Choose(IDC_M1_MODE, 0); // ASCII: asked first, and declined
    Click(IDC_CONFIGURE_SLAVE);
    Choose(IDC_M1_MODE, 1);
    EXPECT_EQ(Text(IDC_STATUS), "Configuration not sent");
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("M1 will be set to ASCII mode")) << questions[0].toStdString();
    QTest::qWait(50); // the worker's notice of the frames sent
    Click(IDC_OPEN_PORT);
    EXPECT_EQ(Text(IDC_OPEN_PORT), "Open port");
    statuses << Text(IDC_STATUS);

    for (const QStringList* said : {&boxes, &questions, &statuses})
        for (const QString& text : *said)
            EXPECT_FALSE(HasCjk(text)) << text.toStdString();
    EXPECT_EQ(ChineseLeft(VisibleTexts(dlg.get())), QList<SeenText>());
}

TEST_F(EnglishWindow, ConfigurationCheckSpeaksEnglish)
{
    ExpectCheckTexts({"Configuration frame sent, checking...",
                             "Module configured: it answers at address 1 (9600, Even, M1/M2)",
                             "Configuration frame sent: M1 is now in ASCII mode as chosen and no longer answers in "
                             "RTU; no answer at the new settings of M2",
                             "Send the configuration anyway?"});
}

TEST_F(PlainCWindow, ConfigurationCheckSpeaksChinese)
{
    ExpectCheckTexts({"配置帧已发送, 正在检查...", "配置成功: 模块在地址 1 应答 (9600, Even, M1/M2)",
                             "配置帧已发送: M1已按所选设为ASCII模式, 该端口不再以RTU应答; M2的新设置下无应答",
                             "仍要发送配置?"});
}

TEST_F(EnglishWindow, MonitorWindowSpeaksEnglish)
{
    CMonitorDlg* monitor = OpenMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->windowTitle(), "Module monitor - ttyDalvexTyped");
    EXPECT_EQ(ChineseLeft(VisibleTexts(monitor)), QList<SeenText>());

    // A list that cannot be read says why, line and all.
    const TempDir files("dalvex-lists");
    const QString bad = QString::fromStdString(files.Path()) + "/bad.conf";
    {
        std::ofstream out(bad.toStdString());
        out << "3\t8I\tA\n4\t9X\tB\n";
    }
    QString error;
    EXPECT_FALSE(monitor->ImportList(bad, &error));
    EXPECT_EQ(error, "Module list " + bad + ": Line 2: type \"9X\" is not valid, it must be 8I, 8V or 4V4I");
    EXPECT_EQ(monitor->Status(), "Import failed, the list is unchanged: " + error);
    // A count in its own form: one module, two modules.
    const QString one = QString::fromStdString(files.Path()) + "/one.conf";
    std::ofstream(one.toStdString()) << "3\t8I\tA\n";
    EXPECT_TRUE(monitor->ImportList(one));
    EXPECT_EQ(monitor->Status(), "Imported 1 module: " + one);
    EXPECT_TRUE(monitor->PeriodText().startsWith("9600 bps: 1 module needs")) << monitor->PeriodText().toStdString();
    monitor->StartPolling(); // no port to poll on: refused with a reason
    EXPECT_FALSE(HasCjk(monitor->Status())) << monitor->Status().toStdString();
}

// What a file dialog of the trend window shows and where it starts; it is answered with
// `answer` (a path to save to, or nothing to cancel).
struct FileDialogSeen {
    QString folder;
    QList<SeenText> texts;
};

// `stamped`: the dialog suggests a name stamped with the time, waited for before answering.
FileDialogSeen AnswerFileDialog(const std::function<void()>& open, const QString& answer, bool stamped = true)
{
    FileDialogSeen seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The dialog puts its suggested name (stamped with the time) in place a moment
        // after it shows; an answer given before that would be overwritten by it.
        static const QRegularExpression stamp(QStringLiteral("\\d{8}-\\d{6}"));
        if (!box || (stamped && !stamp.match(QFileInfo(box->selectedFiles().value(0)).fileName()).hasMatch()))
            return;
        timer.stop();
        seen.folder = box->directory().absolutePath();
        seen.texts = VisibleTexts(box);
        if (answer.isEmpty()) {
            box->reject();
            return;
        }
        // The folder first, then the name in it: a whole path handed over at once is
        // taken only once the dialog's folder view has caught up, which a busy machine
        // may not have reached by the time Save is pressed.
        // Typed into the name box, as a user would; Save then takes what it holds.
        auto* name = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(answer);
        static_cast<QDialog*>(box)->accept(); // as the Save button does
    });
    timer.start(10);
    open();
    return seen;
}

// Qt's own file dialog in the window's language, starting in the user's documents and
// then where the last file went.
TEST_F(EnglishWindow, FileDialogsSpeakTheLanguageAndStartInTheDocumentsOrTheLastFolder)
{
    const TempDir home("dalvex-home");
    const QString documents = QString::fromStdString(home.Path()) + "/Documents";
    const QString elsewhere = QString::fromStdString(home.Path()) + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(elsewhere));
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.Path().c_str(), 1);

    Click(IDC_WAVEFORM);
    auto* exportCsv = dlg->Waveform()->findChild<QPushButton*>("exportCsvButton");
    const FileDialogSeen first = AnswerFileDialog([&] { exportCsv->click(); }, elsewhere + "/trend.csv");
    EXPECT_EQ(first.folder, documents);
    EXPECT_EQ(ChineseLeft(first.texts), QList<SeenText>());
    EXPECT_TRUE(std::filesystem::exists((elsewhere + "/trend.csv").toStdString()));
    const FileDialogSeen second = AnswerFileDialog([&] { exportCsv->click(); }, QString());
    EXPECT_EQ(second.folder, elsewhere);
    // The monitor's recording, on its own; the commissioning list's export and labels.
    auto* record = OpenMonitor()->findChild<QPushButton*>("record");
    EXPECT_EQ(AnswerFileDialog([&] { record->click(); }, QString()).folder, documents);
    dlg->ShowCommission();
    for (const char* button : {"export", "printLabels"}) {
        auto* choose = dlg->Commission()->findChild<QPushButton*>(button);
        EXPECT_EQ(AnswerFileDialog([&] { choose->click(); }, QString(), false).folder, documents) << button;
    }

    // Chinese now: Qt's own words too.
    Pick("中文");
    const FileDialogSeen chinese = AnswerFileDialog([&] { exportCsv->click(); }, QString());
    EXPECT_TRUE(std::any_of(chinese.texts.begin(), chinese.texts.end(),
                            [](const SeenText& t) { return t.text == "查找范围："; }));
    ::setenv("HOME", oldHome.c_str(), 1);
}

// Switching at run time gives exactly the windows that starting in that language gives,
// and switching back gives the Chinese windows as they were.
TEST_F(PlainCWindow, MenuChoiceSwitchesEveryOpenWindowAndIsKept)
{
    CSearchDlg* search = OpenSearch();
    ASSERT_NE(search, nullptr);
    Click(IDC_WAVEFORM);
    CWaveformDlg* trend = dlg->Waveform();
    CMonitorDlg* monitor = OpenMonitor();
    ASSERT_NE(monitor, nullptr);
    dlg->ShowCommission();
    CCommissionDlg* commission = dlg->Commission();
    const QList<SeenText> chineseCommission = VisibleTexts(commission);
    const QList<SeenText> chineseMonitor = VisibleTexts(monitor);
    const QList<SeenText> chineseMain = VisibleTexts(dlg.get());
    const QList<SeenText> chineseSearch = VisibleTexts(search);
    const QList<SeenText> chineseTrend = VisibleTexts(trend);
    EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
    for (const auto* seen : {&chineseMain, &chineseSearch, &chineseTrend, &chineseMonitor})
        EXPECT_GT(ChineseIn(*seen).size(), 3); // the walk reads what a user reads

    Pick("English");
    EXPECT_EQ(LanguageSwitch::Current(), Language::English);
    EXPECT_EQ(FileText(settingsPath), "language=en\n");
    EXPECT_TRUE(Menu()->actions()[1]->isChecked());
    const QList<SeenText> switchedMain = VisibleTexts(dlg.get());
    const QList<SeenText> switchedSearch = VisibleTexts(search);
    const QList<SeenText> switchedTrend = VisibleTexts(trend);
    const QList<SeenText> switchedMonitor = VisibleTexts(monitor);
    const QList<SeenText> switchedCommission = VisibleTexts(commission);
    EXPECT_EQ(Text(IDC_OPEN_PORT), "Open port");
    {
        // A window opened in English now, in the same state.
        CDalvexDlg fresh;
        ASSERT_TRUE(fresh.Create());
        fresh.findChild<QComboBox*>(QString::number(IDC_PORT))->setEditText("ttyDalvexTyped");
        EXPECT_EQ(switchedMain, VisibleTexts(&fresh));
        CSearchDlg freshSearch;
        freshSearch.SetPort(At("ttyDalvexTyped"), 0, 0, 1);
        EXPECT_EQ(switchedSearch, VisibleTexts(&freshSearch));
        CWaveformDlg freshTrend;
        EXPECT_EQ(switchedTrend, VisibleTexts(&freshTrend));
        CMonitorDlg freshMonitor(nullptr, monitor->ListPath());
        freshMonitor.SetPort("ttyDalvexTyped", 3, 1); // 9600 Even, as the main window hands it
        EXPECT_EQ(switchedMonitor, VisibleTexts(&freshMonitor));
        CCommissionDlg freshCommission;
        freshCommission.show();
        EXPECT_EQ(switchedCommission, VisibleTexts(&freshCommission));
    }

    Pick("中文");
    EXPECT_EQ(FileText(settingsPath), "language=zh\n");
    EXPECT_EQ(VisibleTexts(dlg.get()), chineseMain);
    EXPECT_EQ(VisibleTexts(search), chineseSearch);
    EXPECT_EQ(VisibleTexts(trend), chineseTrend);
    EXPECT_EQ(VisibleTexts(monitor), chineseMonitor);
    EXPECT_EQ(VisibleTexts(commission), chineseCommission);

    // Following the system again: C reads Chinese.
    Pick("跟随系统");
    EXPECT_EQ(FileText(settingsPath), "language=system\n");
    EXPECT_EQ(LanguageSwitch::Current(), Language::Chinese);
    EXPECT_TRUE(Menu()->actions().last()->isChecked());
}

// Texts that follow a state keep following it across a switch: the open port's button,
// the type's units, the figures.
TEST_F(PlainCWindow, StateTextsSurviveASwitch)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    Choose(IDC_TYPE, 2);
    emit Combo(IDC_TYPE)->activated(2);
    Click(IDC_QUERY_SLAVE);
    const std::pair<const char*, std::array<QString, 4>> languages[] = {
        {"English", {"Close port", "Unit: V", "Unit: mA", "Sent 1 OK 0"}},
        {"中文", {"关闭串口", "单位: V", "单位: mA", "请求1 正常0"}},
    };
    for (const auto& [entry, shown] : languages) {
        SCOPED_TRACE(entry);
        Pick(entry);
        EXPECT_EQ(Text(IDC_OPEN_PORT), shown[0]);
        EXPECT_EQ(Text(IDC_UNIT_LEFT), shown[1]);
        EXPECT_EQ(Text(IDC_UNIT_RIGHT), shown[2]);
        EXPECT_TRUE(Text(IDC_LINE_STATS).startsWith(shown[3])) << Text(IDC_LINE_STATS).toStdString();
        EXPECT_EQ(Combo(IDC_TYPE)->currentText(), "KTQ-4V4I");
        EXPECT_TRUE(g_bComOpen);
    }
    Click(IDC_OPEN_PORT);
}

// "逐个编址" says what it says now in the language chosen now, a run's status included,
// and back; opened again, it asks for a module rather than telling how the last run ended.
TEST_F(PlainCWindow, CommissioningStatusesFollowTheLanguage)
{
    const TempDir folder("dalvex-language-commission");
    const std::string fifo = folder.Path() + "/control";
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--control", fifo});
    ASSERT_FALSE(sim.Path().empty()) << sim.Stderr();
    Type(IDC_PORT, QString::fromStdString(sim.Path()));
    dlg->ShowCommission();
    CCommissionDlg* commission = dlg->Commission();
    const QString prompt = commission->Status();
    EXPECT_EQ(prompt, "连接一个出厂设置的模块, 然后按\"开始\"");

    struct Said {
        std::function<void()> then; // what the technician does next
        const char* chinese;        // the status begins so
        const char* english;
    };
    const Said steps[] = {
        {[] {}, "连接一个出厂设置的模块", "Connect a module with its factory settings"},
        {[&] {
             commission->Start();
             ASSERT_TRUE(WaitUntil([&] { return commission->Status().contains("等待连接模块"); }, 30000))
                 << commission->Status().toStdString();
         },
         "已验证 0 个模块  |  等待连接模块 (", "0 modules verified  |  Waiting for a module to be connected ("},
        {[&] { commission->Stop(); }, "已停止 (本次已验证 0 个模块)", "Stopped (0 modules verified in this run)"},
    };
    for (const Said& step : steps) {
        SCOPED_TRACE(step.chinese);
        step.then();
        const QString chinese = commission->Status();
        EXPECT_TRUE(chinese.startsWith(QString::fromUtf8(step.chinese))) << chinese.toStdString();
        Pick("English");
        EXPECT_TRUE(commission->Status().startsWith(step.english)) << commission->Status().toStdString();
        EXPECT_EQ(ChineseLeft(VisibleTexts(commission)), QList<SeenText>());
        Pick("中文");
        EXPECT_EQ(commission->Status(), chinese);
    }

    // Closed with Esc and opened again.
    commission->reject();
    dlg->ShowCommission();
    EXPECT_EQ(commission->Status(), prompt);
}

TEST_F(PlainCWindow, SavedChoiceOverridesTheLocaleAtStart)
{
    Pick("English");
    LanguageSwitch::Apply(Language::Chinese); // as at the next start, before reading it
    EXPECT_EQ(LanguageSwitch::Start(), Language::English);
    ::setenv("LANG", "en_US.UTF-8", 1);
    Pick("中文");
    EXPECT_EQ(LanguageSwitch::Start(), Language::Chinese);
}

} // namespace
