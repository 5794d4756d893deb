#pragma once
// "打印标签...": one label per verified module, on A4 sheets of 3 x 8 labels (70 x 37 mm,
// the common self-adhesive sheet): type, address (the largest), the line's name when
// given, the M1 and M2 line settings, the date, and a QR code holding the same as one
// short line of text, so a phone in the cabinet reads what the label says. Every text is
// measured with the font's metrics and shrunk, or wrapped, until it fits its cell in the
// window's language. Written with Qt's own PDF writer.

#include "line/CommissionList.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

class LabelSheet {
    Q_DECLARE_TR_FUNCTIONS(LabelSheet)
public:
    static constexpr int kColumns = 3, kRows = 8;
    static constexpr double kLabelWidthMm = 70, kLabelHeightMm = 37;

    // The labels of the verified rows in `rows`; how many, or -1 with the reason.
    // `line`: the line's name, on every label when not empty.
    static int Write(const QString& path, const std::vector<CommissionList::Row>& rows, const QString& line,
                     QString& error);
    // What a label's QR code holds: "KTQ-8I;A=5;M1=RTU 19200 Odd;M2=RTU 9600 Even;L=Line 3;D=2026-12-18"
    // (L= left out without a line name).
    static QString QrText(const CommissionList::Row& row, const QString& line);
};
