/*
 * Drives the program's main window: opens a serial port or gateway, queries one module by hand or
 * on a timer, configures it, and opens the search, trend, monitor, commissioning and loop check
 * windows. Commands go down to m_session; worker events enter through OnLineEvent and results
 * return as session signals, which fill the member values that UpdateData(FALSE) then shows.
 * g_bComOpen says whether the port is open. Borrowers take the port through m_loan: LendPort
 * closes it and TakePortBack reopens it from the lists. OnInitDialog must run before the handlers,
 * and Shutdown ends the work once.
 */
#include "app/CDalvexDlg.h"

#include "app/CAboutDlg.h"
#include "app/CDalvexApp.h"
#include "commission/CCommissionDlg.h"
#include "dialog/AccessibleStatus.h"
#include "loopcheck/CLoopCheckDlg.h"
#include "common/LinkConnect.h"
#include "lang/LanguageMenu.h"
#include "lang/Translated.h"
#include "line/ConfigRefusal.h"
#include "line/LineText.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "monitor/CMonitorDlg.h"
#include "qtline/ModuleLine.h"
#include "records/ChannelMapFile.h"
#include "res/DialogTemplates.h"
#include "search/CSearchDlg.h"
#include "serial/CThreadCom.h"
#include "trend/CWaveformDlg.h"

#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QProgressDialog>
#include <QUrl>

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollPeriodMs = 1000;
// Both caps count characters of text, not bytes from the line. They are compared before new text
// is added, so either area can run past its cap by one addition.
constexpr int kReceiveAreaCap = 1000;
constexpr int kStatusCap = 50000;

// These texts are kept untranslated and go through tr() at each use, so they follow a language
// change made while the window is up.
const char* const kQuerying = QT_TRANSLATE_NOOP("CDalvexDlg", "查询从机数据···"); // U+00B7 three times
const char* const kParseError = QT_TRANSLATE_NOOP("CDalvexDlg", "解析数据出错···");
const char* const kPortNotOpen = QT_TRANSLATE_NOOP("CDalvexDlg", "检查串口是否打开");

// Names the configuration field that has no valid selection, for the message in
// OnBnClickedConfigureSlave. The switch has no default case; a value outside the list falls
// through to an empty string.
QString FieldLabel(KtqModule::ConfigField field)
{
    switch (field) {
    case KtqModule::ConfigField::LocalAddress: return CDalvexDlg::tr("本机地址");
    case KtqModule::ConfigField::M1Mode: return CDalvexDlg::tr("M1模式");
    case KtqModule::ConfigField::M1Parity: return CDalvexDlg::tr("M1校验位");
    case KtqModule::ConfigField::M1Baud: return CDalvexDlg::tr("M1波特率");
    case KtqModule::ConfigField::M2Mode: return CDalvexDlg::tr("M2模式");
    case KtqModule::ConfigField::M2Parity: return CDalvexDlg::tr("M2校验位");
    case KtqModule::ConfigField::M2Baud: return CDalvexDlg::tr("M2波特率");
    }
    return {};
}

// The unit depends on the module type and the channel. The window has two unit labels, and the
// callers pass channel 0 for the left one and channel 4 for the right one.
QString UnitLabel(int typeIndex, int channel)
{
    return CDalvexDlg::tr("单位: ") +
           QString::fromLatin1(KtqModule::UnitText(KtqModule::UnitOf(typeIndex, channel)));
}

const char* const kSearchMenu = QT_TRANSLATE_NOOP("CDalvexDlg", "搜索模块(&S)...");
const char* const kMonitorMenu = QT_TRANSLATE_NOOP("CDalvexDlg", "多模块监视(&M)...");
const char* const kCommissionMenu = QT_TRANSLATE_NOOP("CDalvexDlg", "逐个编址(&D)...");
const char* const kLoopCheckMenu = QT_TRANSLATE_NOOP("CDalvexDlg", "回路校验(&K)...");

} // namespace

// The icon is loaded here but set on the window in OnInitDialog. Controls are not bound yet at
// this point, so list filling and signal connections wait for OnInitDialog as well.
CDalvexDlg::CDalvexDlg(QWidget* pParent) : CDialogEx(IDD_DALVEX_DIALOG, pParent)
{
    setObjectName(QStringLiteral("mainDialog"));
    m_hIcon = CDalvexApp::LoadIcon(IDR_MAINFRAME);
}

// OnOK and OnCancel have normally run Shutdown already, and the second call returns at once. This
// one covers a dialog destroyed without either of them.
CDalvexDlg::~CDalvexDlg()
{
    Shutdown();
}

// Binds controls and members in both directions: UpdateData(TRUE) reads the boxes into the
// members, UpdateData(FALSE) writes the members back. A handler that changes m_AI, m_strSendArea
// or m_strReceiveArea therefore shows nothing until it calls UpdateData(FALSE), and that call
// rewrites the other bound texts too.
void CDalvexDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_STATUS, m_editStatus);
    DDX_Text(pDX, IDC_RECEIVE_AREA, m_strReceiveArea);
    DDX_Text(pDX, IDC_SEND_AREA, m_strSendArea);
    DDX_Control(pDX, IDC_PORT, m_comboPort);
    DDX_Control(pDX, IDC_PARITY, m_comboParity);
    DDX_Control(pDX, IDC_MODULE_ADDR, m_comboModuleAddr);
    DDX_Control(pDX, IDC_TYPE, m_comboType);
    for (int k = 0; k < KtqModule::kChannels; ++k)
        DDX_Text(pDX, kChannelBoxIds[k], m_AI[k]);
    DDX_Check(pDX, IDC_POLLING, m_bPolling);
    DDX_Control(pDX, IDC_QUERY_SLAVE, m_btnQuery);
    DDX_Control(pDX, IDC_POLLING, m_btnPolling);
    DDX_Control(pDX, IDC_CONFIGURE_SLAVE, m_btnConfigure);
    DDX_Control(pDX, IDC_M1_PARITY, m_comboM1Parity);
    DDX_Control(pDX, IDC_M1_BAUD, m_comboM1Baud);
    DDX_Control(pDX, IDC_M1_MODE, m_comboM1Mode);
    DDX_Control(pDX, IDC_M2_PARITY, m_comboM2Parity);
    DDX_Control(pDX, IDC_M2_BAUD, m_comboM2Baud);
    DDX_Control(pDX, IDC_M2_MODE, m_comboM2Mode);
    DDX_Control(pDX, IDC_LOCAL_ADDR, m_comboLocalAddr);
    DDX_Control(pDX, IDC_BAUD, m_comboBaud);
    DDX_Control(pDX, IDC_RECEIVE_AREA, m_editReceive);
}

