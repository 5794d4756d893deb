#pragma once
// What a screen reader is told about a window's status line: a status bar whose name is
// what it says now, so that a reader speaks each new status as it comes (a plain label's
// changes go unspoken), or an alert while it tells of a stop the technician must act on.
// The toolkit of this desktop has no announcement of its own.

#include <QAccessibleWidget>

class QLabel;

class AccessibleStatus : public QAccessibleWidget {
public:
    explicit AccessibleStatus(QLabel* label);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;

    // `label` as a status line, from now on.
    static void Mark(QLabel* label);
    static bool Marked(const QObject* object);
    // `text` shown and announced: as news, or as an alert; the same text again is
    // announced again unless `again` is false (the same status shown anew, in a new
    // language or a window opened again).
    static void Say(QLabel* label, const QString& text, bool alert = false, bool again = true);

private:
    QLabel* Label() const;
};
