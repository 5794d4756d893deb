#pragma once
// "逐个编址": modules fresh from the factory connected one after another, each given the
// next free address and the set-up chosen here, verified and listed, with no click per
// module. The list is kept on disk as it grows ($XDG_CONFIG_HOME/dalvex/commission.csv)
// and offered for continuing when the window opens again; it can be exported as CSV and
// printed as a sheet of labels. The port is borrowed from the main window while a run
// goes on, as the search does.

#include "dialog/FileFolder.h"
#include "line/CommissionList.h"
#include "line/ConfigProbes.h"
#include "serial/Endpoint.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>

class CommissionSession;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

class PortLoan;

class CCommissionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCommissionDlg(QWidget* parent = nullptr);
    ~CCommissionDlg() override;

    // Set by the main window before a run: its port and its "模块设置".
    void SetPort(const Endpoint& port);
    void SetSetup(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2, int typeIndex);
    std::string Port() const { return m_port ? m_port->Text() : std::string(); }
    // Where the port is borrowed from while a run holds it (the main window's); none when
    // this window has the line to itself.
    void SetLoan(PortLoan* loan) { m_loan = loan; }

    // "开始" and "停止".
    void Start();
    void Stop();
    bool Running() const;
    QString Status() const;
    const CommissionList& List() const { return m_list; }
    // Where the list is kept; empty when no configuration folder is known.
    static std::string KeptPath();

    // "导出..." and "打印标签..." without their file dialogs; false with the reason.
    bool ExportList(const QString& path, QString* error) const;
    // How many labels, or -1 with the reason.
    int PrintLabels(const QString& path, QString* error) const;

    // Esc and the close box: the run ends with the window.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnRow(const CommissionList::Row& row);
    void OnFinished(const QString& status, bool failed);
    void ShowRow(int index);
    void SetRunning(bool running);
    // The status as said in the language the windows speak now: said again after a
    // switch, and announced; an alert for a stop the technician must act on.
    void Say(std::function<QString()> status, bool alert = false);
    void Say(const QString& fixed) { Say([fixed] { return fixed; }); }
    void ShowSaid();
    // The count verified, then what the run does now.
    void ShowProgress();
    // What to do first: connect a module fresh from the factory.
    void ShowPrompt();
    // The columns' titles, the inputs' with their units.
    void ShowHeaders();
    // The kept list, read again unless a run holds it.
    void LoadKept();
    void ChooseExport();
    void ChoosePrint();
    void Retranslate();
    ConfigProbes::PortSetup PortFrom(int side) const;

    CommissionSession* m_session;
    CommissionList m_list;
    std::optional<Endpoint> m_port;
    PortLoan* m_loan = nullptr;
    std::function<QString()> m_doing; // what the run said it does now
    std::function<QString()> m_said;  // what the status line says
    bool m_alert = false;
    QString m_asciiAsked; // the set-up whose move to ASCII was pointed out

    QLabel* m_firstLabel;
    QSpinBox* m_first;
    QLabel* m_countLabel;
    QSpinBox* m_count;
    QLabel* m_typeLabel;
    QComboBox* m_type;
    QLabel* m_lineNameLabel;
    QLineEdit* m_lineName;
    std::array<QLabel*, 2> m_sideLabel{};
    std::array<QComboBox*, 2> m_mode{}, m_baud{}, m_parity{};
    QCheckBox* m_continue;
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_export;
    QPushButton* m_print;
    QTableWidget* m_table;
    QLabel* m_status;
    FileFolder m_folder; // where the file dialogs start
};
