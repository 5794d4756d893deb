/*
 * Builds the About box from its template and names it.
 */
#include "app/CAboutDlg.h"

#include "res/DialogTemplates.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDialogEx(IDD_ABOUTBOX, parent)
{
    setObjectName(QStringLiteral("aboutBox"));
}

CAboutDlg::~CAboutDlg() = default;
