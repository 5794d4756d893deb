#pragma once
// A small file the programs keep (a module list, a commissioning list) read whole, and
// only when it is a regular file of bounded size: a FIFO would block in open and a
// device may never end. Never blocks on the file itself; errors are values.

#include <cstddef>
#include <string>

class RegularFile {
public:
    enum class Status {
        Read,       // `text` holds the whole file
        Missing,    // no such file
        NotRegular, // a FIFO, a device, a directory
        TooLarge,   // more than the largest asked for
        Failed,     // could not be opened or read: `error` is errno
    };
    struct Result {
        Status status = Status::Missing;
        std::string text;
        int error = 0;
    };
    static Result Read(const std::string& path, std::size_t largest);
};
