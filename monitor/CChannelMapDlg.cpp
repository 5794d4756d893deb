/*
 * Edits the tag, signal, range, unit and alarms of one module's channels in a table, one row per
 * channel. The constructor fills the rows from the given entries, and Retranslate sets the
 * language-dependent texts, then and at each language change. On OK, accept has Collect read the
 * table back: either every row in use passes and m_entries is replaced as a whole, or the first
 * problem is shown and the dialog stays open with the cells as typed.
 */
#include "monitor/CChannelMapDlg.h"

#include "dialog/Accessibility.h"
#include "lang/Translated.h"
#include "module/KtqModule.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr SignalKind kKinds[] = {SignalKind::mA4_20, SignalKind::mA0_20, SignalKind::V0_10, SignalKind::V0_5,
                                 SignalKind::V1_5,   SignalKind::V2_10,  SignalKind::V_pm10, SignalKind::V_pm5,
                                 SignalKind::Raw};
// The combo data of the dash row; Collect compares with it to tell "no signal" from a kind.
constexpr int kNoSignal = -1;

QString Number(double value)
{
    return QString::fromStdString(KtqModule::FormatDisplayed(value));
}

// Nothing for an empty cell; NaN (refused by the check) for a text that is no number.
std::optional<double> Parse(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The text must be a finite number in C notation: "4.5" gives 4.5, while "4,5" and "inf" give
    // NaN. NaN keeps a typing mistake apart from an empty cell, which is allowed in some columns.
    return ok && std::isfinite(v) ? v : std::nan("");
}

} // namespace

CChannelMapDlg::CChannelMapDlg(QWidget* parent, std::uint8_t address, int type, const QString& title,
                               const std::vector<ChannelEntry>& entries)
    : QDialog(parent), m_address(address), m_type(type), m_title(title)
{
    setObjectName(QStringLiteral("channelMapDialog"));
    m_heading = new QLabel(this);
    m_heading->setWordWrap(true);
    m_table = new QTableWidget(KtqModule::kChannels, kColumns, this);
    m_table->setObjectName(QStringLiteral("channels"));
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const ChannelEntry* entry = nullptr;
        // Entries are matched by channel alone, not by address, so the caller passes those of this
        // module only. If a channel occurs twice, the last entry wins.
        for (const ChannelEntry& e : entries)
            if (e.channel == k)
                entry = &e;
        for (int c = 0; c < kColumns; ++c) {
            if (c == kSignalColumn)
                continue;
            // Every column but the signal's gets an item, even when empty: the code below and
            // Collect use item() without a null check.
            auto* item = new QTableWidgetItem;
            if (c == kChannelColumn) {
                // Enabled but not editable: the channel's name and unit come from the module type.
                item->setFlags(Qt::ItemIsEnabled);
                item->setText(QStringLiteral("AI%1 (%2)").arg(k).arg(
                    QLatin1String(KtqModule::UnitText(KtqModule::UnitOf(type, k)))));
            }
            m_table->setItem(k, c, item);
        }
        auto* signal = new QComboBox(m_table);
        signal->setObjectName(QStringLiteral("signal%1").arg(k));
        signal->addItem(QStringLiteral("—"), kNoSignal);
        // Only the signals this channel can take: a V signal never on an mA input.
        for (SignalKind kind : kKinds)
            if (ChannelMap::Fits(kind, type, k))
                signal->addItem(QString::fromUtf8(ChannelScale::SignalName(kind)), static_cast<int>(kind));
        m_table->setCellWidget(k, kSignalColumn, signal);
        if (!entry)
            continue;
        const ChannelScale& s = entry->scale;
        m_table->item(k, kTagColumn)->setText(QString::fromStdString(entry->tag));
        // findData gives -1 for a signal this channel's list does not offer; the row then starts
        // at the dash.
        signal->setCurrentIndex(std::max(0, signal->findData(static_cast<int>(s.signal))));
        // A raw entry with the range 0 to 0 has no scaling, so its cells stay blank; Collect turns
        // blank ends of a raw row back into 0, and the entry survives a round trip.
        if (s.signal != SignalKind::Raw || s.low != 0 || s.high != 0) {
            m_table->item(k, kLowColumn)->setText(Number(s.low));
            m_table->item(k, kHighColumn)->setText(Number(s.high));
        }
        m_table->item(k, kUnitColumn)->setText(QString::fromStdString(s.unit));
        if (s.alarmLow)
            m_table->item(k, kAlarmLowColumn)->setText(Number(*s.alarmLow));
        if (s.alarmHigh)
            m_table->item(k, kAlarmHighColumn)->setText(Number(*s.alarmHigh));
    }

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CChannelMapDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CChannelMapDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    // Needs the heading, the table and its combo boxes to exist. It comes before the columns are
    // sized, so that the header texts count in their width.
    Retranslate();
    m_table->resizeColumnsToContents();
    resize(860, 420);
}

