/*
 * Opens a screenshot's file in stages: the name is checked as text, the folder is opened, and the
 * file is opened relative to that folder and checked again through its own descriptor before it is
 * emptied. The object owns both descriptors. A refusal or failure closes them and returns an
 * object that holds only the error. After writing, the caller ends with finish or discard; the
 * destructor alone closes the file but leaves it on disk.
 */
#include "platform/runtime/screenshot_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace platform {

// The source is left with -1 in both descriptors, so its destructor closes nothing that now
// belongs here.
ScreenshotFile::ScreenshotFile(ScreenshotFile&& o) noexcept
    : dir_(std::exchange(o.dir_, -1)),
      fd_(std::exchange(o.fd_, -1)),
      name_(std::move(o.name_)),
      path_(std::move(o.path_)),
      error_(std::move(o.error_)) {}

ScreenshotFile::~ScreenshotFile() { close_all(); }

void ScreenshotFile::close_all() {
    if (fd_ >= 0) ::close(fd_);
    if (dir_ >= 0) ::close(dir_);
    fd_ = dir_ = -1;
}

ScreenshotFile ScreenshotFile::open(const std::string& folder_given, const std::string& file) {
    ScreenshotFile f;
    const std::string folder = folder_given.empty() ? "." : folder_given;
    auto refuse = [&](const std::string& why) {
        f.close_all();
        f.error_ = "screenshot '" + file + "' refused: " + why;
        return std::move(f);
    };
    // The error number is passed in because close_all may change errno before the text is made.
    auto fail = [&](const std::string& what, int err) {
        f.close_all();
        f.error_ = "screenshot '" + file + "': cannot " + what + ": " + std::strerror(err);
        return std::move(f);
    };
    const std::string where = "the screenshot folder " + folder;
    // System calls stop at a NUL: "a", NUL, ".png" would pass the ending check yet open "a".
    if (file.find('\0') != std::string::npos) return refuse("a file name holds no NUL");
    // An absolute path may name a file straight in the folder; its folder part
    // is compared with the folder itself, not as text.
    std::string name = file, parent;
    if (!file.empty() && file[0] == '/') {
        const auto slash = file.rfind('/');
        // "/shots/a.png" splits into "/shots" and "a.png"; "/a.png" keeps "/" as its folder. A
        // relative "shots/a.png" is not split and is refused below for its slash.
        parent = slash == 0 ? "/" : file.substr(0, slash);
        name = file.substr(slash + 1);
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return refuse(parent.empty() ? "give a plain file name (no '/' or '..'), written in " + where
                                     : "an absolute path must name a file in " + where);
    // The name must be longer than the ending, so ".png" alone is refused; "A.PNG" passes.
    auto lower_tail = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
    std::transform(lower_tail.begin(), lower_tail.end(), lower_tail.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (lower_tail != ".png") return refuse("a screenshot is a PNG: the name must end in .png");

    // Held open so that later calls reach this very folder, even if its path is renamed or
    // replaced meanwhile.
    f.dir_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f.dir_ < 0 && errno == ENOENT) {
        std::error_code ec;
        // The result is not checked here: if the folder could not be made, the second open fails
        // and reports why.
        std::filesystem::create_directories(folder, ec);
        f.dir_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (f.dir_ < 0) return fail("open " + where, errno);
    struct stat st {};
    if (!parent.empty()) {
        struct stat dir_st {};
        if (::fstat(f.dir_, &dir_st) != 0) return fail("read " + where, errno);
        // Device and inode identify the folder, so another spelling of its path, or a link to it,
        // is accepted.
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != dir_st.st_dev || st.st_ino != dir_st.st_ino)
            return refuse("an absolute path must name a file in " + where);
    }
    f.name_ = name;
    f.path_ = (folder == "/" ? "" : folder) + "/" + name;
    // A name that does not exist yet passes on and is created below.
    if (::fstatat(f.dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return refuse(f.path_ + " is a symbolic link");
        if (!S_ISREG(st.st_mode)) return refuse(f.path_ + " is not a regular file");
    }
    // O_NOFOLLOW: a link put there since is not followed either; O_NONBLOCK:
    // nor does a pipe put there hold the game up.
    f.fd_ = ::openat(f.dir_, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (f.fd_ < 0) {
        if (errno == ELOOP) return refuse(f.path_ + " is a symbolic link");
        return fail("write " + f.path_, errno);
    }
    if (::fstat(f.fd_, &st) != 0) return fail("write " + f.path_, errno);
    if (!S_ISREG(st.st_mode)) return refuse(f.path_ + " is not a regular file");
    if (st.st_nlink > 1) return refuse(f.path_ + " has other names (hard links) that a screenshot would overwrite");
    if (::ftruncate(f.fd_, 0) != 0) return fail("write " + f.path_, errno);
    const int flags = ::fcntl(f.fd_, F_GETFL);
    // Non-blocking mode was wanted only for the opening, so the writer gets an ordinary
    // descriptor.
    if (flags >= 0) ::fcntl(f.fd_, F_SETFL, flags & ~O_NONBLOCK);
    return f;
}

bool ScreenshotFile::finish() {
    if (fd_ < 0) return false;
    // Given up before closing, so that no later close_all can close the same number again.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        close_all();
        return false;
    }
    close_all();
    return true;
}

void ScreenshotFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        // Goes through the open folder, so it must come before close_all. After finish fd_ is -1
        // and nothing is removed.
        if (dir_ >= 0) ::unlinkat(dir_, name_.c_str(), 0);
    }
    close_all();
}

}  // namespace platform
