// The dialog's life: creation from its template, its items, the keys and buttons that
// end it, and message boxes. Data exchange, building, message routing, timers and the
// window menu each have a file of their own (CDialogEx_*.cpp).

#include "dialog/CDialogEx.h"

#include "dialog/Accessibility.h"
#include "dialog/CWnd.h"
#include "dialog/DialogResources.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The hook lives inside a function so that it exists on first use, whatever the order of static
// initialisation. The reference lets the setter replace it; an empty hook means that the real box
// is shown.
std::function<void(const QString&)>& MessageBoxHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

std::function<bool(const QString&)>& QuestionHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

std::function<int(const QString&, const QStringList&)>& ChoiceHook()
{
    static std::function<int(const QString&, const QStringList&)> hook;
    return hook;
}

} // namespace

CDialogEx::CDialogEx(int templateId, QWidget* parent)
    : QDialog(parent), m_nIDTemplate(templateId)
{
    Accessibility::Install();
}

CDialogEx::~CDialogEx() = default;

BOOL CDialogEx::Create()
{
    if (m_created)
        return TRUE;
    const DlgTemplate* t = DialogResources::FindTemplate(m_nIDTemplate);
    if (!t)
        return FALSE;
    BuildControls(*t);
    InstallSystemMenu();
    RouteMessageMap();
    // Set before OnInitDialog runs, so that a Create call made from there returns at once instead
    // of building the controls twice.
    m_created = true;
    // Only a negative result is a failure: an OnInitDialog that returns FALSE, which is 0, still
    // counts as created.
    return OnInitDialog() >= 0 ? TRUE : FALSE;
}

int CDialogEx::DoModal()
{
    // -1 stays distinct from IDOK (1) and IDCANCEL (2).
    if (!Create())
        return -1;
    setModal(true);
    return exec();
}

void CDialogEx::EndDialog(int result)
{
    // QDialog::done hides the dialog and makes the exec in DoModal return this result.
    done(result);
}

BOOL CDialogEx::OnInitDialog()
{
    // FALSE copies members to controls, so values set before Create show when the dialog opens.
    UpdateData(FALSE);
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

// --- message boxes ---------------------------------------------------------------------

void CDialogEx::SetMessageBoxHook(std::function<void(const QString&)> hook)
{
    MessageBoxHook() = std::move(hook);
}

int CDialogEx::MessageBox(const QString& text)
{
    // The box wraps long lines itself, a word too wide for the screen anywhere: the
    // whole text is shown, never a part of it.
    if (MessageBoxHook()) {
        MessageBoxHook()(text);
        return IDOK;
    }
    // A dialog not yet on screen, as during OnInitDialog, is not used as the parent.
    QMessageBox box(QMessageBox::NoIcon, DialogResources::Caption(), text, QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.exec();
    return IDOK;
}

void CDialogEx::SetQuestionHook(std::function<bool(const QString&)> hook)
{
    QuestionHook() = std::move(hook);
}

void CDialogEx::SetChoiceHook(std::function<int(const QString&, const QStringList&)> hook)
{
    ChoiceHook() = std::move(hook);
}

int CDialogEx::Choose(const QString& text, const QStringList& actions)
{
    if (ChoiceHook())
        return ChoiceHook()(text, actions);
    QMessageBox box(QMessageBox::Warning, DialogResources::Caption(), text, QMessageBox::NoButton,
                    isVisible() ? this : nullptr);
    // Buttons are stored in the order of the actions, so a position here is the index to return:
    // with two actions, a click on the second gives 1.
    std::vector<QAbstractButton*> buttons;
    for (const QString& action : actions)
        buttons.push_back(box.addButton(action, QMessageBox::AcceptRole));
    // Enter and Esc both give Cancel: the actions want a deliberate click.
    QPushButton* cancel = box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    for (std::size_t k = 0; k < buttons.size(); ++k)
        if (box.clickedButton() == buttons[k])
            return static_cast<int>(k);
    // Cancel is not among the stored buttons, so it ends here, as Esc does.
    return -1;
}

bool CDialogEx::Question(const QString& text, Answer preferred)
{
    if (QuestionHook())
        return QuestionHook()(text);
    QMessageBox box(QMessageBox::Question, DialogResources::Caption(), text,
                    QMessageBox::Yes | QMessageBox::No, isVisible() ? this : nullptr);
    box.setDefaultButton(preferred == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Anything but Yes counts as No, including a box that is dismissed.
    return box.exec() == QMessageBox::Yes;
}

// --- ending ----------------------------------------------------------------------------

void CDialogEx::OnOK()
{
    // The controls are read while the dialog is still open, so the caller of DoModal finds the
    // entries in the members. OnCancel skips this step, and the members keep what they held.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialogEx::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialogEx::accept()
{
    // Qt's own ways of accepting a dialog are led through OnOK, so an override there sees them
    // too. OnOK ends through done and not accept, which would come back here without end.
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
        // The keypad's Enter carries KeypadModifier, hence the second case above; with Ctrl or Alt
        // held the key goes on to QDialog.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (auto* b = qobject_cast<QPushButton*>(focusWidget()))
                b->click();
            else
                OnOK();
            // Returning here keeps QDialog from handling the same Enter again and clicking its
            // default button.
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            reject();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

// --- language --------------------------------------------------------------------------

void CDialogEx::changeEvent(QEvent* event)
{
    // Before Create has finished building there are no texts to set again. Template texts go first
    // and OnLanguageChanged last, so that what a dialog sets itself is not overwritten.
    if (event->type() == QEvent::LanguageChange && m_created) {
        ApplyTemplateTexts();
        if (m_sysMenu)
            for (QAction* a : m_sysMenu->actions()) {
                // Entries are recognised by the id in their data, not by their text, which is in
                // the old language. Those the dialog appended under other ids are left to it.
                if (a->data().toUInt() == SC_MINIMIZE)
                    a->setText(DialogResources::MinimizeText());
                else if (a->data().toUInt() == SC_CLOSE)
                    a->setText(DialogResources::CloseText());
            }
        OnLanguageChanged();
    }
    // A link's colour is chosen to suit its palette, so links are shown anew when the palette
    // changes, as on a switch from light to dark.
    if (event->type() == QEvent::PaletteChange && m_created)
        for (const auto& [control, widget] : m_built)
            if (control->kind == CtlKind::Link)
                ShowLink(static_cast<QLabel*>(widget));
    QDialog::changeEvent(event);
}

void CDialogEx::OnLanguageChanged()
{
}
