/*
 * Lets the user search a serial port or network gateway for modules and hands the results to the
 * main window. StartSearch borrows the port, if a loan is set, and starts the session, whose
 * signals then drive the dialog: progress updates the bar and texts, each module found becomes a
 * table row, and the end re-enables the controls and returns the port. Found modules, chosen types
 * and table rows are parallel, indexed by row. The module does not report its type, so a row uses
 * the main window's type until the user picks one. Adopting or watching is possible when no search
 * runs.
 */
#include "search/CSearchDlg.h"

#include "common/LinkConnect.h"
#include "dialog/Accessibility.h"
#include "dialog/BuddyClick.h"
#include "lang/Translated.h"
#include "module/KtqModule.h"
#include "module/SearchReport.h"
#include "qtline/ModuleLine.h"
#include "qtline/PortLoan.h"
#include "qtline/SearchSession.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order of the table's columns and of the header texts in Retranslate, which must change
// together. Channel k sits in column kFirstValueColumn + k, so AI0 is column 4.
enum Column { kAddressColumn, kBaudColumn, kParityColumn, kTypeColumn, kFirstValueColumn };
constexpr const auto& kTypeNames = KtqModule::kTypeNames;

QString SettingText(int baud, int parity)
{
    return Translated::Of(SearchReport::Setting(baud, parity));
}

// Rounds up to whole seconds, so the time shown is not shorter than the estimate: 1 microsecond
// gives 1 second, and 59,000,001 gives 60, shown as 1 minute 0 seconds. Nothing left gives 0
// seconds.
QString Duration(std::chrono::microseconds left)
{
    const auto seconds = static_cast<long long>((left.count() + 999999) / 1000000);
    if (seconds < 60)
        return CSearchDlg::tr("%1 秒").arg(seconds);
    return CSearchDlg::tr("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
}

} // namespace

