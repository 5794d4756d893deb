#pragma once
// The "Language / 语言" menu of the window menu: 中文, English, or the system's
// locale. Its title and the two language names read the same in both languages, so
// a user who cannot read the current one still finds the way back.

#include <QMenu>

class QAction;

class LanguageMenu : public QMenu {
    Q_OBJECT
public:
    explicit LanguageMenu(QWidget* parent = nullptr);

signals:
    // A choice could not be saved for the next start; `error` says why.
    void notSaved(const QString& error);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();

    QAction* m_chinese;
    QAction* m_english;
    QAction* m_system;
};
