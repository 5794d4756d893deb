/*
 * Runs the dialog that gives modules their addresses one after another and shows the list this
 * builds. Start checks the values in the boxes, opens the kept CSV list, borrows the port and
 * hands the port, the target and the list to the session. The session's signals come back as
 * status text and table rows until OnFinished closes the list and returns the port. Table, export
 * and labels all draw on the same list in memory. The status is kept as a function rather than as
 * text, so that a language switch can say it again.
 */
#include "commission/CCommissionDlg.h"

#include "commission/LabelSheet.h"
#include "common/LinkConnect.h"
#include "dialog/Accessibility.h"
#include "dialog/AccessibleStatus.h"
#include "dialog/BuddyClick.h"
#include "lang/Translated.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "qtline/CommissionSession.h"
#include "qtline/ModuleLine.h"
#include "qtline/PortLoan.h"
#include "records/ModuleList.h"
#include "settings/ConfigFile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace commission {

// The input columns run from kFirstValue (4) up to kTime (12), which makes kVerdict 13 and
// kColumns 14. The 8 has to equal KtqModule::kChannels: the loops over the inputs count by that,
// and a larger value would write into the time column.
enum Column { kAddress, kType, kM1, kM2, kFirstValue, kTime = kFirstValue + 8, kVerdict, kColumns };
constexpr const auto& kTypeNames = KtqModule::kTypeNames;

} // namespace commission


