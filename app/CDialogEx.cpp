/*
 * Builds a Qt dialog from a numbered template and runs it in the MFC style, with control ids, a
 * message map and data exchange. Create lays out the controls and records them by id, connects the
 * message map to their signals, then calls OnInitDialog, whose exchange copies members into
 * controls. That order matters, because both routing and exchange find widgets through the id
 * table that the layout fills. Clicks, choices and links reach handlers through Qt signals, while
 * sent and posted messages are looked up in the map when they arrive. Closing by key, button or
 * title bar ends in OnOK or OnCancel, and from there in EndDialog.
 */
#include "CDialogEx.h"

#include "CWnd.h"
#include "DialogTemplates.h"
#include "KtqModule.h"
#include "ResourceArt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimerEvent>

#include <cstdlib>

namespace {

// One hook serves every dialog in the process. As a function-local static it is constructed on
// first use, whatever the order of static initialisation.
std::function<void(const QString&)>& MessageBoxHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A queued message; its bytes die with it unless a handler takes them.
class PostedMessage : public QEvent {
public:
    PostedMessage(UINT message, std::unique_ptr<std::uint8_t[]> bytes, LPARAM lParam)
        : QEvent(kPostedMessageEvent), m_message(message), m_bytes(std::move(bytes)), m_lParam(lParam)
    {
    }
    UINT m_message;
    std::unique_ptr<std::uint8_t[]> m_bytes;
    LPARAM m_lParam;
};

// Another font than the one the layout was made for may need more room: a one-line
// text grows to the right and down rather than being cut, within the window.
void GrowToFit(const QLabel* label, QRect& r, const QRect& client)
{
    // The room left runs from the label's own left or top edge to the window's edge: a label at x
    // = 300 that needs 150 in a window 400 wide gets 100.
    const QSize need = label->sizeHint();
    if (need.width() > r.width())
        r.setWidth(qMin(need.width(), client.width() - r.x()));
    if (need.height() > r.height())
        r.setHeight(qMin(need.height(), client.height() - r.y()));
}

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// --- data exchange ---------------------------------------------------------------

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control)
{
    // DoDataExchange runs on every UpdateData, in both directions, so the member is bound on the
    // first pass and left alone afterwards.
    if (!control.IsAttached())
        control.Attach(pDX->m_pDlgWnd->GetDlgItem(nIDC));
}

