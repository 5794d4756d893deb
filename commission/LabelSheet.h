#pragma once
// "打印标签...": one label per verified module, on A4 sheets of 3 x 8 labels (70 x 37 mm,
// the common self-adhesive sheet): type, address, the M1 and M2 line settings, the date.
// Written with Qt's own PDF writer.

#include "line/CommissionList.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

class LabelSheet {
    Q_DECLARE_TR_FUNCTIONS(LabelSheet)
public:
    static constexpr int kColumns = 3, kRows = 8;

    // The labels of the verified rows in `rows`; how many, or -1 with the reason.
    static int Write(const QString& path, const std::vector<CommissionList::Row>& rows, QString& error);
};
