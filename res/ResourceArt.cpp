/*
 * Paints the program's icon and its About box logo with QPainter. One routine draws the icon for a
 * given size, with its shapes placed as fractions of that size; the icon set calls it once per
 * size, and the logo sets a 48-pixel copy beside the maker's name. Nothing is cached, and since
 * QPixmap is used, a QGuiApplication must exist first.
 */
#include "res/ResourceArt.h"

#include "res/DialogTemplates.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap ResourceArt::AppIconPixmap(int size)
{
    QPixmap pm(size, size);
    // A new QPixmap has undefined content; without this the corners outside the rounded tile would
    // show it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // A rounded tile with a trace climbing across it: a reading over time.
    QLinearGradient bg(0, 0, 0, s);
    bg.setColorAt(0, QColor(0x1f, 0x6f, 0xb2));
    bg.setColorAt(1, QColor(0x0b, 0x2e, 0x5a));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);

    // Faint grid lines at a quarter, half and three quarters of the height, y = 6, 12 and 18 at
    // size 24. Smaller icons go without them.
    if (size >= 24) {
        p.setPen(QPen(QColor(255, 255, 255, 60), qMax(1.0, s / 48)));
        for (int k = 1; k < 4; ++k)
            p.drawLine(QPointF(s * 0.12, s * k / 4), QPointF(s * 0.88, s * k / 4));
    }

    QPainterPath trace;
    const QPointF pts[] = {{0.12, 0.70}, {0.30, 0.70}, {0.40, 0.30}, {0.52, 0.78},
                           {0.62, 0.45}, {0.72, 0.52}, {0.86, 0.26}};
    trace.moveTo(pts[0] * s);
    for (std::size_t k = 1; k < std::size(pts); ++k)
        trace.lineTo(pts[k] * s);
    // Without this the tile's gradient would fill the area under the trace.
    p.setBrush(Qt::NoBrush);
    // The minimum keeps the trace visible: size 16 gets 1.5 rather than 1.45, size 48 about 4.4.
    p.setPen(QPen(Qt::white, qMax(1.5, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(trace);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xb3, 0x2e));
    p.drawEllipse(pts[std::size(pts) - 1] * s, s * 0.09, s * 0.09);
    return pm;
}

QIcon ResourceArt::AppIcon()
{
    QIcon icon;
    // Each size is painted for itself, not scaled.
    for (int size : {16, 24, 32, 48, 256})
        icon.addPixmap(AppIconPixmap(size));
    return icon;
}

QPixmap ResourceArt::Logo()
{
    QPixmap pm(268, 60);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The emblem is the application icon, the name set beside it.
    p.drawPixmap(6, 6, AppIconPixmap(48));

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(30);
    name.setBold(true);
    name.setLetterSpacing(QFont::PercentageSpacing, 104);
    p.setFont(name);
    p.setPen(QColor(0x0b, 0x2e, 0x5a));
    p.drawText(QRect(64, 4, 200, 36), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kMakerName));

    QFont tag(QStringLiteral("DejaVu Sans"));
    tag.setPixelSize(11);
    p.setFont(tag);
    p.setPen(QColor(0x55, 0x5f, 0x6b));
    p.drawText(QRect(66, 38, 200, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Analog input modules"));

    p.setPen(QPen(QColor(0x1f, 0x6f, 0xb2), 2));
    p.drawLine(64, 56, 262, 56);
    return pm;
}
