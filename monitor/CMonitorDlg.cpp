/*
 * Drives a window that polls a list of modules over one serial line and shows their readings,
 * states, statistics and a trend. Results come in from MonitorSession through OnRead, which
 * updates m_rows and the history, feeds an open log and marks the address; a short timer then
 * repaints the marked rows. Table row r, entry r of the trend box and m_list.Modules()[r] are the
 * same module, so after modules are added, removed or imported Rebuild runs first and ListChanged
 * then saves and informs the session. m_filling separates the code's own table writes from the
 * user's edits.
 */
#include "monitor/CMonitorDlg.h"

#include "common/LinkConnect.h"
#include "dialog/Accessibility.h"
#include "dialog/AccessibleStatus.h"
#include "dialog/BuddyClick.h"
#include "lang/Translated.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "module/PollSchedule.h"
#include "monitor/CChannelMapDlg.h"
#include "monitor/CMonitorTrend.h"
#include "qtline/ModuleLine.h"
#include "qtline/MonitorSession.h"
#include "qtline/PortLoan.h"
#include "records/ChannelMapFile.h"
#include "records/ModuleListFile.h"
#include "records/ReadingLog.h"
#include "serial/Endpoint.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// The state of a row whose polling ended while it was live.
const char* const kStoppedState = QT_TRANSLATE_NOOP("CMonitorDlg", "已停止轮询");
// A name's position here is the module's type number. The type boxes are filled in this order and
// their current index is stored as WatchedModule::type without any translation, so each place that
// fills such a box has to go through the whole list in the same order.
constexpr const auto& kTypeNames = KtqModule::kTypeNames;
constexpr int kTypeCount = static_cast<int>(std::size(kTypeNames));
// Counted in QString units, not in UTF-8 bytes. The entry field enforces it as its maximum length,
// while a name typed into the table is cut to it in OnNameEdited, since the table's own cell
// editor is given no limit.
constexpr int kNameLength = 32;
// Longest wait between a read and its appearance in the table: at 200 ms the marked rows are
// repainted at most about five times a second, however many reads arrive.
constexpr int kRefreshMs = 200;
// A stale reading is greyed and a failed state red, legible on a light or a dark base.
QColor StaleColor(const QPalette& palette)
{
    return Accessibility::TextTowardBase(palette, 0.6);
}

QColor FailedColor(const QPalette& palette)
{
    // Brought toward the text colour until it reads at 4.5:1 on this base, whatever the
    // theme's grey.
    return Accessibility::ReadableOn(palette, Accessibility::IsDark(palette) ? QColor(255, 128, 128) : QColor(176, 0, 0),
                                     4.5);
}

// A channel out of its range or in alarm: amber, as legible as the red of a fault.
QColor WarnColor(const QPalette& palette)
{
    return Accessibility::ReadableOn(palette, Accessibility::IsDark(palette) ? QColor(255, 200, 80) : QColor(150, 90, 0),
                                     4.5);
}

// Looked up at the moment of showing, so that a repaint after a change of language gives the new
// words.
QString StateText(SignalState state)
{
    return Translated::Text(SignalStates::kContext, SignalStates::SourceText(state));
}

QString FullStats(const LineStatistics& s)
{
    return Translated::Of(s.SummaryPhrase());
}

// A row has little room: the bad replies together; the tooltip has them apart.
QString ShortStats(const LineStatistics& s)
{
    // The last figure is a sum: 1 CRC error, 2 exceptions and no other bad reply show as 3. No
    // reply and late replies keep their own figures and are not part of it.
    return CMonitorDlg::tr("请求%1 正常%2 无应答%3 迟到%4 错误%5")
        .arg(s.requests)
        .arg(s.good)
        .arg(s.noReply)
        .arg(s.late)
        .arg(s.crcErrors + s.wrongAddress + s.exceptions + s.otherBad);
}

// Seconds rounded up to tenths: a need is never shown smaller than it is.
QString TenthsUp(std::chrono::microseconds t)
{
    // Works in tenths of a second: 1,230,000 µs is 12.3 tenths, goes up to 13 and is shown as 1.3.
    // The small subtraction keeps floating-point noise from lifting an exact value, so 1,200,000
    // µs stays 1.2 and does not become 1.3.
    const double tenths = std::ceil(static_cast<double>(t.count()) / 100000.0 - 1e-9);
    return QString::number(tenths / 10.0, 'f', 1);
}

QString ModuleTitle(const WatchedModule& m)
{
    QString title = CMonitorDlg::tr("地址 %1").arg(m.address);
    if (!m.name.empty())
        title += QLatin1Char(' ') + QString::fromStdString(m.name);
    return title;
}

} // namespace

