/*
 * Lets a technician set up and follow a loop check of one module, and write its report.
 * LoadChannels fills m_entries from a channel map, ShowChannels lists them with check boxes, and
 * Start hands the ticked ones to the session. From then on the session owns the progress: its
 * signals lead to ShowPoint, ShowRows and OnFinished, which read the plan afresh rather than keep
 * a copy. The port is borrowed in Start and given back in OnFinished, or in Start itself when the
 * session refuses. Stop is called on closing, on reject and on destruction.
 */
#include "loopcheck/CLoopCheckDlg.h"

#include "common/LinkConnect.h"
#include "dialog/Accessibility.h"
#include "dialog/BuddyClick.h"
#include "lang/Translated.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "qtline/LoopCheckSession.h"
#include "qtline/ModuleLine.h"
#include "qtline/PortLoan.h"
#include "records/ChannelMapFile.h"
#include "records/ModuleList.h"
#include "report/LoopReport.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace loopcheck {

// The order is that of the header labels set in Retranslate, and kColumns is the column count, so
// a new column goes before it and needs a label at the same position.
enum Column { kChannel, kTag, kPoint, kExpected, kMeasured, kEngineering, kError, kVerdict, kColumns };

// Goes through LoopPlan's formatter, so the dialog shows numbers with the same three decimals.
QString Fixed(double value)
{
    return QString::fromStdString(LoopPlan::Fixed(value));
}

} // namespace loopcheck

