/*
 * Looks texts up in the installed Qt translators. Of works through a Phrase from the inside out: a
 * plain value is returned as it is, and arguments are translated on their own before they are
 * filled into the translated pattern.
 */
#include "lang/Translated.h"

#include <QCoreApplication>

QString Translated::Text(const char* context, const char* text)
{
    // Null and empty text both give a null QString without a lookup.
    return text && *text ? QCoreApplication::translate(context, text) : QString();
}

QString Translated::Text(const char* context, const std::string& text)
{
    return Text(context, text.c_str());
}

QString Translated::Of(const Phrase& phrase)
{
    if (phrase.IsValue())
        return QString::fromStdString(phrase.Value());
    std::vector<std::string> values;
    values.reserve(phrase.Args().size());
    for (const Phrase& arg : phrase.Args())
        values.push_back(Of(arg).toStdString());
    // The catalogue chooses a count's wording and puts the count in.
    const QString pattern =
        phrase.IsCounted()
            ? QCoreApplication::translate(phrase.Context(), phrase.Pattern(), nullptr, static_cast<int>(phrase.Count()))
            : QCoreApplication::translate(phrase.Context(), phrase.Pattern());
    return QString::fromStdString(Phrase::Fill(pattern.toStdString(), values));
}