const AFX_MSGMAP_ENTRY* CDalvexDlg::GetMessageMap() const
{
    // System commands, painting and device changes reach their handlers directly; the
    // worker's events come typed, through OnLineEvent.
    static const AFX_MSGMAP_ENTRY map[] = {
        ON_BN_CLICKED(IDC_RESET_STATS, &CDalvexDlg::OnBnClickedResetStats),
        ON_BN_CLICKED(IDC_SEARCH, &CDalvexDlg::OnBnClickedSearch),
        ON_CBN_SELCHANGE(IDC_TYPE, &CDalvexDlg::OnCbnSelchangeType),
        ON_CBN_SELCHANGE(IDC_PORT, &CDalvexDlg::OnCbnSelchangePort),
        ON_BN_CLICKED(IDC_OPEN_PORT, &CDalvexDlg::OnBnClickedOpenPort),
        ON_BN_CLICKED(IDC_QUERY_SLAVE, &CDalvexDlg::OnBnClickedQuerySlave),
        ON_BN_CLICKED(IDC_CLEAR_DATA, &CDalvexDlg::OnBnClickedClearData),
        ON_BN_CLICKED(IDC_WAVEFORM, &CDalvexDlg::OnBnClickedWaveform),
        ON_BN_CLICKED(IDC_POLLING, &CDalvexDlg::OnBnClickedPolling),
        ON_BN_CLICKED(IDC_CONFIGURE_SLAVE, &CDalvexDlg::OnBnClickedConfigureSlave),
        ON_BN_CLICKED(IDC_ABOUT, &CDalvexDlg::OnBnClickedAbout),
        ON_NOTIFY_CLICK(IDC_SHOP_LINK, &CDalvexDlg::OnNMClickShopLink),
        ON_NOTIFY_CLICK(IDC_SITE_LINK, &CDalvexDlg::OnNMClickSiteLink),
        END_MESSAGE_MAP(),
    };
    return map;
}

// The order matters: the lists are filled and selected before the trend window and LoadChannels
// read the type and address from them, and the trend window exists before LoadChannels hands it
// its channels. The session and the loan are connected once these are in place.
BOOL CDalvexDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();

    // The window's own menu: the language beside minimise and close; the search and
    // the About entry after a separator.
    if (GetSystemMenu(FALSE)) {
        auto* languages = new LanguageMenu(this);
        GetSystemMenu(FALSE)->addMenu(languages);
        connect(languages, &LanguageMenu::notSaved, this,
                [this](const QString& why) { SetStatus(tr("语言选择未能保存: %1").arg(why)); });
        // The menu entries below, the search included, are added only when the About text is not
        // empty.
        const QString strAboutMenu = TemplateText(LoadResString(IDS_ABOUTBOX));
        if (!strAboutMenu.isEmpty()) {
            AppendSystemMenuSeparator();
            AppendSystemMenu(IDM_SEARCH, tr(kSearchMenu));
            AppendSystemMenu(IDM_MONITOR, tr(kMonitorMenu));
            AppendSystemMenu(IDM_COMMISSION, tr(kCommissionMenu));
            AppendSystemMenu(IDM_LOOPCHECK, tr(kLoopCheckMenu));
            AppendSystemMenu(IDM_ABOUTBOX, strAboutMenu);
        }
    }

    setWindowIcon(m_hIcon); // big and small alike; the window manager paints it minimised

    m_pThreadCom = nullptr;

    // Serial devices coming and going refresh the port list.
    m_portList.Watch(this, [this] { OnDeviceChange(0x0007 /* nodes changed */, 0); });
    m_portList.Fill();
    m_comboPort.SetCurSel(0);
    m_portList.ShowStart();
    // A port named on the command line goes into the box after the list is filled and its first
    // entry selected, so it replaces that start selection.
    if (!m_strPresetPort.isEmpty()) {
        m_portList.Select(m_strPresetPort);
        m_portList.Choose(m_strPresetPort);
    }

    // The PC's port and the module's two ports offer the same rates; 9600 at start.
    for (CComboBox* box : {&m_comboBaud, &m_comboM1Baud, &m_comboM2Baud}) {
        for (int k = 0; k < ModuleSearch::kBaudCount; ++k)
            box->AddString(QString::number(ModuleSearch::BaudRate(k)));
        box->SetCurSel(3);
    }
    m_comboParity.SetCurSel(1);
    for (CComboBox* box : {&m_comboModuleAddr, &m_comboLocalAddr}) {
        // The lists begin at address 1, so address = index + 1 throughout this class: index 0 is
        // address 1 and index 254 is address 255. Without a selection the index is -1 and the sum
        // is 0.
        for (int k = 1; k <= 255; ++k)
            box->AddString(QString::number(k));
        box->SetCurSel(0);
    }
    m_comboM1Parity.SetCurSel(1);
    m_comboM2Parity.SetCurSel(1);
    m_comboM1Mode.SetCurSel(1);
    m_comboM2Mode.SetCurSel(1);
    m_comboType.SetCurSel(0);

    // The trend window lives with the dialog, hidden until asked for.
    m_pWaveform = new CWaveformDlg(this);
    m_pWaveform->setWindowFlag(Qt::Window);
    m_pWaveform->hide();
    m_pWaveform->SetModuleType(m_comboType.GetCurSel());
    LoadChannels();
    ShowStatistics();
    NameControls();

    // The port, its reads and the configuration; where a configured module answers now
    // is read on the port borrowed.
    m_session.SetLoan(&m_loan);
    m_session.SetConnector(LinkConnect::For(this));
    // The address is read from the list at the moment the session asks, not captured now, so a
    // later change of the selection counts.
    m_session.SetNamed([this] { return static_cast<std::uint8_t>(m_comboModuleAddr.GetCurSel() + 1); });
    // The loan has no window of its own to ask: its two signals close this window's port before a
    // borrower starts and reopen it afterwards. The monitor, commissioning, loop check and search
    // windows and the session share this one loan.
    connect(&m_loan, &PortLoan::lend, this, [this] { LendPort(); });
    connect(&m_loan, &PortLoan::takeBack, this, [this] { TakePortBack(); });
    connect(&m_session, &ModuleSession::sent, this, &CDalvexDlg::OnSerialSent);
    connect(&m_session, &ModuleSession::replied, this, &CDalvexDlg::OnSerialReceived);
    connect(&m_session, &ModuleSession::stray, this, &CDalvexDlg::OnSerialStray);
    connect(&m_session, &ModuleSession::noReply, this, &CDalvexDlg::OnSerialNoReply);
    connect(&m_session, &ModuleSession::gone, this, &CDalvexDlg::OnSerialGone);
    connect(&m_session, &ModuleSession::checked, this, &CDalvexDlg::OnConfigChecked);
    connect(&m_session, &ModuleSession::looked, this, &CDalvexDlg::OnLineLooked);
    // Progress is shown only while a look is running and its box exists; a report arriving after
    // the look has ended must not touch the box that EndLookProgress has put away.
    connect(&m_session, &ModuleSession::lookProgressed, this, [this] {
        if (m_lookProgress && m_session.Looking())
            m_lookProgress->setValue(static_cast<int>(m_session.LookDone()));
    });

    // Several modules on the line, polled in turn; it too borrows the port.
    m_pMonitor = new CMonitorDlg(this);
    m_pMonitor->setWindowFlag(Qt::Window);
    m_pMonitor->hide();
    m_pMonitor->SetLoan(&m_loan);
    m_pCommission = new CCommissionDlg(this);
    m_pCommission->setWindowFlag(Qt::Window);
    m_pCommission->hide();
    m_pCommission->SetLoan(&m_loan);
    m_pLoopCheck = new CLoopCheckDlg(this);
    m_pLoopCheck->setWindowFlag(Qt::Window);
    m_pLoopCheck->hide();
    m_pLoopCheck->SetLoan(&m_loan);
    connect(m_pMonitor, &CMonitorDlg::loopCheckAsked, this, &CDalvexDlg::ShowLoopCheckFor);

    return TRUE;
}

