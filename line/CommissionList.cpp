/*
 * Keeps the list of commissioned modules in memory, one row per address at most, and in a CSV
 * file. Open checks the whole file before it writes to it, then holds it open for appending;
 * Append puts a new row through Take, the same rule Open applies, and then writes it. A row with
 * the verdict Sent is a journal entry that a later row for its address replaces or, if Withdrawn,
 * removes. m_rows and m_lines run in parallel and must change together. Without an open file
 * Append changes only the memory.
 */
#include "line/CommissionList.h"

#include "modbus/NumberText.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "records/CsvRecord.h"
#include "records/ModuleList.h"
#include "records/RegularFile.h"
#include "settings/ConfigFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>

namespace {

constexpr const char* kParityWords[] = {"None", "Even", "Odd"};
// Time, address, type, M1 and M2, then one reading per channel, then verdict and note. Header,
// Line and Parse share this order and must change together.
constexpr std::size_t kFields = 5 + KtqModule::kChannels + 2;

// A CSV line in fields, quotes undone; nothing for an unclosed quote.
std::optional<std::vector<std::string>> Split(const std::string& line)
{
    // Starting with one field means that an empty line gives one empty field and a trailing comma
    // an empty last one. The line a,"b""c", gives three fields: a, then b"c, then an empty one. A
    // carriage return is dropped outside quotes and kept inside them.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    if (quoted)
        return std::nullopt;
    return fields;
}

// Where the record that starts at `from` ends: its line break outside quotes (a note may
// hold line breaks of its own), or npos for a record the file did not finish.
std::size_t RecordEnd(const std::string& text, std::size_t from)
{
    // A doubled quote flips the state twice and leaves it as it was, so escaped quotes need no
    // case of their own.
    bool quoted = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == '\n' && !quoted)
            return i;
    }
    return std::string::npos;
}

std::optional<ConfigProbes::PortSetup> ParsePort(const std::string& text)
{
    std::istringstream in(text);
    std::string mode, rateText, parity, more;
    // Exactly three words are accepted; a fourth that can be read makes the text invalid.
    if (!(in >> mode >> rateText >> parity) || in >> more)
        return std::nullopt;
    const auto rate = NumberText::Integer(rateText);
    if (!rate)
        return std::nullopt;
    ConfigProbes::PortSetup p;
    if (mode == "RTU")
        p.mode = 1;
    else if (mode == "ASCII")
        p.mode = 0;
    else
        return std::nullopt;
    // Rate and parity are kept as indexes into the tables, not as values. The -1 survives its loop
    // when nothing matches and is refused below.
    p.baud = -1;
    for (int k = 0; k < ModuleSearch::kBaudCount; ++k)
        if (static_cast<std::int64_t>(ModuleSearch::BaudRate(k)) == *rate)
            p.baud = k;
    p.parity = -1;
    for (int k = 0; k < ModuleSearch::kParityCount; ++k)
        if (parity == kParityWords[k])
            p.parity = k;
    if (p.baud < 0 || p.parity < 0)
        return std::nullopt;
    return p;
}

} // namespace

CommissionList::~CommissionList()
{
    Close();
}

std::string CommissionList::PortText(const ConfigProbes::PortSetup& port)
{
    // Checked because parity indexes kParityWords; a value outside the table is shown as "?".
    const bool known = port.parity >= 0 && port.parity < ModuleSearch::kParityCount;
    return std::string(port.mode == 0 ? "ASCII " : "RTU ") + std::to_string(ModuleSearch::BaudRate(port.baud)) +
           " " + (known ? kParityWords[port.parity] : "?");
}

std::string CommissionList::LabelText(const Row& row, const std::string& line)
{
    const char* type = ModuleList::TypeCode(row.type);
    std::string text = std::string("KTQ-") + (type ? type : "?") + ";A=" + std::to_string(row.address) +
                       ";M1=" + PortText(row.m1) + ";M2=" + PortText(row.m2);
    // The name as one field of one line, however it was typed.
    std::string name = line.substr(0, std::min(line.size(), kLongestLineName));
    // A semicolon would start a new field and a control character could break the line, so each
    // becomes a space. Bytes from 0x80 up belong to UTF-8 characters and are left alone; without
    // the cast they could be negative and count as below 0x20.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ';')
            c = ' ';
    if (!name.empty())
        text += ";L=" + name;
    // Takes at most the first ten characters of the time; a shorter one is used whole.
    return text + ";D=" + row.time.substr(0, 10);
}

