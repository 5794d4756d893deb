#pragma once
// "回路校验": the mapped channels of one module proven against a calibrator, point by
// point. The window asks for each point in large type, shows the live reading and how
// steady it is, and keeps each capture as a row (pass and fail in colour and in words);
// the technician may take the steady reading at once, skip or repeat a point, and write
// the sheet to sign ("生成报告"). The port is borrowed from the main window while the
// check runs, as the other windows do.

#include "line/LoopPlan.h"
#include "records/ChannelMap.h"
#include "serial/Endpoint.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class LoopCheckSession;
class PortLoan;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

class CLoopCheckDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLoopCheckDlg(QWidget* parent = nullptr);
    ~CLoopCheckDlg() override;

    // Set by the main window (or the monitor's row) before a check: the port, the line's
    // list indexes, the module.
    void SetPort(const Endpoint& port);
    void SetLine(int baudIndex, int parityIndex);
    void SetModule(int address, int typeIndex);
    void SetLoan(PortLoan* loan) { m_loan = loan; }

    // The channel map's file: its channels of the module listed; false with the reason.
    bool LoadChannels(const QString& path, QString* error);

    // "开始", "停止", "取当前读数", "跳过", "重复".
    void Start();
    void Stop();
    void TakeNow();
    void Skip();
    void Repeat();
    bool Running() const;
    QString Status() const;
    const LoopPlan* Plan() const;
    // "生成报告..." without its file dialog: the PDF, with the CSV and JSON beside it.
    bool WriteReport(const QString& path, QString* error) const;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowChannels();
    void ShowRows();
    void ShowPoint();
    void OnFinished(const QString& status);
    void SetRunning(bool running);
    void ChooseMap();
    void ChooseReport();
    void Retranslate();
    std::vector<ChannelEntry> Chosen() const;

    LoopCheckSession* m_session;
    std::optional<Endpoint> m_port;
    PortLoan* m_loan = nullptr;
    int m_baud = 3, m_parity = 1;
    std::vector<ChannelEntry> m_entries; // the module's mapped channels, as listed
    QString m_mapPath;
    qint64 m_startedMs = 0;

    QLabel* m_addressLabel;
    QSpinBox* m_address;
    QLabel* m_typeLabel;
    QComboBox* m_type;
    QLabel* m_mapLabel;
    QLineEdit* m_map;
    QPushButton* m_browse;
    QLabel* m_toleranceLabel;
    QDoubleSpinBox* m_tolerance;
    QLabel* m_settleLabel;
    QDoubleSpinBox* m_settle;
    QLabel* m_timeoutLabel;
    QSpinBox* m_timeout;
    QLabel* m_technicianLabel;
    QLineEdit* m_technician;
    QLabel* m_calibratorLabel;
    QLineEdit* m_calibrator;
    QLabel* m_channelsLabel;
    QListWidget* m_channels;
    QLabel* m_prompt;
    QLabel* m_reading;
    QLabel* m_steadyLabel;
    QProgressBar* m_steady;
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_take;
    QPushButton* m_skip;
    QPushButton* m_repeat;
    QPushButton* m_report;
    QTableWidget* m_rows;
    QLabel* m_status;
};
