#pragma once
// "多模块监视": several modules on one line (same baud rate and parity, their own
// addresses) read in turn, one row each: AI0–AI7 with units, the time of the last
// good reading, the state of the last read, and the line statistics per module
// and for the line. The list of modules (address, type, name) is kept between
// runs; "开始记录" writes every read to a CSV file. A channel map (tags, signals,
// ranges, units, alarms; kept beside the module list as channels.csv) shows mapped
// channels in their engineering units with their state.
//
// The window borrows the port while it polls (PortLoan) and gives it back when
// polling stops or the window closes.

#include "dialog/FileFolder.h"
#include "module/ModuleSearch.h"
#include "module/ReadOutcome.h"
#include "records/ChannelBank.h"
#include "records/ModuleList.h"
#include "records/ReadingHistory.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <array>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

class CChannelMapDlg;
class CMonitorTrend;
class MonitorSession;
class PortLoan;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class ReadingLog;

class CMonitorDlg : public QDialog {
    Q_OBJECT
public:
    // Columns of the table.
    enum Column {
        kAddressColumn = 0,
        kNameColumn,
        kTypeColumn,
        kFirstValueColumn,                   // AI0 .. AI7
        kLastGoodColumn = kFirstValueColumn + 8,
        kStateColumn,
        kStatsColumn,
        kTimeoutColumn, // a regularly late module's own reply deadline, ms (empty: the line's)
        kColumns
    };

    // `listPath`: where the module list is kept; empty means the user's
    // configuration folder (ModuleListFile::DefaultPath).
    explicit CMonitorDlg(QWidget* parent = nullptr, const QString& listPath = {});
    // Lets the port go without giving it back: the owner is going too.
    ~CMonitorDlg() override;

    // The line to poll: the port, and the baud rate and parity as indexes of the
    // main window's lists (0 = 1200 ... 7 = 115200; 0 Node, 1 Even, 2 Odd).
    // Ignored while polling.
    void SetPort(const std::string& port, int baudIndex, int parityIndex);
    // The type modules added without one get (the main window's "类型选择").
    void SetModuleType(int typeIndex);
    // Where the port is borrowed from while polling (the main window's); none when this
    // window has the line to itself.
    void SetLoan(PortLoan* loan) { m_loan = loan; }
    // Adds the modules not in the list yet; those already in keep name and type.
    void AddModules(const std::vector<WatchedModule>& modules);
    // "监视全部" in the search window: the line setting most of the found modules
    // share, those modules added, the window shown and polling started.
    // `types`: each found module's type (the search's rows); the window's own type where
    // none is given.
    void WatchFound(const std::string& port, const std::vector<ModuleSearch::Found>& found,
                    const std::vector<int>& types = {});

    void StartPolling();
    void StopPolling();
    bool Polling() const;

    bool StartRecording(const QString& path, QString* error = nullptr);
    void StopRecording();
    bool Recording() const;

    bool ImportList(const QString& path, QString* error = nullptr);
    bool ExportList(const QString& path, QString* error = nullptr) const;

    // The channel map: the one kept beside the module list, replaced by an import
    // (refused whole when a line does not fit), written by an export.
    bool ImportChannels(const QString& path, QString* error = nullptr);
    bool ExportChannels(const QString& path, QString* error = nullptr) const;
    const ChannelMap& Channels() const { return m_channels.Map(); }
    QString ChannelsPath() const { return m_channelsPath; }
    // The editor of the module at `address` (its rows are the map's entries when it is
    // accepted); null for an address not in the list.
    CChannelMapDlg* EditChannels(std::uint8_t address);
    // One module's entries replaced and kept.
    void SetChannels(std::uint8_t address, const std::vector<ChannelEntry>& entries);

    const ModuleList& List() const { return m_list; }
    const MonitorSession& Session() const { return *m_session; }
    QString Status() const;
    QString PeriodText() const;
    QString ListPath() const { return m_listPath; }

    // Esc and the close box: polling and recording end with the window.
    void reject() override;

signals:
    // "回路校验" from a row's menu: that module, on this window's line.
    void loopCheckAsked(const QString& port, int baudIndex, int parityIndex, int address, int type);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        bool everGood = false;
        std::array<double, 8> values{};
        qint64 lastGoodMs = 0;
        bool live = false;  // the values are those of the last read of this polling
        std::string state;              // in the source language, translated when shown
        const char* stateContext = "";  // where its translation is
        std::string hint;               // what to check, for a failed read (ReadOutcome's)
        MappedReadings mapped;          // the last good read's mapped channels
    };

    // `widget`'s text (a label's, a button's, a group's title, an edit's placeholder) is
    // `text` in the language the windows speak.
    template <class W>
    W* Fixed(W* widget, const char* text);
    // Every text again in the language the windows speak now; the status keeps what it
    // said.
    void Retranslate();
    void ShowTitle();
    // The columns' titles, the inputs' with their units.
    void ShowHeaders();
    void OnRead(std::uint8_t address, const ReadOutcome& outcome, qint64 timeMs);
    void OnStopped(const QString& status);
    void ShowChanged();
    void AddFromControls();
    void RemoveSelected();
    // A name or an own reply deadline typed in its cell.
    void OnNameEdited(QTableWidgetItem* item);
    void OnTypeChosen(std::uint8_t address, int type);
    void ToggleRecording();
    void ChooseImport();
    void ChooseExport();
    // A regularly late module waits as long as its line in the list says.
    void ApplyDeadlines();
    void ListChanged();
    void Save();
    void ChannelsChanged();
    void ChooseChannelsImport();
    void ChooseChannelsExport();
    void EditSelectedChannels();
    void Rebuild();
    void ShowRow(int row);
    void SizeColumns();
    void Fit(int column, const QString& text);
    void ShowStatistics();
    void ShowPeriod();
    void SetPollingUi(bool polling);
    void SetStatus(const QString& text);
    void ShowTrendChoices();
    void ShowTrend();
    int RowOf(std::uint8_t address) const;
    int BaudIndex() const;
    int ParityIndex() const;

    MonitorSession* m_session;
    PortLoan* m_loan = nullptr;
    std::unique_ptr<ReadingLog> m_log;
    ModuleList m_list;
    std::map<std::uint8_t, Row> m_rows;
    ReadingHistory m_history;
    ChannelBank m_channels;
    std::set<std::uint8_t> m_dirty; // rows read since they were last shown
    QTimer m_refresh;
    QString m_listPath;
    QString m_channelsPath; // beside the list
    bool m_loadFailed = false; // the saved file was unreadable: kept aside before the first save
    int m_type = 0;
    bool m_filling = false;
    bool m_stopAsked = false; // polling ends because the user or the owner said so
    std::array<qsizetype, kColumns> m_fitted{}; // the longest text each column was fitted to
    std::vector<std::pair<QWidget*, const char*>> m_fixed; // texts set again in a new language
    FileFolder m_folder; // where the file dialogs start
    QString m_titlePort; // the port the title names

    QLineEdit* m_port;
    QComboBox* m_baud;
    QComboBox* m_parity;
    QPushButton* m_poll;
    QLabel* m_period;
    QSpinBox* m_newAddress;
    QComboBox* m_newType;
    QLineEdit* m_newName;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_import;
    QPushButton* m_export;
    QPushButton* m_channelsEdit;
    QPushButton* m_channelsImport;
    QPushButton* m_channelsExport;
    QTableWidget* m_table;
    QLabel* m_lineStats;
    QPushButton* m_resetStats;
    QPushButton* m_record;
    QComboBox* m_trendModule;
    CMonitorTrend* m_trend;
    QLabel* m_status;
};
