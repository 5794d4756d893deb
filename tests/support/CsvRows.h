#pragma once
// The rows of a CSV file as the monitor's recordings are read back: fields split at
// commas outside quotes, quotes dropped.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class CsvRows {
public:
    using Rows = std::vector<std::vector<std::string>>;

    static Rows Parse(const std::string& text)
    {
        Rows rows;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::string field;
            bool quoted = false;
            for (char c : line) {
                if (c == '"')
                    quoted = !quoted;
                else if (c == ',' && !quoted) {
                    fields.push_back(field);
                    field.clear();
                } else
                    field += c;
            }
            fields.push_back(field);
            rows.push_back(fields);
        }
        return rows;
    }
    static Rows Read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return Parse(s.str());
    }
};