// Sets again the texts this class wrote itself in the former language. The open button follows
// g_bComOpen, not its present caption.
void CDalvexDlg::OnLanguageChanged()
{
    // What the template cannot know: the state of the port, the type's units, the
    // figures, the window menu's entries. The status keeps what it said.
    SetDlgItemText(IDC_OPEN_PORT, g_bComOpen ? tr("关闭串口") : tr("打开串口"));
    // The template's unit labels are those of the first type.
    if (const int type = m_comboType.GetCurSel(); type > 0) {
        SetDlgItemText(IDC_UNIT_LEFT, UnitLabel(type, 0));
        SetDlgItemText(IDC_UNIT_RIGHT, UnitLabel(type, 4));
    }
    ShowStatistics();
    m_portList.Retranslate();
    SetSystemMenuText(IDM_SEARCH, tr(kSearchMenu));
    SetSystemMenuText(IDM_MONITOR, tr(kMonitorMenu));
    SetSystemMenuText(IDM_COMMISSION, tr(kCommissionMenu));
    SetSystemMenuText(IDM_LOOPCHECK, tr(kLoopCheckMenu));
    NameControls();
    SetSystemMenuText(IDM_ABOUTBOX, TemplateText(LoadResString(IDS_ABOUTBOX)));
    // The progress box is kept between looks, so having one does not mean it is showing. A hidden
    // one needs nothing here, because ShowLookProgress names it afresh on its next use.
    if (m_lookProgress && m_lookProgress->isVisible())
        NameLookProgress();
}

void CDalvexDlg::NameControls()
{
    // Each value box is heard with its unit, which follows the type; the status line
    // has no label of its own.
    const int type = m_comboType.GetCurSel() < 0 ? 0 : m_comboType.GetCurSel();
    for (int k = 0; k < KtqModule::kChannels; ++k)
        if (QWidget* box = GetDlgItem(kChannelBoxIds[k]))
            box->setAccessibleName(QStringLiteral("AI%1 (%2)").arg(k).arg(
                QString::fromLatin1(KtqModule::UnitText(KtqModule::UnitOf(type, k)))));
    if (QWidget* status = GetDlgItem(IDC_STATUS))
        status->setAccessibleName(tr("状态信息"));
}

// Replaces the whole text of the status box, including the lines of sent bytes that OnSerialSent
// has appended. Where an order of calls decides which message stays, the last SetStatus wins.
void CDalvexDlg::SetStatus(QString strStatus)
{
    m_editStatus.SetWindowText(strStatus);
}

// Writes two upper-case digits and a space for each byte: 01 and 0A become "01 0A ", with the
// space at the end. That makes three characters a byte, which is what is reserved. A null pointer
// or a count of zero or less gives an empty string.
QString CDalvexDlg::BytesToHexText(const std::uint8_t* bytes, int count) const
{
    QString text;
    if (!bytes || count <= 0)
        return text;
    text.reserve(count * 3);
    for (int k = 0; k < count; ++k)
        text += QString::asprintf("%02X ", bytes[k]);
    return text;
}

// --- About box and links -------------------------------------------------------------

void CDalvexDlg::ShowAboutBox()
{
    CAboutDlg dlgAbout(this);
    dlgAbout.DoModal();
}

void CDalvexDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // The low four bits of the command are masked off before comparing, as is usual for system
    // commands: 0x0012 would count as 0x0010. An IDM_ value used here must therefore have its low
    // four bits zero, or its entry would never match.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
        ShowAboutBox();
    else if ((nID & 0xFFF0) == IDM_SEARCH)
        OnBnClickedSearch();
    else if ((nID & 0xFFF0) == IDM_MONITOR)
        ShowMonitor();
    else if ((nID & 0xFFF0) == IDM_COMMISSION)
        ShowCommission();
    else if ((nID & 0xFFF0) == IDM_LOOPCHECK)
        ShowLoopCheck();
    else
        CDialogEx::OnSysCommand(nID, lParam);
}

void CDalvexDlg::OnBnClickedAbout()
{
    ShowAboutBox();
}

void CDalvexDlg::OnNMClickShopLink(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(kShopUrl))); // result ignored
}

void CDalvexDlg::OnNMClickSiteLink(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(kSiteUrl)));
}

// Reads the channel map from disk again before showing the trend, so a map changed since the last
// time takes effect without restarting the program.
void CDalvexDlg::OnBnClickedWaveform()
{
    LoadChannels();
    m_pWaveform->ShowAndRaise();
}

void CDalvexDlg::LoadChannels()
{
    // No map, or one that cannot be read (the monitor names why), leaves every channel raw.
    const auto loaded = ChannelMapFile::Load(ChannelMapFile::DefaultPath(), nullptr);
    m_channelMap = loaded.status == ChannelMapFile::Status::Loaded ? loaded.map : ChannelMap();
    // m_channelsAddress is the module the channels were last applied for, negative before the
    // first time. From then on it wins over the address list, so reloading the map keeps the
    // channels of the module last shown.
    const int address = m_channelsAddress >= 0 ? m_channelsAddress : m_comboModuleAddr.GetCurSel() + 1;
    // Forced, because the map's entries may have changed while address and type stayed the same,
    // and ApplyChannels would otherwise return early.
    ApplyChannels(static_cast<std::uint8_t>(address), true);
}

// Gives the trend window and the value boxes the tags and scales of one module. It is called for
// each good reply, so it returns at once when address and type are those of the last call. With
// force it goes through in spite of that.
void CDalvexDlg::ApplyChannels(std::uint8_t address, bool force)
{
    const int type = m_comboType.GetCurSel() < 0 ? 0 : m_comboType.GetCurSel();
    if (!force && address == m_channelsAddress && type == m_channelsType)
        return;
    m_channelsAddress = address;
    m_channelsType = type;
    std::vector<ChannelEntry> entries;
    for (const ChannelEntry& e : m_channelMap.Entries())
        // The map was made for the monitor's type; a signal this type's channel cannot
        // take is left out rather than scaled wrongly.
        if (e.address == address && ChannelMap::Fits(e.scale.signal, type, e.channel))
            entries.push_back(e);
    m_pWaveform->SetChannels(entries);
    // The boxes stay raw; the tag is a tooltip away.
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        QWidget* box = GetDlgItem(kChannelBoxIds[k]);
        if (!box)
            continue;
        // Starts empty for each box, so a channel without a tag loses the tooltip of the module
        // shown before. If two entries name the same channel, the tag of the later one stays.
        QString tip;
        for (const ChannelEntry& e : entries)
            if (e.channel == k && !e.tag.empty())
                tip = QString::fromStdString(e.tag);
        box->setToolTip(tip);
    }
}

// --- port list -----------------------------------------------------------------------

void CDalvexDlg::OnCbnSelchangePort()
{
    m_portList.EntryPicked();
}