// Builds the widgets, gives them their texts, connects them and only then loads the list and the
// channel map. An empty listPath means the default list file. The channel map lies in the same
// folder as the list; its path is made from m_listPath, so the class must declare m_listPath
// before m_channelsPath, as members are initialised in the order of declaration.
CMonitorDlg::CMonitorDlg(QWidget* parent, const QString& listPath)
    : QDialog(parent), m_session(new MonitorSession(this)), m_log(std::make_unique<ReadingLog>()),
      m_listPath(listPath.isEmpty() ? QString::fromStdString(ModuleListFile::DefaultPath()) : listPath),
      m_channelsPath(QFileInfo(m_listPath).dir().filePath(QStringLiteral("channels.csv")))
{
    Accessibility::Install();
    setObjectName(QStringLiteral("monitorDialog"));

    // The line: one port, one baud rate and parity for every module on it.
    auto* line = Fixed(new QGroupBox(this), QT_TR_NOOP("线路"));
    auto* lineLayout = new QHBoxLayout(line);
    auto* portLabel = Fixed(new QLabel(line), QT_TR_NOOP("串口"));
    lineLayout->addWidget(portLabel);
    m_port = new QLineEdit(line);
    BuddyClick::Link(portLabel, m_port);
    m_port->setObjectName(QStringLiteral("port"));
    Fixed(m_port, QT_TR_NOOP("如 ttyUSB0"));
    lineLayout->addWidget(m_port, 1);
    auto* baudLabel = Fixed(new QLabel(line), QT_TR_NOOP("波特率"));
    lineLayout->addWidget(baudLabel);
    m_baud = new QComboBox(line);
    BuddyClick::Link(baudLabel, m_baud);
    m_baud->setObjectName(QStringLiteral("baud"));
    // The box holds the rates in index order, so its current index is the baud index itself;
    // BaudIndex hands it on unchanged. The parity box below follows the same rule.
    for (int b = 0; b < ModuleSearch::kBaudCount; ++b)
        m_baud->addItem(QString::number(ModuleSearch::BaudRate(b)));
    m_baud->setCurrentIndex(ModuleSearch::kFactoryBaud);
    lineLayout->addWidget(m_baud);
    auto* parityLabel = Fixed(new QLabel(line), QT_TR_NOOP("校验位"));
    lineLayout->addWidget(parityLabel);
    m_parity = new QComboBox(line);
    BuddyClick::Link(parityLabel, m_parity);
    m_parity->setObjectName(QStringLiteral("parity"));
    for (int p = 0; p < ModuleSearch::kParityCount; ++p)
        m_parity->addItem(ModuleLine::ParityName(p));
    m_parity->setCurrentIndex(ModuleSearch::kFactoryParity);
    lineLayout->addWidget(m_parity);
    m_poll = new QPushButton(line);
    m_poll->setObjectName(QStringLiteral("poll"));
    lineLayout->addWidget(m_poll);

    m_period = new QLabel(this);
    m_period->setObjectName(QStringLiteral("period"));
    // With the width hint ignored, a long sentence about the period cannot push the window wider.
    m_period->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Adding and removing modules by hand, and the list as a file.
    auto* edit = new QHBoxLayout;
    auto* addressLabel = Fixed(new QLabel(this), QT_TR_NOOP("地址"));
    edit->addWidget(addressLabel);
    m_newAddress = new QSpinBox(this);
    BuddyClick::Link(addressLabel, m_newAddress);
    m_newAddress->setObjectName(QStringLiteral("newAddress"));
    m_newAddress->setRange(ModuleList::kFirstAddress, ModuleList::kLastAddress);
    edit->addWidget(m_newAddress);
    auto* typeLabel = Fixed(new QLabel(this), QT_TR_NOOP("类型"));
    edit->addWidget(typeLabel);
    m_newType = new QComboBox(this);
    BuddyClick::Link(typeLabel, m_newType);
    m_newType->setObjectName(QStringLiteral("newType"));
    for (const char* name : kTypeNames)
        m_newType->addItem(QLatin1String(name));
    edit->addWidget(m_newType);
    auto* nameLabel = Fixed(new QLabel(this), QT_TR_NOOP("名称"));
    edit->addWidget(nameLabel);
    m_newName = new QLineEdit(this);
    BuddyClick::Link(nameLabel, m_newName);
    m_newName->setObjectName(QStringLiteral("newName"));
    m_newName->setMaxLength(kNameLength);
    Fixed(m_newName, QT_TR_NOOP("如 柜A-1"));
    edit->addWidget(m_newName, 1);
    m_add = Fixed(new QPushButton(this), QT_TR_NOOP("添加"));
    m_add->setObjectName(QStringLiteral("add"));
    edit->addWidget(m_add);
    m_remove = Fixed(new QPushButton(this), QT_TR_NOOP("删除所选"));
    m_remove->setObjectName(QStringLiteral("remove"));
    edit->addWidget(m_remove);
    m_import = Fixed(new QPushButton(this), QT_TR_NOOP("导入列表…"));
    m_import->setObjectName(QStringLiteral("import"));
    edit->addWidget(m_import);
    m_export = Fixed(new QPushButton(this), QT_TR_NOOP("导出列表…"));
    m_export->setObjectName(QStringLiteral("export"));
    edit->addWidget(m_export);

    // The plant's names and ranges for the channels.
    auto* channelsBar = new QHBoxLayout;
    m_channelsEdit = Fixed(new QPushButton(this), QT_TR_NOOP("通道表…"));
    m_channelsEdit->setObjectName(QStringLiteral("channelsEdit"));
    channelsBar->addWidget(m_channelsEdit);
    m_channelsImport = Fixed(new QPushButton(this), QT_TR_NOOP("导入通道表…"));
    m_channelsImport->setObjectName(QStringLiteral("channelsImport"));
    channelsBar->addWidget(m_channelsImport);
    m_channelsExport = Fixed(new QPushButton(this), QT_TR_NOOP("导出通道表…"));
    m_channelsExport->setObjectName(QStringLiteral("channelsExport"));
    channelsBar->addWidget(m_channelsExport);
    channelsBar->addStretch();

    m_table = new QTableWidget(0, kColumns, this);
    m_table->setObjectName(QStringLiteral("modules"));
    m_table->verticalHeader()->hide();
    // Tab leaves the table, as it leaves every other one: the arrows walk the cells.
    m_table->setTabKeyNavigation(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    // Columns sized once from the widest text they hold, not from every cell at every
    // read: fitting 32 rows of text after each read would cost far more than the reads.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto* stats = new QHBoxLayout;
    m_lineStats = new QLabel(this);
    m_lineStats->setObjectName(QStringLiteral("lineStats"));
    // Its text changes at every read: it must not ask the window for a new layout.
    m_lineStats->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stats->addWidget(m_lineStats, 1);
    m_resetStats = Fixed(new QPushButton(this), QT_TR_NOOP("清零"));
    m_resetStats->setObjectName(QStringLiteral("resetStats"));
    stats->addWidget(m_resetStats);

    auto* trendBar = new QHBoxLayout;
    auto* trendLabel = Fixed(new QLabel(this), QT_TR_NOOP("趋势"));
    trendBar->addWidget(trendLabel);
    m_trendModule = new QComboBox(this);
    BuddyClick::Link(trendLabel, m_trendModule);
    m_trendModule->setObjectName(QStringLiteral("trendModule"));
    m_trendModule->setMinimumContentsLength(16);
    trendBar->addWidget(m_trendModule);
    trendBar->addStretch();
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("record"));
    trendBar->addWidget(m_record);
    m_trend = new CMonitorTrend(this);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    AccessibleStatus::Mark(m_status);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(line);
    layout->addWidget(m_period);
    layout->addLayout(edit);
    layout->addLayout(channelsBar);
    layout->addWidget(m_table, 3);
    layout->addLayout(stats);
    layout->addLayout(trendBar);
    layout->addWidget(m_trend, 2);
    layout->addWidget(m_status);
    // Comes after the last widget is made, because it reaches all of them, the trend included.
    // Texts registered through Fixed appear for the first time here. The list is still empty at
    // this point, so no table rows are touched yet.
    Retranslate();
    resize(1260, 660);

    // The handlers are attached after the boxes have their starting values, so setting those
    // values runs none of them. This button has one handler for both directions and asks the
    // session which one applies, so it cannot fall out of step with polling that ended by itself.
    connect(m_poll, &QPushButton::clicked, this, [this] { Polling() ? StopPolling() : StartPolling(); });
    connect(m_baud, &QComboBox::currentIndexChanged, this, [this] { ShowPeriod(); });
    connect(m_add, &QPushButton::clicked, this, &CMonitorDlg::AddFromControls);
    connect(m_newName, &QLineEdit::returnPressed, this, &CMonitorDlg::AddFromControls);
    connect(m_remove, &QPushButton::clicked, this, &CMonitorDlg::RemoveSelected);
    connect(m_import, &QPushButton::clicked, this, &CMonitorDlg::ChooseImport);
    connect(m_export, &QPushButton::clicked, this, &CMonitorDlg::ChooseExport);
    connect(m_record, &QPushButton::clicked, this, &CMonitorDlg::ToggleRecording);
    connect(m_channelsEdit, &QPushButton::clicked, this, &CMonitorDlg::EditSelectedChannels);
    connect(m_channelsImport, &QPushButton::clicked, this, &CMonitorDlg::ChooseChannelsImport);
    connect(m_channelsExport, &QPushButton::clicked, this, &CMonitorDlg::ChooseChannelsExport);
    // The counters belong to the session, while the cells and tooltips hold text made from them
    // earlier. Both the line's figures and each row must therefore be written again after the
    // reset.
    connect(m_resetStats, &QPushButton::clicked, this, [this] {
        m_session->ResetStatistics();
        ShowStatistics();
        for (int r = 0; r < m_table->rowCount(); ++r)
            ShowRow(r);
    });
    connect(m_table, &QTableWidget::itemChanged, this, &CMonitorDlg::OnNameEdited);
    // Walking the table moves the trend along. The row can be used as the box's index because both
    // are filled from m_list in the same order; the bounds test covers row -1, which Qt reports
    // when there is no current cell.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0 && row < static_cast<int>(m_list.Size()))
            m_trendModule->setCurrentIndex(row);
    });
    connect(m_trendModule, &QComboBox::currentIndexChanged, this, [this] { ShowTrend(); });
    // A row's own menu (the mouse's right button or the keyboard's menu key): the loop
    // check of its module. Shown without waiting for it: the handler returns at once.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Where the request falls on no cell, the current row is taken instead, so a menu asked
        // for by keyboard still finds its module. With no current row either, no menu opens.
        const QModelIndex under = m_table->indexAt(at);
        const int row = under.isValid() ? under.row() : m_table->currentRow();
        if (row < 0 || row >= static_cast<int>(m_list.Size()))
            return;
        // A copy, not a reference: the menu stays open after this handler has returned, and the
        // list may change before the action is triggered. The port, baud rate and parity, by
        // contrast, are read at the moment of the click.
        const WatchedModule module = m_list.Modules()[static_cast<std::size_t>(row)];
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("rowMenu"));
        QAction* loop = menu->addAction(tr("回路校验(&K)..."));
        loop->setObjectName(QStringLiteral("loopCheck"));
        connect(loop, &QAction::triggered, this, [this, module] {
            emit loopCheckAsked(m_port->text(), BaudIndex(), ParityIndex(), module.address, module.type);
        });
        menu->popup(m_table->viewport()->mapToGlobal(at));
    });
    // Single-shot, and started by OnRead only when it is not already running. Restarting it at
    // each read would put the repaint off again and again: with reads 33 ms apart, a 200 ms timer
    // would never run out.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &CMonitorDlg::ShowChanged);
    connect(m_session, &MonitorSession::readDone, this, &CMonitorDlg::OnRead);
    connect(m_session, &MonitorSession::stopped, this, &CMonitorDlg::OnStopped);
    // A label's new text lays the whole window out again: the line's figures change
    // once a round, not at every read.
    connect(m_session, &MonitorSession::roundStarted, this, [this] {
        ShowPeriod();
        ShowStatistics();
    });

    // The list of the last run; a file that cannot be read is named, never fatal.
    const auto loaded = ModuleListFile::Load(m_listPath.toStdString());
    // Three outcomes: a loaded list is taken over, a failed one leaves the list empty and sets
    // m_loadFailed so that Save moves the file aside first, and a missing file leaves the list
    // empty without a message.
    if (loaded.status == ModuleListFile::Status::Loaded) {
        m_list = loaded.list;
    } else if (loaded.status == ModuleListFile::Status::Failed) {
        m_loadFailed = true;
        SetStatus(Translated::Of(loaded.why) + tr("; 已忽略该文件, 列表为空"));
    }
    // The channel map of the last run, checked against the list; one that does not fit
    // is named and left on disk as it is until the map is changed here.
    auto channels = ChannelMapFile::Load(m_channelsPath.toStdString(), &m_list);
    // Loading the map needs m_list, so it follows the list. A failure here is added behind any
    // message about the list, as SetStatus alone would replace that one.
    if (channels.status == ChannelMapFile::Status::Loaded)
        m_channels.SetMap(std::move(channels.map));
    else if (channels.status == ChannelMapFile::Status::Failed)
        SetStatus((Status().isEmpty() ? QString() : Status() + QStringLiteral("; ")) + Translated::Of(channels.why) +
                  tr("; 通道显示原始值"));
    // Rebuild without ListChanged: opening the window fills the table but writes no file. The list
    // is saved from the first change on.
    Rebuild();
    ShowStatistics();
}