// Builds the widgets without their translated texts; Retranslate() fills those in at the end, so
// it must run after the last widget it touches has been made.
CCommissionDlg::CCommissionDlg(QWidget* parent) : QDialog(parent), m_session(new CommissionSession(this))
{
    Accessibility::Install();
    setObjectName(QStringLiteral("commissionDialog"));
    auto* grid = new QGridLayout;
    grid->addWidget(m_firstLabel = new QLabel(this), 0, 0);
    m_first = new QSpinBox(this);
    m_first->setObjectName(QStringLiteral("firstAddress"));
    m_first->setRange(1, ModuleSearch::kLastAddress);
    grid->addWidget(m_first, 0, 1);
    grid->addWidget(m_countLabel = new QLabel(this), 0, 2);
    m_count = new QSpinBox(this);
    m_count->setObjectName(QStringLiteral("count"));
    // 0 stands for no limit. As the lowest value it is also the one the spin box replaces with the
    // special text that Retranslate() sets.
    m_count->setRange(0, ModuleSearch::kLastAddress);
    grid->addWidget(m_count, 0, 3);
    grid->addWidget(m_typeLabel = new QLabel(this), 0, 4);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("type"));
    for (const char* name : commission::kTypeNames)
        m_type->addItem(QString::fromLatin1(name));
    grid->addWidget(m_type, 0, 5);
    // Side 0 is M1 in grid row 1, side 1 is M2 in row 2; the same index picks the entry in the
    // widget arrays and in PortFrom().
    for (int side = 0; side < 2; ++side) {
        const auto s = static_cast<std::size_t>(side);
        grid->addWidget(m_sideLabel[s] = new QLabel(side == 0 ? QStringLiteral("M1") : QStringLiteral("M2"), this),
                        side + 1, 0);
        m_mode[s] = new QComboBox(this);
        m_mode[s]->setObjectName(QStringLiteral("m%1Mode").arg(side + 1));
        // The position is the value: PortFrom() passes 0 for ASCII and 1 for RTU, and Start tests
        // for 0, so these two must keep their order.
        m_mode[s]->addItems({QStringLiteral("ASCII"), QStringLiteral("RTU")});
        m_mode[s]->setCurrentIndex(1);
        m_baud[s] = new QComboBox(this);
        m_baud[s]->setObjectName(QStringLiteral("m%1Baud").arg(side + 1));
        for (int b = 0; b < ModuleSearch::kBaudCount; ++b)
            m_baud[s]->addItem(QString::number(ModuleSearch::BaudRate(b)));
        m_baud[s]->setCurrentIndex(ModuleSearch::kFactoryBaud);
        m_parity[s] = new QComboBox(this);
        m_parity[s]->setObjectName(QStringLiteral("m%1Parity").arg(side + 1));
        for (int p = 0; p < ModuleSearch::kParityCount; ++p)
            m_parity[s]->addItem(ModuleLine::ParityName(p));
        m_parity[s]->setCurrentIndex(ModuleSearch::kFactoryParity);
        grid->addWidget(m_mode[s], side + 1, 1);
        grid->addWidget(m_baud[s], side + 1, 2);
        grid->addWidget(m_parity[s], side + 1, 3);
        BuddyClick::Link(m_sideLabel[s], m_mode[s]);
    }
    // Printed on every label; nothing when left empty.
    grid->addWidget(m_lineNameLabel = new QLabel(this), 1, 4);
    m_lineName = new QLineEdit(this);
    m_lineName->setObjectName(QStringLiteral("lineName"));
    m_lineName->setMaxLength(static_cast<int>(CommissionList::kLongestLineName));
    grid->addWidget(m_lineName, 1, 5);
    BuddyClick::Link(m_lineNameLabel, m_lineName);
    // The boxes at their own width, the room left over at the end of the row.
    grid->setColumnStretch(6, 1);
    m_continue = new QCheckBox(this);
    m_continue->setObjectName(QStringLiteral("continueList"));
    // Ticked before `toggled` is connected below, so this does not yet touch the first address.
    m_continue->setChecked(true);
    m_continue->hide();

    m_start = new QPushButton(this);
    m_start->setObjectName(QStringLiteral("start"));
    m_stop = new QPushButton(this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setEnabled(false);
    m_export = new QPushButton(this);
    m_export->setObjectName(QStringLiteral("export"));
    m_print = new QPushButton(this);
    m_print->setObjectName(QStringLiteral("printLabels"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    buttons->addWidget(m_export);
    buttons->addWidget(m_print);

    m_table = new QTableWidget(0, commission::kColumns, this);
    m_table->setObjectName(QStringLiteral("list"));
    // Tab leaves the table for the next control instead of stepping through its cells.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // This call without a column sets all of them, so the exception for the verdict column has to
    // come after it.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A long verdict is cut, whole in its tooltip: it never pushes "结果" out of view.
    m_table->horizontalHeader()->setSectionResizeMode(commission::kVerdict, QHeaderView::Stretch);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setWordWrap(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    AccessibleStatus::Mark(m_status);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_continue);
    layout->addLayout(buttons);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    BuddyClick::Link(m_firstLabel, m_first);
    BuddyClick::Link(m_countLabel, m_count);
    BuddyClick::Link(m_typeLabel, m_type);

    connect(m_start, &QPushButton::clicked, this, &CCommissionDlg::Start);
    connect(m_stop, &QPushButton::clicked, this, &CCommissionDlg::Stop);
    connect(m_export, &QPushButton::clicked, this, &CCommissionDlg::ChooseExport);
    connect(m_print, &QPushButton::clicked, this, &CCommissionDlg::ChoosePrint);
    connect(m_type, &QComboBox::currentIndexChanged, this, &CCommissionDlg::ShowHeaders);
    // Unticked, the next run begins a new list and the numbering goes back to 1; ticked, it takes
    // the address the list itself proposes.
    connect(m_continue, &QCheckBox::toggled, this, [this](bool on) {
        m_first->setValue(on ? m_list.DefaultFirst() : 1);
    });
    connect(m_session, &CommissionSession::statusChanged, this, [this](const QString& status) {
        // The plan's own phrase, said again in a new language; the text as it came else.
        if (const CommissionPlan* plan = m_session->Plan(); plan && Translated::Of(plan->Status()) == status)
            m_doing = [phrase = plan->Status()] { return Translated::Of(phrase); };
        else
            m_doing = [status] { return status; };
        ShowProgress();
    });
    connect(m_session, &CommissionSession::rowAdded, this, [this](const CommissionList::Row& row) {
        OnRow(row);
        // The row is counted once it is kept: the count follows it.
        ShowProgress();
    });
    connect(m_session, &CommissionSession::finished, this, &CCommissionDlg::OnFinished);
    // Nothing has been said at this point, so the ShowSaid() inside finds m_said empty and does
    // nothing; ShowPrompt() then gives the first text.
    Retranslate();
    ShowPrompt();
    resize(960, 480);
}

// Disconnected first, so that nothing Stop() may emit reaches a dialog being taken apart. The
// session is a child object and is deleted after the dialog's members, m_list among them, so the
// run has to end here while the list still exists.
CCommissionDlg::~CCommissionDlg()
{
    m_session->disconnect(this);
    m_session->Stop();
}

// Callers allow for an empty path: LoadKept then opens nothing, and Start goes on without opening
// a file.
std::string CCommissionDlg::KeptPath()
{
    return ConfigFile::PathOf("commission.csv");
}

// Besides a language switch, LoadKept calls this too, because the box's counts and the units in
// the headers depend on the rows.
void CCommissionDlg::Retranslate()
{
    setWindowTitle(tr("逐个编址"));
    m_firstLabel->setText(tr("首个地址(&F):"));
    m_countLabel->setText(tr("模块数(&N):"));
    m_count->setSpecialValueText(tr("不限"));
    m_typeLabel->setText(tr("类型(&T):"));
    m_lineNameLabel->setText(tr("线路名称(&M):"));
    const int rows = static_cast<int>(m_list.Rows().size());
    // tr() puts `rows` in for %n and picks the plural by it; arg() then fills %1, so 12 rows of
    // which 9 are verified read as 12 and 9.
    m_continue->setText(tr("继续上次的列表 (%n 个模块, %1 个已验证)(&L)", nullptr, rows).arg(m_list.Verified()));
    m_start->setText(tr("开始(&S)"));
    m_stop->setText(tr("停止(&P)"));
    m_export->setText(tr("导出(&E)..."));
    m_print->setText(tr("打印标签(&R)..."));
    // Heard as the main window's twins are, and without the keys' letters.
    for (std::size_t s = 0; s < 2; ++s) {
        const bool m1 = s == 0;
        // The context is named outright because tr() would look these words up under this class.
        m_mode[s]->setAccessibleName(
            QCoreApplication::translate("DialogTemplates", m1 ? "M1模式" : "M2模式"));
        m_baud[s]->setAccessibleName(
            QCoreApplication::translate("DialogTemplates", m1 ? "M1波特率" : "M2波特率"));
        m_parity[s]->setAccessibleName(
            QCoreApplication::translate("DialogTemplates", m1 ? "M1校验位" : "M2校验位"));
        for (int p = 0; p < m_parity[s]->count(); ++p)
            m_parity[s]->setItemText(p, ModuleLine::ParityName(p));
    }
    for (auto [label, box] : {std::pair<QLabel*, QWidget*>{m_firstLabel, m_first}, {m_countLabel, m_count},
                              {m_typeLabel, m_type}})
        box->setAccessibleName(Accessibility::NameFromLabel(label->text()));
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{m_continue, m_start, m_stop, m_export, m_print})
        b->setAccessibleName(Accessibility::NameFromLabel(b->text()));
    m_table->setAccessibleName(tr("编址的模块"));
    ShowHeaders();
    // The cells are written again as well, since the verdicts are translated text.
    for (int row = 0; row < m_table->rowCount(); ++row)
        ShowRow(row);
    ShowSaid();
}

void CCommissionDlg::ShowHeaders()
{
    // Each input's unit, as the rows' types and the type chosen for the next ones give it
    // ("mA/V" where they differ).
    std::vector<int> types{m_type->currentIndex() < 0 ? 0 : m_type->currentIndex()};
    // A row whose type is not among the known names adds no unit and never reaches UnitOf().
    for (const CommissionList::Row& r : m_list.Rows())
        if (r.type >= 0 && r.type < static_cast<int>(std::size(commission::kTypeNames)))
            types.push_back(r.type);
    QStringList headers{tr("地址"), tr("类型"), QStringLiteral("M1"), QStringLiteral("M2")};
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        QStringList units;
        for (int type : types) {
            const QString unit = QLatin1String(KtqModule::UnitText(KtqModule::UnitOf(type, k)));
            // Each unit is taken once, the chosen type's first: with mA chosen and three rows in
            // V, input 0 is headed "AI0 (mA/V)".
            if (!units.contains(unit))
                units << unit;
        }
        headers << QStringLiteral("AI%1 (%2)").arg(k).arg(units.join(QLatin1Char('/')));
    }
    headers << tr("时间") << tr("结果");
    m_table->setHorizontalHeaderLabels(headers);
    // The unit under the input's name keeps the columns as narrow as their values; a
    // reader hears them on one line.
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        // setHorizontalHeaderLabels() has just made these items, which is why the pointer is used
        // without a test.
        QTableWidgetItem* header = m_table->horizontalHeaderItem(commission::kFirstValue + k);
        const QString heard = header->text();
        // Replaced in a copy, as replace() changes the string it is called on: "AI0 (mA)" is shown
        // on two lines while `heard` keeps the space.
        header->setText(QString(heard).replace(QLatin1Char(' '), QLatin1Char('\n')));
        header->setData(Qt::AccessibleTextRole, heard);
    }
}

void CCommissionDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QDialog::changeEvent(event);
}

// During a run this must not get as far as LoadKept, which closes and reads again the very list
// the session is working on.
void CCommissionDlg::showEvent(QShowEvent* event)
{
    // Opened again: what to do first, not how the last run ended.
    if (!Running()) {
        // The prompt comes first so that an error or a note from LoadKept can take its place.
        ShowPrompt();
        LoadKept();
    }
    QDialog::showEvent(event);
}

// Reads the kept list into memory and shows it, without starting anything. A file that does not
// exist yet is no error here, so Open() is tried only on one that does.
void CCommissionDlg::LoadKept()
{
    const std::string path = KeptPath();
    m_list.Close();
    std::string error;
    if (!path.empty() && QFileInfo::exists(QString::fromStdString(path)) && !m_list.Open(path, error))
        Say(QString::fromStdString(error));
    // The file was opened just for its rows, which are still used below after Close(); Start opens
    // it again for the run.
    m_list.Close();
    // A run cut between a frame and its verdict: said, and that address is not given again.
    const std::vector<std::string> notes = m_list.Notes();
    const std::vector<std::uint8_t> unverified = m_list.Unverified();
    if (!notes.empty() || !unverified.empty()) {
        // Rendered again on a language switch; the list's notes stay as it wrote them.
        Say([notes, unverified] {
            QStringList lines;
            for (const std::string& note : notes)
                lines << QString::fromStdString(note);
            for (std::uint8_t address : unverified)
                lines << Translated::Of(CommissionPlan::Unverified(address));
            return lines.join(QLatin1Char('\n'));
        });
    }
    m_table->setRowCount(static_cast<int>(m_list.Rows().size()));
    for (int row = 0; row < m_table->rowCount(); ++row)
        ShowRow(row);
    // Offered, not asked: an earlier list is continued unless unticked.
    m_continue->setVisible(!m_list.Rows().empty());
    m_continue->setChecked(true);
    // `toggled` fires only when the tick changes, so a box that was ticked already would leave the
    // old address standing.
    m_first->setValue(m_list.DefaultFirst());
    Retranslate();
}

