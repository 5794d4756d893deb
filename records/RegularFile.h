#pragma once
// Reading a small text file a user names: only a regular file (a FIFO or a device would
// block or never end), and only up to a limit (anything far larger is some other file).
// The caller words the outcome. Plain C++.

#include <cstddef>
#include <string>

class RegularFile {
public:
    enum class Status { Read, Missing, NotRegular, TooLarge, Failed };
    struct Result {
        Status status = Status::Missing;
        std::string text;
        int error = 0;          // errno for Failed
        bool directory = false; // NotRegular: a folder, the likeliest slip of a path
    };
    static Result Read(const std::string& path, std::size_t largest);
};
