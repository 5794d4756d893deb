#pragma once
// What a screen reader is told about a combo box: its name (the accessible name, else
// the label that is its buddy), its role and current text as the value, its list and
// edit field as children. The toolkit's own interface names a combo box by its current
// text on this platform, so "9600" would be all that is heard of a baud rate box.

#include <QAccessibleWidget>

class QComboBox;

class AccessibleComboBox : public QAccessibleWidget {
public:
    explicit AccessibleComboBox(QComboBox* box);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    QComboBox* Box() const;
};