// The connections are cut before Stop, so that no signal sent while stopping runs OnStopped or
// OnRead on a window that is being taken down.
CMonitorDlg::~CMonitorDlg()
{
    m_session->disconnect(this);
    m_session->Stop();
}

// --- language ------------------------------------------------------------------------

template <class W>
W* CMonitorDlg::Fixed(W* widget, const char* text)
{
    // Nothing is shown yet: the widget is stored with its untranslated text, and Retranslate puts
    // the translation on it, now and after each change of language. The text should be a literal
    // marked with QT_TR_NOOP, so that the translation tools find it and it outlives the window.
    m_fixed.emplace_back(widget, text);
    return widget;
}

void CMonitorDlg::Retranslate()
{
    ShowTitle();
    // The kind of widget decides where its text goes: a label's or button's text, a group's title,
    // a line edit's placeholder. Another kind passed to Fixed would compile and stay without text
    // until a branch is added here.
    for (const auto& [widget, text] : m_fixed) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(tr(text));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(tr(text));
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            group->setTitle(tr(text));
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setPlaceholderText(tr(text));
    }
    for (int p = 0; p < m_parity->count(); ++p)
        m_parity->setItemText(p, ModuleLine::ParityName(p));
    SetPollingUi(Polling());
    m_record->setText(Recording() ? tr("停止记录") : tr("开始记录"));
    ShowHeaders();
    m_table->setAccessibleName(tr("监视的模块"));
    for (int r = 0; r < m_table->rowCount(); ++r) {
        // Reads m_list by the table's row number, which holds because Rebuild gives the table as
        // many rows as the list has modules. Changing the list's size without a Rebuild would
        // break this.
        if (QWidget* type = m_table->cellWidget(r, kTypeColumn))
            type->setAccessibleName(tr("地址 %1 的类型").arg(m_list.Modules()[static_cast<std::size_t>(r)].address));
        ShowRow(r);
    }
    ShowStatistics();
    ShowPeriod();
    ShowTrendChoices();
}

void CMonitorDlg::ShowHeaders()
{
    // Each input's unit as the listed types give it ("mA/V" where they differ).
    QStringList headers = {tr("地址"), tr("名称"), tr("类型")};
    // Each unit is named once, in the order the modules are listed: with one module whose channel
    // 0 is in mA and a later one in V, the header reads "AI0 (mA/V)". With an empty list it is
    // just "AI0". The result depends on the types, so OnTypeChosen calls this again.
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        QStringList units;
        for (const WatchedModule& m : m_list.Modules()) {
            const QString unit = QLatin1String(KtqModule::UnitText(KtqModule::UnitOf(m.type, k)));
            if (!units.contains(unit))
                units << unit;
        }
        headers << (units.isEmpty() ? QStringLiteral("AI%1").arg(k)
                                    : QStringLiteral("AI%1 (%2)").arg(k).arg(units.join(QLatin1Char('/'))));
    }
    // Labels are assigned by position: three before the channels, one for each channel, four
    // after. A new column needs its label at the matching place here as well as its constant.
    headers << tr("最后正常读数") << tr("状态") << tr("通讯统计") << tr("应答时限 (ms)");
    m_table->setHorizontalHeaderLabels(headers);
}

void CMonitorDlg::ShowTitle()
{
    setWindowTitle(m_titlePort.isEmpty() ? tr("多模块监视") : tr("多模块监视 - %1").arg(m_titlePort));
}

void CMonitorDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    // Rows carry colours worked out from the palette that was current when they were painted, so a
    // change between light and dark has to compute them anew.
    if (event->type() == QEvent::PaletteChange) // the greyed and red rows follow the palette
        for (int r = 0; r < m_table->rowCount(); ++r)
            ShowRow(r);
    QDialog::changeEvent(event);
}

// --- the line and polling ------------------------------------------------------------

int CMonitorDlg::BaudIndex() const
{
    return m_baud->currentIndex();
}

int CMonitorDlg::ParityIndex() const
{
    return m_parity->currentIndex();
}

void CMonitorDlg::SetPort(const std::string& port, int baudIndex, int parityIndex)
{
    // Ignored while polling, since the controls must go on showing the line that is being polled;
    // WatchFound stops polling before it calls this. An index outside its table leaves that box as
    // it was, while the port text and the title still change.
    if (Polling())
        return;
    m_port->setText(QString::fromStdString(port));
    if (baudIndex >= 0 && baudIndex < ModuleSearch::kBaudCount)
        m_baud->setCurrentIndex(baudIndex);
    if (parityIndex >= 0 && parityIndex < ModuleSearch::kParityCount)
        m_parity->setCurrentIndex(parityIndex);
    m_titlePort = QString::fromStdString(port);
    ShowTitle();
    ShowPeriod();
}

void CMonitorDlg::SetModuleType(int typeIndex)
{
    if (typeIndex >= 0 && typeIndex < kTypeCount) {
        // Kept apart from the box as well: WatchFound uses it for found modules that come without
        // a type, even if the user has since chosen another type in the box.
        m_type = typeIndex;
        m_newType->setCurrentIndex(typeIndex);
    }
}

bool CMonitorDlg::Polling() const
{
    return m_session->Running();
}

