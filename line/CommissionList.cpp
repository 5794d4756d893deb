#include "line/CommissionList.h"

#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "records/ModuleList.h"
#include "records/ReadingLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr const char* kParityWords[] = {"None", "Even", "Odd"};
constexpr std::size_t kFields = 5 + KtqModule::kChannels + 2;

// A CSV line in fields, quotes undone; nothing for an unclosed quote.
std::optional<std::vector<std::string>> Split(const std::string& line)
{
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

std::optional<ConfigProbes::PortSetup> ParsePort(const std::string& text)
{
    std::istringstream in(text);
    std::string mode, parity;
    long rate = 0;
    if (!(in >> mode >> rate >> parity))
        return std::nullopt;
    ConfigProbes::PortSetup p;
    if (mode == "RTU")
        p.mode = 1;
    else if (mode == "ASCII")
        p.mode = 0;
    else
        return std::nullopt;
    p.baud = -1;
    for (int k = 0; k < ModuleSearch::kBaudCount; ++k)
        if (static_cast<long>(ModuleSearch::BaudRate(k)) == rate)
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
    const bool known = port.parity >= 0 && port.parity < ModuleSearch::kParityCount;
    return std::string(port.mode == 0 ? "ASCII " : "RTU ") + std::to_string(ModuleSearch::BaudRate(port.baud)) +
           " " + (known ? kParityWords[port.parity] : "?");
}

const char* CommissionList::VerdictWord(Verdict verdict)
{
    return verdict == Verdict::Verified ? "verified" : "failed";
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
    std::string line = ReadingLog::Field(row.time) + ',' + std::to_string(row.address) + ',' + (type ? type : "") +
                       ',' + PortText(row.m1) + ',' + PortText(row.m2);
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        line += ',';
        if (row.values)
            line += KtqModule::FormatDisplayed((*row.values)[static_cast<std::size_t>(k)]);
    }
    return line + ',' + VerdictWord(row.verdict) + ',' + ReadingLog::Field(row.note) + '\n';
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
    char* end = nullptr;
    const long address = std::strtol(f[1].c_str(), &end, 10);
    if (f[1].empty() || *end != '\0' || address < 1 || address > ModuleSearch::kLastAddress) {
        error = "address '" + f[1] + "' is not 1 to 247";
        return std::nullopt;
    }
    row.address = static_cast<std::uint8_t>(address);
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
    if (verdict == "verified")
        row.verdict = Verdict::Verified;
    else if (verdict == "failed")
        row.verdict = Verdict::Failed;
    else {
        error = "verdict '" + verdict + "' is neither verified nor failed";
        return std::nullopt;
    }
    if (row.verdict == Verdict::Verified) {
        std::array<double, 8> values{};
        for (int k = 0; k < KtqModule::kChannels; ++k)
            values[static_cast<std::size_t>(k)] = std::strtod(f[5 + static_cast<std::size_t>(k)].c_str(), nullptr);
        row.values = values;
    }
    row.note = f.back();
    return row;
}

bool CommissionList::Open(const std::string& path, std::string& error)
{
    Close();
    m_rows.clear();
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream s;
            s << in.rdbuf();
            text = s.str();
        }
    }
    // A row cut short by a crash is no row: the file goes on after the last whole line.
    const std::size_t whole = text.empty() ? 0 : text.rfind('\n') + 1;
    if (whole < text.size()) {
        if (::truncate(path.c_str(), static_cast<off_t>(whole)) != 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        text.resize(whole);
    }
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1) {
            if (line + '\n' != Header()) {
                error = path + ": not a commissioning list (its first line is not " +
                        Header().substr(0, Header().size() - 1) + ")";
                return false;
            }
            continue;
        }
        if (line.empty())
            continue;
        std::string why;
        const auto row = Parse(line, why);
        if (!row) {
            error = path + ":" + std::to_string(number) + ": " + why;
            m_rows.clear();
            return false;
        }
        m_rows.push_back(*row);
    }
    m_file = std::fopen(path.c_str(), "ae");
    if (!m_file) {
        error = path + ": " + std::strerror(errno);
        m_rows.clear();
        return false;
    }
    m_path = path;
    if (text.empty()) {
        const std::string header = Header();
        if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size() || std::fflush(m_file) != 0) {
            error = path + ": " + std::strerror(errno ? errno : EIO);
            Close();
            return false;
        }
    }
    return true;
}

void CommissionList::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool CommissionList::Append(const Row& row, std::string& error)
{
    m_rows.push_back(row);
    if (!m_file)
        return true;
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

std::size_t CommissionList::Verified() const
{
    std::size_t n = 0;
    for (const Row& r : m_rows)
        n += r.verdict == Verdict::Verified;
    return n;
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
    return static_cast<std::uint8_t>(std::min<int>(highest + 1, ModuleSearch::kLastAddress));
}