CLoopCheckDlg::CLoopCheckDlg(QWidget* parent) : QDialog(parent), m_session(new LoopCheckSession(this))
{
    Accessibility::Install();
    setObjectName(QStringLiteral("loopCheckDialog"));
    auto* grid = new QGridLayout;
    // Creates the label through the reference, so the member pointer is set here, and places the
    // field one column to its right: column 4 puts the label in 4 and the field in 5. Labels stay
    // blank until Retranslate gives them text.
    const auto add = [&](QLabel*& label, QWidget* field, int row, int column, const char* name) {
        field->setObjectName(QString::fromLatin1(name));
        grid->addWidget(label = new QLabel(this), row, column);
        grid->addWidget(field, row, column + 1);
        BuddyClick::Link(label, field);
    };
    m_address = new QSpinBox(this);
    m_address->setRange(1, ModuleSearch::kHighestAddress);
    add(m_addressLabel, m_address, 0, 0, "address");
    m_type = new QComboBox(this);
    // Items are added in the order of kTypeNames, so the current index of the box serves as the
    // type index in SetModule, LoadChannels and the report.
    for (const char* name : KtqModule::kTypeNames)
        m_type->addItem(QString::fromLatin1(name));
    add(m_typeLabel, m_type, 0, 2, "type");
    m_map = new QLineEdit(this);
    add(m_mapLabel, m_map, 1, 0, "channelMap");
    grid->addWidget(m_browse = new QPushButton(this), 1, 2);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_tolerance = new QDoubleSpinBox(this);
    // A percentage of the span; the lower limit keeps the tolerance above zero.
    m_tolerance->setRange(0.01, 100);
    m_tolerance->setDecimals(2);
    m_tolerance->setValue(0.5);
    add(m_toleranceLabel, m_tolerance, 2, 0, "tolerance");
    m_settle = new QDoubleSpinBox(this);
    m_settle->setRange(0.1, 3600);
    m_settle->setDecimals(1);
    m_settle->setValue(2);
    add(m_settleLabel, m_settle, 2, 2, "settle");
    m_timeout = new QSpinBox(this);
    m_timeout->setRange(1, 86400);
    m_timeout->setValue(60);
    add(m_timeoutLabel, m_timeout, 2, 4, "timeout");
    m_technician = new QLineEdit(this);
    add(m_technicianLabel, m_technician, 3, 0, "technician");
    m_calibrator = new QLineEdit(this);
    add(m_calibratorLabel, m_calibrator, 3, 2, "calibrator");

    m_channelsLabel = new QLabel(this);
    m_channels = new QListWidget(this);
    m_channels->setObjectName(QStringLiteral("channels"));
    BuddyClick::Link(m_channelsLabel, m_channels);

    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    QFont big = m_prompt->font();
    // Scales the font in use instead of setting a fixed size, so the prompt keeps its proportion
    // to the rest of the dialog.
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    m_prompt->setFont(big);
    m_prompt->setWordWrap(true);
    m_reading = new QLabel(this);
    m_reading->setObjectName(QStringLiteral("reading"));
    QFont large = m_reading->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    m_reading->setFont(large);
    m_steadyLabel = new QLabel(this);
    m_steady = new QProgressBar(this);
    m_steady->setObjectName(QStringLiteral("steadiness"));
    // ShowPoint writes whole percent into this range.
    m_steady->setRange(0, 100);
    m_steady->setValue(0);

    m_start = new QPushButton(this);
    m_start->setObjectName(QStringLiteral("start"));
    m_stop = new QPushButton(this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_take = new QPushButton(this);
    m_take->setObjectName(QStringLiteral("takeNow"));
    m_skip = new QPushButton(this);
    m_skip->setObjectName(QStringLiteral("skip"));
    m_repeat = new QPushButton(this);
    m_repeat->setObjectName(QStringLiteral("repeat"));
    m_report = new QPushButton(this);
    m_report->setObjectName(QStringLiteral("report"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_start, m_stop, m_take, m_skip, m_repeat})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_report);

    m_rows = new QTableWidget(0, loopcheck::kColumns, this);
    m_rows->setObjectName(QStringLiteral("captures"));
    // Lets the Tab key leave the table; otherwise it would step from cell to cell and hold the
    // keyboard focus there.
    m_rows->setTabKeyNavigation(false);
    m_rows->verticalHeader()->hide();
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The verdict column takes the width left, so the table reads as one sheet.
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);

    auto* steady = new QHBoxLayout;
    steady->addWidget(m_reading, 1);
    steady->addWidget(m_steadyLabel);
    steady->addWidget(m_steady, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_prompt);
    right->addLayout(steady);
    right->addLayout(buttons);
    right->addWidget(m_rows, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(m_channelsLabel);
    left->addWidget(m_channels, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 1);
    middle->addLayout(right, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(middle, 1);
    layout->addWidget(m_status);

    connect(m_start, &QPushButton::clicked, this, &CLoopCheckDlg::Start);
    connect(m_stop, &QPushButton::clicked, this, &CLoopCheckDlg::Stop);
    connect(m_take, &QPushButton::clicked, this, &CLoopCheckDlg::TakeNow);
    connect(m_skip, &QPushButton::clicked, this, &CLoopCheckDlg::Skip);
    connect(m_repeat, &QPushButton::clicked, this, &CLoopCheckDlg::Repeat);
    connect(m_browse, &QPushButton::clicked, this, &CLoopCheckDlg::ChooseMap);
    connect(m_report, &QPushButton::clicked, this, &CLoopCheckDlg::ChooseReport);
    // editingFinished comes on Enter and again when the field loses focus, so a path equal to the
    // loaded one is not read twice. A path that failed to load is not stored in m_mapPath and is
    // tried again the next time.
    connect(m_map, &QLineEdit::editingFinished, this, [this] {
        if (m_map->text() != m_mapPath && !m_map->text().isEmpty()) {
            QString why;
            if (!LoadChannels(m_map->text(), &why))
                m_status->setText(why);
        }
    });
    // The list holds only entries of the chosen address, so a new address needs the map read
    // again. Nothing is reloaded during a check, since SetModule can change the value even while
    // the field is disabled.
    connect(m_address, &QSpinBox::valueChanged, this, [this] {
        if (!m_mapPath.isEmpty() && !Running()) {
            QString why;
            if (!LoadChannels(m_mapPath, &why))
                m_status->setText(why);
        }
    });
    connect(m_session, &LoopCheckSession::changed, this, &CLoopCheckDlg::ShowPoint);
    connect(m_session, &LoopCheckSession::rowsChanged, this, &CLoopCheckDlg::ShowRows);
    connect(m_session, &LoopCheckSession::finished, this, &CLoopCheckDlg::OnFinished);
    // Both calls need the widgets made above: SetRunning enables and disables them, and
    // Retranslate fills in the texts and draws the channels, rows and current point for the first
    // time.
    SetRunning(false);
    Retranslate();
    resize(960, 600);
}

CLoopCheckDlg::~CLoopCheckDlg()
{
    // Disconnects before stopping, so no signal sent by Stop reaches the slots of a dialog that is
    // being destroyed. The session itself is a child object and is deleted later by the QObject
    // base.
    m_session->disconnect(this);
    m_session->Stop();
}

// Sets the visible and accessible texts in the current language. It runs once from the constructor
// and again on each language change, so it must stay repeatable and create no widgets.
void CLoopCheckDlg::Retranslate()
{
    setWindowTitle(tr("回路校验"));
    m_addressLabel->setText(tr("地址(&A):"));
    m_typeLabel->setText(tr("类型(&T):"));
    m_mapLabel->setText(tr("通道表(&C):"));
    m_browse->setText(tr("浏览(&B)..."));
    m_toleranceLabel->setText(tr("允差 % 量程(&O):"));
    m_settleLabel->setText(tr("稳定时间 秒(&E):"));
    m_timeoutLabel->setText(tr("超时 秒(&I):"));
    m_technicianLabel->setText(tr("校验人(&N):"));
    m_calibratorLabel->setText(tr("校验仪编号(&V):"));
    m_channelsLabel->setText(tr("通道(&H):"));
    // Each field is heard by its label, without the mnemonic's marker.
    const std::pair<QLabel*, QWidget*> named[] = {
        {m_addressLabel, m_address},       {m_typeLabel, m_type},         {m_mapLabel, m_map},
        {m_toleranceLabel, m_tolerance},   {m_settleLabel, m_settle},     {m_timeoutLabel, m_timeout},
        {m_technicianLabel, m_technician}, {m_calibratorLabel, m_calibrator}, {m_channelsLabel, m_channels},
    };
    // Must follow the setText calls above, because each accessible name is derived from the
    // label's present text.
    for (const auto& [label, field] : named)
        field->setAccessibleName(Accessibility::NameFromLabel(QString(label->text()).remove(QLatin1Char('&'))));
    m_steadyLabel->setText(tr("稳定度"));
    m_steady->setAccessibleName(tr("稳定度"));
    m_prompt->setAccessibleName(tr("当前校验点"));
    m_reading->setAccessibleName(tr("当前读数"));
    m_rows->setAccessibleName(tr("校验结果"));
    m_status->setAccessibleName(tr("状态"));
    m_start->setText(tr("开始(&S)"));
    m_stop->setText(tr("停止(&P)"));
    m_take->setText(tr("取当前读数(&K)"));
    m_skip->setText(tr("跳过(&J)"));
    m_repeat->setText(tr("重复(&R)"));
    m_report->setText(tr("生成报告(&G)..."));
    // One label per column, in the order of the Column enum.
    m_rows->setHorizontalHeaderLabels({tr("通道"), tr("位号"), tr("点 %"), tr("期望"), tr("实测"), tr("工程值"),
                                       tr("误差 % 量程"), tr("结论")});
    // These views contain translated words too, so they are rebuilt from the entries and the plan.
    ShowChannels();
    ShowRows();
    ShowPoint();
    // The hint appears only while the status is blank, so a later language change does not
    // overwrite a message or a result.
    if (!Running() && m_status->text().isEmpty())
        m_status->setText(tr("选择通道表, 然后按\"开始\""));
}

void CLoopCheckDlg::changeEvent(QEvent* event)
{
    // Qt sends this event to widgets when a translator is installed or removed.
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QDialog::changeEvent(event);
}

void CLoopCheckDlg::SetPort(const Endpoint& port)
{
    m_port = port;
}

void CLoopCheckDlg::SetLine(int baudIndex, int parityIndex)
{
    m_baud = baudIndex;
    m_parity = parityIndex;
}

void CLoopCheckDlg::SetModule(int address, int typeIndex)
{
    // The spin box clamps an address outside its range. If the value changes while a map is loaded
    // and no check runs, the valueChanged handler reloads the channels.
    m_address->setValue(address);
    // An index outside the list leaves the present type selected.
    if (typeIndex >= 0 && typeIndex < m_type->count())
        m_type->setCurrentIndex(typeIndex);
}

// Returns true only when the map was read and has an entry for the current address. The two
// failures differ: an unreadable map leaves the old path and entries in place, while a readable
// one without this address becomes the current map with an empty list. The error pointer may be
// null.
bool CLoopCheckDlg::LoadChannels(const QString& path, QString* error)
{
    ModuleList modules;
    std::string why;
    // The map is loaded against a list holding just this one module, made from the address and
    // type fields.
    modules.Add({static_cast<std::uint8_t>(m_address->value()), m_type->currentIndex(), ""}, why);
    const ChannelMapFile::Loaded loaded = ChannelMapFile::Load(path.toStdString(), &modules);
    if (loaded.status != ChannelMapFile::Status::Loaded) {
        if (error)
            *error = Translated::Of(loaded.why);
        return false;
    }
    // Stored even if no entry matches below, so changing the address afterwards searches the same
    // map again.
    m_mapPath = path;
    m_map->setText(path);
    m_entries.clear();
    for (const ChannelEntry& e : loaded.map.Entries())
        if (e.address == m_address->value())
            m_entries.push_back(e);
    ShowChannels();
    if (m_entries.empty() && error)
        *error = tr("通道表中没有地址 %1 的通道").arg(m_address->value());
    return !m_entries.empty();
}

// Rebuilds the list with one item per entry, in the order of m_entries. Chosen pairs items and
// entries by index, so no entry may be left out here, not even one that cannot be checked.
void CLoopCheckDlg::ShowChannels()
{
    m_channels->clear();
    for (const ChannelEntry& e : m_entries) {
        const bool fit = LoopPlan::Unfit(e).Empty();
        QString text = QString::fromStdString(ChannelMap::ChannelName(e.channel) + "  " + e.tag + "  " +
                                              ChannelScale::SignalName(e.scale.signal));
        if (fit)
            text += QStringLiteral("  ") + loopcheck::Fixed(e.scale.low) + QStringLiteral(" … ") +
                    loopcheck::Fixed(e.scale.high) + QLatin1Char(' ') + QString::fromStdString(e.scale.unit);
        else
            text += QStringLiteral("  (") + tr("无法校验") + QLatin1Char(')');
        auto* item = new QListWidgetItem(text, m_channels);
        // An unfit channel gets no flags and no check state, so it is shown greyed and cannot be
        // ticked.
        item->setFlags(fit ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable : Qt::NoItemFlags);
        if (fit)
            item->setCheckState(Qt::Checked);
    }
}

// Returns the ticked entries in map order. An item without a check state counts as unchecked, so
// raw channels never get in, as LoopPlan requires of its caller.
std::vector<ChannelEntry> CLoopCheckDlg::Chosen() const
{
    std::vector<ChannelEntry> chosen;
    for (int k = 0; k < m_channels->count() && static_cast<std::size_t>(k) < m_entries.size(); ++k)
        if (m_channels->item(k)->checkState() == Qt::Checked)
            chosen.push_back(m_entries[static_cast<std::size_t>(k)]);
    return chosen;
}

bool CLoopCheckDlg::Running() const
{
    return m_session->Running();
}

QString CLoopCheckDlg::Status() const
{
    return m_status->text();
}

const LoopPlan* CLoopCheckDlg::Plan() const
{
    return m_session->Plan();
}

// Checks what can fail without the port first, then borrows the port, then starts the session.
// Keep that order: the early returns above the loan give nothing back.
void CLoopCheckDlg::Start()
{
    if (Running())
        return;
    if (!m_port) {
        m_status->setText(tr("请先在主窗口\"选择端口\"中选择或输入串口"));
        return;
    }
    const std::vector<ChannelEntry> chosen = Chosen();
    if (chosen.empty()) {
        m_status->setText(tr("没有可校验的通道: 请选择通道表并勾选通道"));
        return;
    }
    const auto settings = ModuleLine::Settings(m_baud, m_parity);
    if (!settings)
        return;
    // Without a loan object the check runs with no borrowing. With one, each successful Borrow
    // needs a GiveBack, either below on failure or in OnFinished.
    if (m_loan && !m_loan->Borrow(this)) {
        m_status->setText(PortLoan::BusyText());
        return;
    }
    LoopCapture::Settings capture;
    capture.tolerance = m_tolerance->value();
    // Seconds become whole microseconds: 2.0 gives 2000000.
    capture.settle = LoopPlan::Micros(static_cast<std::int64_t>(m_settle->value() * 1e6));
    // Widened to 64 bits before multiplying, because the largest setting, 86400 s, is 86400000000
    // microseconds and does not fit in 32 bits.
    capture.timeout = LoopPlan::Micros(static_cast<std::int64_t>(m_timeout->value()) * 1000000);
    m_session->SetConnector(LinkConnect::For(this));
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    QString error;
    if (!m_session->Start(*m_port, *settings, static_cast<std::uint8_t>(m_address->value()), capture, chosen,
                          std::vector<double>(LoopPlan::kDefaultPoints.begin(), LoopPlan::kDefaultPoints.end()),
                          error)) {
        m_status->setText(error);
        // The session did not start, so the port is returned here and not left to OnFinished.
        if (m_loan)
            m_loan->GiveBack(this);
        return;
    }
    SetRunning(true);
    m_status->setText(tr("回路校验进行中"));
}

void CLoopCheckDlg::Stop()
{
    m_session->Stop();
}

void CLoopCheckDlg::TakeNow()
{
    // A refusal during a check means there is no steady reading to take; the point stays open and
    // the technician is told to wait. Outside a check the call does nothing.
    if (Running() && !m_session->TakeNow())
        m_status->setText(tr("尚无稳定读数: 请等读数稳定后再取"));
}

void CLoopCheckDlg::Skip()
{
    m_session->Skip();
}

void CLoopCheckDlg::Repeat()
{
    m_session->Repeat();
}

void CLoopCheckDlg::OnFinished(const QString& status)
{
    // Unlocks the settings before the summary is written. SetRunning also looks at the plan's
    // rows, so the report button becomes usable if there are some.
    SetRunning(false);
    const LoopPlan* plan = Plan();
    // The session's message comes first, then the counts, as in "status: 共 10 点: 合格 8, 不合格 1, 未施加
    // 1". With no plan the message stands alone.
    m_status->setText(plan ? status + QStringLiteral(": ") + Translated::Of(LoopPlan::SummaryText(plan->Rows()))
                           : status);
    if (m_loan)
        m_loan->GiveBack(this);
}

// Switches between setting up and checking. The caller passes the state, and the settings a check
// was started with are locked while it runs. The technician and calibrator fields stay open, since
// they are read only when the report is written.
void CLoopCheckDlg::SetRunning(bool running)
{
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    m_take->setEnabled(running);
    m_skip->setEnabled(running);
    m_repeat->setEnabled(running);
    // A report needs at least one row, and rows still being added would make it incomplete.
    m_report->setEnabled(!running && Plan() && !Plan()->Rows().empty());
    // The list type is spelled out because the pointers have different widget types, from which
    // the compiler could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{m_address, m_type, m_map, m_browse, m_tolerance, m_settle,
                                                      m_timeout, m_channels})
        w->setEnabled(!running);
}

