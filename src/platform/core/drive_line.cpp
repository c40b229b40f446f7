/*
 * Converts between lines of JSON text and the drive protocol's argument and answer objects.
 * Reading parses one line, insists on a JSON object and sorts each entry into a typed argument;
 * failure comes back as nullopt plus a message. Writing either passes on a ready-made line, with
 * malformed UTF-8 replaced, or builds an object from "ok" and the error or the fields.
 */
#include "platform/core/drive_line.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <utility>

namespace platform {

using nlohmann::json;

std::optional<DriveArgs> read_drive_line(const std::string& line, std::string* error) {
    json j;
    try {
        j = json::parse(line);
    } catch (const json::exception& e) {  // not JSON, or a number past a double (out_of_range)
        if (error) *error = std::string("not a JSON line: ") + e.what();
        return std::nullopt;
    }
    if (!j.is_object()) {
        if (error) *error = "a command is a JSON object";
        return std::nullopt;
    }
    const auto cmd = j.find("cmd");
    // A missing or non-string "cmd" gives an empty command name, not an error.
    DriveArgs args(cmd != j.end() && cmd->is_string() ? cmd->get<std::string>() : std::string(), line);
    for (const auto& [name, v] : j.items()) {
        if (v.is_boolean()) {
            // Must precede the integer case, which also matches unsigned numbers:
            // 9223372036854775808 is one past LLONG_MAX, so it is kept as a double instead of
            // wrapping negative.
            args.set(name, v.get<bool>());
        } else if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)) {
            args.set(name, v.get<double>());
        } else if (v.is_number_integer()) {
            args.set(name, v.get<long long>());
        } else if (v.is_number()) {
            args.set(name, v.get<double>());
        } else if (v.is_string()) {
            args.set(name, DriveArgs::Value(v.get<std::string>()));
        } else if (v.is_array() && std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_number(); })) {
            // An empty array lands here too, since all_of holds for no elements.
            std::vector<double> numbers;
            numbers.reserve(v.size());
            for (const json& e : v) numbers.push_back(e.get<double>());
            args.set(name, DriveArgs::Value(std::move(numbers)));
        } else {
            args.set(name, DriveArgs::Value(DriveArgs::Other{}));
        }
    }
    return args;
}

std::string write_drive_answer(const DriveAnswer& a) {
    if (a.given_line()) return utf8_or_replaced(*a.given_line());
    json answer = {{"ok", true}};
    if (a.error()) {
        answer = {{"ok", false}, {"error", *a.error()}};
    } else {
        // A named entry, not a structured binding: clang 14 cannot capture one in the lambda.
        for (const auto& field : a.fields())
            std::visit([&](const auto& v) { answer[field.first] = v; }, field.second);
    }
    // With the default handler, dump throws on invalid UTF-8 in a string.
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string utf8_or_replaced(const std::string& line) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    std::string out;
    std::size_t copied = 0;  // line[copied, i) is well formed and not yet in `out`
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
        if (b < 0x80) len = 1;
        else if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            // The narrowed ranges shut out overlong forms (E0, F0), surrogates (ED) and code
            // points above U+10FFFF (F4).
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        }
        // The length test keeps the loop below from reading past the end on a cut-off sequence.
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            const unsigned c = p[i + k];
            ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        }
        if (ok) {
            i += len;
            continue;
        }
        out.append(line, copied, i - copied);
        out += "\xEF\xBF\xBD";
        // Skips just one byte, so E2 82 41 becomes two replacement characters and then "A".
        copied = ++i;
    }
    // Any bad byte leaves `copied` at 1 or more, so 0 means the line was well formed.
    if (copied == 0) return line;
    out.append(line, copied, n - copied);
    return out;
}

}  // namespace platform
