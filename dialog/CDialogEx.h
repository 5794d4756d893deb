#pragma once
// A dialog built from a template table (DialogResources): controls placed in dialog
// units of the dialog's font, a data exchange between controls and members, a message
// map that routes control notifications to handlers, timers, message boxes with the
// program's caption, and a window menu. When the language changes, the template's
// texts are set again through DialogResources' translator.

#include "dialog/AfxTypes.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CDialogEx;
class CWnd;
class QLabel;
class QMenu;
struct DlgControl;
struct DlgTemplate;

// Direction and target of one data exchange.
struct CDataExchange {
    BOOL m_bSaveAndValidate; // TRUE: controls to members
    CDialogEx* m_pDlgWnd;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control);
void DDX_Text(CDataExchange* pDX, int nIDC, QString& value);
// Numbers are shown as DialogResources formats them; "NaN", "+Inf" and "-Inf" read back.
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);

using AFX_PMSG = void (CDialogEx::*)();
using AFX_PMSGN = void (CDialogEx::*)(NMHDR*, LRESULT*);
using AFX_PMSGW = LRESULT (CDialogEx::*)(WPARAM, LPARAM);

struct AFX_MSGMAP_ENTRY {
    enum Kind { End, Command, Notify, Message };
    Kind kind = End;
    UINT message = 0; // for Message: the message number
    int id = 0;       // control id
    int code = 0;     // BN_CLICKED, CBN_SELCHANGE, NM_CLICK
    AFX_PMSG pfn = nullptr;
    AFX_PMSGN pfnNotify = nullptr;
    AFX_PMSGW pfnMessage = nullptr;
};

template <class D>
AFX_MSGMAP_ENTRY ON_BN_CLICKED(int id, void (D::*f)())
{
    return {AFX_MSGMAP_ENTRY::Command, 0, id, BN_CLICKED, static_cast<AFX_PMSG>(f), nullptr, nullptr};
}
template <class D>
AFX_MSGMAP_ENTRY ON_CBN_SELCHANGE(int id, void (D::*f)())
{
    return {AFX_MSGMAP_ENTRY::Command, 0, id, CBN_SELCHANGE, static_cast<AFX_PMSG>(f), nullptr,
            nullptr};
}
template <class D>
AFX_MSGMAP_ENTRY ON_NOTIFY_CLICK(int id, void (D::*f)(NMHDR*, LRESULT*))
{
    return {AFX_MSGMAP_ENTRY::Notify, 0, id, NM_CLICK, nullptr, static_cast<AFX_PMSGN>(f), nullptr};
}
template <class D>
AFX_MSGMAP_ENTRY ON_MESSAGE(UINT message, LRESULT (D::*f)(WPARAM, LPARAM))
{
    return {AFX_MSGMAP_ENTRY::Message, message, 0, 0, nullptr, nullptr, static_cast<AFX_PMSGW>(f)};
}
inline AFX_MSGMAP_ENTRY END_MESSAGE_MAP()
{
    return {};
}

class CDialogEx : public QDialog {
    Q_OBJECT
public:
    explicit CDialogEx(int templateId, QWidget* parent = nullptr);
    ~CDialogEx() override;

    // Builds the window and runs OnInitDialog once; FALSE when the template is missing.
    BOOL Create();
    // Runs the dialog modally: IDOK, IDCANCEL, or -1 when it cannot be created.
    virtual int DoModal();
    void EndDialog(int result);

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    QWidget* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;

    // A modal box with an OK button and the program's caption; long lines wrap, so the
    // whole text is always shown.
    int MessageBox(const QString& text);
    // Tests replace the box: the hook gets the text as it would be shown, and no box is
    // shown.
    static void SetMessageBoxHook(std::function<void(const QString& text)> hook);
    // A modal question with Yes and No; true for Yes. Enter gives `preferred`: No for
    // what cannot be undone, Yes where Yes is what the user came for. Tests answer
    // through the hook.
    enum class Answer { No, Yes };
    bool Question(const QString& text, Answer preferred = Answer::No);
    static void SetQuestionHook(std::function<bool(const QString& text)> hook);
    // A modal warning with the given actions and 取消, which Enter and Esc give. The
    // index of the action chosen, -1 for 取消. Tests answer through the hook.
    int Choose(const QString& text, const QStringList& actions);
    static void SetChoiceHook(std::function<int(const QString& text, const QStringList& actions)> hook);

    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // The window's own menu (right click, or Alt+Space): minimise, close, and what
    // the dialog appends. Choosing an entry runs OnSysCommand with its id.
    QMenu* GetSystemMenu(BOOL bRevert);
    void AppendSystemMenu(UINT id, const QString& text);
    void AppendSystemMenuSeparator();
    // Sets the text of an entry appended with `id` (for a new language).
    void SetSystemMenuText(UINT id, const QString& text);

    // Runs the message-map handler of `message` on the calling (dialog) thread.
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Queues `message` for the dialog's thread; safe from any thread. Bytes that
    // travel with it are handed over as wParam, or freed with the message when it is
    // never handled.
    void PostMessage(UINT message, std::unique_ptr<std::uint8_t[]> bytes, LPARAM lParam);

    // Dialog base units of the dialog's font, as the system computes them.
    int BaseUnitX() const { return m_baseX; }
    int BaseUnitY() const { return m_baseY; }
    QRect MapDialogRect(int x, int y, int cx, int cy) const;
    // A link's text (its "linkText") in a colour legible on its palette.
    static void ShowLink(QLabel* link);

protected:
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnTimer(UINT_PTR nIDEvent);
    virtual void OnSysCommand(UINT nID, LPARAM lParam);
    virtual const AFX_MSGMAP_ENTRY* GetMessageMap() const;
    // Runs when the language changed, after the template's texts were set again: a
    // dialog sets here the texts it set itself (a button's state, a status).
    virtual void OnLanguageChanged();

    void accept() override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildControls(const DlgTemplate& t);
    QWidget* BuildControl(const DlgControl& c, const QRect& client);
    // The control's text from its template in the current language; a label is sized
    // to it again.
    void ApplyText(const DlgControl& c, QWidget* w, const QRect& client);
    void ApplyTemplateTexts();
    // `before` (built as `label`) labels `c` (built as `w`) when it is a static or a
    // titled frame and `c` a box without a text of its own.
    void LinkLabel(const DlgControl& before, QWidget* label, const DlgControl& c, QWidget* w);
    // Each labelled box is named by its label's text, in the language shown now.
    void NameLabelledControls();
    void InstallSystemMenu();
    void RouteMessageMap();

    int m_nIDTemplate;
    const DlgTemplate* m_template = nullptr;
    std::vector<std::pair<const DlgControl*, QWidget*>> m_built; // template order
    std::vector<std::pair<QWidget*, QWidget*>> m_labelled;       // label, the box it names
    bool m_created = false;
    int m_baseX = 0, m_baseY = 0;
    std::map<int, QWidget*> m_items;
    std::map<UINT_PTR, int> m_timers; // dialog timer id -> toolkit timer id
    QMenu* m_sysMenu = nullptr;
};
