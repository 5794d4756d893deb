#pragma once
// Every text a user can read in a window: its title, and in each child that is not
// hidden the labels, buttons, group box titles, list items, table headers and cells,
// edit texts and placeholders, tooltips, and the entries of its menus (submenus too).
// Each text comes with where it was found, so a failure names the control. Child
// windows are left to their own walk.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

struct SeenText {
    QString where;
    QString text;
    bool operator==(const SeenText&) const = default;
};

inline void PrintTo(const SeenText& seen, std::ostream* os)
{
    *os << seen.where.toStdString() << ": \"" << seen.text.toStdString() << "\"";
}

// Han ideographs and CJK punctuation (，：。 and the full-width forms).
inline bool HasCjk(const QString& text)
{
    static const QRegularExpression cjk(
        QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(cjk);
}

namespace text_walk {

inline void Add(QList<SeenText>& out, const QString& where, const QString& text)
{
    if (!text.isEmpty())
        out.push_back({where, text});
}

inline void Menu(QList<SeenText>& out, const QString& where, const QMenu* menu)
{
    Add(out, where + " title", menu->title());
    for (const QAction* a : menu->actions()) {
        Add(out, where + " entry", a->text());
        Add(out, where + " entry tip", a->toolTip() == a->text().remove(QLatin1Char('&')) ? QString() : a->toolTip());
        if (a->menu())
            Menu(out, where + " > " + a->text(), a->menu());
    }
}

inline void Model(QList<SeenText>& out, const QString& where, const QAbstractItemModel* m)
{
    if (!m)
        return;
    for (int c = 0; c < m->columnCount(); ++c)
        Add(out, where + " header", m->headerData(c, Qt::Horizontal).toString());
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            Add(out, where + " cell", m->index(r, c).data().toString());
            Add(out, where + " cell tip", m->index(r, c).data(Qt::ToolTipRole).toString());
        }
}

inline void Widget(QList<SeenText>& out, const QWidget* w)
{
    const QString where = QStringLiteral("%1 '%2'").arg(QLatin1String(w->metaObject()->className()), w->objectName());
    Add(out, where + " tip", w->toolTip());
    if (auto* l = qobject_cast<const QLabel*>(w))
        Add(out, where, l->text());
    else if (auto* b = qobject_cast<const QAbstractButton*>(w))
        Add(out, where, b->text());
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        Add(out, where, g->title());
    else if (auto* c = qobject_cast<const QComboBox*>(w)) {
        for (int k = 0; k < c->count(); ++k)
            Add(out, where + " item", c->itemText(k));
        Add(out, where + " shown", c->currentText());
    } else if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        if (!qobject_cast<const QComboBox*>(w->parentWidget())) {
            Add(out, where, e->text());
            Add(out, where + " placeholder", e->placeholderText());
        }
    } else if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) {
        Add(out, where, p->toPlainText());
        Add(out, where + " placeholder", p->placeholderText());
    } else if (auto* v = qobject_cast<const QAbstractItemView*>(w)) {
        if (!qobject_cast<const QComboBox*>(w->parentWidget()))
            Model(out, where, v->model());
    }
    for (const QAction* a : w->actions())
        Add(out, where + " action", a->text());
}

inline void Walk(QList<SeenText>& out, const QWidget* w, const QWidget* window)
{
    for (const QObject* o : w->children()) {
        const auto* child = qobject_cast<const QWidget*>(o);
        if (!child)
            continue;
        if (auto* menu = qobject_cast<const QMenu*>(child)) {
            Menu(out, QStringLiteral("menu '%1'").arg(menu->objectName()), menu);
            continue;
        }
        if (child->isWindow() || !child->isVisibleTo(window))
            continue;
        Widget(out, child);
        Walk(out, child, window);
    }
}

} // namespace text_walk

inline QList<SeenText> VisibleTexts(const QWidget* window)
{
    QList<SeenText> out;
    text_walk::Add(out, QStringLiteral("window title"), window->windowTitle());
    text_walk::Walk(out, window, window);
    return out;
}

// The texts of `seen` that hold Chinese; empty when there are none.
inline QList<SeenText> ChineseIn(const QList<SeenText>& seen)
{
    QList<SeenText> found;
    for (const SeenText& s : seen)
        if (HasCjk(s.text))
            found.push_back(s);
    return found;
}