// Creates the controls without words, lets Retranslate put the texts in, and connects the signals
// last, so setting the starting values triggers no handler. The session is a child of the dialog
// and lives as long as it.
CSearchDlg::CSearchDlg(QWidget* parent) : QDialog(parent), m_session(new SearchSession(this))
{
    Accessibility::Install();
    setObjectName(QStringLiteral("searchDialog"));
    auto* what = m_range = new QGroupBox(this);
    auto* grid = new QGridLayout(what);
    grid->addWidget(m_fromLabel = new QLabel(what), 0, 0);
    m_firstAddress = new QSpinBox(what);
    m_firstAddress->setObjectName(QStringLiteral("firstAddress"));
    m_firstAddress->setRange(1, ModuleSearch::kHighestAddress);
    m_firstAddress->setValue(1);
    grid->addWidget(m_firstAddress, 0, 1);
    grid->addWidget(m_toLabel = new QLabel(what), 0, 2);
    m_lastAddress = new QSpinBox(what);
    m_lastAddress->setObjectName(QStringLiteral("lastAddress"));
    // 1–247 unless widened: a module may have been given any address up to 255.
    m_lastAddress->setRange(1, ModuleSearch::kHighestAddress);
    m_lastAddress->setValue(ModuleSearch::kLastAddress);
    grid->addWidget(m_lastAddress, 0, 3);

    grid->addWidget(m_baudLabel = new QLabel(what), 1, 0);
    auto* bauds = new QHBoxLayout;
    // The position of a box is the baud index used by the search, by SetPort and by Options; the
    // rate is just its label. Each starts ticked, so an untouched dialog searches the full set.
    for (int b = 0; b < ModuleSearch::kBaudCount; ++b) {
        m_bauds[static_cast<std::size_t>(b)] =
            new QCheckBox(QString::number(ModuleSearch::BaudRate(b)), what);
        m_bauds[static_cast<std::size_t>(b)]->setObjectName(QStringLiteral("baud%1").arg(b));
        m_bauds[static_cast<std::size_t>(b)]->setChecked(true);
        bauds->addWidget(m_bauds[static_cast<std::size_t>(b)]);
    }
    grid->addLayout(bauds, 1, 1, 1, 4);
    grid->addWidget(m_parityLabel = new QLabel(what), 2, 0);
    auto* parities = new QHBoxLayout;
    for (int p = 0; p < ModuleSearch::kParityCount; ++p) {
        m_parities[static_cast<std::size_t>(p)] = new QCheckBox(what);
        m_parities[static_cast<std::size_t>(p)]->setObjectName(QStringLiteral("parity%1").arg(p));
        m_parities[static_cast<std::size_t>(p)]->setChecked(true);
        parities->addWidget(m_parities[static_cast<std::size_t>(p)]);
    }
    parities->addStretch();
    grid->addLayout(parities, 2, 1, 1, 4);

    m_start = new QPushButton(this);
    m_start->setObjectName(QStringLiteral("start"));
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    // A range of 0 to 0 would make QProgressBar show its moving busy display; 0 to 1 at value 0 is
    // an empty bar until StartSearch knows the total.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_trying = new QLabel(this);
    m_trying->setObjectName(QStringLiteral("trying"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);

    m_table = new QTableWidget(0, kFirstValueColumn + KtqModule::kChannels, this);
    m_table->setObjectName(QStringLiteral("results"));
    // Tab leaves the table (the arrows move in it), through each row's type first.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    // Cells cannot be edited, which leaves the double click free to adopt the row.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    m_notices = new QLabel(this);
    m_notices->setObjectName(QStringLiteral("notices"));
    m_notices->setWordWrap(true);

    m_adopt = new QPushButton(this);
    m_adopt->setObjectName(QStringLiteral("adopt"));
    m_adopt->setEnabled(false);
    m_watchAll = new QPushButton(this);
    m_watchAll->setObjectName(QStringLiteral("watchAll"));
    m_watchAll->setEnabled(false);
    auto* resultButtons = new QHBoxLayout;
    resultButtons->addStretch();
    resultButtons->addWidget(m_watchAll);
    resultButtons->addWidget(m_adopt);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(what);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);
    layout->addWidget(m_trying);
    layout->addWidget(m_status);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_notices);
    layout->addLayout(resultButtons);
    BuddyClick::Link(m_fromLabel, m_firstAddress);
    BuddyClick::Link(m_toLabel, m_lastAddress);
    // Has to come after the last control is created, since it writes to nearly all of them without
    // checking for null.
    Retranslate();
    resize(760, 460);

    connect(m_start, &QPushButton::clicked, this, &CSearchDlg::StartSearch);
    connect(m_cancel, &QPushButton::clicked, this, &CSearchDlg::CancelSearch);
    // currentRow() is -1 when nothing is selected; Adopt ignores that.
    connect(m_adopt, &QPushButton::clicked, this, [this] { Adopt(m_table->currentRow()); });
    connect(m_watchAll, &QPushButton::clicked, this, [this] {
        if (Searching() || m_found.empty())
            return;
        std::vector<int> types;
        // Passes the type in force for each row, chosen or assumed, so that types[i] belongs to
        // m_found[i].
        for (int row = 0; row < static_cast<int>(m_found.size()); ++row)
            types.push_back(RowType(row));
        emit watchAllRequested(Port(), m_found, types);
    });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { Adopt(row); });
    // Rows can be selected while a search is still adding them, so the selection alone must not
    // enable the button.
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_adopt->setEnabled(!Searching() && m_table->currentRow() >= 0); });
    connect(m_session, &SearchSession::progressed, this, &CSearchDlg::OnProgress);
    connect(m_session, &SearchSession::found, this, &CSearchDlg::OnFound);
    connect(m_session, &SearchSession::finished, this, &CSearchDlg::OnFinished);
}

CSearchDlg::~CSearchDlg()
{
    // The session goes after the controls: it ends now, and its end is shown nowhere.
    m_session->disconnect(this);
    m_session->Cancel();
}