// Checks what can be checked without the port first: modules listed, port named and parsed,
// settings valid. Then it borrows the port, if a loan is set, and starts the session. Each refusal
// leaves its reason in the status line and polling off.
void CMonitorDlg::StartPolling()
{
    if (Polling())
        return;
    if (m_list.Empty()) {
        SetStatus(tr("请先添加要监视的模块: 地址、类型和名称"));
        return;
    }
    const QString port = m_port->text().trimmed();
    if (port.isEmpty()) {
        SetStatus(tr("请输入串口名称, 例如 ttyUSB0"));
        return;
    }
    // The box's text turned into an endpoint and typed settings, here and only here.
    const Endpoint::Parsed where = Endpoint::Parse(port.toStdString());
    if (!where.endpoint) {
        SetStatus(Translated::Of(where.error));
        return;
    }
    const auto settings = ModuleLine::Settings(BaudIndex(), ParityIndex());
    if (!settings) {
        SetStatus(tr("波特率或校验位没有有效的选择,请从列表中选择"));
        return;
    }
    // From here on the port is on loan, so a failed Start must give it back before returning.
    // After a successful start, OnStopped does that.
    if (m_loan && !m_loan->Borrow(this)) {
        SetStatus(PortLoan::BusyText());
        return;
    }
    QString error;
    m_session->SetConnector(LinkConnect::For(this));
    // The deadlines are handed over before Start, so that the first request already waits as long
    // as its module's own setting says.
    ApplyDeadlines();
    if (!m_session->Start(*where.endpoint, *settings, m_list.Addresses(), error)) {
        SetStatus(error);
        if (m_loan)
            m_loan->GiveBack(this);
        return;
    }
    // Nothing shown is live until its module answers in this polling.
    for (auto& [address, row] : m_rows)
        row.live = false;
    for (int r = 0; r < m_table->rowCount(); ++r)
        ShowRow(r);
    SetPollingUi(true);
    SetStatus(tr("正在轮询 %1 (%2 %3)")
                  .arg(port, m_baud->currentText(), m_parity->currentText()));
    ShowStatistics();
    ShowPeriod();
}

// m_stopAsked tells OnStopped that the user or the window asked for the end, so a recording is
// left running. The flag is up only during Stop, so this relies on the session sending its stopped
// signal before Stop returns; a queued connection would make each stop look like a fault.
void CMonitorDlg::StopPolling()
{
    m_stopAsked = true;
    m_session->Stop();
    m_stopAsked = false;
}

void CMonitorDlg::OnStopped(const QString& status)
{
    // Reads still waiting for the refresh timer are painted first, and the timer is stopped with
    // them.
    ShowChanged();
    SetPollingUi(false);
    for (auto& [address, row] : m_rows) {
        // Rows that were live change to the stopped state, while a row that had failed keeps its
        // failure, which is still the last thing known of it. The test has to come before live is
        // cleared. ShowRow relies on this text too: a row that is neither live nor marked as
        // stopped is painted red.
        if (row.live) {
            row.state = kStoppedState;
            row.stateContext = "CMonitorDlg";
        }
        row.live = false;
    }
    for (int r = 0; r < m_table->rowCount(); ++r)
        ShowRow(r);
    // Polling that ended by itself (the device went, a write failed) takes the
    // recording with it: the file is complete up to here, and nothing goes on unseen.
    QString shown = status;
    // StopRecording writes its own message with the file and the number of rows. It is read back
    // through Status() and put behind the reason polling ended, so that neither hides the other.
    if (!m_stopAsked && Recording()) {
        StopRecording();
        shown += QStringLiteral("; ") + Status();
    }
    SetStatus(shown);
    ShowPeriod();
    ShowStatistics();
    // The last step, once the session has stopped and the window shows it: whoever takes the port
    // next finds this window done with it.
    if (m_loan)
        m_loan->GiveBack(this);
}

void CMonitorDlg::SetPollingUi(bool polling)
{
    m_poll->setText(polling ? tr("停止轮询") : tr("开始轮询"));
    m_port->setEnabled(!polling);
    m_baud->setEnabled(!polling);
    m_parity->setEnabled(!polling);
}

// Takes the result of one read. A good one replaces the values, their time and their mapped form;
// a failed one changes the state and leaves the old values, which ShowRow then greys. Good or
// failed, it goes to the history, and to the log when one is open.
void CMonitorDlg::OnRead(std::uint8_t address, const ReadOutcome& outcome, qint64 timeMs)
{
    const WatchedModule* module = m_list.Find(address);
    if (!module)
        return; // removed while its read was out
    Row& row = m_rows[address];
    row.live = outcome.Good();
    if (outcome.Good()) {
        row.everGood = true;
        row.values = outcome.values;
        row.lastGoodMs = timeMs;
        row.mapped = m_channels.Take(address, outcome.values);
    }
    // The source text and its translation context are stored, not the translated words, so a row
    // can be shown again in another language without a new read.
    row.state = outcome.text;
    row.stateContext = outcome.textContext;
    row.hint = outcome.Hint();
    m_history.Add(address, timeMs, outcome);
    // Shown a few times a second, every row that changed at once, rather than a
    // repaint at each of up to some 30 reads a second.
    m_dirty.insert(address);
    if (!m_refresh.isActive())
        m_refresh.start();

    if (m_log->IsOpen()) {
        std::string error;
        // Comes after row.mapped has been updated, because the log is given those mapped readings
        // along with the outcome. When writing fails, only the recording is affected: the button
        // goes back to its starting text and polling carries on.
        if (!m_log->Write(timeMs, *module, outcome, error, &row.mapped)) {
            m_record->setText(tr("开始记录"));
            SetStatus(tr("记录出错, 已停止: %1 (请检查磁盘空间和文件权限)")
                          .arg(QString::fromStdString(error)));
        }
    }
}

void CMonitorDlg::ShowChanged()
{
    // Also called directly by OnStopped, so a pending timer is stopped to avoid a second, empty
    // pass. An address whose module has gone gives row -1, which ShowRow ignores.
    m_refresh.stop();
    for (std::uint8_t address : m_dirty) {
        ShowRow(RowOf(address));
        if (m_trend->Module() == address)
            m_trend->Refresh();
    }
    m_dirty.clear();
}

// Takes over the result of a search: picks one baud rate and parity, adds the modules that
// answered on it and starts polling. `types` runs parallel to `found`; where it is shorter, m_type
// fills in. Modules already listed stay and are polled too. An empty result changes nothing.
void CMonitorDlg::WatchFound(const std::string& port, const std::vector<ModuleSearch::Found>& found,
                             const std::vector<int>& types)
{
    if (found.empty())
        return;
    // One line, one setting: the one most of them share (on a tie, the first found).
    std::vector<std::pair<std::pair<int, int>, int>> settings;
    // Counts the modules for each pair of baud and parity index, in order of first appearance.
    // Found at (3,0), (5,0) and (3,0), they give (3,0) twice and (5,0) once. max_element returns
    // the first of equal maxima, which settles a tie; it has an element to return because `found`
    // is not empty.
    for (const auto& f : found) {
        const std::pair<int, int> key{f.at.baud, f.at.parity};
        auto it = std::find_if(settings.begin(), settings.end(), [&](const auto& s) { return s.first == key; });
        if (it == settings.end())
            settings.push_back({key, 1});
        else
            ++it->second;
    }
    const auto best = std::max_element(settings.begin(), settings.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; })
                          ->first;
    std::vector<WatchedModule> chosen;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (std::pair<int, int>{found[i].at.baud, found[i].at.parity} == best)
            chosen.push_back({found[i].at.address, i < types.size() ? types[i] : m_type, {}});
    const std::size_t others = found.size() - chosen.size();

    // The order matters: SetPort does nothing while polling runs, and StartPolling refuses an
    // empty list, so the old polling ends first and the modules are added before the new one
    // starts.
    if (Polling())
        StopPolling();
    SetPort(port, best.first, best.second);
    AddModules(chosen);
    show();
    raise();
    activateWindow();
    StartPolling();
    // Added after StartPolling, whose own message, success or refusal, would otherwise overwrite
    // this one. In the example above one module is left out.
    if (others > 0)
        SetStatus(Status() + tr("; 另有 %n 个模块的波特率或校验位不同, 未加入 (一条线路只用一种设置)", nullptr,
                                static_cast<int>(others)));
}

