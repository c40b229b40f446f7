// Things other than a plain file (a FIFO, a device, a socket, a folder) made
// where a test wants one, for tests that a file the game keeps is refused
// when something else stands in its place, and left as it was.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace testing_support {

// What stands at `path`, as lstat() sees it (0: nothing).
inline mode_t kind_at(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Each makes its kind at `path` (the folder it is in, `dir`, is for makers
// that put more there); false when this machine does not let the test make
// it (a device needs root).
inline bool make_fifo(const std::string& path, const std::filesystem::path& = {}) {
    return ::mkfifo(path.c_str(), 0644) == 0;
}
inline bool make_device(const std::string& path, const std::filesystem::path& = {}) {
    return ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;  // what /dev/null is
}
inline bool make_socket(const std::string& path, const std::filesystem::path& = {}) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return made;
}
inline bool make_folder(const std::string& path, const std::filesystem::path& = {}) {
    return std::filesystem::create_directory(path);
}

// A writer come and gone at the FIFO `path` lets an open stuck on it go.
inline void release_fifo(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

}  // namespace testing_support