// Start refuses to run until a port has been given here.
void CCommissionDlg::SetPort(const Endpoint& port)
{
    m_port = port;
}

// The values are positions in the boxes, as PortFrom() gives them back. A typeIndex outside the
// box, such as -1, leaves the chosen type alone.
void CCommissionDlg::SetSetup(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2, int typeIndex)
{
    const ConfigProbes::PortSetup* ports[] = {&m1, &m2};
    for (std::size_t s = 0; s < 2; ++s) {
        m_mode[s]->setCurrentIndex(ports[s]->mode);
        m_baud[s]->setCurrentIndex(ports[s]->baud);
        m_parity[s]->setCurrentIndex(ports[s]->parity);
    }
    if (typeIndex >= 0 && typeIndex < m_type->count())
        m_type->setCurrentIndex(typeIndex);
}

// Hands out box positions, not rates or names: the baud and parity boxes were filled in
// ModuleSearch's order, so a position is the index used there. The braces rely on PortSetup
// declaring mode, baud and parity in that order.
ConfigProbes::PortSetup CCommissionDlg::PortFrom(int side) const
{
    const auto s = static_cast<std::size_t>(side);
    return {m_mode[s]->currentIndex(), m_baud[s]->currentIndex(), m_parity[s]->currentIndex()};
}

bool CCommissionDlg::Running() const
{
    return m_session->Running();
}