// Redraws the prompt, reading and steadiness bar from the plan's current capture. Channel may only
// be called while the plan is not over, so that test comes first.
void CLoopCheckDlg::ShowPoint()
{
    const LoopPlan* plan = Plan();
    if (!plan || plan->Over() || !Running()) {
        // The end text appears only when a plan exists and the check no longer runs. Before the
        // first check, or when the plan is over but the session still runs, the prompt is blank.
        m_prompt->setText(Running() || !plan ? QString() : tr("校验结束"));
        m_reading->clear();
        m_steady->setValue(0);
        return;
    }
    const LoopCapture& capture = plan->Capture();
    m_prompt->setText(Translated::Of(LoopPlan::Prompt(plan->Channel(), capture.Percent(), capture.ExpectedValue())));
    const char* unit = LoopPlan::SignalUnitText(plan->Channel().scale.signal);
    const auto reading = m_session->Reading();
    QString text = reading ? tr("读数: %1 %2").arg(QString::fromStdString(KtqModule::FormatDisplayed(*reading)),
                                                   QString::fromLatin1(unit))
                           : tr("读数: —");
    // While the module does not answer, the pause message replaces the last reading, which would
    // otherwise look current.
    if (capture.GetState() == LoopCapture::State::Paused)
        text = Translated::Of(LoopPlan::Paused(m_session->Address()));
    m_reading->setText(text);
    // Rounds to the nearest percent: 0.456 becomes 46.1 and is cut to 46.
    m_steady->setValue(static_cast<int>(capture.Steadiness() * 100.0 + 0.5));
}

