// The module the shell loads for the loop sheet's PDF (report/LoopPdf.h).

#include "report/LoopPdf.h"
#include "report/LoopReport.h"

#include <QGuiApplication>

#include <memory>

extern "C" __attribute__((visibility("default"))) bool DalvexWriteLoopPdf(LoopPdfCall& call)
{
    if (!call.sheets || !call.translate) {
        call.error = "no sheet";
        return false;
    }
    // The sheet needs fonts and a painter, not a screen.
    std::unique_ptr<QGuiApplication> app;
    if (!QCoreApplication::instance()) {
        static int argc = 3;
        static char name[] = "dalvex-cli", option[] = "-platform", platform[] = "offscreen";
        static char* argv[] = {name, option, platform, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const auto translate = [&](const Phrase& phrase) { return QString::fromStdString(call.translate(phrase)); };
    QString why;
    if (!LoopReport::WritePdf(QString::fromStdString(call.path), *call.sheets, translate, why)) {
        call.error = why.toStdString();
        return false;
    }
    return true;
}
