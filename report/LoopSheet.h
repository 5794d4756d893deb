#pragma once
// One module's loop check as the sheet records it, and the sheet's figures as text: a point
// as a JSON line (what the shell prints), the whole check as JSON and as CSV (a row per
// point), with words fixed for scripts. No Qt: the shell writes these itself, and only the
// PDF needs a painter (LoopReport).

#include "line/LoopPlan.h"
#include "modbus/Phrase.h"

#include <cstdint>
#include <string>
#include <vector>

struct LoopSheet {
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

    // The translation context of the sheet's texts, the PDF's too.
    static constexpr const char* kContext = "LoopReport";

    // One point as a JSON object (compact, no line break).
    static std::string RowJson(const LoopSheet& sheet, const LoopPlan::Row& row);
    static std::string Json(const std::vector<LoopSheet>& sheets);
    static std::string Csv(const std::vector<LoopSheet>& sheets);
    // "sheet.pdf" -> "sheet.csv" (any other name gains the suffix).
    static std::string Beside(const std::string& pdfPath, const char* suffix);
    // The CSV and JSON beside the PDF at `pdfPath`, each written whole or not at all; an
    // empty phrase, or what could not be written and what to check.
    static Phrase WriteBeside(const std::string& pdfPath, const std::vector<LoopSheet>& sheets);
    // "无法写入 %1: ..." for `path`.
    static Phrase CannotWrite(const std::string& path);
};
