#pragma once
// The About box: the maker's logo and its two addresses as plain text.

#include "dialog/CDialogEx.h"

class CAboutDlg : public CDialogEx {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;
};
