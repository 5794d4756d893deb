#pragma once
// A label linked to the box it names: its buddy (Alt with the label's letter, and what a
// screen reader takes as the box's label), and a click on the label focuses the box.

#include <QObject>

class QLabel;
class QWidget;

class BuddyClick : public QObject {
    Q_OBJECT
public:
    static void Link(QLabel* label, QWidget* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