// Takes over the main window's port and settings; baud and parity are list indexes, not rates.
// Going to a gateway overwrites the user's ticks, and coming back from one ticks all boxes again.
// Between two serial ports the ticks stay as they were.
void CSearchDlg::SetPort(const Endpoint& port, int currentBaud, int currentParity,
                         std::uint8_t currentAddress)
{
    m_port = port;
    m_currentBaud = currentBaud;
    m_currentParity = currentParity;
    m_currentAddress = currentAddress;
    // Behind a gateway the line settings are the gateway's: only addresses are searched.
    const bool network = port.IsNetwork();
    if (network) {
        // Leaves one baud and one parity ticked, so the search runs through the addresses once
        // instead of once per line setting. The boxes are then locked by SetRunning.
        for (int b = 0; b < ModuleSearch::kBaudCount; ++b)
            m_bauds[static_cast<std::size_t>(b)]->setChecked(b == currentBaud);
        for (int p = 0; p < ModuleSearch::kParityCount; ++p)
            m_parities[static_cast<std::size_t>(p)]->setChecked(p == currentParity);
        m_status->setText(tr("经网络网关: 波特率和校验位由网关决定, 只搜索地址"));
    } else if (m_network) {
        for (QCheckBox* box : m_bauds)
            box->setChecked(true);
        for (QCheckBox* box : m_parities)
            box->setChecked(true);
        m_status->clear();
    }
    // Must be set before SetRunning, which reads it to decide whether the baud and parity boxes
    // may be used.
    m_network = network;
    // Passes the present state back in, which refreshes what is enabled without starting or ending
    // a search.
    SetRunning(Searching());
    ShowTitle();
}

void CSearchDlg::ShowTitle()
{
    setWindowTitle(!m_port ? tr("搜索模块") : tr("搜索模块 - %1").arg(QString::fromStdString(m_port->Text())));
}

// Puts every text in the current language, at construction and after a language change. It can run
// at any time: rows are redrawn from m_found, so results and chosen types survive.
void CSearchDlg::Retranslate()
{
    ShowTitle();
    m_range->setTitle(tr("搜索范围"));
    m_fromLabel->setText(tr("地址从"));
    m_toLabel->setText(tr("到"));
    m_baudLabel->setText(tr("波特率"));
    m_parityLabel->setText(tr("校验位"));
    // The parity names are translated, so they are set here, while the baud boxes keep the numbers
    // given at construction.
    for (int p = 0; p < ModuleSearch::kParityCount; ++p)
        m_parities[static_cast<std::size_t>(p)]->setText(ModuleLine::ParityName(p));
    m_start->setText(tr("开始搜索"));
    m_cancel->setText(tr("取消"));
    m_adopt->setText(tr("采用所选模块"));
    m_watchAll->setText(tr("监视全部"));
    // Names for what has no label of its own, or one that says too little ("到").
    m_firstAddress->setAccessibleName(tr("起始地址"));
    m_lastAddress->setAccessibleName(tr("结束地址"));
    for (int b = 0; b < ModuleSearch::kBaudCount; ++b)
        m_bauds[static_cast<std::size_t>(b)]->setAccessibleName(
            tr("波特率 %1").arg(ModuleSearch::BaudRate(b)));
    for (int p = 0; p < ModuleSearch::kParityCount; ++p)
        m_parities[static_cast<std::size_t>(p)]->setAccessibleName(
            tr("校验位 %1").arg(ModuleLine::ParityName(p)));
    m_progress->setAccessibleName(tr("搜索进度"));
    m_table->setAccessibleName(tr("找到的模块"));
    QStringList headers = {tr("地址"), tr("波特率"), tr("校验位"), tr("类型")};
    for (int k = 0; k < KtqModule::kChannels; ++k)
        headers << QStringLiteral("AI%1").arg(k);
    m_table->setHorizontalHeaderLabels(headers);
    for (int row = 0; row < m_table->rowCount(); ++row)
        ShowRow(row);
    ShowNotices();
    // The progress line follows at the next step; a finished search's outcome is kept
    // as it was said.
    if (Searching())
        OnProgress();
}

