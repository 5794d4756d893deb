#include "CAboutDlg.h"

#include "DialogTemplates.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDialogEx(IDD_ABOUTBOX, parent)
{
    setObjectName(QStringLiteral("aboutBox"));
}

CAboutDlg::~CAboutDlg() = default;
