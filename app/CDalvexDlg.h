#pragma once
// The main window: serial settings, module settings, the query and polling of the
// eight inputs, the configuration command, the traffic view and the maker's links.

#include "app/PortList.h"
#include "dialog/CButton.h"
#include "dialog/CComboBox.h"
#include "dialog/CDialogEx.h"
#include "dialog/CEdit.h"
#include "module/ModuleSearch.h"
#include "records/ChannelMap.h"
#include "qtline/PortLoan.h"
#include "qtline/ModuleSession.h"
#include "serial/LineEvent.h"

#include <QIcon>

#include <cstdint>
#include <vector>

class CCommissionDlg;
class CLoopCheckDlg;
class CMonitorDlg;
class QProgressDialog;
class CSearchDlg;
class CThreadCom;
class CWaveformDlg;

class CDalvexDlg : public CDialogEx {
    Q_OBJECT
public:
    explicit CDalvexDlg(QWidget* pParent = nullptr);
    ~CDalvexDlg() override;

    CThreadCom* m_pThreadCom = nullptr;
    QIcon m_hIcon;
    CEdit m_editStatus;
    QString m_strReceiveArea;
    QString m_strSendArea;
    CComboBox m_comboPort;
    CComboBox m_comboParity;
    CComboBox m_comboModuleAddr;
    CComboBox m_comboType;
    double m_AI[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    BOOL m_bPolling = FALSE;
    CButton m_btnQuery;
    CButton m_btnPolling;
    CButton m_btnConfigure;
    CComboBox m_comboM1Parity;
    CComboBox m_comboM1Baud;
    CComboBox m_comboM1Mode;
    CComboBox m_comboM2Parity;
    CComboBox m_comboM2Baud;
    CComboBox m_comboM2Mode;
    CComboBox m_comboLocalAddr;
    CComboBox m_comboBaud;
    CEdit m_editReceive;

    void SetStatus(QString strStatus);
    QString BytesToHexText(const std::uint8_t* bytes, int count) const;

    BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);

    void OnSysCommand(UINT nID, LPARAM lParam) override;

    void OnBnClickedOpenPort();
    void OnBnClickedQuerySlave();
    void OnBnClickedPolling();
    void OnBnClickedConfigureSlave();
    void OnBnClickedClearData();
    void OnBnClickedWaveform();
    void OnBnClickedAbout();
    void OnCbnSelchangeType();
    void OnCbnSelchangePort();
    void OnNMClickShopLink(NMHDR* pNMHDR, LRESULT* pResult);
    void OnNMClickSiteLink(NMHDR* pNMHDR, LRESULT* pResult);
    // The worker's events, on the dialog's thread, through the session to each handler.
    void OnLineEvent(LineEvent event);
    void OnSerialSent(const std::vector<std::uint8_t>& wire);
    void OnSerialReceived(const ModuleSession::Reply& reply);
    void OnSerialStray(const std::vector<std::uint8_t>& bytes);
    void OnSerialNoReply();
    void OnSerialGone();
    void OnBnClickedResetStats();
    void OnBnClickedSearch();
    void OnTimer(UINT_PTR nIDEvent) override;

    CWaveformDlg* Waveform() const { return m_pWaveform; }
    CSearchDlg* Search() const { return m_pSearch; }
    CMonitorDlg* Monitor() const { return m_pMonitor; }
    CCommissionDlg* Commission() const { return m_pCommission; }
    // "逐个编址" from the window menu: on the port chosen here, with "模块设置" as the set-up.
    void ShowCommission();
    CLoopCheckDlg* LoopCheck() const { return m_pLoopCheck; }
    void ShowLoopCheck();
    // The loop check of one module on a line of its own (the monitor's row).
    void ShowLoopCheckFor(const QString& port, int baudIndex, int parityIndex, int address, int type);
    // "多模块监视" from the window menu: the monitor on the port and line chosen here.
    void ShowMonitor();
    // The port is lent to a search or a configuration check right now.
    bool PortLent() const { return m_lent.active; }
    // A configuration under way: the line looked at, the user asked, or the check.
    bool ConfigChecking() const { return m_session.Configuring(); }
    // Whether "配置从机" asks the line who answers before sending (off after "不再检查").
    bool LineCheckOn() const { return m_lineCheck; }
    void SetLineCheck(bool on) { m_lineCheck = on; }
    // Sets the port's settings and "模块地址" to a found module, and "类型选择" to
    // `typeIndex` unless it is -1; opens the port and reads it.
    void AdoptModule(const ModuleSearch::Found& module, int typeIndex = -1);
    const LineStatistics& Statistics() const { return m_session.Statistics(); }
    // The port the box shows at start instead of the list's first entry; set before
    // the dialog is created.
    void PresetPort(const QString& port) { m_strPresetPort = port; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    const AFX_MSGMAP_ENTRY* GetMessageMap() const override;
    void OnLanguageChanged() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ShowAboutBox();
    // The names heard for the controls no label names: the value boxes with their units.
    void NameControls();
    // The monitor's kept channel map, read again (it may have been edited there).
    void LoadChannels();
    // The map's entries for the module at `address` given to the trend and the value
    // boxes' tooltips, when the module, its type or the map changed.
    void ApplyChannels(std::uint8_t address, bool force = false);
    // Closes an open port and ends the worker, the wait bounded.
    void Shutdown();
    // Closes the open port, ends polling and ends the worker; the status is the caller's.
    void ClosePortAndWorker();
    // Nothing stale stays on show: the boxes go to 0 and the trend gets a gap.
    void ClearReadings();
    void AppendReceived(const std::uint8_t* bytes, std::uint32_t count);
    void ShowStatistics();
    // A search or a check takes the port: it is closed (polling noted) and reopened after.
    void LendPort();
    void TakePortBack();
    // Refuses a command while the port is lent; true when it was refused.
    bool RefuseWhileLent();
    // The line a search or the monitor starts from: the open port as it was opened,
    // else the port and settings chosen (list indexes, -1 for none).
    struct ChosenLine {
        QString port;
        int baudIndex, parityIndex;
    };
    ChosenLine LineChosen() const;
    void OnConfigChecked(const ConfigCheck::Outcome& outcome);
    // The line has been looked at before the configuration frame: send it, or ask.
    void OnLineLooked(const LineCheck::Verdict& look);
    void ShowLookProgress();
    // The progress box's texts and names, in the language the windows speak now.
    void NameLookProgress();
    void EndLookProgress();

    CWaveformDlg* m_pWaveform = nullptr;
    ChannelMap m_channelMap;     // the monitor's, as last read
    int m_channelsAddress = -1;  // the module and type the trend was given entries for
    int m_channelsType = -1;
    QString m_strPresetPort;
    PortList m_portList{m_comboPort};
    PortLoan m_loan;          // the port lent to the search, the check and the monitor
    ModuleSession m_session;  // the port, its reads and the configuration; m_pThreadCom is its worker
    bool m_shutDown = false;
    QString m_openParity;     // the parity the port was opened with, as the list words it
    CSearchDlg* m_pSearch = nullptr;
    CMonitorDlg* m_pMonitor = nullptr;
    CCommissionDlg* m_pCommission = nullptr;
    CLoopCheckDlg* m_pLoopCheck = nullptr;
    QProgressDialog* m_lookProgress = nullptr;
    // Writes the frame, then checks where the module went.
    void SendConfig(const ModuleSession::Config& config);
    bool m_lineCheck = true; // off once the user chose "不再检查"
    struct Lent {
        bool active = false;  // lent now
        bool open = false;    // the port was open when lent
        bool polling = false; // and polling was on
    } m_lent;
};
