/*
 * Gives scene loading its shared small parts: the error type, the accessors of a description, and
 * the conversions from a JSON value to a C++ number or to text for a message. The number
 * conversions return false for a value that does not fit and leave the output untouched. The
 * caller then words the error with describe_value and the range texts.
 */
#include "platform/core/scene_file.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "scene_file_internal.h"

namespace platform {

namespace {

std::string join_errors(const std::vector<std::string>& errors) {
    std::string out;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (i) out += "\n";
        out += errors[i];
    }
    return out;
}

constexpr float kFloatMax = std::numeric_limits<float>::max();

}  // namespace

SceneFileError::SceneFileError(const std::vector<std::string>& errors)
    : std::runtime_error(join_errors(errors)), errors_(errors) {}

SceneDescription::SceneDescription() : data_(std::make_unique<Data>()) {}
SceneDescription::~SceneDescription() = default;
SceneDescription::SceneDescription(SceneDescription&&) noexcept = default;
SceneDescription& SceneDescription::operator=(SceneDescription&&) noexcept = default;
const std::string& SceneDescription::file() const { return data_->file; }
const SceneFileFigures& SceneDescription::figures() const { return data_->figures; }

namespace scene_file {

std::string describe_value(const json& v) {
    std::string s = v.dump();
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

std::string float_range() {
    std::ostringstream s;
    s << "from " << -kFloatMax << " to " << kFloatMax;
    return s.str();
}

std::string int_range() {
    return "from " + std::to_string(std::numeric_limits<int>::min()) + " to " +
           std::to_string(std::numeric_limits<int>::max());
}

bool to_float(const json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // Negated so that NaN, which fails both comparisons, is refused too; the test precedes the
    // cast, which is undefined beyond the float range.
    if (!(d >= -kFloatMax && d <= kFloatMax)) return false;
    out = static_cast<float>(d);
    return true;
}

bool to_int(const json& v, int& out) {
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    // Must come before the is_number_integer test, which also holds for unsigned values: read as
    // signed, 18446744073709551615 would become -1 and pass.
    if (v.is_number_unsigned()) {
        const auto u = v.get<json::number_unsigned_t>();
        if (u > static_cast<json::number_unsigned_t>(hi)) return false;
        out = static_cast<int>(u);
        return true;
    }
    if (v.is_number_integer()) {
        const auto i = v.get<json::number_integer_t>();
        if (i < lo || i > hi) return false;
        out = static_cast<int>(i);
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // A float is taken only when whole: 3.0 gives 3, while 3.5 is refused.
        if (!(d >= lo && d <= hi) || std::trunc(d) != d) return false;
        out = static_cast<int>(d);
        return true;
    }
    return false;
}

}  // namespace scene_file
}  // namespace platform