// Refreshes the port list, passing the name of the open port, or an empty name when none is open.
// Both the flag and the pointer are tested because a worker may remain after a failed open, when
// g_bComOpen is false.
BOOL CDalvexDlg::OnDeviceChange(UINT, DWORD_PTR)
{
    // An open port is never shown beside another entry.
    const bool open = g_bComOpen && m_pThreadCom;
    m_portList.Refresh(open ? QString::fromStdString(m_pThreadCom->GetPortName()) : QString());
    return TRUE;
}

// --- open and close ------------------------------------------------------------------

void CDalvexDlg::ClosePortAndWorker()
{
    // Puts the window back into its closed state without writing a status, which is left to the
    // callers: closing by hand, losing the device and lending the port each have their own words,
    // or none.
    SetDlgItemText(IDC_OPEN_PORT, tr("打开串口"));
    g_bComOpen = false;
    // Polling ends with the port. The timer itself is not stopped here; OnTimer does nothing on
    // its ticks as long as g_bComOpen is false.
    if (m_btnPolling.GetCheck()) {
        m_bPolling = FALSE;
        m_btnPolling.SetCheck(0);
    }
    // The worker was obtained from the session, so the pointer is cleared before the session is
    // released. Callers that need the port's name must read it before calling this method.
    m_pThreadCom = nullptr;
    m_session.Release();
}

// One button for both directions: with an open port it closes and returns, otherwise it opens from
// the lists. Code that wants the port opened must therefore call it only while g_bComOpen is
// false, as AdoptModule ensures by closing first.
void CDalvexDlg::OnBnClickedOpenPort()
{
    if (RefuseWhileLent())
        return;
    if (g_bComOpen) {
        // The name and the kind of endpoint are read before the port is closed, since closing
        // clears the pointer and releases the session that hold them.
        const std::string name = m_pThreadCom->GetPortName();
        const QString str = m_session.OpenEndpoint().IsNetwork() ? tr("已断开与%1的连接").arg(QString::fromStdString(name))
                                                        : tr("关闭串口%1成功").arg(QString::fromStdString(name));
        ClosePortAndWorker();
        SetStatus(str);
        return;
    }

    const QString port = m_portList.PortToOpen();
    if (port.isEmpty()) {
        MessageBox(tr("请选择或输入串口名称"));
        return;
    }
    const int baudIndex = m_comboBaud.GetCurSel();
    // A rate of 0 marks an index that stands for no rate in the list, so the open is refused here,
    // before settings are made from it.
    if (ModuleSearch::BaudRate(baudIndex) == 0) {
        MessageBox(tr("波特率 没有有效的选择,请从列表中选择"));
        return;
    }
    const int parityIndex = m_comboParity.GetCurSel();
    const auto line = ModuleLine::Settings(baudIndex, parityIndex);
    if (!line) {
        MessageBox(tr("校验位 没有有效的选择,请从列表中选择"));
        return;
    }
    // The lists and the box's text, turned into what the layers below take: here and only here.
    const LineSettings settings = *line;
    const std::string name = port.toStdString();
    const Endpoint::Parsed where = Endpoint::Parse(name);
    if (!where.endpoint) {
        const QString why = Translated::Of(where.error);
        MessageBox(why);
        SetStatus(why);
        return;
    }

    // A gateway is connected off this thread first, in a box that can cancel it; the
    // program may end meanwhile.
    const LinePort::Opened opened = m_session.Open(*where.endpoint, settings);
    // Three things can have happened while the open was waiting: the user cancelled, the window
    // was shut down, or another window borrowed the port. In each case the session is released
    // even if the open succeeded, and g_bComOpen is still false, so the window needs no other
    // reset.
    if (opened.cancelled || m_shutDown || m_lent.active) {
        m_session.Release();
        return;
    }
    // The worker stays after a failed open, for the next attempt.
    m_pThreadCom = m_session.Worker();
    // Set before the result is tested, so m_pThreadCom can be non-null with no port open.
    // g_bComOpen, set further down, is what tells that the port is open.
    if (!opened) {
        // Without a worker thread there is one text, and it goes to the message box alone.
        // Otherwise the box and the status line get different texts for the same failure.
        MessageBox(Translated::Of(opened.noThread ? opened.text : opened.box));
        if (!opened.noThread)
            SetStatus(Translated::Of(opened.text));
        return;
    }
    m_pThreadCom->SetPortName(name);
    // The session keeps the settings the port was really opened with. The lists stay editable
    // while it is open, so later checks and messages ask the session and not the lists.
    m_session.Use(*where.endpoint, settings.baudRate, baudIndex, parityIndex);
    // A gateway is connected to, not opened as a serial port.
    SetStatus(m_session.OpenEndpoint().IsNetwork() ? tr("已连接%1").arg(QString::fromStdString(name))
                                         : tr("打开串口%1成功").arg(QString::fromStdString(name)));
    SetDlgItemText(IDC_OPEN_PORT, tr("关闭串口"));
    g_bComOpen = true;
    m_portList.Opened(port);
    // The parity's text is kept for the message in OnSerialNoReply, which must name the setting in
    // use even if the list has been changed since.
    m_openParity = m_comboParity.GetLBText(parityIndex);
    ShowStatistics();
}

// Hands the worker's event over to the session, which owns it from here on. What it means for the
// window comes back through the signals connected in OnInitDialog.
void CDalvexDlg::OnLineEvent(LineEvent event)
{
    m_session.Take(std::move(event));
}

// --- query, polling and values -------------------------------------------------------

void CDalvexDlg::OnBnClickedQuerySlave()
{
    if (RefuseWhileLent())
        return;
    UpdateData(TRUE);
    // No valid selection gives address 0 (broadcast), as the index + 1 rule says.
    const auto slave = static_cast<std::uint8_t>(m_comboModuleAddr.GetCurSel() + 1);
    // Built before the port is tested, so that the send area can show the request even when it
    // cannot go out.
    const std::vector<std::uint8_t> frame = ModuleSession::ReadRequest(slave);
    QString status = tr(kQuerying);
    if (!frame.empty()) {
        if (g_bComOpen) {
            const ModuleSession::Query query = m_session.Ask(slave);
            if (!query.sent)
                status = Translated::Of(query.failure);
            ShowStatistics();
            // Shows the bytes the session reports for the link, which can differ from the plain
            // request over a gateway. If it reports none, control falls through to the lines below
            // and the frame built above is shown instead.
            if (!query.wire.empty()) {
                m_strSendArea = BytesToHexText(query.wire.data(), static_cast<int>(query.wire.size()));
                SetStatus(status);
                UpdateData(FALSE);
                return;
            }
        } else {
            MessageBox(tr(kPortNotOpen));
        }
    }
    m_strSendArea = BytesToHexText(frame.data(), static_cast<int>(frame.size()));
    SetStatus(status);
    UpdateData(FALSE);
}

// Flips the member itself instead of reading the check box, so a caller in code must set the check
// box separately and call this only when the flag has to change. TakePortBack does both.
void CDalvexDlg::OnBnClickedPolling()
{
    m_bPolling = m_bPolling ? FALSE : TRUE;
    if (m_bPolling)
        SetTimer(kPollTimer, kPollPeriodMs);
    else
        KillTimer(kPollTimer);
}

