/*
 * Chooses what assistive technology is told about a widget and works out text colours that stay
 * legible. Install registers Create with QAccessible; SetRole and Create never call each other but
 * meet in a dynamic property on the widget, written by one and read by the other. The colour
 * functions keep no state: SeriesColor and ReadableOn take the palette's colours to Readable,
 * which tries mixes from Mix and measures them with Contrast.
 */
#include "dialog/Accessibility.h"

#include "dialog/AccessibleComboBox.h"
#include "dialog/AccessibleStatus.h"

#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kRoleProperty = "dalvexAccessibleRole";

QAccessibleInterface* Create(const QString& className, QObject* object)
{
    // Qt asks with the object's own class name first, then with its base classes' names, so a
    // subclass of QComboBox can arrive here too; the match on the name is what makes the cast
    // valid.
    if (className == QLatin1String("QComboBox"))
        return new AccessibleComboBox(static_cast<QComboBox*>(object));
    if (className == QLatin1String("QLabel") && AccessibleStatus::Marked(object))
        return new AccessibleStatus(static_cast<QLabel*>(object));
    // Asked for each class up the chain: a widget with a role of its own is answered at
    // the first one.
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        const QVariant role = widget->property(kRoleProperty);
        if (role.isValid())
            return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
    }
    // Null leaves the object to the next factory or to the next base class name.
    return nullptr;
}

double Luminance(const QColor& c)
{
    // Undoes the sRGB curve, since luminance adds up only in linear light: a channel of 0.5
    // becomes about 0.214.
    auto linear = [](float v) { return v <= 0.04045f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // Taking the larger on top makes the order of the arguments irrelevant: black and white give
    // 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Mix(const QColor& a, const QColor& b, double weightOfA)
{
    auto mix = [weightOfA](float x, float y) { return static_cast<float>(x * weightOfA + y * (1 - weightOfA)); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()));
}

} // namespace

namespace Accessibility {

void Install()
{
    // Factories installed later are asked first, so this one comes before the toolkit's.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&Create);
}

void SetRole(QWidget* widget, QAccessible::Role role)
{
    widget->setProperty(kRoleProperty, static_cast<int>(role));
}

QString NameFromLabel(const QString& label)
{
    // "首个地址(&F):" and "&First address:" are both heard without the key's letter.
    static const QRegularExpression letter(QStringLiteral("\\(&[^&]\\)"));
    // Must come before the loop below, which would turn "(&F)" into "(F)" and leave it in the
    // name.
    const QString marked = label.trimmed().remove(letter);
    QString name;
    for (qsizetype k = 0; k < marked.size(); ++k) {
        if (marked[k] == QLatin1Char('&') && k + 1 < marked.size())
            ++k; // "&&" is one "&"; "&F" is "F"
        name += marked[k];
    }
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name.trimmed();
}

bool IsDark(const QPalette& palette)
{
    return palette.color(QPalette::Base).lightnessF() < 0.5;
}

QColor TextTowardBase(const QPalette& palette, double weight)
{
    return Mix(palette.color(QPalette::Text), palette.color(QPalette::Base), weight);
}

QColor Readable(const QColor& color, const QColor& background, const QColor& ink, double ratio)
{
    for (int step = 0; step <= 10; ++step) {
        // Step 0 is the colour itself, step 3 has 30% ink and step 10 is ink alone; the first mix
        // that reaches the ratio wins, which keeps the shift small.
        const QColor c = Mix(ink, color, step / 10.0);
        if (Contrast(c, background) >= ratio)
            return c;
    }
    // Reached when even pure ink misses the ratio, so a caller may get less contrast than it asked
    // for.
    return ink;
}

QColor ReadableOn(const QPalette& palette, const QColor& color, double ratio)
{
    return Readable(color, palette.color(QPalette::Base), palette.color(QPalette::Text), ratio);
}

QColor SeriesColor(const QPalette& palette, const QColor& color)
{
    return IsDark(palette) ? ReadableOn(palette, color, 3.0) : color;
}

} // namespace Accessibility
