/*
 * Offers three mutually exclusive entries and passes a click to LanguageSwitch::Choose. The check
 * mark is not remembered here: Retranslate takes it from LanguageSwitch::Preference, once during
 * construction and again on each LanguageChange event.
 */
#include "lang/LanguageMenu.h"

#include "lang/LanguageSwitch.h"

#include <QActionGroup>
#include <QEvent>

LanguageMenu::LanguageMenu(QWidget* parent) : QMenu(QStringLiteral("&Language / 语言"), parent)
{
    setObjectName(QStringLiteral("languageMenu"));
    auto* group = new QActionGroup(this);
    m_chinese = addAction(QStringLiteral("中文(&Z)"));
    m_english = addAction(QStringLiteral("&English"));
    addSeparator();
    // Created without a text because its label is the one that changes with the language;
    // Retranslate sets it before the constructor returns.
    m_system = addAction(QString());
    const std::pair<QAction*, LanguagePreference> entries[] = {
        {m_chinese, LanguagePreference::Chinese},
        {m_english, LanguagePreference::English},
        {m_system, LanguagePreference::System},
    };
    for (auto [action, preference] : entries) {
        action->setCheckable(true);
        action->setActionGroup(group);
        // A click emits triggered but setChecked does not, so Retranslate can move the mark
        // without making a choice again.
        connect(action, &QAction::triggered, this, [this, p = preference] {
            const std::string error = LanguageSwitch::Choose(p);
            if (!error.empty())
                emit notSaved(QString::fromStdString(error));
        });
    }
    Retranslate();
}

void LanguageMenu::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QMenu::changeEvent(event);
}

void LanguageMenu::Retranslate()
{
    m_system->setText(tr("跟随系统(&S)"));
    switch (LanguageSwitch::Preference()) {
    case LanguagePreference::Chinese: m_chinese->setChecked(true); break;
    case LanguagePreference::English: m_english->setChecked(true); break;
    case LanguagePreference::System: m_system->setChecked(true); break;
    }
}
