/*
 * Reads a whole regular file into memory piece by piece and sorts the outcome into a Status. The
 * type is checked on the open descriptor, not the path, so the check and the reads concern the
 * same file even if the path is replaced meanwhile. Text gathered before a failure is cleared, so
 * a partial file is not handed out.
 */
#include "records/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::Result RegularFile::Read(const std::string& path, std::size_t largest)
{
    Result out;
    // Non-blocking, so that opening a FIFO without a writer returns at once; the check
    // below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        out.error = errno;
        out.status = out.error == ENOENT ? Status::Missing : Status::Failed;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.status = Status::NotRegular;
        out.directory = S_ISDIR(st.st_mode);
        return out;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.error = errno;
            out.status = Status::Failed;
            out.text.clear();
            break;
        }
        if (n == 0) {
            out.status = Status::Read;
            break;
        }
        out.text.append(buffer, static_cast<std::size_t>(n));
        // Counted while reading, so a file that grows meanwhile is stopped too. Exactly `largest`
        // bytes still pass.
        if (out.text.size() > largest) {
            out.status = Status::TooLarge;
            out.text.clear();
            break;
        }
    }
    ::close(fd);
    return out;
}