QString CCommissionDlg::Status() const
{
    return m_status->text();
}

// The counts are read when the function is called, not when it is stored, so saying it again gives
// the current figures. With 3 done and a count of 10 it reads 3/10; with a count of 0, no limit,
// it gives the 3 alone.
void CCommissionDlg::ShowProgress()
{
    // Where the run stands, before what it does now.
    Say([this] {
        const int done = m_session->Plan() ? static_cast<int>(m_session->Plan()->Done()) : 0;
        const int count = m_count->value();
        return (count ? tr("已验证 %1/%n 个模块", nullptr, count).arg(done) : tr("已验证 %n 个模块", nullptr, done)) +
               QStringLiteral("  |  ") + (m_doing ? m_doing() : QString());
    });
}

void CCommissionDlg::ShowPrompt()
{
    m_said = [] { return tr("连接一个出厂设置的模块, 然后按\"开始\""); };
    m_alert = false;
    ShowSaid();
}

// The function is kept and called again by ShowSaid, long after the caller has returned: it has to
// hold copies of what it needs, or `this`, and no reference to a local.
void CCommissionDlg::Say(std::function<QString()> status, bool alert)
{
    m_said = std::move(status);
    m_alert = alert;
    AccessibleStatus::Say(m_status, m_said(), m_alert);
}

void CCommissionDlg::ShowSaid()
{
    if (m_said)
        AccessibleStatus::Say(m_status, m_said(), m_alert, false);
}

// The set-up is checked in full before anything is changed: files are moved, the list is opened
// and the port is borrowed only once no refusal or question is left.
void CCommissionDlg::Start()
{
    if (Running())
        return;
    if (!m_port) {
        Say([] { return tr("请先在主窗口\"选择端口\"中选择或输入串口"); });
        return;
    }
    // The shell's refusals, for the same reasons.
    if (const auto refused = CommissionPlan::Refused(*m_port, PortFrom(0), PortFrom(1))) {
        Say([why = *refused] { return Translated::Of(why); });
        return;
    }
    // One side in RTU is enough to pass here, though AsciiWarning() may still ask about the other.
    if (PortFrom(0).mode == 0 && PortFrom(1).mode == 0) {
        Say([] { return tr("M1和M2均为ASCII模式时无法验证模块: 请至少把一个端口设为RTU"); });
        return;
    }
    // Asked, not refused: a second "开始" with the same set-up goes ahead.
    const QString setup = QStringLiteral("%1 %2").arg(PortFrom(0).mode).arg(PortFrom(1).mode);
    // The key holds just the two modes. The first press with M1 in ASCII and M2 in RTU stores "0
    // 1" and stops; a second finds the same key and goes on, while a mode changed in between gives
    // another key and is asked about again.
    if (const auto ascii = CommissionPlan::AsciiWarning(PortFrom(0), PortFrom(1)); ascii && m_asciiAsked != setup) {
        m_asciiAsked = setup;
        Say([warning = *ascii] { return Translated::Of(warning) + QLatin1Char('\n') + tr("确认无误请再按\"开始\""); });
        return;
    }
    const QString path = QString::fromStdString(KeptPath());
    std::string error;
    if (!path.isEmpty()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Not continued: the earlier list is kept beside, under its own time.
        if (!m_continue->isChecked() && QFileInfo::exists(path)) {
            const QString aside = QFileInfo(path).absolutePath() + QStringLiteral("/commission-") +
                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                                  QStringLiteral(".csv");
            // Has to come before Open(), which takes up whatever rows it finds under this path.
            QFile::rename(path, aside);
        }
        if (!m_list.Open(path.toStdString(), error)) {
            Say(QString::fromStdString(error));
            return;
        }
    }
    // Forgotten once the run goes ahead, so the next one asks its question anew.
    m_asciiAsked.clear();
    // Open() may have changed the rows, to none for a new list, so the table is brought into line
    // before the session adds to it.
    m_table->setRowCount(static_cast<int>(m_list.Rows().size()));
    for (int row = 0; row < m_table->rowCount(); ++row)
        ShowRow(row);
    m_continue->hide();
    CommissionPlan::Target target;
    // The box's range keeps the value at 1 or above; kLastAddress must stay within 255 for this
    // cast to lose nothing.
    target.first = static_cast<std::uint8_t>(m_first->value());
    target.count = static_cast<std::size_t>(m_count->value());
    target.m1 = PortFrom(0);
    target.m2 = PortFrom(1);
    target.type = m_type->currentIndex();
    // The last step that can refuse. What is borrowed here goes back in OnFinished; without a loan
    // object there is nobody to ask and the run goes ahead.
    if (m_loan && !m_loan->Borrow(this)) {
        Say([] { return PortLoan::BusyText(); });
        return;
    }
    // Set before the session starts: should it finish within Start() itself, the SetRunning(false)
    // in OnFinished has to be the later of the two.
    SetRunning(true);
    m_session->SetConnector(LinkConnect::For(this));
    m_session->Start(*m_port, target, m_list);
}

