/*
 * Opens a file once, checks its type and size through the descriptor, then reads it into the
 * caller's container. One template serves both the string and the byte vector form, and failures
 * come back as a problem code with a message.
 */
#include "platform/engine/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv {
namespace {

template <class Bytes>
FileProblem ReadWhole(const std::filesystem::path& path, size_t maxBytes, Bytes& bytes,
                      std::string& error) {
    auto fail = [&](FileProblem p, const std::string& why) {
        error = path.string() + ": " + why;
        return p;
    };
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(errno == ENOENT ? FileProblem::Missing : FileProblem::Unreadable,
                    std::strerror(errno));
    struct stat st {};
    // Asking the descriptor, not the path, means the file checked is the one read, even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // Saved because close may overwrite errno.
        int e = errno;
        ::close(fd);
        return fail(FileProblem::Unreadable, std::strerror(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(FileProblem::NotRegular, "not a regular file");
    }
    // A file of exactly `maxBytes` is accepted.
    if (uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return fail(FileProblem::TooLarge, std::to_string(st.st_size) +
                                               " bytes, more than the limit of " +
                                               std::to_string(maxBytes));
    }
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    // A file growing while read is cut at the size it had, never past the limit.
    while (done < bytes.size()) {
        // A read may deliver less than asked, so each pass continues after the bytes already
        // there.
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return fail(FileProblem::Unreadable, std::strerror(e));
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    // Drops the unread tail when the file shrank: sized at 100 bytes but ending at 60, it yields
    // 60.
    bytes.resize(done);
    return FileProblem::None;
}

}  // namespace

FileText ReadRegularFile(const std::filesystem::path& path, size_t maxBytes) {
    FileText r;
    std::string bytes;
    r.problem = ReadWhole(path, maxBytes, bytes, r.error);
    // On failure the optional stays unset; an empty file gives a set, empty string.
    if (r.problem == FileProblem::None)
        r.bytes = std::move(bytes);
    return r;
}

FileProblem ReadRegularFileInto(const std::filesystem::path& path, size_t maxBytes,
                                std::vector<uint8_t>& bytes, std::string& error) {
    return ReadWhole(path, maxBytes, bytes, error);
}

}  // namespace zv