// --- the module list -----------------------------------------------------------------

void CMonitorDlg::AddModules(const std::vector<WatchedModule>& modules)
{
    std::size_t added = 0;
    for (const WatchedModule& m : modules) {
        std::string error;
        // An address already in the list is passed over, so the name, type and deadline the user
        // gave it survive a new search. If nothing was added, the table is not rebuilt and no file
        // is written.
        if (!m_list.Find(m.address) && m_list.Add(m, error))
            ++added;
    }
    if (added == 0)
        return;
    Rebuild();
    ListChanged();
}

void CMonitorDlg::AddFromControls()
{
    const WatchedModule m{static_cast<std::uint8_t>(m_newAddress->value()), m_newType->currentIndex(),
                          m_newName->text().toStdString()};
    Phrase error;
    if (!m_list.Add(m, error)) {
        SetStatus(Translated::Of(error));
        return;
    }
    // Readings or history left under this address would belong to an earlier module, so the new
    // one starts without any.
    m_rows.erase(m.address);
    m_history.Forget(m.address);
    // Set before ListChanged on purpose: Save may have to report an error, and the later message
    // is the one that stays.
    SetStatus(tr("已添加地址 %1").arg(m.address));
    Rebuild();
    ListChanged();
    m_newName->clear();
    // Ready for the next module: after 5 the box offers 6. At the last address it stays where it
    // is.
    if (m_newAddress->value() < ModuleList::kLastAddress)
        m_newAddress->setValue(m_newAddress->value() + 1);
}

void CMonitorDlg::RemoveSelected()
{
    // Addresses are collected before anything is removed, because row numbers shift: with rows 1
    // and 2 selected, taking out row 1 would turn the old row 2 into row 1.
    std::vector<std::uint8_t> gone;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        if (index.row() < static_cast<int>(m_list.Size()))
            gone.push_back(m_list.Modules()[static_cast<std::size_t>(index.row())].address);
    if (gone.empty()) {
        SetStatus(tr("请先在表中选择要删除的模块"));
        return;
    }
    for (std::uint8_t address : gone) {
        m_list.Remove(address);
        m_rows.erase(address);
        m_history.Forget(address);
    }
    SetStatus(tr("已删除 %n 个模块", nullptr, static_cast<int>(gone.size())));
    Rebuild();
    ListChanged();
}

void CMonitorDlg::OnNameEdited(QTableWidgetItem* item)
{
    // itemChanged is also sent when code writes a cell. m_filling is set during such writes, so
    // Rebuild and ShowRow do not come back here as if the user had typed. The name and deadline
    // columns are the two whose cells can be edited.
    if (m_filling || !item || (item->column() != kNameColumn && item->column() != kTimeoutColumn))
        return;
    const int row = item->row();
    if (row < 0 || row >= static_cast<int>(m_list.Size()))
        return;
    const std::uint8_t address = m_list.Modules()[static_cast<std::size_t>(row)].address;
    if (item->column() == kTimeoutColumn) {
        // Empty: the line's deadline again. Anything else is taken only as a valid value.
        const QString text = item->text().trimmed();
        bool number = false;
        const int ms = text.toInt(&number);
        // Text that is not a number is passed as -1, which lies outside the 10–60000 ms named in
        // the message, so it takes the same path as a number out of range. ShowRow below then puts
        // the kept value back into the cell.
        if (!m_list.SetTimeout(address, text.isEmpty() ? std::nullopt : std::optional<int>(number ? ms : -1)))
            SetStatus(tr("应答时限应为 10–60000 毫秒, 或留空使用线路的时限"));
    } else {
        m_list.SetName(address, item->text().left(kNameLength).toStdString());
    }
    ShowRow(row); // the name as kept: cleaned and cut
    ListChanged();
}

// Reached from the type box in a row. The new type can change the units of its channels, so the
// module's map entries are checked against it, then the row and the headers are written again and
// the list is saved.
void CMonitorDlg::OnTypeChosen(std::uint8_t address, int type)
{
    if (m_filling || !m_list.SetType(address, type))
        return;
    // Signals the new type's channels cannot take leave the map, and the window says so.
    std::vector<ChannelEntry> kept;
    QStringList dropped;
    for (const ChannelEntry& e : m_channels.Map().Entries()) {
        if (e.address != address)
            continue;
        if (ChannelMap::Fits(e.scale.signal, type, e.channel))
            kept.push_back(e);
        else
            dropped << QString::fromStdString(ChannelMap::ChannelName(e.channel));
    }
    if (!dropped.isEmpty()) {
        // SetChannels replaces the module's entries with the ones kept, repaints and saves the
        // map. It is skipped when nothing was dropped, so a change of type that suits the map does
        // not touch that file.
        SetChannels(address, kept);
        SetStatus(tr("地址 %1 改为 %2: %3 的信号与新类型的单位不符, 已从通道表删除")
                      .arg(address)
                      .arg(QLatin1String(KtqModule::TypeName(static_cast<KtqModule::Type>(type))), dropped.join(QStringLiteral(", "))));
    }
    ShowRow(RowOf(address));
    ShowHeaders();
    ListChanged();
}

// Goes through all listed modules each time, so a deadline the user has cleared reaches the
// session as nullopt and the line's own applies again. A setting of 500 ms is passed on as 500,000
// µs.
void CMonitorDlg::ApplyDeadlines()
{
    for (const WatchedModule& m : m_list.Modules())
        m_session->SetOwnDeadline(m.address, m.timeoutMs ? std::optional<std::chrono::microseconds>(
                                                               std::chrono::milliseconds(*m.timeoutMs))
                                                         : std::nullopt);
}

// To be called after each change to m_list: it saves the file, gives the session the new deadlines
// and addresses, also during polling, and refreshes the period and the trend box. It does not
// touch the table's rows; a change in their number needs Rebuild before it.
void CMonitorDlg::ListChanged()
{
    Save();
    ApplyDeadlines();
    m_session->SetAddresses(m_list.Addresses());
    ShowPeriod();
    ShowTrendChoices();
}

void CMonitorDlg::Save()
{
    const std::string path = m_listPath.toStdString();
    QString kept;
    if (m_loadFailed) {
        // The unreadable file is the technician's own work: kept, not overwritten.
        const std::string aside = path + ".bad";
        if (std::rename(path.c_str(), aside.c_str()) == 0)
            kept = tr("; 无法读取的原文件已改名为 %1").arg(QString::fromStdString(aside));
        // Cleared after the first attempt, so later saves do not rename the list this window has
        // itself written.
        m_loadFailed = false;
    }
    Phrase error;
    if (!ModuleListFile::Save(path, m_list, error))
        SetStatus(Translated::Of(error));
    else if (!kept.isEmpty())
        SetStatus(tr("模块列表已保存到 %1").arg(m_listPath) + kept);
}

// Replaces the whole list, or leaves it as it was and gives the reason in the status line and in
// `error`, if that is not null. Unlike at start-up, a missing file counts as a failure here, since
// the path was chosen for import.
bool CMonitorDlg::ImportList(const QString& path, QString* error)
{
    const auto loaded = ModuleListFile::Load(path.toStdString());
    QString why;
    if (loaded.status == ModuleListFile::Status::Missing)
        why = tr("找不到文件 %1").arg(path);
    else if (loaded.status == ModuleListFile::Status::Failed)
        why = Translated::Of(loaded.why);
    if (!why.isEmpty()) {
        SetStatus(tr("导入失败, 列表未改变: %1").arg(why));
        if (error)
            *error = why;
        return false;
    }
    m_list = loaded.list;
    // Rows are matched by address: a module also in the new list keeps its last reading, the
    // others are dropped. erase returns the next iterator, so the loop must not advance again
    // after it. The history is cleared as a whole.
    for (auto it = m_rows.begin(); it != m_rows.end();)
        it = m_list.Find(it->first) ? std::next(it) : m_rows.erase(it);
    m_history.Clear();
    SetStatus(tr("已导入 %n 个模块: %1", nullptr, static_cast<int>(m_list.Size())).arg(path));
    Rebuild();
    ListChanged();
    return true;
}

