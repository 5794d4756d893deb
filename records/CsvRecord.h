#pragma once
// How every CSV file the programs write puts a record down (the reading log, the
// commissioning list, the channel map, the loop sheet, the trend's export): fields
// joined by commas, a record ended by "\n". A field is quoted, its quotes doubled,
// when it holds a comma, a quote or a line break, or starts or ends with a blank that
// a reader would otherwise be free to trim; any other field is written as it is.

#include <string>
#include <string_view>
#include <vector>

class CsvRecord {
public:
    static std::string Field(std::string_view text);
    // The fields joined by commas, without the record's end.
    static std::string Fields(const std::vector<std::string>& fields);
    // One record: the fields and "\n".
    static std::string Line(const std::vector<std::string>& fields);
};
