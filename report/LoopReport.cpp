/*
 * Draws the check of each module on A4 pages through QPdfWriter and QPainter, and has LoopSheet
 * write the CSV and JSON beside the PDF. WritePdf works downwards with a running `y` in
 * millimetres: the text helper draws at the current `y`, the code around it moves `y` on, and
 * newPage puts it back to the top. Page turns millimetres into the writer's dots, so the
 * resolution must be set before a Page is made. Each sheet starts on a fresh page and runs through
 * title, facts, channel tables, summary and signature lines.
 */
#include "report/LoopReport.h"

#include "module/KtqModule.h"
#include "records/ModuleList.h"
#include "records/ReadingLog.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The page in millimetres, drawn at the writer's resolution.
class Page {
public:
    // A resolution is in dots per inch: at 300, a millimetre is 300 / 25.4, about 11.8 dots, and a
    // 5.2 mm row about 61.
    explicit Page(const QPdfWriter& pdf) : m_dots(pdf.resolution() / 25.4) {}
    double Dots(double mm) const { return mm * m_dots; }
    QRectF Rect(double x, double y, double w, double h) const { return {Dots(x), Dots(y), Dots(w), Dots(h)}; }

private:
    double m_dots;
};

// 18 + 174 = 192, which leaves the same 18 mm on the right of a 210 mm page. The table's columns
// add up to kWidth too, so a change to one needs a change to the other.
constexpr double kLeft = 18, kWidth = 174, kTop = 16, kBottom = 282; // A4, mm
constexpr double kRow = 5.2;
// The table's columns: point, expected, measured, engineering, error, verdict (mm).
constexpr double kColumns[] = {18, 30, 30, 36, 28, 32};

} // namespace

QString LoopReport::Beside(const QString& pdfPath, const char* suffix)
{
    return QString::fromStdString(LoopSheet::Beside(pdfPath.toStdString(), suffix));
}

bool LoopReport::WriteAll(const QString& pdfPath, const std::vector<Sheet>& sheets, const Translate& tr,
                          QString& error)
{
    // The PDF goes first: when it fails, neither of the other files is touched. When one of those
    // fails, the PDF already written stays.
    if (!WritePdf(pdfPath, sheets, tr, error))
        return false;
    if (const Phrase unwritten = LoopSheet::WriteBeside(pdfPath.toStdString(), sheets); !unwritten.Empty()) {
        error = tr(unwritten);
        return false;
    }
    return true;
}