// Writes a copy of the list; m_listPath stays the file that later changes are saved to. Being
// const, it leaves the status line alone, and the caller shows the outcome.
bool CMonitorDlg::ExportList(const QString& path, QString* error) const
{
    Phrase why;
    if (!ModuleListFile::Save(path.toStdString(), m_list, why)) {
        if (error)
            *error = Translated::Of(why);
        return false;
    }
    return true;
}

// --- the channel map -----------------------------------------------------------------

void CMonitorDlg::SetChannels(std::uint8_t address, const std::vector<ChannelEntry>& entries)
{
    ChannelMap map = m_channels.Map();
    map.SetModule(address, entries);
    m_channels.SetMap(std::move(map));
    ChannelsChanged();
    Phrase error;
    if (!ChannelMapFile::Save(m_channelsPath.toStdString(), m_channels.Map(), error))
        SetStatus(Translated::Of(error));
}

// Needed after each SetMap once rows exist: row.mapped was computed with the old map and would
// otherwise stay until the module's next good read. The raw values kept in the row make this
// possible without reading again; a row never read gets an empty mapping.
void CMonitorDlg::ChannelsChanged()
{
    // The readings shown again through the new map; its alarms start afresh.
    for (auto& [address, row] : m_rows)
        row.mapped = row.everGood ? m_channels.Take(address, row.values) : MappedReadings{};
    for (int r = 0; r < m_table->rowCount(); ++r)
        ShowRow(r);
    ShowTrend();
}

bool CMonitorDlg::ImportChannels(const QString& path, QString* error)
{
    // Checked against the present list. Anything but a loaded map, a missing file included, leaves
    // the current map in use.
    auto loaded = ChannelMapFile::Load(path.toStdString(), &m_list);
    if (loaded.status != ChannelMapFile::Status::Loaded) {
        const QString why = Translated::Of(loaded.why);
        SetStatus(tr("导入失败, 通道表未改变: %1").arg(why));
        if (error)
            *error = why;
        return false;
    }
    // Counted before the move below, after which loaded.map no longer has to hold its entries.
    const std::size_t count = loaded.map.Entries().size();
    m_channels.SetMap(std::move(loaded.map));
    ChannelsChanged();
    Phrase saveError;
    if (!ChannelMapFile::Save(m_channelsPath.toStdString(), m_channels.Map(), saveError))
        SetStatus(Translated::Of(saveError));
    else
        SetStatus(tr("已导入 %1 个通道: %2").arg(count).arg(path));
    return true;
}

bool CMonitorDlg::ExportChannels(const QString& path, QString* error) const
{
    Phrase why;
    if (!ChannelMapFile::Save(path.toStdString(), m_channels.Map(), why)) {
        if (error)
            *error = Translated::Of(why);
        return false;
    }
    return true;
}

// Opens the editor for one module and returns at once, with nullptr if the address is not listed.
// The editor deletes itself on closing, so a caller must not keep the pointer beyond that. Its
// entries are taken over on acceptance; cancelling leaves the map unchanged.
CChannelMapDlg* CMonitorDlg::EditChannels(std::uint8_t address)
{
    const WatchedModule* m = m_list.Find(address);
    if (!m)
        return nullptr;
    std::vector<ChannelEntry> entries;
    for (const ChannelEntry& e : m_channels.Map().Entries())
        if (e.address == address)
            entries.push_back(e);
    auto* editor = new CChannelMapDlg(this, address, m->type, ModuleTitle(*m), entries);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::accepted, this, [this, editor] {
        // The module may have gone while the editor was open.
        if (!m_list.Find(editor->Address()))
            return;
        SetChannels(editor->Address(), editor->Entries());
        SetStatus(tr("地址 %1 的通道表已保存到 %2").arg(editor->Address()).arg(m_channelsPath));
    });
    // Window-modal without a nested event loop: the handler returns at once.
    editor->open();
    return editor;
}

void CMonitorDlg::EditSelectedChannels()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= static_cast<int>(m_list.Size())) {
        SetStatus(tr("请先在表中选择一个模块, 再编辑它的通道表"));
        return;
    }
    EditChannels(m_list.Modules()[static_cast<std::size_t>(row)].address);
}

void CMonitorDlg::ChooseChannelsImport()
{
    // An empty path means the file dialog was cancelled, and nothing changes, not even the
    // remembered folder. The other file choosers here do the same.
    const QString path = QFileDialog::getOpenFileName(this, tr("导入通道表"), m_folder.Path(),
                                                      tr("通道表 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    m_folder.Used(path);
    ImportChannels(path);
}

void CMonitorDlg::ChooseChannelsExport()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("导出通道表"),
                                                      m_folder.FilePath(QStringLiteral("channels.csv")),
                                                      tr("通道表 (*.csv)"));
    if (path.isEmpty())
        return;
    m_folder.Used(path);
    QString error;
    // The condition of ?: is fully evaluated before either branch, so `error` is already filled
    // when the failure text reads it.
    SetStatus(ExportChannels(path, &error) ? tr("通道表已导出到 %1").arg(path) : tr("导出失败: %1").arg(error));
}

void CMonitorDlg::ChooseImport()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("导入模块列表"), m_folder.Path(),
                                                      tr("模块列表 (*.conf *.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    m_folder.Used(path);
    ImportList(path);
}

void CMonitorDlg::ChooseExport()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("导出模块列表"),
                                                      m_folder.FilePath(QStringLiteral("modules.conf")),
                                                      tr("模块列表 (*.conf *.txt)"));
    if (path.isEmpty())
        return;
    m_folder.Used(path);
    QString error;
    SetStatus(ExportList(path, &error) ? tr("模块列表已导出到 %1").arg(path)
                                       : tr("导出失败: %1").arg(error));
}

// --- recording -----------------------------------------------------------------------

bool CMonitorDlg::StartRecording(const QString& path, QString* error)
{
    // One recording at a time: a running one is closed, with its file complete, before the new
    // file is opened. If opening then fails, no recording is running.
    StopRecording();
    std::string why;
    // Whether any channel is mapped is told to the log once, on opening. Polling is not required:
    // rows are written by OnRead, so a file opened beforehand waits for the first read.
    if (!m_log->Open(path.toStdString(), why, !m_channels.Empty())) {
        SetStatus(tr("无法开始记录: %1").arg(Translated::Text("ReadingLog", why)));
        if (error)
            *error = Translated::Text("ReadingLog", why);
        return false;
    }
    m_record->setText(tr("停止记录"));
    SetStatus(tr("正在记录: %1").arg(path));
    return true;
}

// Does nothing when no file is open, so the closing paths can call it without asking. The row
// count and path for the message are read after Close, so ReadingLog has to keep both until the
// next Open.
void CMonitorDlg::StopRecording()
{
    if (!m_log->IsOpen())
        return;
    m_log->Close();
    m_record->setText(tr("开始记录"));
    SetStatus(tr("记录已停止: %1 (%n 行)", nullptr, static_cast<int>(m_log->Rows()))
                  .arg(QString::fromStdString(m_log->Path())));
}

bool CMonitorDlg::Recording() const
{
    return m_log->IsOpen();
}

void CMonitorDlg::ToggleRecording()
{
    if (Recording()) {
        StopRecording();
        return;
    }
    // The time runs from year down to second, so the suggested names sort in the order of
    // recording and differ for recordings begun in different seconds.
    const QString name = QStringLiteral("dalvex-monitor-%1.csv")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = QFileDialog::getSaveFileName(this, tr("开始记录"), m_folder.FilePath(name),
                                                      QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    m_folder.Used(path);
    StartRecording(path);
}

// --- what is shown -------------------------------------------------------------------

int CMonitorDlg::RowOf(std::uint8_t address) const
{
    const auto& modules = m_list.Modules();
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i].address == address)
            return static_cast<int>(i);
    return -1;
}

