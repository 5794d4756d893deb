#pragma once
// The channel map of one watched module, as a table of its eight inputs: tag, signal,
// the engineering values at the signal's ends, unit and alarm limits. A channel without
// a signal and without a tag stays raw. OK keeps the rows only when every one fits the
// module's type; what is wrong is named in the window, which stays open.

#include "records/ChannelMap.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QLabel;
class QTableWidget;

class CChannelMapDlg : public QDialog {
    Q_OBJECT
public:
    enum Column { kChannelColumn = 0, kTagColumn, kSignalColumn, kLowColumn, kHighColumn, kUnitColumn,
                  kAlarmLowColumn, kAlarmHighColumn, kColumns };

    // `entries`: the module's entries now; `type` decides which signals each channel takes.
    CChannelMapDlg(QWidget* parent, std::uint8_t address, int type, const QString& title,
                   const std::vector<ChannelEntry>& entries);

    std::uint8_t Address() const { return m_address; }
    // The rows as entries (valid once accepted).
    const std::vector<ChannelEntry>& Entries() const { return m_entries; }
    // The rows read into entries; false, with the reason shown, when one does not fit.
    bool Collect();
    QString Problem() const;

    void accept() override;

private:
    void Retranslate();
    void changeEvent(QEvent* event) override;

    std::uint8_t m_address;
    int m_type;
    QString m_title;
    std::vector<ChannelEntry> m_entries;
    QTableWidget* m_table;
    QLabel* m_problem;
    QLabel* m_heading;
};
