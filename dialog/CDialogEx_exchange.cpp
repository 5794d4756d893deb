// Data exchange between a dialog's controls and its members.

#include "dialog/CDialogEx.h"

#include "dialog/CWnd.h"
#include "dialog/DialogResources.h"

#include <QAbstractButton>

#include <cstdlib>
#include <limits>

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control)
{
    // The exchange runs on each UpdateData call in either direction, so the handle is bound only
    // while it is still empty.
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
    if (!pDX->m_bSaveAndValidate) {
        CWnd::SetWidgetText(w, DialogResources::FormatNumber(value));
        return;
    }
    // A text that is not a number (the user cannot type into these boxes) leaves the
    // member as it was.
    const QByteArray text = CWnd::WidgetText(w).trimmed().toUtf8();
    // These are the spellings FormatNumber writes when no format function is set, compared exactly
    // after trimming. For "-Inf" the first character is not '+', so the factor is -1.
    if (text == "NaN" || text == "+Inf" || text == "-Inf") {
        value = text == "NaN" ? std::numeric_limits<double>::quiet_NaN()
                              : (text[0] == '+' ? 1 : -1) * std::numeric_limits<double>::infinity();
        return;
    }
    char* end = nullptr;
    // The whole text must parse: "12abc" stops at 'a', not at the terminator, and the member keeps
    // its value. Empty text would end at the terminator with 0, which the isEmpty test prevents.
    const double parsed = std::strtod(text.constData(), &end);
    if (!text.isEmpty() && end && *end == '\0')
        value = parsed;
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    // A missing control, or one that is no button, leaves both sides untouched.
    auto* box = qobject_cast<QAbstractButton*>(pDX->m_pDlgWnd->GetDlgItem(nIDC));
    if (!box)
        return;
    if (pDX->m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

BOOL CDialogEx::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx{bSaveAndValidate, this};
    DoDataExchange(&dx);
    return TRUE;
}

void CDialogEx::DoDataExchange(CDataExchange*) {}
