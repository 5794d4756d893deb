/*
 * Keeps the program-wide settings that dialogs draw on: templates, caption, menu texts and the
 * functions for number format, bitmaps and translation. The setters store into one shared object
 * and the getters read it at each call, falling back to a default where a function or the caption
 * is unset. Nothing here locks that object.
 */
#include "dialog/DialogResources.h"

#include <QGuiApplication>

#include <cmath>

namespace {

struct Resources {
    // A view, not a copy: the template array must outlive its use, as FindTemplate hands out
    // pointers into it.
    std::span<const DlgTemplate> templates;
    QString caption;
    QString minimize = QStringLiteral("&Minimize");
    QString close = QStringLiteral("&Close");
    std::function<QString(double)> format;
    std::function<QPixmap(int)> bitmaps;
    std::function<QString(const char*)> translate;
};

// Built on first use: the program may set its resources from a static constructor.
Resources& Get()
{
    static Resources r;
    return r;
}

} // namespace

void DialogResources::SetTemplates(std::span<const DlgTemplate> templates)
{
    Get().templates = templates;
}

void DialogResources::SetCaption(const QString& caption)
{
    Get().caption = caption;
}

void DialogResources::SetSystemMenuTexts(const QString& minimize, const QString& close)
{
    Get().minimize = minimize;
    Get().close = close;
}

void DialogResources::SetNumberFormat(std::function<QString(double)> format)
{
    Get().format = std::move(format);
}

void DialogResources::SetBitmaps(std::function<QPixmap(int)> load)
{
    Get().bitmaps = std::move(load);
}

void DialogResources::SetTranslator(std::function<QString(const char*)> translate)
{
    Get().translate = std::move(translate);
}

QString DialogResources::Text(const char* text)
{
    if (!text || !*text)
        return QString();
    // The translator sees only non-empty text; without one the source text is shown as UTF-8.
    return Get().translate ? Get().translate(text) : QString::fromUtf8(text);
}

const DlgTemplate* DialogResources::FindTemplate(int id)
{
    for (const DlgTemplate& t : Get().templates)
        if (t.id == id)
            return &t;
    return nullptr;
}

QString DialogResources::Caption()
{
    return Get().caption.isEmpty() ? QGuiApplication::applicationDisplayName() : Get().caption;
}

QString DialogResources::MinimizeText()
{
    // Translated at each call, so a new translator takes effect the next time. The UTF-8 buffer
    // lives only until this statement ends, so a translator must not keep the pointer.
    return Text(Get().minimize.toUtf8().constData());
}

QString DialogResources::CloseText()
{
    return Text(Get().close.toUtf8().constData());
}

QString DialogResources::FormatNumber(double value)
{
    if (Get().format)
        return Get().format(value);
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    // Negative zero compares equal to 0.0 and is replaced by it. Fifteen significant digits hide
    // binary rounding: 0.1 + 0.2 prints as 0.3.
    return QString::asprintf("%.15g", value == 0.0 ? 0.0 : value); // no "-0"
}

QPixmap DialogResources::Bitmap(int id)
{
    // Without a loader the pixmap is null, and BuildControl then gives the picture a size of zero.
    return Get().bitmaps ? Get().bitmaps(id) : QPixmap();
}
