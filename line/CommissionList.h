#pragma once
// The list a commissioning run keeps: one row per module that was sent its address,
// verified or not. On disk as CSV in the monitor's recording conventions (local time
// with its offset, the values as the tables show them, fields quoted when needed):
//
//   time,address,type,M1,M2,AI0,...,AI7,verdict,note
//   2026-12-18T10:00:00.123+08:00,3,8I,RTU 9600 Even,RTU 9600 Even,4,8,...,verified,
//
// Every row is appended and flushed as it comes, so a crash, a signal or a pulled cable
// loses nothing; reopening the file continues it. Plain C++; errors are texts.

#include "line/ConfigProbes.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CommissionList {
public:
    enum class Verdict { Verified, Failed };
    struct Row {
        std::string time; // as the file has it
        std::uint8_t address = 0;
        int type = 0; // KtqModule::Type
        ConfigProbes::PortSetup m1, m2;
        std::optional<std::array<double, 8>> values; // verified: the values read there
        Verdict verdict = Verdict::Failed;
        std::string note; // why it failed, in the source language
    };

    CommissionList() = default;
    ~CommissionList();
    CommissionList(const CommissionList&) = delete;
    CommissionList& operator=(const CommissionList&) = delete;

    // Continues the list at `path` (made with its header when missing): its rows are
    // read first; a last line the file did not finish is cut off. False with a reason
    // for a file that is no such list.
    bool Open(const std::string& path, std::string& error);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }

    // The row in memory and, when a file is open, on disk; false with a reason when the
    // file refused it (the row stays in memory, the file is closed).
    bool Append(const Row& row, std::string& error);

    const std::vector<Row>& Rows() const { return m_rows; }
    std::size_t Verified() const;
    bool Holds(std::uint8_t address) const;
    // The first address from `first` on that no row holds and `taken` does not name;
    // nothing when none is left up to 247.
    std::optional<std::uint8_t> NextFree(std::uint8_t first, const std::set<std::uint8_t>& taken) const;
    // Where a run starts unless told: one above the highest address listed, else 1.
    std::uint8_t DefaultFirst() const;

    static std::string Header();
    static std::string Line(const Row& row);
    // Nothing and a reason for a line that is no row.
    static std::optional<Row> Parse(const std::string& line, std::string& error);
    // "RTU 9600 Even".
    static std::string PortText(const ConfigProbes::PortSetup& port);
    static const char* VerdictWord(Verdict verdict); // "verified", "failed"

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::vector<Row> m_rows;
};