void DDX_Text(CDataExchange* pDX, int nIDC, QString& value)
{
    QWidget* w = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = CWnd::WidgetText(w);
    else
        CWnd::SetWidgetText(w, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    QWidget* w = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // A text that is not a number (the user cannot type into these boxes) leaves
        // the member as it was.
        const QByteArray text = CWnd::WidgetText(w).trimmed().toUtf8();
        // These three spellings are matched exactly, after trimming, and the first character
        // decides the sign of an infinity.
        if (text == "NaN" || text == "+Inf" || text == "-Inf") {
            value = text == "NaN" ? std::numeric_limits<double>::quiet_NaN()
                                  : (text[0] == '+' ? 1 : -1) * std::numeric_limits<double>::infinity();
            return;
        }
        char* end = nullptr;
        const double parsed = std::strtod(text.constData(), &end);
        // The number has to use up the whole text: "12.5" is taken, "12.5 V" is not. The empty
        // text needs its own test, since strtod then stops at the terminator at once and would
        // pass as 0.
        if (!text.isEmpty() && end && *end == '\0')
            value = parsed;
    } else {
        CWnd::SetWidgetText(w, QString::fromStdString(KtqModule::FormatDisplayed(value)));
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    auto* box = qobject_cast<QAbstractButton*>(pDX->m_pDlgWnd->GetDlgItem(nIDC));
    // A missing id, or a control that is not a button, leaves both the member and the window
    // untouched.
    if (!box)
        return;
    if (pDX->m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

// --- the dialog ----------------------------------------------------------------------

CDialogEx::CDialogEx(int templateId, QWidget* parent)
    : QDialog(parent), m_nIDTemplate(templateId)
{
}

CDialogEx::~CDialogEx() = default;

void CDialogEx::SetMessageBoxHook(std::function<void(const QString&)> hook)
{
    // Replaces the previous hook for all dialogs; an empty function brings the real boxes back.
    MessageBoxHook() = std::move(hook);
}

BOOL CDialogEx::Create()
{
    // A second call must not build again: the controls would be doubled and every handler
    // connected twice.
    if (m_created)
        return TRUE;
    const DlgTemplate* t = FindDialogTemplate(m_nIDTemplate);
    if (!t)
        return FALSE;
    BuildControls(*t);
    RouteMessageMap();
    // Set before OnInitDialog, so a Create reached from inside it returns at once instead of
    // building a second set.
    m_created = true;
    // FALSE (0) from OnInitDialog still counts as success; a negative result is what reports
    // failure.
    return OnInitDialog() >= 0 ? TRUE : FALSE;
}

int CDialogEx::DoModal()
{
    if (!Create())
        return -1;
    setModal(true);
    return exec();
}

void CDialogEx::EndDialog(int result)
{
    // Goes straight to done(). accept() and reject() are overridden here to call OnOK and
    // OnCancel, which come back to this method, so using them would recurse without end.
    done(result);
}

QRect CDialogEx::MapDialogRect(int x, int y, int cx, int cy) const
{
    // The system's rule: x * baseX / 4 and y * baseY / 8, rounded.
    auto mx = [this](int v) { return (v * m_baseX + 2) / 4; };
    auto my = [this](int v) { return (v * m_baseY + 4) / 8; };
    // Adding half the divisor before the integer division does the rounding: with a base width of
    // 7, x = 10 gives (70 + 2) / 4 = 18 for an exact 17.5. The base units come from BuildControls,
    // which sets them before its first call here.
    return QRect(mx(x), my(y), mx(cx), my(cy));
}

void CDialogEx::BuildControls(const DlgTemplate& t)
{
    QFont font(Utf8(t.fontFamily));
    font.setPointSize(t.pointSize);
    font.setWeight(t.bold ? QFont::Bold : QFont::Normal);
    setFont(font);

    // Base units from the font actually used (the named family may be missing and
    // replaced): the average width of the 52 Latin letters, and the full height.
    const QFontMetrics fm(font);
    const int alphabet =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halving the average over 26 with 1 added rounds to the nearest pixel: an alphabet 390 wide
    // gives 390 / 26 = 15, then 16 / 2 = 8 for an exact 7.5.
    m_baseX = (alphabet / 26 + 1) / 2;
    m_baseY = fm.height();

    setWindowTitle(Utf8(t.caption));
    // CustomizeWindowHint drops the default title bar buttons, leaving those named here. The flags
    // must be set before GetSystemMenu runs below, because it reads them to decide on the minimise
    // entry.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    const QRect client = MapDialogRect(0, 0, t.cx, t.cy);
    setFixedSize(client.size());

    std::vector<QWidget*> groups;
    for (std::size_t k = 0; k < t.count; ++k) {
        const DlgControl& c = t.controls[k];
        const QString text = Utf8(c.text);
        QRect r = MapDialogRect(c.x, c.y, c.cx, c.cy);
        QWidget* w = nullptr;
        switch (c.kind) {
        case CtlKind::GroupBox: {
            auto* g = new QGroupBox(text, this);
            // The frame covers the area of other controls, so the mouse has to pass through it.
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The frame's top line runs through the middle of the title, as the layout
            // assumes; the toolkit's own style puts the title above the frame.
            g->setStyleSheet(QStringLiteral(
                                 "QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: "
                                 "top left; left: %2px; padding: 0 2px; }")
                                 .arg(m_baseY / 2)
                                 .arg(m_baseX));
            groups.push_back(g);
            w = g;
            break;
        }
        case CtlKind::Static: {
            auto* s = new QLabel(text, this);
            s->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Keeps Qt from reading a caption that contains angle brackets as markup.
            s->setTextFormat(Qt::PlainText);
            GrowToFit(s, r, client);
            w = s;
            break;
        }
        case CtlKind::Link: {
            auto* s = new QLabel(this);
            s->setTextFormat(Qt::RichText);
            s->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(text.toHtmlEscaped(), text.toHtmlEscaped()));
            s->setProperty("linkText", text);
            // Qt must not open the link itself: the click then arrives as linkActivated, which
            // RouteMessageMap hands to the NM_CLICK handler.
            s->setOpenExternalLinks(false);
            s->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            s->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            GrowToFit(s, r, client);
            w = s;
            break;
        }
        case CtlKind::Picture: {
            auto* s = new QLabel(this);
            // Any other bitmap id yields an empty pixmap, so the control shrinks to 0 by 0.
            const QPixmap pm = c.bitmap == IDB_LOGO ? ResourceArt::Logo() : QPixmap();
            s->setPixmap(pm);
            r.setSize(pm.size()); // a bitmap is shown at its own size
            w = s;
            break;
        }
        case CtlKind::ComboBox: {
            auto* combo = new QComboBox(this);
            // The user may type a value that is not listed. NoInsert keeps Enter from adding it to
            // the list, and without a completer the typed text is not altered.
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setCompleter(nullptr);
            combo->setMaxVisibleItems(30);
            // The item array has no count; a null pointer ends it.
            if (c.items)
                for (const char* const* item = c.items; *item; ++item)
                    combo->addItem(Utf8(*item));
            // Adding the first item made it the current one, so the choice is taken back and the
            // box starts blank.
            combo->setCurrentIndex(-1);
            combo->setEditText(QString());
            // The template's height is that of the dropped list; the box itself is one line.
            r.setHeight(qMin(combo->sizeHint().height(), MapDialogRect(0, 0, 0, 14).height()));
            w = combo;
            break;
        }
        case CtlKind::PushButton: {
            auto* b = new QPushButton(text, this);
            // keyPressEvent decides what Enter does, so push buttons do not get the auto-default
            // role Qt gives them in a dialog.
            b->setAutoDefault(false);
            w = b;
            break;
        }
        case CtlKind::CheckBox:
            w = new QCheckBox(text, this);
            break;
        case CtlKind::Edit:
            if (c.style & kMultiline) {
                auto* e = new QPlainTextEdit(this);
                // Tab moves on to the next control instead of being typed into the text.
                e->setTabChangesFocus(true);
                e->setReadOnly(c.style & kReadOnly);
                if (c.style & kAutoHScroll) {
                    e->setLineWrapMode(QPlainTextEdit::NoWrap);
                    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                } else {
                    e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                    e->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                }
                e->setVerticalScrollBarPolicy((c.style & kVScroll) ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAlwaysOff);
                if (c.style & kStaticEdge)
                    e->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
                w = e;
            } else {
                auto* e = new QLineEdit(this);
                e->setReadOnly(c.style & kReadOnly);
                w = e;
            }
            break;
        }
        w->setGeometry(r);
        // Comes after the switch because setting a label's interaction flags also changes its
        // focus policy. Without kTabStop a control takes no focus, not even by a click.
        w->setFocusPolicy((c.style & kTabStop) ? Qt::StrongFocus : Qt::NoFocus);
        // A control with a negative id is shown but cannot be found by GetDlgItem, so neither the
        // message map nor the data exchange can reach it. If an id is repeated, the later control
        // is the one found.
        if (c.id >= 0) {
            const QString name = QString::number(c.id);
            w->setObjectName(name);
            w->setAccessibleName(name);
            m_items[c.id] = w;
        }
    }
    // Frames stay behind the controls they surround.
    for (QWidget* g : groups)
        g->lower();

    // Builds the menu now, since the shortcut's handler below uses m_sysMenu without a check.
    GetSystemMenu(FALSE);
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(shortcut, &QShortcut::activated, this,
            [this] { m_sysMenu->popup(mapToGlobal(QPoint(0, 0))); });
}

void CDialogEx::RouteMessageMap()
{
    // GetMessageMap is virtual, so this walks the derived dialog's table up to its End entry. An
    // entry whose control is absent or of another type is skipped silently. Message entries are
    // not connected here; SendMessage and event() search for them.
    for (const AFX_MSGMAP_ENTRY* e = GetMessageMap(); e && e->kind != AFX_MSGMAP_ENTRY::End; ++e) {
        QWidget* w = GetDlgItem(e->id);
        if (e->kind == AFX_MSGMAP_ENTRY::Command && e->code == BN_CLICKED) {
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                connect(b, &QAbstractButton::clicked, this, [this, f = e->pfn] { (this->*f)(); });
        } else if (e->kind == AFX_MSGMAP_ENTRY::Command && e->code == CBN_SELCHANGE) {
            // Only a choice by the user notifies; selecting from code does not.
            if (auto* c = qobject_cast<QComboBox*>(w))
                connect(c, &QComboBox::activated, this, [this, f = e->pfn] { (this->*f)(); });
        } else if (e->kind == AFX_MSGMAP_ENTRY::Notify && e->code == NM_CLICK) {
            if (auto* l = qobject_cast<QLabel*>(w))
                connect(l, &QLabel::linkActivated, this, [this, f = e->pfnNotify, id = e->id] {
                    // The header lives on the stack for this call, so a handler must not keep its
                    // address. The result it writes is dropped.
                    NMHDR hdr{id, NM_CLICK};
                    LRESULT result = 0;
                    (this->*f)(&hdr, &result);
                });
        }
    }
}

const AFX_MSGMAP_ENTRY* CDialogEx::GetMessageMap() const
{
    static const AFX_MSGMAP_ENTRY map[] = {END_MESSAGE_MAP()};
    return map;
}

BOOL CDialogEx::OnInitDialog()
{
    // Besides filling the controls, this pass binds the members listed with DDX_Control, so an
    // override needs it done before it uses them.
    UpdateData(FALSE);
    return TRUE;
}

void CDialogEx::DoDataExchange(CDataExchange*) {}

BOOL CDialogEx::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx{bSaveAndValidate, this};
    DoDataExchange(&dx);
    // The result does not tell whether a text could be converted; a member whose text was refused
    // keeps its old value.
    return TRUE;
}

QWidget* CDialogEx::GetDlgItem(int id) const
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

void CDialogEx::SetDlgItemText(int id, const QString& text)
{
    CWnd::SetWidgetText(GetDlgItem(id), text);
}

QString CDialogEx::GetDlgItemText(int id) const
{
    return CWnd::WidgetText(GetDlgItem(id));
}

int CDialogEx::MessageBox(const QString& text)
{
    // With a hook set no window opens and the caller goes on at once, as if OK had been pressed.
    if (MessageBoxHook()) {
        MessageBoxHook()(text);
        return IDOK;
    }
    // While the dialog is not yet visible, as during OnInitDialog, the box gets no parent. exec()
    // runs a nested event loop, so timers and posted messages are still handled while it is open.
    QMessageBox box(QMessageBox::NoIcon, Utf8(kAppName), text, QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.exec();
    return IDOK;
}

UINT_PTR CDialogEx::SetTimer(UINT_PTR nIDEvent, UINT nElapse)
{
    KillTimer(nIDEvent); // setting a running timer again replaces it
    const int id = startTimer(static_cast<int>(nElapse));
    if (id == 0)
        return 0;
    // Qt picks its own timer numbers, so the table maps the caller's id to Qt's; timerEvent
    // searches it the other way round.
    m_timers[nIDEvent] = id;
    return nIDEvent;
}

BOOL CDialogEx::KillTimer(UINT_PTR nIDEvent)
{
    const auto it = m_timers.find(nIDEvent);
    if (it == m_timers.end())
        return FALSE;
    killTimer(it->second);
    m_timers.erase(it);
    return TRUE;
}

void CDialogEx::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == event->timerId()) {
            OnTimer(id);
            // Leaves at once, because OnTimer may call SetTimer or KillTimer, which change
            // m_timers and would invalidate this loop's iterator.
            return;
        }
    }
    QDialog::timerEvent(event);
}