const char* CommissionList::VerdictWord(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Verified: return "verified";
    case Verdict::Failed: return "failed";
    case Verdict::Sent: return "sent";
    case Verdict::Withdrawn: return "withdrawn";
    }
    return "failed";
}

std::string CommissionList::Header()
{
    std::string header = "time,address,type,M1,M2";
    for (int k = 0; k < KtqModule::kChannels; ++k)
        header += ",AI" + std::to_string(k);
    return header + ",verdict,note\n";
}

std::string CommissionList::Line(const Row& row)
{
    const char* type = ModuleList::TypeCode(row.type);
    std::vector<std::string> fields{row.time, std::to_string(row.address), type ? type : "", PortText(row.m1),
                                    PortText(row.m2)};
    // A row without readings still gets its empty fields, because Parse refuses any line that does
    // not have kFields of them.
    for (std::size_t k = 0; k < KtqModule::kChannels; ++k)
        fields.push_back(row.values ? KtqModule::FormatDisplayed((*row.values)[k]) : std::string());
    fields.push_back(VerdictWord(row.verdict));
    fields.push_back(row.note);
    return CsvRecord::Line(fields);
}

std::optional<CommissionList::Row> CommissionList::Parse(const std::string& line, std::string& error)
{
    const auto fields = Split(line);
    if (!fields || fields->size() != kFields) {
        error = "not " + std::to_string(kFields) + " fields";
        return std::nullopt;
    }
    const std::vector<std::string>& f = *fields;
    Row row;
    row.time = f[0];
    const auto address = NumberText::Integer(f[1]);
    // The range is checked on the wide integer before the cast, as 257 would otherwise wrap to
    // address 1.
    if (!address || *address < 1 || *address > ModuleSearch::kLastAddress) {
        error = "address '" + f[1] + "' is not 1 to 247";
        return std::nullopt;
    }
    row.address = static_cast<std::uint8_t>(*address);
    row.type = -1;
    for (int t = 0; t < 3; ++t)
        if (f[2] == ModuleList::TypeCode(t))
            row.type = t;
    const auto m1 = ParsePort(f[3]), m2 = ParsePort(f[4]);
    if (row.type < 0 || !m1 || !m2) {
        error = "type or port settings not understood";
        return std::nullopt;
    }
    row.m1 = *m1;
    row.m2 = *m2;
    const std::string& verdict = f[5 + KtqModule::kChannels];
    bool known = false;
    for (Verdict v : {Verdict::Verified, Verdict::Failed, Verdict::Sent, Verdict::Withdrawn})
        if (verdict == VerdictWord(v)) {
            row.verdict = v;
            known = true;
        }
    if (!known) {
        error = "verdict '" + verdict + "' is none of verified, failed, sent, withdrawn";
        return std::nullopt;
    }
    // Only a verified row has its readings parsed; for the other verdicts these fields are not
    // looked at and values stays unset.
    if (row.verdict == Verdict::Verified) {
        std::array<double, 8> values{};
        for (std::size_t k = 0; k < values.size(); ++k) {
            // As the window shows them: digits, or NaN, +Inf, -Inf.
            const std::string& field = f[5 + k];
            // An empty field reads as 0 and is no error. NonFinite is tried only on text that is
            // not a decimal number.
            auto value = field.empty() ? std::optional<double>(0) : NumberText::Decimal(field, NumberText::Sign::Signed);
            if (!value)
                value = NumberText::NonFinite(field);
            if (!value) {
                error = "AI" + std::to_string(k) + " '" + field + "' is no reading";
                return std::nullopt;
            }
            values[k] = *value;
        }
        row.values = values;
    }
    row.note = f.back();
    return row;
}

// A row for an address held as Sent completes that entry, unless it is Sent itself; a row for any
// other held address is refused and changes nothing; a new address is added. completed is written
// only in the first case, so the caller must set it to false beforehand.
bool CommissionList::Take(const Row& row, int line, std::string& error, bool* completed)
{
    const auto held = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.address == row.address; });
    // Worked out before the erase below, which invalidates the iterator; the same index finds the
    // row's line number in m_lines.
    const std::size_t at = static_cast<std::size_t>(held - m_rows.begin());
    if (held != m_rows.end() && held->verdict == Verdict::Sent && row.verdict != Verdict::Sent) {
        // The verdict completes the journal's row.
        if (row.verdict == Verdict::Withdrawn) {
            m_rows.erase(held);
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            *held = row;
            m_lines[at] = line;
        }
        if (completed)
            *completed = true;
        return true;
    }
    if (held != m_rows.end()) {
        error = "address " + std::to_string(row.address) + " is listed twice (lines " + std::to_string(m_lines[at]) +
                " and " + std::to_string(line) + ")";
        return false;
    }
    if (row.verdict == Verdict::Withdrawn)
        return true; // nothing was sent: nothing to list
    m_rows.push_back(row);
    m_lines.push_back(line);
    return true;
}

