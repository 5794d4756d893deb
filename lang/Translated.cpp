#include "Translated.h"

#include <QCoreApplication>

QString Translated::Text(const char* context, const char* text)
{
    return text && *text ? QCoreApplication::translate(context, text) : QString();
}

QString Translated::Text(const char* context, const std::string& text)
{
    return Text(context, text.c_str());
}

QString Translated::Of(const Phrase& phrase)
{
    if (phrase.Empty())
        return QString();
    const QString pattern = QCoreApplication::translate(phrase.Context(), phrase.Pattern());
    return QString::fromStdString(phrase.Fill(pattern.toStdString()));
}
