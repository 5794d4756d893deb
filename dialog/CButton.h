#pragma once
// A push button or a check box.

#include "dialog/CWnd.h"

class CButton : public CWnd {
public:
    int GetCheck() const;      // 0 clear, 1 ticked
    void SetCheck(int check);
};