void CSearchDlg::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed. The base class still gets it
    // below.
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QDialog::changeEvent(event);
}

// An index outside the type list falls back to 0, so ShowRow can use m_type as an index. Redrawing
// changes the rows with an assumed type; a type the user chose takes precedence in RowType.
void CSearchDlg::SetModuleType(int typeIndex)
{
    m_type = typeIndex >= 0 && typeIndex < static_cast<int>(std::size(kTypeNames)) ? typeIndex : 0;
    for (int row = 0; row < m_table->rowCount(); ++row)
        ShowRow(row);
}

// Collects the controls and the current settings into one value when a search starts; later
// changes to the controls do not reach a running search. The spin boxes' limits keep both
// addresses within a byte.
ModuleSearch::Options CSearchDlg::Options() const
{
    ModuleSearch::Options o;
    o.firstAddress = static_cast<std::uint8_t>(m_firstAddress->value());
    o.lastAddress = static_cast<std::uint8_t>(m_lastAddress->value());
    for (std::size_t b = 0; b < o.bauds.size(); ++b)
        o.bauds[b] = m_bauds[b]->isChecked();
    for (std::size_t p = 0; p < o.parities.size(); ++p)
        o.parities[p] = m_parities[p]->isChecked();
    o.currentBaud = m_currentBaud;
    o.currentParity = m_currentParity;
    o.currentAddress = m_currentAddress;
    return o;
}

bool CSearchDlg::Searching() const
{
    return m_session->Running();
}

QString CSearchDlg::Status() const
{
    return m_status->text();
}

// Runs in a fixed order: check the port, clear the old results, borrow the port, announce, start.
// With no port chosen the earlier results stay on screen; past that point they are gone, even if
// the start fails.
void CSearchDlg::StartSearch()
{
    if (Searching())
        return;
    if (!m_port) {
        m_status->setText(tr("请先在主窗口\"选择端口\"中选择或输入串口"));
        return;
    }
    // The two vectors and the table rows are emptied together, as a row number must mean the same
    // module in all three.
    m_found.clear();
    m_chosenType.clear();
    m_table->setRowCount(0);
    m_notices->clear();
    // Without a loan object there is nothing to borrow and the search goes ahead. A refusal
    // returns before searchStarting is emitted, so no searchEnded is due.
    if (m_loan && !m_loan->Borrow(this)) {
        m_status->setText(PortLoan::BusyText());
        return;
    }
    emit searchStarting();
    QString error;
    m_session->SetConnector(LinkConnect::For(this));
    if (!m_session->Start(*m_port, Options(), error)) {
        m_status->setText(error);
        // The port is given back before searchEnded goes out, the same order as in OnFinished, so
        // a listener finds it returned.
        if (m_loan)
            m_loan->GiveBack(this);
        emit searchEnded();
        return;
    }
    // The session's search exists once Start has succeeded, so it is used here without the null
    // check made elsewhere. The total sets the bar's scale, and OnProgress moves it.
    m_progress->setRange(0, static_cast<int>(m_session->Search()->Total()));
    m_progress->setValue(0);
    SetRunning(true);
    OnProgress();
}

void CSearchDlg::CancelSearch()
{
    // Resets nothing itself: the controls, the loan and searchEnded are dealt with in OnFinished,
    // when the session reports its end.
    m_session->Cancel();
}

// Sets what can be used during and between searches. Results can be taken when no search runs, and
// the range is frozen while one does. The baud and parity boxes stay locked behind a gateway even
// when idle.
void CSearchDlg::SetRunning(bool running)
{
    m_start->setEnabled(!running);
    m_cancel->setEnabled(running);
    m_adopt->setEnabled(!running && m_table->currentRow() >= 0);
    m_watchAll->setEnabled(!running && !m_found.empty());
    m_firstAddress->setEnabled(!running);
    m_lastAddress->setEnabled(!running);
    for (QCheckBox* box : m_bauds)
        box->setEnabled(!running && !m_network);
    for (QCheckBox* box : m_parities)
        box->setEnabled(!running && !m_network);
}

