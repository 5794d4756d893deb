#pragma once
// What the dialog layer takes from the program that uses it: the dialog templates,
// the caption of its message boxes, the texts of the window menu, how numbers are
// shown in a data exchange, and the pictures by id. Set once, before the first
// dialog is built; until then the layer has no templates and plain defaults.

#include "DlgTemplate.h"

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

    // Null when there is no such template.
    static const DlgTemplate* FindTemplate(int id);
    // Message boxes; the application's display name until one is set.
    static QString Caption();
    static QString MinimizeText();
    static QString CloseText();
    // "%.15g" with "NaN", "+Inf" and "-Inf" until a format is set.
    static QString FormatNumber(double value);
    // A null picture for an unknown id.
    static QPixmap Bitmap(int id);
};
