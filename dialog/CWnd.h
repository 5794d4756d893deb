#pragma once
// A control member of a dialog: a thin handle on the widget that the dialog built
// from its template. It owns nothing; the dialog owns the widget.

#include "dialog/AfxTypes.h"

#include <QString>

class QWidget;

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    virtual void Attach(QWidget* widget) { m_hWnd = widget; }
    bool IsAttached() const { return m_hWnd != nullptr; }

    void SetWindowText(const QString& text);
    QString GetWindowText() const;
    int GetWindowTextLength() const { return GetWindowText().size(); }

    // The text of any control kind the dialogs use; setting an equal text does nothing,
    // so a data exchange does not reset a caret or a scroll position.
    static void SetWidgetText(QWidget* widget, const QString& text);
    static QString WidgetText(const QWidget* widget);

protected:
    QWidget* m_hWnd = nullptr;
};