// Makes the cells and type boxes anew for the current list, then refreshes what depends on it. The
// table owns the items and boxes it is given and deletes the ones they replace, so no pointer to a
// cell may be kept across this call.
void CMonitorDlg::Rebuild()
{
    m_filling = true;
    m_table->setRowCount(static_cast<int>(m_list.Size()));
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const WatchedModule& m = m_list.Modules()[static_cast<std::size_t>(r)];
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem;
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            if (c == kNameColumn || c == kTimeoutColumn)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            if (c >= kFirstValueColumn && c < kFirstValueColumn + KtqModule::kChannels)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
        auto* type = new QComboBox(m_table);
        type->setObjectName(QStringLiteral("type%1").arg(m.address));
        type->setAccessibleName(tr("地址 %1 的类型").arg(m.address));
        for (const char* name : kTypeNames)
            type->addItem(QLatin1String(name));
        type->setCurrentIndex(m.type);
        // Captured by value and as an address: the box then still names its module, whereas a
        // reference into the list could go stale and a row number could come to mean another
        // module. The index is set before the connection, so filling the box triggers nothing.
        const std::uint8_t address = m.address;
        connect(type, &QComboBox::currentIndexChanged, this,
                [this, address](int index) { OnTypeChosen(address, index); });
        m_table->setCellWidget(r, kTypeColumn, type);
        ShowRow(r);
    }
    m_filling = false;
    ShowHeaders();
    SizeColumns();
    ShowTrendChoices();
    ShowPeriod();
}

void CMonitorDlg::SizeColumns()
{
    // Forgets the longest text seen in each column, so that Fit measures again from the new
    // widths.
    m_fitted.fill(0);
    // Room for what the columns usually hold; Fit widens one for a longer text.
    const QFontMetrics fm(m_table->font());
    const int pad = 2 * fm.horizontalAdvance(QLatin1Char('0'));
    auto atLeast = [&](int column, const QString& sample) {
        // The widest of the cells, the header and the sample with two digits' room wins. The cast
        // is needed because QTableView declares sizeHintForColumn protected while
        // QAbstractItemView has it public; the call is virtual, so the table's own version still
        // runs.
        m_table->setColumnWidth(column, std::max({static_cast<const QAbstractItemView*>(m_table)->sizeHintForColumn(column),
                                                  m_table->horizontalHeader()->sectionSizeHint(column),
                                                  fm.horizontalAdvance(sample) + pad}));
    };
    atLeast(kAddressColumn, QStringLiteral("255"));
    atLeast(kNameColumn, QStringLiteral("柜A-10")); // a name as technicians give them
    for (int k = 0; k < KtqModule::kChannels; ++k)
        atLeast(kFirstValueColumn + k, QStringLiteral("-00.000 mA"));
    atLeast(kLastGoodColumn, QStringLiteral("00:00:00"));
    atLeast(kStateColumn, Translated::Text(modbusRTU::kTextContext, "CRC校验错误"));
}

void CMonitorDlg::Fit(int column, const QString& text)
{
    // Digits are as wide as each other in the usual fonts: only a text longer than
    // any this column has held may need more room, and only that one is measured.
    if (column == kStatsColumn || column < 0 || column >= kColumns ||
        text.size() <= m_fitted[static_cast<std::size_t>(column)])
        return;
    // Holds a length in characters, not a width. After a text of 9 characters, others of up to 9
    // return above without being measured, and one of 10 is measured. Columns are only widened
    // here, and the statistics column is left at its width.
    m_fitted[static_cast<std::size_t>(column)] = text.size();
    const int needed = m_table->fontMetrics().horizontalAdvance(text) +
                       2 * m_table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    if (needed > m_table->columnWidth(column))
        m_table->setColumnWidth(column, needed);
}

// Writes one row from the list, the module's Row, the channel map and the session's statistics. It
// can be called at any time and changes just the cells that differ. A row number outside the list
// or table, such as -1 from RowOf, is ignored; a module without a Row gets an empty one, shown as
// not yet polled.
void CMonitorDlg::ShowRow(int r)
{
    if (r < 0 || r >= static_cast<int>(m_list.Size()) || r >= m_table->rowCount())
        return;
    const WatchedModule& m = m_list.Modules()[static_cast<std::size_t>(r)];
    const Row& row = m_rows[m.address];
    // The previous value is restored at the end instead of false, because Rebuild calls this with
    // the flag already up. Clearing it here would make the cells Rebuild creates for the next row
    // pass for user edits.
    const bool filling = m_filling;
    m_filling = true;
    auto set = [&](int column, const QString& text) {
        QTableWidgetItem* item = m_table->item(r, column);
        // Equal text is not written again, which spares a repaint and a width check at each
        // refresh.
        if (!item || item->text() == text)
            return;
        item->setText(text);
        Fit(column, text);
    };
    auto color = [&](int column, const QColor& c) {
        // An invalid colour stands for no colour of its own: the empty brush lets the theme's text
        // colour through.
        const QBrush brush = c.isValid() ? QBrush(c) : QBrush();
        if (QTableWidgetItem* item = m_table->item(r, column); item && item->foreground() != brush)
            item->setForeground(brush);
    };
    set(kAddressColumn, QString::number(m.address));
    set(kNameColumn, QString::fromStdString(m.name));
    if (auto* type = qobject_cast<QComboBox*>(m_table->cellWidget(r, kTypeColumn)); type && type->currentIndex() != m.type) {
        // Without the block, setting the box to the stored type would send the same signal as a
        // choice by the user.
        const QSignalBlocker block(type);
        type->setCurrentIndex(m.type);
    }
    // The cell under the box is heard as the type it holds, when a reader walks the table.
    if (QTableWidgetItem* item = m_table->item(r, kTypeColumn); item && m.type >= 0 && m.type < kTypeCount)
        item->setData(Qt::AccessibleTextRole, QLatin1String(kTypeNames[m.type]));
    // A reading from an earlier read is shown grey: the state says why it is not live.
    const QColor valueColor = row.live ? QColor() : StaleColor(m_table->palette());
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const QString unit = QLatin1String(KtqModule::UnitText(KtqModule::UnitOf(m.type, k)));
        const QString raw = QStringLiteral("%1 %2").arg(QString::fromStdString(KtqModule::FormatDisplayed(row.values[i])), unit);
        const ChannelEntry* entry = m_channels.Map().Find(m.address, k);
        if (!entry) {
            set(kFirstValueColumn + k, row.everGood ? raw : QStringLiteral("-- %1").arg(unit));
            color(kFirstValueColumn + k, valueColor);
            // The channel may have been mapped before: its tooltip and spoken text would go on
            // describing the old mapping, so both are cleared and the cell speaks for itself
            // again.
            if (QTableWidgetItem* item = m_table->item(r, kFirstValueColumn + k); item && !item->toolTip().isEmpty()) {
                item->setToolTip(QString());
                item->setData(Qt::AccessibleTextRole, QVariant());
            }
            continue;
        }
        // A mapped channel: its engineering value and unit, the state in words beside it
        // when it is not ok (a colour alone says nothing to a screen reader or to the
        // colour-blind), the tag and the raw value in its tooltip.
        const QString tag = QString::fromStdString(entry->tag);
        const QString engUnit = QString::fromStdString(entry->scale.unit);
        const std::optional<MappedReading>& mapped = row.mapped[i];
        // What a mapped channel shows until there is a good reading with a mapped value: a dash,
        // with the unit if it has one.
        QString text = (engUnit.isEmpty() ? QStringLiteral("--") : QStringLiteral("-- ") + engUnit);
        QColor c = valueColor;
        if (row.everGood && mapped) {
            text = QString::fromStdString(KtqModule::FormatDisplayed(mapped->eng));
            if (!engUnit.isEmpty())
                text += QLatin1Char(' ') + engUnit;
            if (mapped->state != SignalState::Ok)
                text += QLatin1Char(' ') + StateText(mapped->state);
            // The alarm and fault colours apply to a live row only. On an old reading the state's
            // words stay beside the value, but the grey wins, so that a past alarm does not look
            // current.
            if (row.live && mapped->state != SignalState::Ok)
                c = SignalStates::Failed(mapped->state) ? FailedColor(m_table->palette()) : WarnColor(m_table->palette());
        }
        set(kFirstValueColumn + k, text);
        color(kFirstValueColumn + k, c);
        // Begins with the tag, or with the channel's number where there is none, such as "AI2: ".
        // The range follows unless the signal is raw, and the raw value is added once there has
        // been a good read.
        QString tip = (tag.isEmpty() ? QStringLiteral("AI%1").arg(k) : tag) + QStringLiteral(": ") +
                      QString::fromUtf8(ChannelScale::SignalName(entry->scale.signal));
        if (entry->scale.signal != SignalKind::Raw)
            tip += QStringLiteral(" = %1…%2 %3")
                       .arg(QString::fromStdString(KtqModule::FormatDisplayed(entry->scale.low)),
                            QString::fromStdString(KtqModule::FormatDisplayed(entry->scale.high)), engUnit);
        if (row.everGood)
            tip += QStringLiteral("\n") + tr("原始值: %1").arg(raw);
        if (QTableWidgetItem* item = m_table->item(r, kFirstValueColumn + k)) {
            if (item->toolTip() != tip)
                item->setToolTip(tip);
            const QString spoken = (tag.isEmpty() ? QString() : tag + QLatin1Char(' ')) + text;
            if (item->data(Qt::AccessibleTextRole).toString() != spoken)
                item->setData(Qt::AccessibleTextRole, spoken);
        }
    }
    set(kLastGoodColumn, row.everGood
                             ? QDateTime::fromMSecsSinceEpoch(row.lastGoodMs).toString(QStringLiteral("HH:mm:ss"))
                             : QStringLiteral("--"));
    color(kLastGoodColumn, valueColor);
    set(kStateColumn, row.state.empty() ? tr("未轮询") : Translated::Text(row.stateContext, row.state));
    // Red needs a state that has been set, from a row that is not live and was not merely stopped.
    // A module never polled has an empty state and stays in the normal colour.
    const bool failed = !row.state.empty() && !row.live && row.state != kStoppedState;
    color(kStateColumn, failed ? FailedColor(m_table->palette()) : QColor());
    const QString hint = Translated::Text(ReadOutcome::kContext, row.hint);
    if (QTableWidgetItem* item = m_table->item(r, kStateColumn); item && item->toolTip() != hint)
        item->setToolTip(hint);
    // Asked of the session at each repaint, not kept in Row, so there is a single set of counters
    // to reset.
    const LineStatistics stats = m_session->ModuleStats(m.address);
    set(kStatsColumn, ShortStats(stats));
    set(kTimeoutColumn, m.timeoutMs ? QString::number(*m.timeoutMs) : QString());
    if (QTableWidgetItem* item = m_table->item(r, kStatsColumn))
        item->setToolTip(FullStats(stats));
    m_filling = filling;
}

