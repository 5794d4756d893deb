/*
 * Turns the verified rows into a PDF of labels laid out on a fixed grid, filling each sheet row by
 * row. Write filters the rows, opens the writer, then for each label draws the QR square at the
 * right and stacks the text pieces in the width left beside it. Fit and HeightOf measure against
 * the PDF writer itself, so sizes chosen in the measuring pass hold when the same pieces are
 * drawn. QrText feeds the square from the same row and line name as the printed text.
 */
#include "commission/LabelSheet.h"

#include "records/ModuleList.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace {

constexpr double kQrMm = 22, kGapMm = 2;
constexpr double kLeastPoints = 6; // below this nobody reads it: wrapped instead

struct Piece {
    QString text;
    double points; // wished for
    bool bold = false;
};

QFont FontOf(const QFont& base, double points, bool bold)
{
    QFont f = base;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The largest size up to `points` at which `text` stays on one line within `width`; the
// least size when none does (it is wrapped then).
double Fit(const QFont& base, QPaintDevice* device, const Piece& piece, double points, double width)
{
    // Steps down by a quarter point, so 8 tries 8, 7.75 and on to 6.25; 6 is returned unmeasured,
    // even when the wished size is already smaller.
    for (double size = points; size > kLeastPoints; size -= 0.25)
        if (QFontMetricsF(FontOf(base, size, piece.bold), device).horizontalAdvance(piece.text) <= width)
            return size;
    return kLeastPoints;
}

double HeightOf(const QFont& font, QPaintDevice* device, const QString& text, double width)
{
    // The huge height leaves width as the only limit on wrapping. The flags must match those of
    // the drawText call in Write, or the measured and drawn heights would differ.
    return QFontMetricsF(font, device)
        .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text)
        .height();
}

void DrawQr(QPainter& painter, const QString& text, const QRectF& square)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the text. The deleter frees
    // the symbol on every return path.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    // When encoding fails the label is still printed, only without its square.
    if (!code || code->width <= 0)
        return;
    const double module = square.width() / code->width;
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                // A hair wider than a module, so no seams show between dark neighbours.
                painter.fillRect(QRectF(square.left() + x * module, square.top() + y * module, module * 1.02,
                                        module * 1.02),
                                 Qt::black);
}

} // namespace

QString LabelSheet::QrText(const CommissionList::Row& r, const QString& line)
{
    return QString::fromStdString(CommissionList::LabelText(r, line.trimmed().toStdString()));
}

int LabelSheet::Write(const QString& path, const std::vector<CommissionList::Row>& rows, const QString& line,
                      QString& error)
{
    // These point into the caller's rows, which stay unchanged throughout the call.
    std::vector<const CommissionList::Row*> labels;
    for (const CommissionList::Row& r : rows)
        if (r.verdict == CommissionList::Verdict::Verified)
            labels.push_back(&r);
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pdf.setResolution(300);
    pdf.setTitle(tr("模块标签"));
    pdf.setCreator(QStringLiteral("Dalvex"));
    QPainter painter;
    if (!painter.begin(&pdf)) {
        error = tr("无法写入 %1: 请检查文件夹是否存在且可写").arg(path);
        return -1;
    }
    // At 300 dots per inch this is about 11.81 dots per millimetre; page sizes come in points, 72
    // to the inch.
    const double dotsPerMm = pdf.resolution() / 25.4;
    const QSizeF page = pdf.pageLayout().fullRectPoints().size() * (pdf.resolution() / 72.0);
    // The grid centred on the sheet.
    const double left = (page.width() - kColumns * kLabelWidthMm * dotsPerMm) / 2;
    const double top = (page.height() - kRows * kLabelHeightMm * dotsPerMm) / 2;
    const QFont base = painter.font();
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const std::size_t onPage = k % (kColumns * kRows);
        // A new sheet starts only when a label needs it: 24 labels fill one page, and the 25th (k
        // = 24) opens the second.
        if (k > 0 && onPage == 0)
            pdf.newPage();
        const CommissionList::Row& r = *labels[k];
        // Column is the remainder and row the quotient: k = 28 gives onPage 4, so column 1, row 1
        // of the second sheet.
        const QRectF cell(left + static_cast<double>(onPage % kColumns) * kLabelWidthMm * dotsPerMm,
                          top + static_cast<double>(onPage / kColumns) * kLabelHeightMm * dotsPerMm,
                          kLabelWidthMm * dotsPerMm, kLabelHeightMm * dotsPerMm);
        const QRectF inner = cell.adjusted(4 * dotsPerMm, 3 * dotsPerMm, -4 * dotsPerMm, -3 * dotsPerMm);
        const double qr = std::min(kQrMm * dotsPerMm, inner.height());
        DrawQr(painter, QrText(r, line), QRectF(inner.right() - qr, inner.center().y() - qr / 2, qr, qr));
        // 70 mm less margins of 4 mm each side, the 22 mm square and the gap leaves 38 mm for
        // text.
        const double width = inner.width() - qr - kGapMm * dotsPerMm;

        const char* type = ModuleList::TypeCode(r.type);
        // The address must stay at index 1, since the sizing below refers to it by position.
        std::vector<Piece> pieces{{QStringLiteral("KTQ-%1").arg(QString::fromLatin1(type ? type : "?")), 10, true},
                                  {tr("地址 %1").arg(r.address), 20, true}};
        if (!line.trimmed().isEmpty())
            pieces.push_back({line.trimmed(), 8});
        pieces.push_back({QStringLiteral("M1 ") + QString::fromStdString(CommissionList::PortText(r.m1)), 8});
        pieces.push_back({QStringLiteral("M2 ") + QString::fromStdString(CommissionList::PortText(r.m2)), 8});
        pieces.push_back({QString::fromStdString(r.time.substr(0, 10)), 8});
        // Each as large as its width allows, the address the largest; then all smaller
        // together until they fit the height.
        std::vector<double> sizes(pieces.size());
        // Every pass starts again from the wished sizes, so the address is tried from 20, then 18,
        // then 16.2 points.
        for (double scale = 1; scale > 0.2; scale *= 0.9) {
            double height = 0;
            for (std::size_t i = 0; i < pieces.size(); ++i)
                sizes[i] = Fit(base, &pdf, pieces[i], pieces[i].points * scale, width);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                // Keeps the other pieces at least a point below the address, unless that would
                // take them under the least size.
                if (i != 1)
                    sizes[i] = std::min(sizes[i], std::max(kLeastPoints, sizes[1] - 1));
                height += HeightOf(FontOf(base, sizes[i], pieces[i].bold), &pdf, pieces[i].text, width);
            }
            if (height <= inner.height())
                break;
        }
        double y = inner.top();
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const QFont font = FontOf(base, sizes[i], pieces[i].bold);
            painter.setFont(font);
            const double h = HeightOf(font, &pdf, pieces[i].text, width);
            painter.drawText(QRectF(inner.left(), y, width, h), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                             pieces[i].text);
            y += h;
        }
    }
    // Ending the painter completes the document, so success is reported only after that and once
    // the file is there.
    if (!painter.end() || !QFile::exists(path)) {
        error = tr("无法写入 %1: 请检查文件夹是否存在且可写").arg(path);
        return -1;
    }
    // With no verified rows this is 0, which callers can tell from the -1 of a failure.
    return static_cast<int>(labels.size());
}
