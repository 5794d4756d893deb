/*
 * Reads and writes a widget's text through whichever property its class uses. The member functions
 * pass the attached widget to the static ones, which the data exchange also calls directly with a
 * dialog's control. A null widget is accepted: writing does nothing and reading gives an empty
 * string.
 */
#include "dialog/CWnd.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

void CWnd::SetWindowText(const QString& text)
{
    SetWidgetText(m_hWnd, text);
}

QString CWnd::GetWindowText() const
{
    return WidgetText(m_hWnd);
}

void CWnd::SetWidgetText(QWidget* w, const QString& text)
{
    if (!w)
        return;
    // Setting the text of a multi-line edit moves the caret to the start and drops the undo
    // history, hence the comparison first.
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        if (e->toPlainText() != text)
            e->setPlainText(text);
    } else if (auto* l = qobject_cast<QLineEdit*>(w)) {
        if (l->text() != text)
            l->setText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->currentText() != text)
            c->setEditText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
    } else if (auto* s = qobject_cast<QLabel*>(w)) {
        // ShowLink builds a link's markup from its "linkText" property; plain text set here would
        // replace the anchor.
        if (s->textFormat() == Qt::RichText)
            return; // a link keeps its anchor
        s->setText(text);
    } else {
        w->setWindowTitle(text);
    }
}

QString CWnd::WidgetText(const QWidget* w)
{
    if (!w)
        return {};
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return e->toPlainText();
    if (auto* l = qobject_cast<const QLineEdit*>(w))
        return l->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    // For a link, text() would return the HTML markup, so the plain address comes from the
    // property.
    if (auto* s = qobject_cast<const QLabel*>(w))
        return s->textFormat() == Qt::RichText ? s->property("linkText").toString() : s->text();
    return w->windowTitle();
}