// Called at each step of the session, once at the start so the texts are not blank until the first
// step, and after a language change.
void CSearchDlg::OnProgress()
{
    const ModuleSearch* search = m_session->Search();
    if (!search)
        return;
    m_progress->setValue(static_cast<int>(search->Done()));
    // With no probe to show, the last text stays rather than flickering away.
    if (const auto probe = m_session->Trying())
        m_trying->setText(tr("正在尝试: %1, 地址 %2")
                              .arg(SettingText(probe->baud, probe->parity))
                              .arg(probe->address));
    // %n takes the count and lets the translation choose singular or plural; Duration then fills
    // %1.
    m_status->setText(tr("已找到 %n 个模块, 剩余约 %1", nullptr, static_cast<int>(search->Results().size()))
                          .arg(Duration(search->FloorLeft())));
    ShowNotices();
}

void CSearchDlg::ShowNotices()
{
    const ModuleSearch* search = m_session->Search();
    if (!search)
        return;
    QStringList lines;
    for (const Phrase& line : SearchReport::Notices(*search))
        lines << Translated::Of(line);
    const QString text = lines.join(QLatin1Char('\n'));
    // Most steps bring no new notice, so the label is touched when the text differs and not on
    // every probe.
    if (m_notices->text() != text)
        m_notices->setText(text);
}

// Both vectors grow before the row is shown, since ShowRow refuses a row beyond m_found and reads
// m_chosenType at the same index. -1 means the user has chosen no type.
void CSearchDlg::OnFound(const ModuleSearch::Found& module)
{
    m_found.push_back(module);
    m_chosenType.push_back(-1);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    ShowRow(row);
}

// With m_type 1 and chosen types -1 and 2, row 0 gives 1 and row 1 gives 2. A row out of range
// also gives the assumed type.
int CSearchDlg::RowType(int row) const
{
    const int chosen = row >= 0 && row < static_cast<int>(m_chosenType.size())
        ? m_chosenType[static_cast<std::size_t>(row)] : -1;
    return chosen >= 0 ? chosen : m_type;
}

// Records the user's choice for one row. Redrawing then drops the "assumed" mark and shows the
// values with the units of the new type.
void CSearchDlg::ChooseRowType(int row, int typeIndex)
{
    if (row < 0 || row >= static_cast<int>(m_chosenType.size()) || typeIndex < 0)
        return;
    m_chosenType[static_cast<std::size_t>(row)] = typeIndex;
    ShowRow(row);
}

// Null while the row has no box yet; ShowRow uses that to create one once and reuse it later.
QComboBox* CSearchDlg::TypeBox(int row) const
{
    return qobject_cast<QComboBox*>(m_table->cellWidget(row, kTypeColumn));
}

