#pragma once
// The list a commissioning run keeps: one row per module that was sent its address,
// verified or not. On disk as CSV in the monitor's recording conventions (local time
// with its offset, the values as the tables show them, fields quoted when needed):
//
//   time,address,type,M1,M2,AI0,...,AI7,verdict,note
//   2026-12-18T10:00:00.123+08:00,3,8I,RTU 9600 Even,RTU 9600 Even,4,8,...,verified,
//
// A journal: before a module is sent its frame, a row "sent" for its address is on disk
// (synced); its verdict then takes that row's place, the file replaced whole (or the row
// goes, when the frame did not go out after all). A run cut anywhere leaves the
// "sent" row, and its address is never given again. Reading a file recognises it whole
// before anything is written to it; a spreadsheet's save (byte-order mark, CRLF, quoted
// fields) is a list as well. Plain C++; errors are texts.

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
    // Sent: the frame is going out, no verdict yet. Withdrawn: the frame did not go
    // out after all; the address is free again.
    enum class Verdict { Verified, Failed, Sent, Withdrawn };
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

    // A list is a few hundred rows; anything far larger is some other file.
    static constexpr std::size_t kLargest = 4 * 1024 * 1024;

    // Continues the list at `path` (made with its header when missing or empty). Only a
    // regular file, read whole and recognised before anything is written to it: false
    // with a reason, and the file untouched, for one that cannot be read or is no such
    // list, or that lists one address twice. A last row the file did not finish (a crash
    // while writing it) is moved to `path`.aside and said in Notes().
    bool Open(const std::string& path, std::string& error);
    // What Open had to say about a list it took (rows kept aside).
    const std::vector<std::string>& Notes() const { return m_notes; }
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }

    // The row in memory and, when a file is open, on disk and synced; false with a reason
    // when the file refused it (the row stays in memory, the file is closed). A verdict
    // for an address whose row is "sent" takes that row's place.
    bool Append(const Row& row, std::string& error);

    const std::vector<Row>& Rows() const { return m_rows; }
    std::size_t Verified() const;
    // Addresses sent their frame and never verified, in the list's order.
    std::vector<std::uint8_t> Unverified() const;
    bool Holds(std::uint8_t address) const;
    // The first address from `first` on that no row holds and `taken` does not name;
    // nothing when none is left up to 247.
    std::optional<std::uint8_t> NextFree(std::uint8_t first, const std::set<std::uint8_t>& taken) const;
    // Where a run starts unless told: one above the highest address listed when there
    // is one, else 1 (and the run takes the lowest free one from there).
    std::uint8_t DefaultFirst() const;

    static std::string Header();
    static std::string Line(const Row& row);
    // Nothing and a reason for a line that is no row.
    static std::optional<Row> Parse(const std::string& line, std::string& error);
    // "RTU 9600 Even".
    static std::string PortText(const ConfigProbes::PortSetup& port);
    // A module's label as one short line, what its QR code holds:
    // "KTQ-8I;A=5;M1=RTU 19200 Odd;M2=RTU 9600 Even;L=Line 3;D=2026-12-18" (no L= without
    // a line name).
    static std::string LabelText(const Row& row, const std::string& line);
    // The longest line name a label takes.
    static constexpr std::size_t kLongestLineName = 40;
    static const char* VerdictWord(Verdict verdict); // "verified", "failed", "sent", "withdrawn"

private:
    // Into m_rows; false with a reason for an address listed twice (`line`: its line).
    // `completed`: the row took the place of a "sent" one (or withdrew it).
    bool Take(const Row& row, int line, std::string& error, bool* completed = nullptr);

    std::FILE* m_file = nullptr;
    std::string m_path;
    std::vector<Row> m_rows;
    std::vector<int> m_lines; // the line each row of m_rows was read from (0: this run)
    std::vector<std::string> m_notes;
};