// The timer goes on running after the port is closed or lent; the tests here keep those ticks
// quiet. Each tick that passes them takes the same path as the query button.
void CDalvexDlg::OnTimer(UINT_PTR nIDEvent)
{
    // Polling pauses while a configuration check waits for the module and while the
    // port is lent; its own tick is never refused with a box.
    if (g_bComOpen && m_bPolling && !m_lent.active && !ConfigChecking())
        OnBnClickedQuerySlave();
    CDialogEx::OnTimer(nIDEvent);
}

// Takes the reply to a read. Good values go to the boxes and the trend; a failed read zeroes the
// boxes, leaves a gap in the trend and says why. In both cases the raw bytes are added to the
// receive area.
void CDalvexDlg::OnSerialReceived(const ModuleSession::Reply& reply)
{
    const ReadOutcome& outcome = reply.outcome;
    if (outcome.Good()) {
        for (int k = 0; k < KtqModule::kChannels; ++k)
            m_AI[k] = outcome.values[static_cast<std::size_t>(k)];
        // Uses the address that was asked, not the one now selected, and runs before the sample is
        // added, so that the trend already has that module's channels when its values arrive.
        ApplyChannels(reply.slave);
        m_pWaveform->AddSample(outcome.values);
    } else {
        ClearReadings();
        // An exception reply is the module's own answer, a gateway's "nothing answered
        // behind me" is no reply: say which. Anything else this window calls unreadable.
        const bool told = modbusRTU::IsException(outcome.result) || modbusRTU::IsGatewayNoTarget(outcome.result);
        SetStatus(told ? Translated::Text(outcome.textContext, outcome.text) : tr(kParseError));
    }

    // As it came over the link (with its MBAP header over Modbus TCP).
    AppendReceived(reply.wire.data(), static_cast<std::uint32_t>(reply.wire.size()));
    ShowStatistics();
    UpdateData(FALSE);
    // Scrolls after UpdateData, because that call writes the whole text into the box again; the
    // line count is then that of the new text.
    m_editReceive.LineScroll(m_editReceive.GetLineCount(), 0);
}