// Leaves buttons, list and port as they are; putting those back is OnFinished's work when the
// session reports its end.
void CCommissionDlg::Stop()
{
    m_session->Stop();
}

void CCommissionDlg::SetRunning(bool running)
{
    // The line's name is not among them: only PrintLabels reads it, so it can be changed while a
    // run goes on.
    const std::initializer_list<QWidget*> setup{m_first, m_count, m_type, m_mode[0], m_baud[0], m_parity[0],
                                                m_mode[1], m_baud[1], m_parity[1]};
    // The focus goes once, to the button that ends what was just started (or starts
    // again), rather than on through every control as each is disabled.
    QWidget* focus = focusWidget();
    bool focusGoes = focus == (running ? m_start : m_stop);
    // The focus may sit on a child inside one of the boxes, hence isAncestorOf(). This counts only
    // at the start of a run, as at its end these controls are still disabled and cannot hold the
    // focus.
    for (QWidget* w : setup)
        focusGoes = focusGoes || (running && focus && (focus == w || w->isAncestorOf(focus)));
    QPushButton* next = running ? m_stop : m_start;
    // Enabled first, because a disabled button cannot take the focus; the other button is disabled
    // only after the focus has left it, or Qt would move it on by itself.
    next->setEnabled(true);
    if (focusGoes)
        next->setFocus(Qt::OtherFocusReason);
    (running ? m_start : m_stop)->setEnabled(false);
    for (QWidget* w : setup)
        w->setEnabled(!running);
}

void CCommissionDlg::OnRow(const CommissionList::Row&)
{
    // A verdict takes the place of its "sent" row: the table follows the list.
    m_table->setRowCount(static_cast<int>(m_list.Rows().size()));
    for (int row = 0; row < m_table->rowCount(); ++row)
        ShowRow(row);
    m_table->scrollToBottom();
}

// Fills one table row from the list row of the same index; an index outside the list is ignored.
// The time is cut to 19 characters, enough for yyyy-MM-ddThh:mm:ss, and its T becomes a space.
void CCommissionDlg::ShowRow(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_list.Rows().size())
        return;
    const CommissionList::Row& r = m_list.Rows()[static_cast<std::size_t>(index)];
    const bool verified = r.verdict == CommissionList::Verdict::Verified;
    auto set = [&](int column, const QString& text) {
        // A cell is created the first time it is written and belongs to the table from setItem()
        // on; later calls only change its text.
        auto* item = m_table->item(index, column);
        if (!item)
            m_table->setItem(index, column, item = new QTableWidgetItem);
        item->setText(text);
    };
    set(commission::kAddress, QString::number(r.address));
    set(commission::kType, r.type >= 0 && r.type < 3 ? QString::fromLatin1(commission::kTypeNames[r.type]) : QString());
    set(commission::kM1, QString::fromStdString(CommissionList::PortText(r.m1)));
    set(commission::kM2, QString::fromStdString(CommissionList::PortText(r.m2)));
    // A row without readings gets empty input cells, so that missing values are not taken for
    // zeros.
    for (int k = 0; k < KtqModule::kChannels; ++k)
        set(commission::kFirstValue + k, r.values ? QString::fromStdString(KtqModule::FormatDisplayed(
                                                  (*r.values)[static_cast<std::size_t>(k)]))
                                            : QString());
    set(commission::kTime, QString::fromStdString(r.time.substr(0, 19)).replace(QLatin1Char('T'), QLatin1Char(' ')));
    set(commission::kVerdict, verified ? tr("已验证")
                              : r.verdict == CommissionList::Verdict::Sent
                                  ? Translated::Of(CommissionPlan::Unverified(r.address))
                                  : tr("失败: %1").arg(Translated::Text(CommissionPlan::kContext, r.note)));
    QTableWidgetItem* verdict = m_table->item(index, commission::kVerdict);
    verdict->setToolTip(verdict->text());
}

