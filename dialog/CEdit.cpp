/*
 * Gives one set of selection, editing and scrolling calls to both kinds of edit box. Each method
 * casts the attached widget to the multi-line class first, then where needed to the single-line
 * one, and does nothing when neither fits. ReplaceSel and Clear act on the selection that SetSel
 * or the user left in the widget.
 */
#include "dialog/CEdit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void CEdit::SetSel(int start, int end)
{
    if (auto* e = qobject_cast<QPlainTextEdit*>(m_hWnd)) {
        // The document counts a closing paragraph separator as a character: "abc" gives 4, so the
        // last valid position is 3.
        const int length = e->document()->characterCount() - 1;
        auto clamp = [&](int pos) { return pos < 0 || pos > length ? length : pos; };
        QTextCursor cursor(e->document());
        cursor.setPosition(start < 0 ? length : clamp(start));
        cursor.setPosition(clamp(end), QTextCursor::KeepAnchor);
        e->setTextCursor(cursor);
        e->ensureCursorVisible();
    } else if (auto* l = qobject_cast<QLineEdit*>(m_hWnd)) {
        const int length = l->text().size();
        const int from = start < 0 || start > length ? length : start;
        const int to = end < 0 || end > length ? length : end;
        // The length may be negative, which selects backwards: start 5 and end 1 give -4.
        l->setSelection(from, to - from);
    }
}

void CEdit::ReplaceSel(const QString& text)
{
    if (auto* e = qobject_cast<QPlainTextEdit*>(m_hWnd)) {
        const bool undo = e->isUndoRedoEnabled();
        // Switching undo off also empties the existing undo history, so earlier edits cannot be
        // undone after this call.
        e->setUndoRedoEnabled(false);
        e->textCursor().insertText(text);
        e->setUndoRedoEnabled(undo);
    } else if (auto* l = qobject_cast<QLineEdit*>(m_hWnd)) {
        l->insert(text);
    }
}

void CEdit::Clear()
{
    if (auto* e = qobject_cast<QPlainTextEdit*>(m_hWnd))
        e->textCursor().removeSelectedText();
    else if (auto* l = qobject_cast<QLineEdit*>(m_hWnd))
        l->del();
}

int CEdit::GetLineCount() const
{
    if (auto* e = qobject_cast<const QPlainTextEdit*>(m_hWnd)) {
        int lines = 0;
        // Counts lines as wrapped on screen: three paragraphs, one of them wrapped onto two lines,
        // give 4. A paragraph not laid out yet reports no lines and counts as 1.
        for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next())
            lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
        return lines;
    }
    return m_hWnd ? 1 : 0;
}

void CEdit::LineScroll(int lines, int columns)
{
    if (auto* e = qobject_cast<QPlainTextEdit*>(m_hWnd)) {
        // A plain-text edit scrolls its vertical bar in lines.
        QScrollBar* v = e->verticalScrollBar();
        v->setValue(v->value() + lines);
        QScrollBar* h = e->horizontalScrollBar();
        // The horizontal bar moves in pixels, so 3 columns at an average width of 7 add 21. Both
        // bars clamp the value to their range.
        h->setValue(h->value() + columns * e->fontMetrics().averageCharWidth());
    }
}