void CLoopCheckDlg::ShowRows()
{
    const LoopPlan* plan = Plan();
    // Stands in when there is no plan. Being const, it has the same type as Rows(), so the
    // reference binds to either one without copying the rows.
    const std::vector<LoopPlan::Row> none;
    const auto& rows = plan ? plan->Rows() : none;
    // Follows the plan in both directions: after Repeat the table loses a row, and cells in the
    // rows that remain are reused.
    m_rows->setRowCount(static_cast<int>(rows.size()));
    // Both colours are worked out from the palette at each redraw, so they follow a changed theme
    // the next time rows are shown.
    const QColor pass = Accessibility::ReadableOn(palette(), QColor(0, 128, 0), 4.5);
    const QColor fail = Accessibility::ReadableOn(palette(), QColor(200, 0, 0), 4.5);
    for (int index = 0; index < m_rows->rowCount(); ++index) {
        const LoopPlan::Row& r = rows[static_cast<std::size_t>(index)];
        const char* unit = LoopPlan::SignalUnitText(r.signal);
        // Creates the cell on first use and later only changes its text. The table owns the item,
        // and the returned pointer lets the verdict cell be coloured.
        auto set = [&](int column, const QString& text) {
            auto* item = m_rows->item(index, column);
            if (!item)
                m_rows->setItem(index, column, item = new QTableWidgetItem);
            item->setText(text);
            return item;
        };
        set(loopcheck::kChannel, QString::fromStdString(ChannelMap::ChannelName(r.channel)));
        set(loopcheck::kTag, QString::fromStdString(r.tag));
        set(loopcheck::kPoint, QString::number(r.percent));
        set(loopcheck::kExpected, loopcheck::Fixed(r.expected) + QLatin1Char(' ') + QString::fromLatin1(unit));
        set(loopcheck::kMeasured, r.result.measured ? loopcheck::Fixed(*r.result.measured) + QLatin1Char(' ') +
                                                          QString::fromLatin1(unit)
                                                    : QStringLiteral("—"));
        set(loopcheck::kEngineering, r.engineering ? loopcheck::Fixed(*r.engineering) : QStringLiteral("—"));
        set(loopcheck::kError, r.result.error ? loopcheck::Fixed(*r.result.error) : QStringLiteral("—"));
        QTableWidgetItem* verdict = set(loopcheck::kVerdict, Translated::Of(LoopPlan::VerdictText(r.result.verdict)));
        // Set for each verdict, including the plain text colour for a point not applied, because a
        // reused cell may still carry the colour of an earlier result.
        verdict->setForeground(r.result.verdict == LoopCapture::Verdict::Pass   ? QBrush(pass)
                               : r.result.verdict == LoopCapture::Verdict::Fail ? QBrush(fail)
                                                                                  : palette().text());
    }
    // Keeps the newest row in view as the check goes on.
    if (m_rows->rowCount() > 0)
        m_rows->scrollToBottom();
    m_report->setEnabled(!Running() && !rows.empty());
}

