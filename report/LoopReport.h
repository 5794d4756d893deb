#pragma once
// The loop sheet a technician signs: for each module checked, one page (more only when
// its channels do not fit) with the module, its address, the line, the date, who checked
// it with which calibrator and to what tolerance; a table per channel (tag, signal,
// range, and per point the expected and measured signal, the engineering value, the
// error in % of span and the verdict, in colour and in words); a summary; lines to sign.
// The same figures as CSV (a row per point) and JSON, whose words are fixed for scripts.
//
// Texts come through the caller's translation, so the shell (its own catalogue) and the
// windows (Qt's) print the sheet in their language. Needs a QGuiApplication for the PDF.

#include "modbus/Phrase.h"
#include "report/LoopSheet.h"

#include <QString>

#include <functional>
#include <vector>

class LoopReport {
public:
    static constexpr const char* kContext = LoopSheet::kContext;
    using Translate = std::function<QString(const Phrase&)>;

    // The sheet as checked (report/LoopSheet.h), and its texts' context.
    using Sheet = LoopSheet;

    // False, with the reason in `error`, when the file could not be written.
    static bool WritePdf(const QString& path, const std::vector<Sheet>& sheets, const Translate& tr, QString& error);
    // The PDF at `pdfPath`, the CSV and JSON beside it (its name with .csv, .json).
    static bool WriteAll(const QString& pdfPath, const std::vector<Sheet>& sheets, const Translate& tr,
                         QString& error);
    // "sheet.pdf" -> "sheet.csv" (any other name gains the suffix).
    static QString Beside(const QString& pdfPath, const char* suffix);
};