void CDialogEx::OnTimer(UINT_PTR) {}

QMenu* CDialogEx::GetSystemMenu(BOOL)
{
    // Built on the first call and shared afterwards, so entries appended later land in the same
    // menu. Each action carries its command id as data, which is what OnSysCommand receives.
    if (!m_sysMenu) {
        m_sysMenu = new QMenu(this);
        m_sysMenu->setObjectName(QStringLiteral("systemMenu"));
        if (windowFlags() & Qt::WindowMinimizeButtonHint)
            m_sysMenu->addAction(QStringLiteral("最小化(&N)"))->setData(SC_MINIMIZE);
        m_sysMenu->addAction(QStringLiteral("关闭(&C)"))->setData(SC_CLOSE);
        connect(m_sysMenu, &QMenu::triggered, this,
                [this](QAction* a) { OnSysCommand(a->data().toUInt(), 0); });
    }
    return m_sysMenu;
}

void CDialogEx::AppendSystemMenu(UINT id, const QString& text)
{
    // A derived dialog has to handle this id in its own OnSysCommand; the base version ignores ids
    // it does not know.
    GetSystemMenu(FALSE)->addAction(text)->setData(id);
}

void CDialogEx::AppendSystemMenuSeparator()
{
    GetSystemMenu(FALSE)->addSeparator();
}

