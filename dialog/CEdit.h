#pragma once
// An edit box: one line (QLineEdit) or several (QPlainTextEdit).

#include "dialog/CWnd.h"

class CEdit : public CWnd {
public:
    // Selection in characters; end -1 means the end of the text.
    void SetSel(int start, int end);
    // Replaces the selection (no undo step).
    void ReplaceSel(const QString& text);
    // Deletes the selection.
    void Clear();
    int GetLineCount() const;
    // Scrolls down by lines (negative: up) and right by columns.
    void LineScroll(int lines, int columns = 0);
};
