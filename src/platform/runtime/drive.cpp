/*
 * Answers drive lines, one text in and one text out. A Driver starts with the built-in commands,
 * and more can be added by name. A line is read from a stream under a byte limit, then `handle`
 * parses it, finds its command, runs it and writes the answer; refusals and thrown errors become
 * failed answers too.
 */
#include "platform/runtime/drive.h"

#include <exception>
#include <istream>
#include <string>
#include <utility>

#include "drive_commands.h"
#include "platform/core/drive_line.h"

namespace platform {

namespace drive {

const std::map<std::string, Command>& builtin_commands() {
    static const std::map<std::string, Command> table = {
        {"step", step},     {"get", get},         {"field", field},     {"call", call},
        {"keys", keys},     {"set_key", set_key}, {"record", record},   {"set_record", set_record},
        {"log", log},       {"tagged", tagged},   {"buttons", buttons}, {"objects", objects},
        {"load", load},     {"time", time},       {"ads", ads},         {"screenshot", screenshot},
        {"quit", quit},     {"key", key},         {"jump", jump},       {"move", move},
        {"click", click},   {"tap", tap},         {"pointer", pointer},
    };
    return table;
}

}  // namespace drive

// An overlong line is still consumed up to its newline, with the extra bytes dropped, so the next
// call starts on a fresh line. A line of exactly the limit is accepted.
DriveLineRead read_drive_line(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buf = in.rdbuf();
    bool too_long = false;
    for (;;) {
        const int c = buf ? buf->sbumpc() : std::char_traits<char>::eof();
        if (c == std::char_traits<char>::eof()) {
            // Reading straight from the buffer bypasses the stream's own state, so the end is
            // marked by hand. Text cut off before its newline is reported as Unended, not as a
            // whole line.
            in.setstate(std::ios::eofbit);
            if (too_long) return DriveLineRead::TooLong;
            return line.empty() ? DriveLineRead::End : DriveLineRead::Unended;
        }
        if (c == '\n') return too_long ? DriveLineRead::TooLong : DriveLineRead::Line;
        if (line.size() < kMaxDriveLineBytes) line.push_back(static_cast<char>(c));
        else too_long = true;
    }
}

Driver::Driver(Engine& engine) : engine_(engine) {
    // A named entry, not a structured binding: clang 14 cannot capture one in the lambda.
    for (const auto& entry : drive::builtin_commands()) {
        const drive::Command command = entry.second;
        // The lambda holds this Driver's address, so the table is only good for this object at
        // this place.
        commands_[entry.first] = [this, command](const DriveArgs& args, DriveAnswer& answer) { command(*this, args, answer); };
    }
}

Driver::~Driver() = default;

// Replaces any command of the same name, a built-in one included.
void Driver::add_command(const std::string& name, DriveCommand command) { commands_[name] = std::move(command); }

bool Driver::has_command(const std::string& name) const { return commands_.count(name) != 0; }

std::string Driver::refusal(const std::string& why) {
    DriveAnswer answer;
    answer.fail(why);
    return write_drive_answer(answer);
}

std::string Driver::handle(const std::string& line) {
    DriveAnswer answer;
    // Checked here as well, since a line need not have come through the stream reader.
    if (line.size() > kMaxDriveLineBytes) {
        answer.fail("a drive line is at most " + std::to_string(kMaxDriveLineBytes) + " bytes; this one has " +
                    std::to_string(line.size()));
        return write_drive_answer(answer);
    }
    std::string error;
    const std::optional<DriveArgs> args = read_drive_line(line, &error);
    if (!args) {
        answer.fail(error);
        return write_drive_answer(answer);
    }
    if (!args->text("cmd")) {
        answer.fail("'cmd' must be a text");
        return write_drive_answer(answer);
    }
    const auto it = commands_.find(args->command());
    if (it == commands_.end()) {
        answer.fail("unknown command '" + args->command() + "'");
        return write_drive_answer(answer);
    }
    // No error of a command ends the run: each is answered.
    try {
        it->second(*args, answer);
    } catch (const drive::DriveError& e) {
        // Starts a fresh answer, so nothing the command wrote before failing is sent along with
        // the error.
        answer = DriveAnswer{};
        answer.fail(e.message);
    } catch (const std::exception& e) {
        answer = DriveAnswer{};
        answer.fail(e.what());
    } catch (...) {
        answer = DriveAnswer{};
        answer.fail("the command failed with an error that says nothing");
    }
    return write_drive_answer(answer);
}

}  // namespace platform