void CDalvexDlg::OnSerialStray(const std::vector<std::uint8_t>& bytes)
{
    // Bytes that answer no request are shown in the receive area, but the values, the trend and
    // the status stay as they are.
    AppendReceived(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    UpdateData(FALSE);
    m_editReceive.LineScroll(m_editReceive.GetLineCount(), 0);
}

void CDalvexDlg::OnSerialNoReply()
{
    ClearReadings();
    // Address and rate come from the session, as they were when the request was sent, since the
    // lists may show something else by now.
    SetStatus(tr("从机无应答 (地址 %1, %2 %3)")
                  .arg(m_session.RequestSlave())
                  .arg(m_session.OpenBaud())
                  .arg(m_openParity));
    ShowStatistics();
    UpdateData(FALSE);
}

void CDalvexDlg::OnSerialGone()
{
    // Ignores a notice that comes after the port has been closed, so the status of that close is
    // not overwritten.
    if (!g_bComOpen || !m_pThreadCom)
        return;
    // A copy, taken before the close releases the session, because the message below still needs
    // the endpoint. The status is set last.
    const Endpoint gone = m_session.OpenEndpoint();
    ClosePortAndWorker();
    ClearReadings();
    UpdateData(FALSE);
    SetStatus(Translated::Of(LineText::Gone(gone, LineText::Activity::Port)));
}

// Zeroes the members but not the boxes: the caller must follow with UpdateData(FALSE). The trend
// gets a gap, so the zeros are not drawn as if they had been measured.
void CDalvexDlg::ClearReadings()
{
    for (double& v : m_AI)
        v = 0.0;
    m_pWaveform->AddGap();
}

void CDalvexDlg::AppendReceived(const std::uint8_t* bytes, std::uint32_t count)
{
    // The test comes before the bytes are added. With 999 characters in the area, a reply of 25
    // bytes adds 75 and makes 1074; the next call finds more than 1000, clears the area and starts
    // again with its own bytes.
    if (m_strReceiveArea.size() > kReceiveAreaCap)
        m_strReceiveArea.clear();
    for (std::uint32_t k = 0; k < count; ++k)
        m_strReceiveArea += QString::asprintf("%02x ", bytes[k]);
}

void CDalvexDlg::OnBnClickedResetStats()
{
    m_session.ResetStatistics();
    ShowStatistics();
}

void CDalvexDlg::ShowStatistics()
{
    SetDlgItemText(IDC_LINE_STATS, Translated::Of(m_session.Statistics().SummaryPhrase()));
}

// Runs when the user picks a type, and is called by AdoptModule after it sets the list in code,
// since a selection set in code does not bring this handler about. Units, trend, channels and
// spoken names all depend on the type and are renewed together.
void CDalvexDlg::OnCbnSelchangeType()
{
    const int type = m_comboType.GetCurSel();
    SetDlgItemText(IDC_UNIT_LEFT, UnitLabel(type, 0));
    SetDlgItemText(IDC_UNIT_RIGHT, UnitLabel(type, 4));
    m_pWaveform->SetModuleType(type);
    if (m_channelsAddress >= 0)
        ApplyChannels(static_cast<std::uint8_t>(m_channelsAddress), true);
    NameControls();
}

// --- configuration -------------------------------------------------------------------

void CDalvexDlg::OnBnClickedConfigureSlave()
{
    // Sends nothing until several steps have passed: a valid selection in each field, the refusals
    // that depend on the link, a complete frame, an open port and, unless switched off, a look at
    // which modules are on the line. The last step ends in OnLineLooked, which then sends.
    if (RefuseWhileLent())
        return;
    UpdateData(TRUE);
    // Takes mode, parity, baud for each port, whereas PortSetup below is filled as mode, baud,
    // parity. These are plain list indices, so a swapped pair would compile without complaint.
    const KtqModule::ConfigResult config = KtqModule::MakeConfigRecord(
        m_comboLocalAddr.GetCurSel(), m_comboM1Mode.GetCurSel(), m_comboM1Parity.GetCurSel(),
        m_comboM1Baud.GetCurSel(), m_comboM2Mode.GetCurSel(), m_comboM2Parity.GetCurSel(),
        m_comboM2Baud.GetCurSel());
    if (!config.record) {
        // Typed text has no code; sending a guess could make the module unreachable.
        MessageBox(FieldLabel(config.badField) + tr(" 没有有效的选择,未发送配置"));
        UpdateData(FALSE);
        return;
    }
    // Asked in turn, so a refusal the user accepted gives way to the next one.
    const auto endpoint = g_bComOpen ? std::optional<Endpoint>(m_session.OpenEndpoint()) : std::nullopt;
    const ConfigProbes::PortSetup g1{m_comboM1Mode.GetCurSel(), m_comboM1Baud.GetCurSel(), m_comboM1Parity.GetCurSel()},
        g2{m_comboM2Mode.GetCurSel(), m_comboM2Baud.GetCurSel(), m_comboM2Parity.GetCurSel()};
    ConfigRefusal::Accepted accepted;
    // Each pass checks again with what the user has accepted so far. If the ASCII question is
    // answered with yes, accepted.ascii is set and the next pass can bring up the gateway
    // question; the loop ends when no refusal is left. With the port closed there is no endpoint
    // and the loop is skipped.
    while (endpoint) {
        const auto refusal =
            ConfigRefusal::Check(endpoint->kind(), g1, g2, m_session.OpenBaudIndex(), m_session.OpenParityIndex(),
                                 accepted);
        if (!refusal)
            break;
        // This refusal cannot be accepted: there is no question, and the configuration ends here.
        if (refusal->kind == ConfigRefusal::Kind::ModbusTcp) {
            SetStatus(Translated::Of(refusal->text));
            UpdateData(FALSE);
            return;
        }
        const QString question =
            refusal->kind == ConfigRefusal::Kind::Ascii
                ? tr("%1将设为ASCII模式: 模块在该端口不再以RTU应答,电脑若接在该端口,之后将无法读取模块。仍要发送配置?")
                      .arg(Translated::Of(refusal->text))
                : Translated::Of(refusal->text) + tr("\n仍要发送配置?");
        if (!Question(question)) {
            SetStatus(tr("未发送配置"));
            UpdateData(FALSE);
            return;
        }
        (refusal->kind == ConfigRefusal::Kind::Ascii ? accepted.ascii : accepted.gateway) = true;
    }
    ModuleSession::Config pending;
    pending.gateway = endpoint && endpoint->kind() == Endpoint::Kind::RtuOverTcp;
    pending.m1 = g1;
    pending.m2 = g2;
    // Index + 1 as for the other address list: index 4 gives address 5. The largest index, 254,
    // gives 255, which still fits into the byte.
    pending.newAddress = static_cast<std::uint8_t>(m_comboLocalAddr.GetCurSel() + 1);
    pending.frame = ModuleSession::ConfigFrame(*config.record);
    if (pending.frame.empty()) {
        UpdateData(FALSE);
        return;
    }
    if (!g_bComOpen) {
        // Shown, though it cannot go: the user sees what would have been sent.
        m_strSendArea = BytesToHexText(pending.frame.data(), static_cast<int>(pending.frame.size()));
        MessageBox(tr(kPortNotOpen));
        UpdateData(FALSE);
        return;
    }
    UpdateData(FALSE);
    // m_lineCheck turns false when the user chooses not to be asked again in OnLineLooked; from
    // then on the frame goes out directly.
    if (!m_lineCheck) {
        SendConfig(pending);
        return;
    }
    SetStatus(tr("正在检查线路上有哪些模块..."));
    const int named = m_comboModuleAddr.GetCurSel() + 1;
    // The frame is handed to the session, which keeps it until OnLineLooked takes it back. The
    // look needs an address from 1 to 255: without a selection the index -1 gives 0, and 1 is used
    // instead.
    m_session.Look(std::move(pending), static_cast<std::uint8_t>(named >= 1 && named <= 255 ? named : 1));
    // The look can already be over, or not have started, when Look returns; a progress box opened
    // then would have nothing to close it.
    if (m_session.Looking())
        ShowLookProgress();
}

void CDalvexDlg::ShowLookProgress()
{
    if (!m_lookProgress) {
        m_lookProgress = new QProgressDialog(this);
        m_lookProgress->setObjectName(QStringLiteral("lineCheckProgress"));
        m_lookProgress->setWindowModality(Qt::WindowModal);
        // By default the box resets and closes itself on reaching its maximum. Here it stays until
        // EndLookProgress puts it away, when the verdict is in or the window shuts down.
        m_lookProgress->setAutoReset(false);
        m_lookProgress->setAutoClose(false);
        // A look at 9600 is over in about 4 s; the box comes only when it takes longer
        // than a glance.
        m_lookProgress->setMinimumDuration(800);
        connect(m_lookProgress, &QProgressDialog::canceled, this, [this] { m_session.CancelCheck(); });
    }
    // The box is made once and used again, so range and value are set for each look. Setting the
    // value to 0 also starts the time that the minimum duration is measured against.
    m_lookProgress->setRange(0, static_cast<int>(m_session.LookTotal()));
    m_lookProgress->setValue(0);
    NameLookProgress();
}

void CDalvexDlg::NameLookProgress()
{
    // Needs the box to exist, which both callers ensure. The parts inside it belong to the toolkit
    // and are found by type, so each is tested before use.
    m_lookProgress->setWindowTitle(tr("配置从机"));
    const QString doing = tr("正在检查线路上有哪些模块: 配置帧会被所有模块接收");
    m_lookProgress->setLabelText(doing);
    m_lookProgress->setCancelButtonText(tr("取消"));
    // A reader speaks a dialog's loose text only when it looks like words between spaces,
    // which Chinese never does: what the box is doing is its description, its label's
    // news, and told with the bar and the button that take the focus.
    m_lookProgress->setAccessibleDescription(doing);
    if (auto* label = m_lookProgress->findChild<QLabel*>()) {
        AccessibleStatus::Mark(label);
        AccessibleStatus::Say(label, doing);
    }
    if (auto* bar = m_lookProgress->findChild<QProgressBar*>()) {
        bar->setAccessibleName(tr("检查进度"));
        bar->setAccessibleDescription(doing);
    }
    if (auto* cancel = m_lookProgress->findChild<QPushButton*>())
        cancel->setAccessibleDescription(doing);
}

// Puts the progress box away if there is one. It may be called with no look running, as
// OnConfigChecked and Shutdown do.
void CDalvexDlg::EndLookProgress()
{
    if (m_lookProgress) {
        // Reset without a cancel: closing it must not cancel what comes next.
        m_lookProgress->blockSignals(true);
        m_lookProgress->reset();
        m_lookProgress->hide();
        m_lookProgress->blockSignals(false);
    }
}

void CDalvexDlg::OnLineLooked(const LineCheck::Verdict& look)
{
    EndLookProgress();
    // Only a module alone on the line lets the frame go without a question, because every module
    // that hears the frame takes it in.
    bool send = look.kind == LineCheck::Kind::Alone;
    const QString text = Translated::Of(look.text);
    if (look.kind == LineCheck::Kind::Several) {
        // One choice is offered and its index is 0; any other result means the user declined.
        send = Choose(text, {tr("全部配置")}) == 0;
    } else if (look.kind != LineCheck::Kind::Alone) {
        // Choice 0 sends, choice 1 sends and switches the look off, and a negative result sends
        // nothing.
        const int choice = Choose(text + tr("\n仍要发送配置?"), {tr("仍要发送"), tr("不再检查")});
        send = choice >= 0;
        // For a line the user knows: not asked again while the program runs.
        if (choice == 1)
            m_lineCheck = false;
    }
    // The program may have been ended while a box was up.
    if (m_shutDown)
        return;
    // Given back before the port is: reopening it is no command of the user's to refuse.
    const ModuleSession::Config pending = m_session.TakeConfig();
    // Ends the loan, so TakePortBack can reopen the port from the lists, which is why g_bComOpen
    // is tested only after this call. The refusal text follows it too, as reopening writes a
    // status of its own.
    m_session.GiveBack();
    if (!send) {
        SetStatus(tr("未发送配置: %1").arg(text));
        return;
    }
    if (!g_bComOpen)
        return; // the port would not open again; its status says why
    SendConfig(pending);
}

// Reached directly when the look is switched off, otherwise from OnLineLooked. The send area shows
// the frame even if writing failed; the status then says why.
void CDalvexDlg::SendConfig(const ModuleSession::Config& config)
{
    const ModuleSession::Written written = m_session.Write(config);
    m_strSendArea = BytesToHexText(config.frame.data(), static_cast<int>(config.frame.size()));
    // Written is not yet taken: the check's verdict replaces this.
    SetStatus(written.sent ? tr("配置帧已发送, 正在检查...") : Translated::Of(written.failure));
    UpdateData(FALSE);
    // Only a frame that was written is checked.
    if (written.sent)
        m_session.Verify(config);
}

void CDalvexDlg::OnConfigChecked(const ConfigCheck::Outcome& outcome)
{
    EndLookProgress();
    QString status = outcome.status;
    // A module that now answers elsewhere is offered to the user only when the place it was found
    // at is known. Other outcomes just show their text.
    if (outcome.kind == ConfigCheck::Outcome::Moved && outcome.where) {
        const ModuleSearch::Probe& at = outcome.where->at;
        const bool adopt = Question(outcome.status + tr("\n切换到该设置 (波特率, 校验位, 模块地址)?"), Answer::Yes);
        // The program may have been ended while the question was up.
        if (m_shutDown)
            return;
        if (adopt) {
            // The lists are changed before GiveBack, because the port is reopened from them; the
            // other way round it would come back with the former rate and parity. Address 5 is
            // entry 4 of its list.
            m_comboBaud.SetCurSel(at.baud);
            m_comboParity.SetCurSel(at.parity);
            m_comboModuleAddr.SetCurSel(at.address - 1);
            status += tr(", 已切换到该设置");
        }
    }
    m_session.GiveBack();
    // Set after the port is given back, since reopening writes its own status and would cover the
    // outcome.
    SetStatus(status);
}

// --- the port lent to a search or a check ---------------------------------------------

bool CDalvexDlg::RefuseWhileLent()
{
    // Called first by the commands that need the port. True means the user has been told and the
    // caller must return without doing anything.
    if (!m_lent.active && !ConfigChecking())
        return false;
    MessageBox(tr("串口正由搜索模块、配置验证、多模块监视或逐个编址使用,请稍候或先停止"));
    return true;
}

void CDalvexDlg::LendPort()
{
    // A second request while the port is lent is ignored; it would find the port closed and
    // overwrite the state that has to be restored.
    if (m_lent.active || m_shutDown)
        return;
    // Recorded before the close, which clears both the open flag and the polling flag.
    m_lent = {true, g_bComOpen, m_bPolling != FALSE};
    if (g_bComOpen)
        ClosePortAndWorker();
}

void CDalvexDlg::TakePortBack()
{
    // On the way out nothing is reopened.
    if (!m_lent.active || m_shutDown)
        return;
    // Copied and cleared before reopening: with m_lent still active, OnBnClickedOpenPort would
    // refuse the command as coming while the port is lent.
    const Lent lent = m_lent;
    m_lent = {};
    if (!lent.open)
        return;
    OnBnClickedOpenPort();
    if (g_bComOpen && lent.polling && !m_bPolling) {
        // Closing took the check mark and the flag away. The check box is set first, then the
        // handler flips the flag from FALSE to TRUE and starts the timer; the test above keeps it
        // from flipping a flag that is already on.
        m_btnPolling.SetCheck(1);
        OnBnClickedPolling();
    }
}

// An open port answers with the settings it was opened with, even if the lists have been changed
// since. With the port closed the lists count, and either index can be -1.
CDalvexDlg::ChosenLine CDalvexDlg::LineChosen() const
{
    if (g_bComOpen)
        return {QString::fromStdString(m_pThreadCom->GetPortName()), m_session.OpenBaudIndex(),
                m_session.OpenParityIndex()};
    return {m_portList.PortToOpen(), m_comboBaud.GetCurSel(), m_comboParity.GetCurSel()};
}

void CDalvexDlg::OnBnClickedSearch()
{
    // Only a running configuration check stops this command. A port lent out does not, since the
    // borrower can be the search itself, whose window is then just brought to the front.
    if (ConfigChecking()) {
        RefuseWhileLent();
        return;
    }
    const ChosenLine line = LineChosen();
    if (line.port.isEmpty()) {
        MessageBox(tr("请选择或输入串口名称"));
        return;
    }
    const Endpoint::Parsed where = Endpoint::Parse(line.port.toStdString());
    if (!where.endpoint) {
        MessageBox(Translated::Of(where.error));
        return;
    }
    // Created on first use and kept, so its signals are connected once. Connecting them at each
    // call would run the handlers several times for one signal.
    if (!m_pSearch) {
        m_pSearch = new CSearchDlg(this);
        m_pSearch->setWindowFlag(Qt::Window);
        m_pSearch->SetLoan(&m_loan);
        connect(m_pSearch, &CSearchDlg::searchStarting, this, [this] { SetStatus(tr("正在搜索模块...")); });
        connect(m_pSearch, &CSearchDlg::searchEnded, this, [this] { SetStatus(m_pSearch->Status()); });
        connect(m_pSearch, &CSearchDlg::adoptRequested, this, &CDalvexDlg::AdoptModule);
        connect(m_pSearch, &CSearchDlg::watchAllRequested, this,
                [this](const std::string& port, const std::vector<ModuleSearch::Found>& found,
                       const std::vector<int>& types) {
                    m_pMonitor->SetModuleType(m_comboType.GetCurSel());
                    m_pMonitor->WatchFound(port, found, types);
                });
    }
    // A running search keeps the line it was started with. Otherwise missing selections are
    // replaced: an index of -1 by the factory rate or parity, and an address outside the searched
    // range by 1.
    if (!m_pSearch->Searching()) {
        const int address = m_comboModuleAddr.GetCurSel() + 1;
        m_pSearch->SetPort(*where.endpoint, line.baudIndex < 0 ? ModuleSearch::kFactoryBaud : line.baudIndex,
                           line.parityIndex < 0 ? ModuleSearch::kFactoryParity : line.parityIndex,
                           static_cast<std::uint8_t>(address >= 1 && address <= ModuleSearch::kHighestAddress ? address : 1));
    }
    m_pSearch->SetModuleType(m_comboType.GetCurSel());
    m_pSearch->show();
    m_pSearch->raise();
    m_pSearch->activateWindow();
}

void CDalvexDlg::ShowMonitor()
{
    // While the monitor is polling, its port and type are left alone and its window is only
    // raised.
    if (!m_pMonitor->Polling()) {
        const ChosenLine line = LineChosen();
        m_pMonitor->SetPort(line.port.toStdString(), line.baudIndex, line.parityIndex);
        m_pMonitor->SetModuleType(m_comboType.GetCurSel());
    }
    m_pMonitor->show();
    m_pMonitor->raise();
    m_pMonitor->activateWindow();
}

void CDalvexDlg::ShowCommission()
{
    // A run in progress is just shown again, though it holds the port itself; a new one is refused
    // while someone else has it.
    if (!m_pCommission->Running()) {
        if (ConfigChecking() || m_lent.active) {
            RefuseWhileLent();
            return;
        }
        const ChosenLine line = LineChosen();
        // A port name that cannot be read as an endpoint is passed over, and the commissioning
        // window keeps the port it had.
        if (const auto where = Endpoint::Parse(line.port.toStdString()).endpoint)
            m_pCommission->SetPort(*where);
        // Each setup is mode, baud, parity, the order OnBnClickedConfigureSlave uses for its
        // PortSetup values.
        m_pCommission->SetSetup({m_comboM1Mode.GetCurSel(), m_comboM1Baud.GetCurSel(), m_comboM1Parity.GetCurSel()},
                                {m_comboM2Mode.GetCurSel(), m_comboM2Baud.GetCurSel(), m_comboM2Parity.GetCurSel()},
                                m_comboType.GetCurSel());
    }
    m_pCommission->show();
    m_pCommission->raise();
    m_pCommission->activateWindow();
}

void CDalvexDlg::ShowLoopCheck()
{
    if (!m_pLoopCheck->Running()) {
        if (ConfigChecking() || m_lent.active) {
            RefuseWhileLent();
            return;
        }
        const ChosenLine line = LineChosen();
        if (const auto where = Endpoint::Parse(line.port.toStdString()).endpoint)
            m_pLoopCheck->SetPort(*where);
        // Rate and parity are handed over together or not at all; with either one unselected the
        // loop check keeps its present line.
        if (line.baudIndex >= 0 && line.parityIndex >= 0)
            m_pLoopCheck->SetLine(line.baudIndex, line.parityIndex);
        m_pLoopCheck->SetModule(m_comboModuleAddr.GetCurSel() + 1, m_comboType.GetCurSel());
    }
    m_pLoopCheck->show();
    m_pLoopCheck->raise();
    m_pLoopCheck->activateWindow();
}

// The same window as ShowLoopCheck, but with line, address and type given by the monitor in place
// of this window's lists. A run in progress is not changed.
void CDalvexDlg::ShowLoopCheckFor(const QString& port, int baudIndex, int parityIndex, int address, int type)
{
    if (!m_pLoopCheck->Running()) {
        if (const auto where = Endpoint::Parse(port.toStdString()).endpoint)
            m_pLoopCheck->SetPort(*where);
        m_pLoopCheck->SetLine(baudIndex, parityIndex);
        m_pLoopCheck->SetModule(address, type);
    }
    m_pLoopCheck->show();
    m_pLoopCheck->raise();
    m_pLoopCheck->activateWindow();
}

void CDalvexDlg::AdoptModule(const ModuleSearch::Found& module, int typeIndex)
{
    if (m_lent.active)
        return;
    // The type is taken over first, and only if it is a valid entry other than the present one; -1
    // leaves the list as it is.
    if (typeIndex >= 0 && typeIndex < m_comboType.GetCount() && typeIndex != m_comboType.GetCurSel()) {
        m_comboType.SetCurSel(typeIndex);
        OnCbnSelchangeType();
    }
    // Opens the port the search used, which need not be the one in this window's box, then sets
    // rate, parity and address to where the module answered.
    const QString port = m_pSearch ? QString::fromStdString(m_pSearch->Port()) : m_portList.PortToOpen();
    if (g_bComOpen)
        ClosePortAndWorker();
    m_portList.Select(port);
    m_comboBaud.SetCurSel(module.at.baud);
    m_comboParity.SetCurSel(module.at.parity);
    m_comboModuleAddr.SetCurSel(module.at.address - 1);
    OnBnClickedOpenPort();
    // The port may have failed to open; the first query goes out only if it did open.
    if (g_bComOpen)
        OnBnClickedQuerySlave();
    raise();
    activateWindow();
}

// --- traffic view --------------------------------------------------------------------

void CDalvexDlg::OnSerialSent(const std::vector<std::uint8_t>& wire)
{
    // The sent bytes in hexadecimal (not as 8-bit text, which stops at the first zero).
    const QString line = QStringLiteral("\r\n") + tr("发送数据=") +
                         BytesToHexText(wire.data(), static_cast<int>(wire.size())).trimmed();
    // The session can report sent bytes when the status control is not attached to a window; there
    // is nowhere to write then.
    if (!m_editStatus.IsAttached())
        return;
    const int n = m_editStatus.GetWindowTextLength();
    if (n <= kStatusCap) {
        // An empty selection at the end makes ReplaceSel append, so the status text before it
        // stays. Past the cap, the whole text is selected and cleared first, and the new line
        // starts the box afresh.
        m_editStatus.SetSel(n, n);
        m_editStatus.ReplaceSel(line);
    } else {
        m_editStatus.SetSel(0, -1);
        m_editStatus.Clear();
        m_editStatus.SetSel(0, 0);
        m_editStatus.ReplaceSel(line);
    }
}

void CDalvexDlg::OnBnClickedClearData()
{
    // Clears the values and the received bytes on screen. Unlike ClearReadings it adds no gap, so
    // the trend goes on undisturbed.
    m_strReceiveArea = QStringLiteral(" ");
    for (double& v : m_AI)
        v = 0.0;
    UpdateData(FALSE);
}

// --- ending --------------------------------------------------------------------------

void CDalvexDlg::Shutdown()
{
    // Ends the window's work once; OnOK, OnCancel and the destructor all come through here.
    if (m_shutDown)
        return;
    // Set before anything is stopped, so that LendPort, TakePortBack and the handlers still
    // waiting in a message box see it and leave the port alone.
    m_shutDown = true;
    KillTimer(kPollTimer);
    // Whatever borrows the port stops now, and tells this window nothing more: its
    // last words would reach widgets that are going, or reopen the port.
    for (QObject* borrower : std::initializer_list<QObject*>{m_pSearch, m_pMonitor, &m_session, m_pCommission, m_pLoopCheck})
        if (borrower)
            borrower->disconnect(this);
    m_loan.disconnect(this);
    if (m_pCommission)
        m_pCommission->Stop();
    if (m_pLoopCheck)
        m_pLoopCheck->Stop();
    if (m_pSearch)
        m_pSearch->CancelSearch();
    m_session.CancelCheck();
    EndLookProgress();
    if (m_pMonitor) {
        m_pMonitor->StopPolling();
        m_pMonitor->StopRecording();
    }
    m_lent = {}; // given back, not to be reopened
    m_session.DropConfig();
    g_bComOpen = false;
    m_pThreadCom = nullptr;
    m_session.Release();
    // The watch calls back into this window, so it has to end before the window does.
    m_portList.StopWatching();
}

void CDalvexDlg::OnOK()
{
    // The boxes are read while their controls still exist, then the work is stopped and the dialog
    // ended last.
    UpdateData(TRUE);
    Shutdown();
    EndDialog(IDOK);
}

// Same ending as OnOK, but without reading the boxes back into the members.
void CDalvexDlg::OnCancel()
{
    Shutdown();
    EndDialog(IDCANCEL);
}