// Builds one sheet from the plan and the fields and passes it to the report writer. Returns false
// with a reason if there are no rows or writing fails; the error pointer may be null.
bool CLoopCheckDlg::WriteReport(const QString& path, QString* error) const
{
    const LoopPlan* plan = Plan();
    if (!plan || plan->Rows().empty()) {
        if (error)
            *error = tr("还没有校验结果");
        return false;
    }
    LoopReport::Sheet sheet;
    sheet.port = m_port ? m_port->Text() : std::string();
    sheet.address = static_cast<std::uint8_t>(m_address->value());
    sheet.type = m_type->currentIndex();
    sheet.baud = ModuleSearch::BaudRate(m_baud);
    sheet.parity = m_parity;
    sheet.timeMs = m_startedMs;
    sheet.technician = m_technician->text().toStdString();
    sheet.calibrator = m_calibrator->text().toStdString();
    // Tolerance and settling time come from the plan and not from the fields, which can be edited
    // once the check has ended.
    sheet.tolerance = plan->Settings().tolerance;
    // Converts microseconds to seconds with a fraction: 1500000 becomes 1.5.
    sheet.settle = std::chrono::duration<double>(plan->Settings().settle).count();
    sheet.channels = plan->Channels();
    sheet.rows = plan->Rows();
    QString why;
    if (!LoopReport::WriteAll(path, {sheet}, [](const Phrase& p) { return Translated::Of(p); }, why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void CLoopCheckDlg::ChooseMap()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("选择通道表"), m_mapPath, tr("CSV 文件 (*.csv);;所有文件 (*)"));
    // An empty path means the file dialog was cancelled, so the present map stays.
    if (path.isEmpty())
        return;
    QString why;
    if (!LoadChannels(path, &why))
        m_status->setText(why);
}

void CLoopCheckDlg::ChooseReport()
{
    // Suggests a name containing the address, such as loop-5.pdf for address 5.
    const QString path = QFileDialog::getSaveFileName(
        this, tr("生成报告"), QStringLiteral("loop-%1.pdf").arg(m_address->value()), tr("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    QString why;
    // The condition is evaluated before either branch, so why already holds the reason when it is
    // shown.
    m_status->setText(WriteReport(path, &why) ? tr("报告已写入 %1").arg(path) : why);
}

void CLoopCheckDlg::closeEvent(QCloseEvent* event)
{
    // Closing ends a check: the port goes back to the main window.
    m_session->Stop();
    QDialog::closeEvent(event);
}

// Escape reaches a dialog through reject without a close event, so the check must be ended here as
// well. Closing the visible window runs both, since QDialog's closeEvent calls reject, so Stop has
// to bear a second call.
void CLoopCheckDlg::reject()
{
    m_session->Stop();
    QDialog::reject();
}
