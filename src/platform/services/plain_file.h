// The game's own files in its data folder (the save, the consent choice) are
// plain files. Whatever else stands in their place is refused before it is
// opened for what it is: a FIFO with no writer would hold the game up for
// good, a device would take the writes and keep nothing, and a symbolic link
// would lead them into some other program's file.
#pragma once

#include <optional>
#include <string>

namespace platform::plain_file {

// What stands at `path` when it is not a plain file ("a symbolic link", "a
// FIFO (named pipe)", "a device", "a socket", "a folder"), or nothing when it
// is one or nothing is there. Looked at, not opened: the last part of the
// path is not followed.
std::optional<std::string> other_kind(const std::string& path);

// `path` opened for reading, a plain file: opened with O_NOFOLLOW and
// O_NONBLOCK, so that a link or a FIFO put there since the look is neither
// followed nor waited for, and checked once open. The descriptor blocks as
// usual once checked.
struct Opened {
    int fd = -1;                      // -1: not opened
    bool absent = false;              // nothing there (not an error)
    std::optional<std::string> kind;  // refused: what stands there, as other_kind() names it
    int error = 0;                    // otherwise: errno of the failed call
};
Opened open_for_reading(const std::string& path);

}  // namespace platform::plain_file