bool LoopReport::WritePdf(const QString& path, const std::vector<Sheet>& sheets, const Translate& tr, QString& error)
{
    // Looks up a source text in this class's context. Phrases made elsewhere, such as a parity
    // name, carry their own and go straight to `tr`.
    const auto T = [&](const char* source, std::vector<Phrase> args = {}) {
        return tr(Phrase(kContext, source, std::move(args)));
    };
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the origin is the corner of the paper, so the layout constants count from
    // its edge.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pdf.setResolution(300);
    pdf.setTitle(T(QT_TRANSLATE_NOOP("LoopReport", "回路校验记录")));
    pdf.setCreator(QStringLiteral("Dalvex"));
    QPainter painter;
    // Beginning to paint opens the file, so a path that cannot be written shows up here.
    if (!painter.begin(&pdf)) {
        error = tr(LoopSheet::CannotWrite(path.toStdString()));
        return false;
    }
    const Page page(pdf);
    // Latin text from a Latin face, the rest from a Simplified Chinese one: a CJK face
    // chosen for everything (as a Chinese locale does) loses the digits' text in the PDF,
    // and a Japanese one draws the hanzi in Japanese forms.
    QFont base = painter.font();
    base.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    base.setStyleHint(QFont::SansSerif);
    QFont title = base, body = base, bold = base;
    title.setPointSizeF(15);
    title.setBold(true);
    body.setPointSizeF(9);
    bold.setPointSizeF(9.5);
    bold.setBold(true);
    const QPen ink(Qt::black, page.Dots(0.2));
    const QColor pass(0, 110, 40), fail(190, 0, 0), none(110, 110, 110);

    double y = kTop;
    // Draws in a box one row high at the current `y` and leaves `y` alone, so several cells can
    // share a row.
    const auto text = [&](double x, double w, const QString& s, const QFont& font, int align = Qt::AlignLeft,
                          const QColor& colour = Qt::black) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(page.Rect(x, y, w, kRow), align | Qt::AlignVCenter, s);
    };
    const auto line = [&](double x0, double x1, double at) {
        painter.setPen(ink);
        painter.drawLine(QPointF(page.Dots(x0), page.Dots(at)), QPointF(page.Dots(x1), page.Dots(at)));
    };
    bool first = true;
    // The writer starts with a page of its own, so the first call only resets `y`; asking for
    // another then would leave a blank page in front.
    const auto newPage = [&] {
        if (!first)
            pdf.newPage();
        first = false;
        y = kTop;
    };

    for (const Sheet& s : sheets) {
        newPage();
        painter.setFont(title);
        painter.setPen(Qt::black);
        painter.drawText(page.Rect(kLeft, y, kWidth, 9), Qt::AlignLeft | Qt::AlignVCenter,
                         T(QT_TRANSLATE_NOOP("LoopReport", "回路校验记录")));
        y += 11;
        const QString type = QString::fromLatin1(KtqModule::TypeName(static_cast<KtqModule::Type>(s.type)));
        const QString lineText = Q(s.port) + QStringLiteral(", ") + QString::number(s.baud) + QLatin1Char(' ') +
                                 tr(KtqModule::ParityName(s.parity));
        char tolerance[32];
        std::snprintf(tolerance, sizeof tolerance, "± %g %%", s.tolerance);
        // The date keeps the first 19 characters of the timestamp: 2024-05-01T10:00:00.123+08:00
        // is printed as 2024-05-01 10:00:00.
        const std::pair<QString, QString> facts[] = {
            {T(QT_TRANSLATE_NOOP("LoopReport", "模块")), type},
            {T(QT_TRANSLATE_NOOP("LoopReport", "地址")), QString::number(s.address)},
            {T(QT_TRANSLATE_NOOP("LoopReport", "线路")), lineText},
            {T(QT_TRANSLATE_NOOP("LoopReport", "日期")), Q(ReadingLog::Timestamp(s.timeMs).substr(0, 19)).replace('T', ' ')},
            {T(QT_TRANSLATE_NOOP("LoopReport", "校验人")), Q(s.technician)},
            {T(QT_TRANSLATE_NOOP("LoopReport", "校验仪编号")), Q(s.calibrator)},
            {T(QT_TRANSLATE_NOOP("LoopReport", "允差")), T(QT_TRANSLATE_NOOP("LoopReport", "%1 量程"), {std::string(tolerance)})},
        };
        // Two facts to a row: even ones start at 18 mm, odd ones at 18 + 87 = 105 mm. `y` moves on
        // after an odd one or the last, so seven facts take four rows.
        for (std::size_t k = 0; k < std::size(facts); ++k) {
            const double x = kLeft + (k % 2) * (kWidth / 2);
            text(x, 28, facts[k].first, bold);
            text(x + 28, kWidth / 2 - 30, facts[k].second, body);
            if (k % 2 == 1 || k + 1 == std::size(facts))
                y += kRow;
        }
        y += 3;

        // Tables follow the order of the sheet's channels, with the points of each in the order of
        // its rows; a channel without points gets no heading either.
        for (const ChannelEntry& entry : s.channels) {
            std::vector<const LoopPlan::Row*> rows;
            for (const LoopPlan::Row& r : s.rows)
                if (r.channel == entry.channel)
                    rows.push_back(&r);
            if (rows.empty())
                continue;
            // The two extra rows are the channel line and the column heads, the 4 mm the gap
            // below: eight points need 5.2 * 10 + 4 = 56 mm. A table that would end below 282 - 40
            // = 242 mm moves to a new page, heading and all.
            const double needed = kRow * static_cast<double>(rows.size() + 2) + 4;
            if (y + needed > kBottom - 40)
                newPage();
            const QString range = QString::fromStdString(LoopPlan::Fixed(entry.scale.low) + " … " +
                                                         LoopPlan::Fixed(entry.scale.high) + " " + entry.scale.unit);
            text(kLeft, kWidth, Q(ChannelMap::ChannelName(entry.channel)) + QStringLiteral("   ") + Q(entry.tag) +
                                    QStringLiteral("   ") + QString::fromLatin1(ChannelScale::SignalName(entry.scale.signal)) +
                                    QStringLiteral("   ") + range,
                 bold);
            y += kRow;
            const QString heads[] = {
                T(QT_TRANSLATE_NOOP("LoopReport", "点 %")),
                T(QT_TRANSLATE_NOOP("LoopReport", "期望 (%1)"), {LoopPlan::SignalUnitText(entry.scale.signal)}),
                T(QT_TRANSLATE_NOOP("LoopReport", "实测 (%1)"), {LoopPlan::SignalUnitText(entry.scale.signal)}),
                T(QT_TRANSLATE_NOOP("LoopReport", "工程值 (%1)"), {entry.scale.unit}),
                T(QT_TRANSLATE_NOOP("LoopReport", "误差 (% 量程)")),
                T(QT_TRANSLATE_NOOP("LoopReport", "结论")),
            };
            double x = kLeft;
            for (std::size_t c = 0; c < std::size(heads); ++c) {
                // Each cell is 2 mm narrower than its column, which keeps neighbours apart.
                // Figures are right-aligned so their digits line up; the verdict is words and goes
                // left.
                text(x, kColumns[c] - 2, heads[c], bold, c + 1 == std::size(heads) ? Qt::AlignLeft : Qt::AlignRight);
                x += kColumns[c];
            }
            y += kRow;
            line(kLeft, kLeft + kWidth, y);
            for (const LoopPlan::Row* r : rows) {
                // Any verdict other than Pass or Fail is drawn in grey.
                const QColor colour = r->result.verdict == LoopCapture::Verdict::Pass   ? pass
                                      : r->result.verdict == LoopCapture::Verdict::Fail ? fail
                                                                                          : none;
                QString verdict = tr(LoopPlan::VerdictText(r->result.verdict));
                if (r->result.taken)
                    verdict += T(QT_TRANSLATE_NOOP("LoopReport", " (手动)"));
                if (!r->reached)
                    verdict += T(QT_TRANSLATE_NOOP("LoopReport", " (未进行)"));
                // In the order of `heads` and kColumns. A missing value is a dash, so a point
                // without a measurement is not taken for a zero, and a positive error gets an
                // explicit plus.
                const QString cells[] = {
                    QString::number(r->percent),
                    Q(LoopPlan::Fixed(r->expected)),
                    r->result.measured ? Q(LoopPlan::Fixed(*r->result.measured)) : QStringLiteral("—"),
                    r->engineering ? Q(LoopPlan::Fixed(*r->engineering)) : QStringLiteral("—"),
                    r->result.error ? (*r->result.error > 0 ? QStringLiteral("+") : QString()) +
                                          Q(LoopPlan::Fixed(*r->result.error))
                                    : QStringLiteral("—"),
                    verdict,
                };
                x = kLeft;
                for (std::size_t c = 0; c < std::size(cells); ++c) {
                    const bool last = c + 1 == std::size(cells);
                    // The verdict is shifted by 4 mm, because the right-aligned error beside it
                    // ends just 2 mm before the column does.
                    text(last ? x + 4 : x, kColumns[c] - 2, cells[c], body, last ? Qt::AlignLeft : Qt::AlignRight,
                         last ? colour : QColor(Qt::black));
                    x += kColumns[c];
                }
                y += kRow;
            }
            line(kLeft, kLeft + kWidth, y);
            y += 4;
        }

        // What follows takes 2 + 5.2 + 5.2 + 12 mm down to the signature lines and 6.2 mm for
        // their captions, 30.6 mm in all, so the 40 mm kept free hold it on one page.
        if (y > kBottom - 40)
            newPage();
        const LoopPlan::Summary sum = LoopPlan::Summarize(s.rows);
        y += 2;
        text(kLeft, kWidth, tr(LoopPlan::SummaryText(s.rows)), bold);
        y += kRow;
        // A point not applied counts against the sheet just as a failed one does, and a sheet
        // without rows does not pass: five passes and one point not applied give the red line.
        const bool allPass = sum.fail == 0 && sum.notApplied == 0 && !s.rows.empty();
        text(kLeft, kWidth,
             allPass ? T(QT_TRANSLATE_NOOP("LoopReport", "结论: 全部合格"))
                     : T(QT_TRANSLATE_NOOP("LoopReport", "结论: 未全部合格")),
             bold, Qt::AlignLeft, allPass ? pass : fail);
        y += kRow + 12;
        const QString signs[] = {T(QT_TRANSLATE_NOOP("LoopReport", "校验人签字")),
                                 T(QT_TRANSLATE_NOOP("LoopReport", "审核人签字")),
                                 T(QT_TRANSLATE_NOOP("LoopReport", "日期"))};
        // Three columns of 58 mm, each with a 50 mm line to sign on.
        const double each = kWidth / 3;
        for (std::size_t k = 0; k < std::size(signs); ++k) {
            const double x = kLeft + static_cast<double>(k) * each;
            line(x, x + each - 8, y);
            // `text` draws at the shared `y`, so it is lowered for the caption and then put back,
            // which keeps the three lines level.
            const double keep = y;
            y += 1;
            text(x, each - 8, signs[k], body);
            y = keep;
        }
    }
    if (sheets.empty())
        newPage();
    // Ending the painter completes the file, so writing can still fail after everything was drawn.
    if (!painter.end()) {
        error = tr(LoopSheet::CannotWrite(path.toStdString()));
        return false;
    }
    return true;
}