void CMonitorDlg::ShowStatistics()
{
    m_lineStats->setText(tr("线路: ") + FullStats(m_session->LineStats()));
}

QString CMonitorDlg::PeriodText() const
{
    return m_period->text();
}

// Says how long one round of the listed modules takes at this baud rate. While polling, the
// session's own schedule is used; otherwise a preview is built from the list and the chosen rate,
// so the effect of a change can be seen before starting. `s` may refer to that preview, which
// therefore has to live until the end of the method.
void CMonitorDlg::ShowPeriod()
{
    const std::uint32_t baud = ModuleSearch::BaudRate(BaudIndex());
    PollSchedule preview(baud);
    preview.SetAddresses(m_list.Addresses());
    const PollSchedule& s = Polling() ? m_session->Schedule() : preview;
    if (s.Addresses().empty()) {
        m_period->setText(tr("没有要监视的模块: 请在下面输入地址、类型和名称后点\"添加\""));
        return;
    }
    const auto need = s.Need();
    QString text = tr("%1 bps: %n 个模块需 %2 s", nullptr, static_cast<int>(s.Addresses().size()))
                       .arg(s.Baud())
                       .arg(TenthsUp(need));
    // A need of 1.23 s is shown as 1.3 s with the period stretched to it; a need of 0.4 s leaves
    // the period at 1 s. Both sentences have the 1 s written into them, so a change of kMinPeriod
    // has to be made in the texts too.
    if (need > PollSchedule::kMinPeriod)
        text += tr(", 周期延长到 %1 s (线路读不完 1 s 一轮)").arg(TenthsUp(need));
    else
        text += tr(", 周期 1 s");
    // The measured period appears once a round has been completed in this polling: 1,234,000 µs
    // reads as 1.23.
    if (Polling() && s.LastPeriod().count() > 0)
        text += tr("; 实测周期 %1 s")
                    .arg(QString::number(static_cast<double>(s.LastPeriod().count()) / 1e6, 'f', 2));
    m_period->setText(text);
}

void CMonitorDlg::ShowTrendChoices()
{
    // The choice is remembered by address, before the box is emptied. With modules 3, 5 and 7 and
    // 7 chosen, removing 3 moves it from index 2 to 1, and findData still finds it. If the chosen
    // module has gone, the first is taken, or none when the list is empty.
    const QVariant chosen = m_trendModule->currentData();
    // Emptying and refilling the box would send a change of index at several steps, each redrawing
    // the trend. The signals are held back and ShowTrend is called once at the end.
    const QSignalBlocker block(m_trendModule);
    m_trendModule->clear();
    for (const WatchedModule& m : m_list.Modules())
        m_trendModule->addItem(ModuleTitle(m), m.address);
    const int again = chosen.isValid() ? m_trendModule->findData(chosen) : -1;
    m_trendModule->setCurrentIndex(again >= 0 ? again : (m_list.Empty() ? -1 : 0));
    ShowTrend();
}

void CMonitorDlg::ShowTrend()
{
    const QVariant chosen = m_trendModule->currentData();
    const WatchedModule* m = chosen.isValid() ? m_list.Find(static_cast<std::uint8_t>(chosen.toUInt())) : nullptr;
    if (!m) {
        // Nothing chosen, or a module no longer listed: the trend loses its channels and its
        // module, so no curve of a removed module stays on view.
        m_trend->SetChannels({});
        m_trend->ShowModule(&m_history, std::nullopt, 0, QString());
        return;
    }
    std::vector<ChannelEntry> entries;
    for (const ChannelEntry& e : m_channels.Map().Entries())
        if (e.address == m->address)
            entries.push_back(e);
    // The channels are set before the module is shown, so the curves are drawn with the map that
    // belongs to it. The trend is handed a pointer to m_history, which it reads again at Refresh,
    // so new reads need no copying.
    m_trend->SetChannels(entries);
    m_trend->ShowModule(&m_history, m->address, m->type, ModuleTitle(*m));
}

// Each message replaces the one before. A caller that wants to keep it puts Status() in front of
// its own text, as WatchFound does.
void CMonitorDlg::SetStatus(const QString& text)
{
    AccessibleStatus::Say(m_status, text);
}

QString CMonitorDlg::Status() const
{
    return m_status->text();
}

// Polling ends before the recording, so the last read has been logged by the time the file closes.
// QDialog's own handler calls reject for a visible dialog, so both stops run a second time and
// must accept having nothing left to do.
void CMonitorDlg::closeEvent(QCloseEvent* event)
{
    // Closing gives the port back to the main window and ends a recording.
    StopPolling();
    StopRecording();
    QDialog::closeEvent(event);
}

// Esc reaches this method without a close event, so the stops cannot be left to closeEvent alone.
void CMonitorDlg::reject()
{
    // Esc hides the window: a hidden monitor holds neither the port nor a file.
    StopPolling();
    StopRecording();
    QDialog::reject();
}
