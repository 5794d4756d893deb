#pragma once
// What the dialog layer takes from the program that uses it: the dialog templates,
// the caption of its message boxes, the texts of the window menu, how numbers are
// shown in a data exchange, the pictures by id, and how a text of the templates is
// translated. Set once, before the first dialog is built; until then the layer has no
// templates and plain defaults.

#include "dialog/DlgTemplate.h"

#include <QPixmap>
#include <QString>

#include <functional>
#include <span>

class DialogResources {
public:
    static void SetTemplates(std::span<const DlgTemplate> templates);
    static void SetCaption(const QString& caption);
    static void SetSystemMenuTexts(const QString& minimize, const QString& close);
    static void SetNumberFormat(std::function<QString(double)> format);
    static void SetBitmaps(std::function<QPixmap(int id)> load);
    // Turns a template's text (UTF-8, the source language) into the one the windows
    // speak now; a dialog asks again when the language changes.
    static void SetTranslator(std::function<QString(const char* text)> translate);

    // Null when there is no such template.
    static const DlgTemplate* FindTemplate(int id);
    // A template's text as the translator gives it; the text itself until one is set.
    static QString Text(const char* text);
    // Message boxes; the application's display name until one is set.
    static QString Caption();
    // The window menu's two entries, through the translator.
    static QString MinimizeText();
    static QString CloseText();
    // "%.15g" with "NaN", "+Inf" and "-Inf" until a format is set.
    static QString FormatNumber(double value);
    // A null picture for an unknown id.
    static QPixmap Bitmap(int id);
};
