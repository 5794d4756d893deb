#include "commission/LabelSheet.h"

#include "records/ModuleList.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr double kLabelWidthMm = 70, kLabelHeightMm = 37;

} // namespace

int LabelSheet::Write(const QString& path, const std::vector<CommissionList::Row>& rows, QString& error)
{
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
    const double dotsPerMm = pdf.resolution() / 25.4;
    const QSizeF page = pdf.pageLayout().fullRectPoints().size() * (pdf.resolution() / 72.0);
    // The grid centred on the sheet.
    const double left = (page.width() - kColumns * kLabelWidthMm * dotsPerMm) / 2;
    const double top = (page.height() - kRows * kLabelHeightMm * dotsPerMm) / 2;
    QFont big = painter.font(), small = painter.font();
    big.setPointSizeF(16);
    big.setBold(true);
    small.setPointSizeF(9);
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const std::size_t onPage = k % (kColumns * kRows);
        if (k > 0 && onPage == 0)
            pdf.newPage();
        const CommissionList::Row& r = *labels[k];
        const QRectF cell(left + static_cast<double>(onPage % kColumns) * kLabelWidthMm * dotsPerMm,
                          top + static_cast<double>(onPage / kColumns) * kLabelHeightMm * dotsPerMm,
                          kLabelWidthMm * dotsPerMm, kLabelHeightMm * dotsPerMm);
        const QRectF inner = cell.adjusted(4 * dotsPerMm, 3 * dotsPerMm, -4 * dotsPerMm, -3 * dotsPerMm);
        const char* type = ModuleList::TypeCode(r.type);
        painter.setFont(big);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                         tr("KTQ-%1  地址 %2").arg(QString::fromLatin1(type ? type : "?")).arg(r.address));
        painter.setFont(small);
        const QString lines = QStringLiteral("M1 %1\nM2 %2\n%3")
                                  .arg(QString::fromStdString(CommissionList::PortText(r.m1)),
                                       QString::fromStdString(CommissionList::PortText(r.m2)),
                                       QString::fromStdString(r.time.substr(0, 10)));
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, lines);
    }
    if (!painter.end() || !QFile::exists(path)) {
        error = tr("无法写入 %1: 请检查文件夹是否存在且可写").arg(path);
        return -1;
    }
    return static_cast<int>(labels.size());
}