void CDialogEx::OnSysCommand(UINT nID, LPARAM)
{
    // The low four bits are masked off before comparing, so 0xF063 is matched as 0xF060. Ids that
    // differ only in those bits look the same here.
    switch (nID & 0xFFF0) {
    case SC_MINIMIZE:
        showMinimized();
        break;
    case SC_CLOSE:
        // For a visible dialog QDialog turns close() into reject(), so this ends in OnCancel as
        // Esc does.
        close();
        break;
    default:
        break;
    }
}

void CDialogEx::contextMenuEvent(QContextMenuEvent* event)
{
    GetSystemMenu(FALSE)->popup(event->globalPos());
}

void CDialogEx::OnOK()
{
    // Reads the controls into the members before closing, so the caller of DoModal finds the
    // entered values there. OnCancel skips this, and the members keep what the last exchange left.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialogEx::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialogEx::accept()
{
    // Does not call QDialog::accept(): an override of OnOK can thus keep the dialog open by not
    // calling EndDialog.
    OnOK();
}

void CDialogEx::reject()
{
    OnCancel();
}

void CDialogEx::keyPressEvent(QKeyEvent* event)
{
    // Enter outside a push button is OK; Esc is Cancel (the close box too, via reject).
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (auto* b = qobject_cast<QPushButton*>(focusWidget()))
                b->click();
            else
                OnOK();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            reject();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

LRESULT CDialogEx::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Runs the first matching handler directly, on the caller's thread, and hands back its result.
    // A message without an entry gives 0.
    for (const AFX_MSGMAP_ENTRY* e = GetMessageMap(); e && e->kind != AFX_MSGMAP_ENTRY::End; ++e)
        if (e->kind == AFX_MSGMAP_ENTRY::Message && e->message == message)
            return (this->*(e->pfnMessage))(wParam, lParam);
    return 0;
}

void CDialogEx::PostMessage(UINT message, std::unique_ptr<std::uint8_t[]> bytes, LPARAM lParam)
{
    // The event queue owns the event from here on, and postEvent may be called from any thread;
    // the handler runs later on the dialog's thread. If the dialog is destroyed first, Qt deletes
    // the pending event and the bytes go with it.
    QCoreApplication::postEvent(this, new PostedMessage(message, std::move(bytes), lParam));
}

bool CDialogEx::event(QEvent* event)
{
    if (event->type() == kPostedMessageEvent) {
        auto* m = static_cast<PostedMessage*>(event);
        for (const AFX_MSGMAP_ENTRY* e = GetMessageMap(); e && e->kind != AFX_MSGMAP_ENTRY::End; ++e) {
            if (e->kind == AFX_MSGMAP_ENTRY::Message && e->message == m->m_message) {
                // The handler takes the bytes over.
                const auto wParam = reinterpret_cast<WPARAM>(m->m_bytes.release());
                (this->*(e->pfnMessage))(wParam, m->m_lParam);
                // One handler at most: the bytes have been released, so a second match would be
                // given null. With no match they stay in the event and are freed with it.
                break;
            }
        }
        return true;
    }
    return QDialog::event(event);
}
