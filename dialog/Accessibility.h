#pragma once
// What the windows hand to assistive technology beyond the toolkit's defaults: combo
// boxes named by their label rather than their value, a widget's role where a plain
// widget would read as a filler (a window, a chart), and the colours of text that must
// stay legible on the palette in use, light or dark.

#include <QAccessible>
#include <QColor>

class QPalette;
class QWidget;

namespace Accessibility {

// Once the application object exists; again is harmless.
void Install();
// Set before the widget is first asked for (in its constructor).
void SetRole(QWidget* widget, QAccessible::Role role);
// A label's text as a name: no trailing colon.
QString NameFromLabel(const QString& label);
// True when the palette's base (where text is written) is dark.
bool IsDark(const QPalette& palette);
// A colour between the palette's text (weight 1) and base (weight 0).
QColor TextTowardBase(const QPalette& palette, double weight);
// `color`, moved toward `ink` as little as gives a contrast of at least `ratio` against
// `background` (the relative-luminance ratio, 1 to 21).
QColor Readable(const QColor& color, const QColor& background, const QColor& ink, double ratio);
// The same on the palette's base, toward its text.
QColor ReadableOn(const QPalette& palette, const QColor& color, double ratio);
// A plotted series' colour: on a dark base, moved until the line stands out at 3:1; on a
// light one, kept as chosen.
QColor SeriesColor(const QPalette& palette, const QColor& color);

} // namespace Accessibility
