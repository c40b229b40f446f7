// A screenshot's file, opened so that it cannot reach outside the screenshot
// folder (the drive's "screenshot", drive.h).
#pragma once

#include <string>

namespace platform {

// The file a screenshot is written to, opened for writing the one way that
// cannot reach outside the screenshot folder: `file` is a plain name ending
// in ".png" (no '/', not "." or "..") or an absolute path whose folder is
// `folder` itself (the current folder when empty; made when missing). The
// file is opened without following a symbolic link and must be a regular
// file with no other name (no hard link); an existing one is emptied. When it
// cannot be, error() says why and names the file.
class ScreenshotFile {
public:
    static ScreenshotFile open(const std::string& folder, const std::string& file);
    ScreenshotFile(ScreenshotFile&& other) noexcept;
    ScreenshotFile& operator=(ScreenshotFile&&) = delete;
    ~ScreenshotFile();

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }  // the folder and the name
    const std::string& error() const { return error_; }
    // Writes the file out and closes it; false (with error()) when that fails.
    bool finish();
    // Closes and removes the file, after a failed write.
    void discard();

private:
    ScreenshotFile() = default;
    void close_all();

    int dir_ = -1;
    int fd_ = -1;
    std::string name_, path_, error_;
};

}  // namespace platform