bool CommissionList::Open(const std::string& path, std::string& error)
{
    // The former list goes before the new file is read, so a failed Open does not leave the old
    // rows behind.
    Close();
    m_rows.clear();
    m_lines.clear();
    m_notes.clear();
    const RegularFile::Result file = RegularFile::Read(path, kLargest);
    switch (file.status) {
    case RegularFile::Status::Read:
    // A missing file is no error: opening it for appending further down creates it, and an empty
    // text gets the header.
    case RegularFile::Status::Missing: break;
    case RegularFile::Status::NotRegular:
        error = path + ": not a regular file (a FIFO, a device or a folder), no commissioning list";
        return false;
    case RegularFile::Status::TooLarge:
        error = path + ": larger than " + std::to_string(kLargest / (1024 * 1024)) + " MiB, no commissioning list";
        return false;
    case RegularFile::Status::Failed: error = path + ": " + std::strerror(file.error); return false;
    }
    std::string text = file.text;
    // A spreadsheet's save starts with a byte-order mark.
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // A row the file did not finish: recognised with the rest, then kept aside.
    std::size_t whole = start;
    // Moves whole to just past the last line break outside quotes; what follows is the unfinished
    // tail. For "ab\ncd" whole is 3 and the tail is "cd"; with a final newline the tail is empty.
    for (std::size_t end = RecordEnd(text, start); end != std::string::npos; end = RecordEnd(text, end + 1))
        whole = end + 1;
    std::string cut = text.substr(whole);
    // Header() ends in a newline, which the lines taken from the file below no longer have.
    const std::string header = Header().substr(0, Header().size() - 1);
    const auto headerFields = Split(header);
    int number = 0;
    int nextLine = 1;
    std::size_t pos = start;
    const std::string notList = path + ": not a commissioning list (its first line is not " + header + ")";
    while (pos < text.size()) {
        const std::size_t end = RecordEnd(text, pos);
        const bool last = end == std::string::npos;
        std::string line = text.substr(pos, last ? std::string::npos : end - pos);
        pos = last ? text.size() : end + 1;
        number = nextLine; // where the row starts, for messages
        nextLine += 1 + static_cast<int>(std::count(line.begin(), line.end(), '\n'));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1) {
            // Compared field by field and not as text, so a header whose names were put in quotes
            // still passes.
            if (Split(line) != headerFields) {
                error = notList;
                return false;
            }
            if (last)
                cut.clear(); // a header without its newline is still the header
            continue;
        }
        if (line.empty())
            continue;
        std::string why;
        const auto row = Parse(line, why);
        if (!row) {
            // Only a one-line tail counts as cut short: a quote left open further up would
            // otherwise carry whole rows aside with it.
            if (last && !cut.empty() && line.find('\n') == std::string::npos) {
                // The note also marks that the tail has to be moved aside after the loop. It is
                // added once at most, as only the last record can get here.
                m_notes.push_back(path + ":" + std::to_string(number) + ": a row cut short, kept aside in " + path +
                                  ".aside: " + line);
                continue;
            }
            error = path + ":" + std::to_string(number) + ": " + why;
            m_rows.clear();
            m_lines.clear();
            return false;
        }
        if (last)
            cut.clear(); // a whole row that only lacks its newline
        if (!Take(*row, number, error)) {
            error = path + ": " + error;
            m_rows.clear();
            m_lines.clear();
            return false;
        }
    }
    // Recognised: now the file may be written.
    if (!m_notes.empty()) {
        // The tail is synced to the .aside file before the list is truncated, so a crash between
        // the two steps leaves it in both files and not in neither. Append mode keeps tails from
        // earlier runs.
        std::FILE* aside = std::fopen((path + ".aside").c_str(), "ae");
        const bool kept = aside && std::fwrite(cut.data(), 1, cut.size(), aside) == cut.size() &&
                          std::fputc('\n', aside) != EOF && std::fflush(aside) == 0 && ::fsync(::fileno(aside)) == 0;
        if (aside)
            std::fclose(aside);
        if (!kept || ::truncate(path.c_str(), static_cast<off_t>(whole)) != 0) {
            error = path + ".aside: " + std::strerror(errno ? errno : EIO);
            m_rows.clear();
            m_lines.clear();
            return false;
        }
        // Keeps text in step with the truncated file, because the checks below look at its length
        // and its last character.
        text.resize(whole);
    }
    m_file = std::fopen(path.c_str(), "ae");
    if (!m_file) {
        error = path + ": " + std::strerror(errno);
        m_rows.clear();
        m_lines.clear();
        return false;
    }
    m_path = path;
    std::string missing;
    // A text no longer than start is empty or holds just a byte-order mark, and either way the
    // header is still to be written.
    if (text.size() <= start)
        missing = Header();
    else if (text.back() != '\n')
        missing = "\n"; // the last row lacked its newline: the next row goes on a line of its own
    if (!missing.empty()) {
        // Cleared so that a failure which sets no errno is reported as EIO and not as some older
        // error.
        errno = 0;
        if (std::fwrite(missing.data(), 1, missing.size(), m_file) != missing.size() || std::fflush(m_file) != 0 ||
            ::fsync(::fileno(m_file)) != 0) {
            error = path + ": " + std::strerror(errno ? errno : EIO);
            Close();
            return false;
        }
    }
    return true;
}