void CCommissionDlg::OnFinished(const QString& status, bool failed)
{
    // Closing the list leaves its rows in memory, where export and labels still find them.
    m_list.Close();
    SetRunning(false);
    const CommissionPlan* plan = m_session->Plan();
    std::function<QString()> why = [status] { return status; };
    // Three cases: the plan's own phrase and the session's word for a stopped run are kept so that
    // they can be translated again, and other text stays as it came. The comparison uses
    // CommissionSession::tr() because the word belongs to that class's context.
    if (plan && Translated::Of(plan->Status()) == status)
        why = [phrase = plan->Status()] { return Translated::Of(phrase); };
    else if (status == CommissionSession::tr("已停止"))
        why = [] { return CommissionSession::tr("已停止"); };
    // Copied out as a number, since the function stored below outlives this call and the plan may
    // not.
    const int done = plan ? static_cast<int>(plan->Done()) : 0;
    // A run that stopped by itself for want of the technician (another module on the
    // line, the port gone) is an alert; one that did its count, or was stopped, is news.
    Say([why, done] { return why() + tr(" (本次已验证 %n 个模块)", nullptr, done); }, failed);
    if (m_loan)
        m_loan->GiveBack(this);
}

// Writes the rows in memory, not a copy of the kept file. During a run it therefore gives the rows
// so far, those sent but not yet verified included. `error` may be null.
bool CCommissionDlg::ExportList(const QString& path, QString* error) const
{
    std::string text = CommissionList::Header();
    for (const CommissionList::Row& r : m_list.Rows())
        text += CommissionList::Line(r);
    std::string reason;
    if (ConfigFile::Replace(path.toStdString(), text, reason))
        return true;
    if (error)
        *error = tr("无法写入 %1: %2").arg(path, QString::fromStdString(reason));
    return false;
}

// A negative result means failure, and only then is `error` filled, if given. 0 counts as success,
// and ChoosePrint reports it as such.
int CCommissionDlg::PrintLabels(const QString& path, QString* error) const
{
    QString why;
    const int labels = LabelSheet::Write(path, m_list.Rows(), m_lineName->text(), why);
    if (labels < 0 && error)
        *error = why;
    return labels;
}

void CCommissionDlg::ChooseExport()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tr("导出列表"), m_folder.FilePath(QStringLiteral("commission.csv")), tr("CSV 文件 (*.csv)"));
    // An empty path means the file dialog was cancelled; the status then stays as it was.
    if (path.isEmpty())
        return;
    // Noted before the write, so the folder counts as used even if writing fails.
    m_folder.Used(path);
    QString error;
    if (ExportList(path, &error))
        Say([path] { return tr("列表已导出到 %1").arg(path); });
    else
        Say(error);
}

void CCommissionDlg::ChoosePrint()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tr("打印标签"), m_folder.FilePath(QStringLiteral("labels.pdf")), tr("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    m_folder.Used(path);
    QString error;
    // The error is read only for a negative count, the one case in which PrintLabels sets it.
    const int labels = PrintLabels(path, &error);
    if (labels >= 0)
        Say([labels, path] { return tr("已把 %n 个标签写入 %1", nullptr, labels).arg(path); });
    else
        Say(error);
}

void CCommissionDlg::closeEvent(QCloseEvent* event)
{
    // Closing ends a run: the port goes back to the main window.
    m_session->Stop();
    // QDialog's handler calls reject() while the dialog is visible, so Stop() is reached a second
    // time and must bear being called with no run left.
    QDialog::closeEvent(event);
}

// Esc comes here without a close event, so stopping in closeEvent alone would miss it.
void CCommissionDlg::reject()
{
    // Esc hides the window: a run nobody can see or stop ends with it.
    m_session->Stop();
    QDialog::reject();
}
