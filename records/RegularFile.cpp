#include "records/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::Result RegularFile::Read(const std::string& path, std::size_t largest)
{
    Result out;
    // Non-blocking: opening a FIFO with no writer must not wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        out.status = errno == ENOENT ? Status::Missing : Status::Failed;
        out.error = errno;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.status = Status::NotRegular;
        ::close(fd);
        return out;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.status = Status::Failed;
            out.error = errno;
            out.text.clear();
            break;
        }
        if (n == 0) {
            out.status = Status::Read;
            break;
        }
        out.text.append(buffer, static_cast<std::size_t>(n));
        if (out.text.size() > largest) {
            out.status = Status::TooLarge;
            out.text.clear();
            break;
        }
    }
    ::close(fd);
    return out;
}