void CChannelMapDlg::Retranslate()
{
    setWindowTitle(tr("通道表 - %1").arg(m_title));
    m_heading->setText(tr("%1: 每个通道的位号、信号、量程 (信号两端对应的工程值)、单位和报警值。"
                          "不选信号也不填位号的通道显示原始值。")
                           .arg(m_title));
    m_table->setHorizontalHeaderLabels({tr("通道"), tr("位号"), tr("信号"), tr("下限"), tr("上限"), tr("单位"),
                                        tr("低报警"), tr("高报警")});
    m_table->setAccessibleName(tr("通道表"));
    for (int k = 0; k < KtqModule::kChannels; ++k)
        if (QWidget* signal = m_table->cellWidget(k, kSignalColumn))
            signal->setAccessibleName(tr("AI%1 的信号").arg(k));
}

void CChannelMapDlg::changeEvent(QEvent* event)
{
    // The problem text is not redone here; it keeps its old language until the next Collect.
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QDialog::changeEvent(event);
}

bool CChannelMapDlg::Collect()
{
    std::vector<ChannelEntry> entries;
    // Not for the signal column, which holds a widget and no item.
    auto text = [&](int row, int column) { return m_table->item(row, column)->text().trimmed(); };
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        auto* signal = qobject_cast<QComboBox*>(m_table->cellWidget(k, kSignalColumn));
        const int kind = signal ? signal->currentData().toInt() : kNoSignal;
        const QString tag = text(k, kTagColumn);
        // Without a signal and a tag the row makes no entry, whatever its range, unit or alarm
        // cells hold.
        if (kind == kNoSignal && tag.isEmpty())
            continue; // stays raw
        ChannelEntry e;
        e.address = m_address;
        e.channel = k;
        // A tag alone names the raw value.
        e.tag = ChannelMap::Clean(tag.toStdString());
        e.scale.signal = kind == kNoSignal ? SignalKind::Raw : static_cast<SignalKind>(kind);
        e.scale.unit = ChannelMap::Clean(text(k, kUnitColumn).toStdString());
        const auto low = Parse(text(k, kLowColumn));
        const auto high = Parse(text(k, kHighColumn));
        const bool raw = e.scale.signal == SignalKind::Raw;
        // A missing end of a scaled range is no range at all; the check says so.
        e.scale.low = low.value_or(raw ? 0 : std::nan(""));
        e.scale.high = high.value_or(raw ? 0 : std::nan(""));
        e.scale.alarmLow = Parse(text(k, kAlarmLowColumn));
        e.scale.alarmHigh = Parse(text(k, kAlarmHighColumn));
        Phrase wrong = ChannelMap::Check(e, m_type);
        // An empty alarm cell is no value and passes; "abc" became NaN and is refused. A problem
        // that Check has already found keeps its own message.
        for (const auto& alarm : {e.scale.alarmLow, e.scale.alarmHigh})
            if (wrong.Empty() && alarm && std::isnan(*alarm))
                wrong = Phrase(ChannelMap::kContext, QT_TRANSLATE_NOOP("ChannelMap", "报警值应为数字"));
        if (!wrong.Empty()) {
            m_problem->setText(tr("AI%1: %2").arg(k).arg(Translated::Of(wrong)));
            // The selection goes to the tag cell of the failing row, whichever of its cells is
            // wrong; the message names the channel.
            m_table->setCurrentCell(k, kTagColumn);
            return false;
        }
        entries.push_back(std::move(e));
    }
    // Reached only when no row failed, so a refused OK leaves the earlier entries in place.
    m_entries = std::move(entries);
    m_problem->clear();
    return true;
}

QString CChannelMapDlg::Problem() const
{
    return m_problem->text();
}

void CChannelMapDlg::accept()
{
    // QDialog::accept closes the dialog, so it is called only once the entries are taken.
    if (Collect())
        QDialog::accept();
}