// Fills one row from m_found and can be repeated at will: setItem deletes the item it replaces,
// and the type box is kept.
void CSearchDlg::ShowRow(int row)
{
    if (row < 0 || row >= static_cast<int>(m_found.size()))
        return;
    const ModuleSearch::Found& f = m_found[static_cast<std::size_t>(row)];
    auto set = [&](int column, const QString& text) {
        m_table->setItem(row, column, new QTableWidgetItem(text));
    };
    set(kAddressColumn, QString::number(f.at.address));
    set(kBaudColumn, QString::number(ModuleSearch::BaudRate(f.at.baud)));
    set(kParityColumn, ModuleLine::ParityName(f.at.parity));

    // The module does not say what type it is: the main window's type is assumed, and
    // says so, until the user chooses one for this row.
    const int type = RowType(row);
    const bool assumed = m_chosenType[static_cast<std::size_t>(row)] < 0;
    QComboBox* box = TypeBox(row);
    if (!box) {
        box = new QComboBox(m_table);
        box->setObjectName(QStringLiteral("type%1").arg(row));
        // The entries start blank because their texts depend on the type and language, and are set
        // below on every redraw.
        for (std::size_t k = 0; k < std::size(kTypeNames); ++k)
            box->addItem(QString());
        // activated fires on a user's pick, not on the setCurrentIndex below, so a redraw is not
        // mistaken for a choice. The row number can be captured because rows are appended and
        // removed all at once.
        connect(box, &QComboBox::activated, this, [this, row](int index) { ChooseRowType(row, index); });
        m_table->setCellWidget(row, kTypeColumn, box);
        // Chains the boxes after the table: table, row 0, row 1 and so on. The previous row's box
        // exists because rows are shown in the order they are added.
        QWidget::setTabOrder(row == 0 ? static_cast<QWidget*>(m_table) : TypeBox(row - 1), box);
    }
    // With type 1 assumed, entry 1 alone carries the mark; once a type is chosen, none does.
    for (int k = 0; k < box->count(); ++k)
        box->setItemText(k, k == type && assumed ? tr("%1 (假定)").arg(QLatin1String(kTypeNames[k]))
                                                 : QLatin1String(kTypeNames[k]));
    box->setCurrentIndex(type);
    box->setToolTip(assumed ? tr("模块不报告类型: 假定为主窗口的类型, 可在此选择") : QString());
    box->setAccessibleName(tr("地址 %1 的类型").arg(f.at.address));
    if (f.exception) {
        // There, but it would not be read: no value that was not read.
        set(kFirstValueColumn, tr("有设备应答但拒绝读取 (异常码 %1)").arg(f.exception));
        // Clears the remaining channels, as the message takes the first value column and the row
        // has no readings.
        for (int k = 1; k < KtqModule::kChannels; ++k)
            set(kFirstValueColumn + k, QString());
        return;
    }
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        // The number comes from the raw reading alone; the type decides the unit. Choosing another
        // type therefore changes the units and not the figures.
        const double value = KtqModule::DisplayedValue(KtqModule::ChannelValue(f.raw[static_cast<std::size_t>(k)]));
        set(kFirstValueColumn + k, QStringLiteral("%1 %2")
                       .arg(QString::fromStdString(KtqModule::FormatDisplayed(value)),
                            QLatin1String(KtqModule::UnitText(KtqModule::UnitOf(type, k)))));
    }
}

// Reached through the session's finished signal. The outcome text replaces the running count, and
// the bar shows how far the search got, so one stopped early leaves it part full.
void CSearchDlg::OnFinished(const QString& status)
{
    SetRunning(false);
    m_trying->clear();
    const ModuleSearch* search = m_session->Search();
    if (search)
        m_progress->setValue(static_cast<int>(search->Done()));
    m_status->setText(status);
    ShowNotices();
    // Selects the first module if the user has selected none, so that it can be adopted at once; a
    // selection made during the search is kept.
    if (!m_found.empty() && m_table->currentRow() < 0)
        m_table->selectRow(0);
    if (m_loan)
        m_loan->GiveBack(this);
    emit searchEnded();
}

// Shared by the button and the double click, so the checks are made here: the double click works
// even while the button is disabled.
void CSearchDlg::Adopt(int row)
{
    if (Searching() || row < 0 || row >= static_cast<int>(m_found.size()))
        return;
    emit adoptRequested(m_found[static_cast<std::size_t>(row)], RowType(row));
}

void CSearchDlg::closeEvent(QCloseEvent* event)
{
    // Closing ends a search: the port goes back to the main window.
    m_session->Cancel();
    // QDialog's handler calls reject() for a visible dialog, so Cancel can run a second time with
    // nothing left to stop.
    QDialog::closeEvent(event);
}

void CSearchDlg::reject()
{
    // Esc hides the window: a search nobody can see or stop ends with it.
    m_session->Cancel();
    QDialog::reject();
}
