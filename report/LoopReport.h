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

#include "line/LoopPlan.h"
#include "modbus/Phrase.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class LoopReport {
public:
    static constexpr const char* kContext = "LoopReport";
    using Translate = std::function<QString(const Phrase&)>;

    struct Sheet {
        std::string port;
        std::uint8_t address = 1;
        int type = 0;            // KtqModule::Type
        std::uint32_t baud = 9600;
        int parity = 1;          // list index: 0 none, 1 even, 2 odd
        std::int64_t timeMs = 0; // when the check began
        std::string technician;
        std::string calibrator;
        double tolerance = 0.5;  // % of span
        double settle = 2;       // seconds
        std::vector<ChannelEntry> channels;
        std::vector<LoopPlan::Row> rows;
    };

    // One point as a JSON object (compact, no line break): what the shell prints a line.
    static QByteArray RowJson(const Sheet& sheet, const LoopPlan::Row& row);
    static QByteArray Json(const std::vector<Sheet>& sheets);
    static QByteArray Csv(const std::vector<Sheet>& sheets);
    // False, with the reason in `error`, when the file could not be written.
    static bool WritePdf(const QString& path, const std::vector<Sheet>& sheets, const Translate& tr, QString& error);
    // The PDF at `pdfPath`, the CSV and JSON beside it (its name with .csv, .json).
    static bool WriteAll(const QString& pdfPath, const std::vector<Sheet>& sheets, const Translate& tr,
                         QString& error);
    // "sheet.pdf" -> "sheet.csv" (any other name gains the suffix).
    static QString Beside(const QString& pdfPath, const char* suffix);
};
