#pragma once
// "搜索模块": what to try (address range, baud rates, parities), the progress of the
// search with the setting being tried, the modules found so far and the time left,
// and the list of modules found, one of which can be adopted by the main window;
// below it, settings where something answers unreadably and modules whose replies
// arrive damaged.

#include "module/ModuleSearch.h"
#include "serial/Endpoint.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class PortLoan;
class SearchSession;

class CSearchDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSearchDlg(QWidget* parent = nullptr);
    ~CSearchDlg() override;

    // Set before a search by the main window.
    void SetPort(const Endpoint& port, int currentBaud, int currentParity,
                 std::uint8_t currentAddress);
    void SetModuleType(int typeIndex);
    // Where the port is borrowed from while a search runs (the main window's); none
    // when this window has the line to itself.
    void SetLoan(PortLoan* loan) { m_loan = loan; }
    std::string Port() const { return m_port ? m_port->Text() : std::string(); }

    // What the controls ask for.
    ModuleSearch::Options Options() const;
    void StartSearch();
    void CancelSearch();
    bool Searching() const;
    QString Status() const;
    const std::vector<ModuleSearch::Found>& Found() const { return m_found; }
    // Adopts the found module in row `row` (the main window's handler decides how).
    void Adopt(int row);
    // The type a row's readings are shown in: the one chosen for it, else the main
    // window's (assumed, since a module does not report its type).
    int RowType(int row) const;
    void ChooseRowType(int row, int typeIndex);
    // Esc and the close box: the search ends with the window.
    void reject() override;

signals:
    // A search starts (the port is borrowed first) and ends (given back before).
    void searchStarting();
    void searchEnded();
    // `typeIndex`: the row's type, for the main window's "类型选择".
    void adoptRequested(const ModuleSearch::Found& module, int typeIndex);
    // "监视全部": every module found, to be watched together on `port`.
    // `types`: each module's type as its row shows it.
    void watchAllRequested(const std::string& port, const std::vector<ModuleSearch::Found>& modules,
                           const std::vector<int>& types);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnProgress();
    void OnFound(const ModuleSearch::Found& module);
    void OnFinished(const QString& status);
    void ShowRow(int row);
    QComboBox* TypeBox(int row) const;
    // Settings where something unreadable answers, and modules whose replies arrive damaged.
    void ShowNotices();
    void SetRunning(bool running);
    // Every fixed text, in the language the windows speak now.
    void Retranslate();
    void ShowTitle();

    SearchSession* m_session;
    PortLoan* m_loan = nullptr;
    std::optional<Endpoint> m_port;
    int m_currentBaud = ModuleSearch::kFactoryBaud;
    int m_currentParity = ModuleSearch::kFactoryParity;
    std::uint8_t m_currentAddress = ModuleSearch::kFactoryAddress;
    int m_type = 0;
    std::vector<ModuleSearch::Found> m_found;
    std::vector<int> m_chosenType; // per row; -1: not chosen, the main window's is assumed

    QGroupBox* m_range;
    QLabel* m_fromLabel;
    QLabel* m_toLabel;
    QLabel* m_baudLabel;
    QLabel* m_parityLabel;
    QSpinBox* m_firstAddress;
    QSpinBox* m_lastAddress;
    std::array<QCheckBox*, ModuleSearch::kBaudCount> m_bauds{};
    std::array<QCheckBox*, ModuleSearch::kParityCount> m_parities{};
    QPushButton* m_start;
    QPushButton* m_cancel;
    QPushButton* m_adopt;
    QPushButton* m_watchAll;
    QProgressBar* m_progress;
    QLabel* m_trying;
    QLabel* m_status;
    QTableWidget* m_table;
    bool m_network = false; // the port is a gateway: addresses only
    QLabel* m_notices;
};
