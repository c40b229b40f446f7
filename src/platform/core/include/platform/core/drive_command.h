// One drive command's arguments and answer, without JSON: what a command of
// the drive protocol (platform/runtime/drive.h) reads and writes, the
// protocol's own and those added by whoever owns them. It lives in core so
// that game components can answer commands without seeing the runtime; the
// lines themselves are read and written by drive_line.h.
//
// The protocol hands a command the top-level members of its line as names
// with a flag, a number, a text or a list of numbers; anything else (another
// list, an object, null) only counts for has(). The answer is a set of named
// nulls, flags, numbers, texts, lists of texts or numbers and tables of whole
// numbers by name; "ok" is true unless fail() was called.
//
//   driver.add_command("greet", [](const platform::DriveArgs& args, platform::DriveAnswer& answer) {
//       const auto name = args.text("name");
//       if (!name) return answer.fail("'name' must be a text");
//       answer.set("hello", *name).set("loud", args.flag("loud").value_or(false));
//   });
//   // {"cmd":"greet","name":"Ada"}  ->  {"hello":"Ada","loud":false,"ok":true}
//   // {"cmd":"greet"}               ->  {"error":"'name' must be a text","ok":false}
//
// Both are plain values: a test builds DriveArgs by hand and reads the
// DriveAnswer back, with no protocol in between.
#pragma once

#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class DriveArgs {
public:
    // A member that is there but neither a flag, a number nor a text.
    struct Other {};
    using Value = std::variant<Other, bool, long long, double, std::string, std::vector<double>>;

    DriveArgs() = default;
    DriveArgs(std::string command, std::string line) : command_(std::move(command)), line_(std::move(line)) {}

    // The command's name ("cmd") and the whole line as it came.
    const std::string& command() const { return command_; }
    const std::string& line() const { return line_; }

    bool has(const std::string& name) const { return values_.count(name) != 0; }
    // True or false; nothing when missing or not a flag.
    std::optional<bool> flag(const std::string& name) const { return get<bool>(name); }
    // Any number, whole or not; nothing when missing or not a number.
    std::optional<double> number(const std::string& name) const {
        if (auto n = get<long long>(name)) return static_cast<double>(*n);
        return get<double>(name);
    }
    // A whole number written without a fraction ("3", not "3.0").
    std::optional<long long> integer(const std::string& name) const { return get<long long>(name); }
    std::optional<std::string> text(const std::string& name) const { return get<std::string>(name); }
    // A list whose every entry is a number (an empty list too).
    std::optional<std::vector<double>> numbers(const std::string& name) const { return get<std::vector<double>>(name); }

    // Fills in a member (the protocol does, and tests).
    DriveArgs& set(const std::string& name, Value value) {
        values_[name] = std::move(value);
        return *this;
    }
    DriveArgs& set(const std::string& name, const char* value) { return set(name, Value(std::string(value))); }
    DriveArgs& set(const std::string& name, bool value) { return set(name, Value(value)); }
    DriveArgs& set(const std::string& name, double value) { return set(name, Value(value)); }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    DriveArgs& set(const std::string& name, T value) {
        return set(name, Value(static_cast<long long>(value)));
    }

private:
    template <class T>
    std::optional<T> get(const std::string& name) const {
        const auto it = values_.find(name);
        if (it == values_.end()) return std::nullopt;
        if (const T* v = std::get_if<T>(&it->second)) return *v;
        return std::nullopt;
    }

    std::string command_, line_;
    std::map<std::string, Value> values_;
};

class DriveAnswer {
public:
    using Value = std::variant<std::nullptr_t, bool, long long, double, std::string, std::vector<std::string>,
                               std::vector<long long>, std::vector<double>, std::map<std::string, long long>>;

    DriveAnswer& set(const std::string& name, Value value) {
        fields_[name] = std::move(value);
        return *this;
    }
    DriveAnswer& set(const std::string& name, const char* value) { return set(name, Value(std::string(value))); }
    DriveAnswer& set(const std::string& name, bool value) { return set(name, Value(value)); }
    DriveAnswer& set(const std::string& name, double value) { return set(name, Value(value)); }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    DriveAnswer& set(const std::string& name, T value) {
        return set(name, Value(static_cast<long long>(value)));
    }

    // The command did not do what was asked: the answer becomes
    // {"ok":false,"error":why}, whatever else was set.
    void fail(std::string why) {
        fields_.clear();
        error_ = std::move(why);
    }
    // Answers with this line as it is, for a command that still writes its
    // own answer; fields and failure are then ignored.
    void whole_line(std::string line) { whole_line_ = std::move(line); }

    // What was answered: the failure, the fields, or a whole line.
    const std::optional<std::string>& error() const { return error_; }
    const std::map<std::string, Value>& fields() const { return fields_; }
    const std::optional<std::string>& given_line() const { return whole_line_; }

private:
    std::map<std::string, Value> fields_;
    std::optional<std::string> error_;
    std::optional<std::string> whole_line_;
};

// A command of the drive protocol; fail() on the answer for an error.
using DriveCommand = std::function<void(const DriveArgs& args, DriveAnswer& answer)>;

}  // namespace platform
