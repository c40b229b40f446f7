// The drive protocol's lines (platform/runtime/drive.h): one JSON object per
// line in, one JSON object per line out. Reading turns a line into the
// command's DriveArgs; writing turns a DriveAnswer into its line. The only
// JSON the protocol sees is here, beside the scene files' reader.
#pragma once

#include <optional>
#include <string>

#include "platform/core/drive_command.h"

namespace platform {

// The line's top-level members as DriveArgs, the command's name from its
// "cmd" member (empty when it has none or it is not a text). Nothing, with
// the reason in `error`, when the line is not a JSON object.
std::optional<DriveArgs> read_drive_line(const std::string& line, std::string* error);

// {"ok":true, <fields>} or {"ok":false,"error":why}, or the command's own
// line; always one line of UTF-8, whatever bytes the answer carries: a byte
// that is not UTF-8 (echoed from the line in an error, a key name in the
// saves, a line of the game's log) is written as U+FFFD instead of failing.
std::string write_drive_answer(const DriveAnswer& answer);

// `line` with every byte that does not belong to a well-formed UTF-8 sequence
// (a stray continuation byte, a cut or overlong sequence, a surrogate, past
// U+10FFFF) replaced by U+FFFD.
std::string utf8_or_replaced(const std::string& line);

}  // namespace platform
