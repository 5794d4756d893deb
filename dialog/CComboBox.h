#pragma once
// An editable, unsorted drop-down list. Entries stand in the order they were added.

#include "dialog/CWnd.h"

class QComboBox;

class CComboBox : public CWnd {
public:
    // The selected entry: the one whose text the edit field shows (compared as the
    // system's combo boxes do, ignoring case), or -1 when typed text matches none.
    int GetCurSel() const;
    // Selects without a selection-change notification; -1 clears the selection.
    int SetCurSel(int index);
    int AddString(const QString& text); // appends; returns the new index
    int DeleteString(int index);        // returns the remaining count, -1 when out of range
    void ResetContent();
    int GetCount() const;
    QString GetLBText(int index) const;
    // A value kept beside an entry's text (the device a described port entry opens).
    void SetItemValue(int index, const QString& value);
    QString GetItemValue(int index) const; // empty when none was set

    QComboBox* Combo() const;
};
