/*
 * Judges what stands at a path by its mode bits and hands out descriptors of plain files only. The
 * look by name uses lstat, so a link is judged as itself; the opened descriptor then goes through
 * the same test again, because the name may have come to stand for something else in between.
 */
#include "plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::plain_file {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "not a plain file";
}

}  // namespace

// Any lstat error gives nothing too, so an empty answer does not prove that a readable file is
// there.
std::optional<std::string> other_kind(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (const char* kind = kind_of(st.st_mode)) return std::string(kind);
    return std::nullopt;
}

Opened open_for_reading(const std::string& path) {
    Opened out;
    auto refuse = [&](const char* kind) {
        if (out.fd >= 0) ::close(out.fd);
        out.fd = -1;
        out.kind = kind;
        return out;
    };
    auto fail = [&] {
        // Taken before close, which may set errno itself.
        out.error = errno;
        out.absent = out.error == ENOENT;
        if (out.fd >= 0) ::close(out.fd);
        out.fd = -1;
        return out;
    };
    // Looked at first, so that a device or a FIFO is never opened at all.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail();
    if (const char* kind = kind_of(st.st_mode)) return refuse(kind);
    out.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // O_NOFOLLOW makes open fail with ELOOP on a link.
    if (out.fd < 0) return errno == ELOOP ? refuse("a symbolic link") : fail();
    if (::fstat(out.fd, &st) != 0) return fail();
    if (const char* kind = kind_of(st.st_mode)) return refuse(kind);
    const int flags = ::fcntl(out.fd, F_GETFL);
    if (flags >= 0) ::fcntl(out.fd, F_SETFL, flags & ~O_NONBLOCK);
    return out;
}

}  // namespace platform::plain_file