// The rows stay in memory, so the queries still answer. Nulling the pointer lets Open and the
// destructor call this again without closing the file twice.
void CommissionList::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool CommissionList::Append(const Row& row, std::string& error)
{
    bool completed = false;
    // Runs before any writing, so a refused row does not reach the file. The 0 is given because
    // this row was not read from a line.
    if (!Take(row, 0, error, &completed))
        return false;
    if (!m_file)
        return true;
    if (completed) {
        // The journal's row becomes its verdict: the file is replaced whole (a crash
        // leaves the old one or the new), one row per module.
        std::string text = Header();
        for (const Row& r : m_rows)
            text += Line(r);
        std::string reason;
        // The handle must be closed and opened anew: it would stay on the old file after the
        // replacement, and later rows would go there and be lost.
        std::fclose(m_file);
        m_file = nullptr;
        if (!ConfigFile::Replace(m_path, text, reason) || !(m_file = std::fopen(m_path.c_str(), "ae"))) {
            // An empty reason means that the replacement worked and the reopening failed, so errno
            // tells the cause.
            error = m_path + ": " + (reason.empty() ? std::strerror(errno) : reason);
            return false;
        }
        return true;
    }
    const std::string line = Line(row);
    errno = 0;
    // Flushed and synced: the row is on disk before the next module is touched.
    if (std::fwrite(line.data(), 1, line.size(), m_file) == line.size() && std::fflush(m_file) == 0 &&
        ::fsync(::fileno(m_file)) == 0)
        return true;
    error = m_path + ": " + std::strerror(errno ? errno : EIO);
    Close();
    return false;
}

// A row still at Sent is not counted until its verdict has come.
std::size_t CommissionList::Verified() const
{
    std::size_t n = 0;
    for (const Row& r : m_rows)
        n += r.verdict == Verdict::Verified;
    return n;
}

// Lists the addresses that still wait for a verdict, in list order. Failed rows are left out,
// since they have theirs.
std::vector<std::uint8_t> CommissionList::Unverified() const
{
    std::vector<std::uint8_t> out;
    for (const Row& r : m_rows)
        if (r.verdict == Verdict::Sent)
            out.push_back(r.address);
    return out;
}

bool CommissionList::Holds(std::uint8_t address) const
{
    for (const Row& r : m_rows)
        if (r.address == address)
            return true;
    return false;
}

std::optional<std::uint8_t> CommissionList::NextFree(std::uint8_t first, const std::set<std::uint8_t>& taken) const
{
    // The search does not wrap round: with first at 240 and 240 to 247 in use there is no result,
    // even if 1 is free. A first of 0 is raised to 1.
    for (int a = std::max<int>(first, 1); a <= ModuleSearch::kLastAddress; ++a)
        if (!Holds(static_cast<std::uint8_t>(a)) && !taken.count(static_cast<std::uint8_t>(a)))
            return static_cast<std::uint8_t>(a);
    return std::nullopt;
}

std::uint8_t CommissionList::DefaultFirst() const
{
    int highest = 0;
    for (const Row& r : m_rows)
        highest = std::max<int>(highest, r.address);
    // Goes one past the highest listed address and does not fill gaps: rows 3 and 7 give 8. An
    // empty list gives 1, and so does one that reaches the last address, where 1 may itself be in
    // use; NextFree steps over such addresses.
    return static_cast<std::uint8_t>(highest < ModuleSearch::kLastAddress ? highest + 1 : 1);
}
