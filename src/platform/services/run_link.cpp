/*
 * Packs a recorded run into a short text for a link and reads it back, refusing what the limits do
 * not allow. The bytes are a version, six header numbers, the path as changes of step between
 * rounded points, and a checksum, all written as base64url. Encoding checks the run, then thins
 * its path until the text fits; decoding tests length, checksum, version, header and path in that
 * order, then the run as a whole. Both directions share the checks, which answer with an empty
 * string when they find no fault. The writing and reading sides must keep the same field order.
 */
#include "platform/services/run_link.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Arguments arrive as doubles, so formats use %f forms even for whole numbers (%.0f); those a
// format does not name are ignored. Text past 199 characters is cut.
std::string fmt(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, format, a, b, c, d);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------- base64url

std::string to_base64url(const std::string& bytes) {
    std::string out;
    // Four characters carry three bytes, rounded up and without padding: 1 byte takes 2
    // characters, 2 take 3, 3 take 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char ch : bytes) {
        bits = (bits << 8) | static_cast<unsigned char>(ch);
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += kAlphabet[(bits >> held) & 63];
        }
    }
    // Two or four bits are left when the bytes do not come in threes; zeros fill them up to one
    // last character.
    if (held > 0) out += kAlphabet[(bits << (6 - held)) & 63];
    return out;
}

namespace {

int base64url_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

// Adds to `bytes` without clearing it, and may have added some when it fails.
bool from_base64url(std::string_view text, std::string& bytes, std::string& error) {
    // A short last group has two or three characters; a single one would hold 6 bits, too few for
    // a byte.
    if (text.size() % 4 == 1) {
        error = "the link is cut short (its last character is half a byte)";
        return false;
    }
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int v = base64url_value(text[i]);
        if (v < 0) {
            error = fmt("the link has a character no link has (character %.0f, code %.0f)", static_cast<double>(i + 1),
                        static_cast<unsigned char>(text[i]));
            return false;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        held += 6;
        // Fewer than 8 bits left at the end are the encoder's filling and are dropped.
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xff);
        }
    }
    return true;
}

namespace {

// ---------------------------------------------------------------- varints

void put_varint(std::string& out, std::uint32_t v) {
    // Seven bits to a byte, lowest first, with the top bit set while more follow: 300 becomes 0xac
    // 0x02.
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// Folds the sign into the lowest bit, so that small values of either sign stay small: 0, -1, 1, -2
// become 0, 1, 2, 3. The result is cut to 32 bits, so `v` must lie in the signed 32-bit range.
std::uint32_t zigzag(std::int64_t v) {
    return static_cast<std::uint32_t>(v < 0 ? (-v) * 2 - 1 : v * 2);
}

// The inverse of zigzag: 3 gives -1 - 1 = -2, and 4 gives 2.
std::int64_t unzigzag(std::uint32_t v) {
    return (v & 1) ? -static_cast<std::int64_t>(v >> 1) - 1 : static_cast<std::int64_t>(v >> 1);
}

// Reads the bytes of a run in order; the first fault is kept and every later read fails.
struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    std::string error;

    // Sets `out` only on success. Because a read after a fault returns at once, a caller may read
    // several fields and test `error` once at the end.
    bool varint(std::uint32_t& out, const char* field) {
        if (!error.empty()) return false;
        std::uint64_t v = 0;
        // Five bytes at most, the fifth reaching bits 28 to 34; hence the 64-bit value and the
        // test against 32 bits. A value too large and a fifth byte that still announces another
        // both end at the error below the loop.
        for (int shift = 0; shift < 35; shift += 7) {
            if (at >= bytes.size()) {
                error = std::string("the link is cut short (it ends inside the ") + field + ")";
                return false;
            }
            const auto b = static_cast<unsigned char>(bytes[at++]);
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                if (v > 0xffffffffu) break;
                out = static_cast<std::uint32_t>(v);
                return true;
            }
        }
        error = std::string("the link's ") + field + " is not a number it could hold";
        return false;
    }
};

// ---------------------------------------------------------------- checks

std::string check_header(const SharedRun& run, const RunLimits& limits) {
    // Courses count from 0 here but from 1 in the message; runners count from 1 and outfits from 0
    // in both.
    if (run.course < 0 || run.course >= limits.courses)
        return fmt("the link's course %.0f is not a course of this game (1 to %.0f)", run.course + 1.0, limits.courses);
    if (run.runner < 1 || run.runner > limits.runners)
        return fmt("the link's runner %.0f is not a runner of this game (1 to %.0f)", run.runner, limits.runners);
    if (run.outfit < 0 || run.outfit >= limits.outfits)
        return fmt("the link's outfit %.0f is not an outfit of this game (0 to %.0f)", run.outfit, limits.outfits - 1.0);
    // NaN compares false with everything and would pass both range tests, so it is caught by
    // isfinite.
    if (!std::isfinite(run.time_s) || run.time_s < limits.min_time_s || run.time_s > limits.max_time_s)
        return fmt("the link's time (%.1f s) is out of range (%.0f to %.0f s)", run.time_s, limits.min_time_s,
                   limits.max_time_s);
    if (!std::isfinite(run.sample_period_s) || run.sample_period_s < 0.05f || run.sample_period_s > 2.0f)
        return fmt("the link's sample period (%.3f s) is out of range (0.05 to 2 s)", run.sample_period_s);
    return {};
}

std::string check_points(const SharedRun& run, const RunLimits& limits) {
    const std::size_t points = run.path.size() / 3;
    if (run.path.size() % 3 != 0) return "the link's path is not whole points (x, y, z)";
    if (points < 2) return fmt("the link's path has %.0f point(s); a run has at least 2", static_cast<double>(points));
    if (points > limits.max_points)
        return fmt("the link's path has too many points (%.0f; at most %.0f)", static_cast<double>(points),
                   static_cast<double>(limits.max_points));
    // A path runs about as long as the run did (the finish ends it); the
    // samples' clock and the race's may drift apart by a few frames.
    const double most = max_points_for(run.time_s, run.sample_period_s);
    if (static_cast<double>(points) > most)
        return fmt("the link's path has too many points for its time (%.0f; at most %.0f for %.1f s)",
                   static_cast<double>(points), most, run.time_s);
    return {};
}

std::string check_place(const SharedRun& run, const RunLimits& limits) {
    static constexpr const char* kAxis[] = {"x", "y", "z"};
    // A course without a box in the limits is held only to reach_m.
    const RunBox* box = run.course >= 0 && static_cast<std::size_t>(run.course) < limits.course_boxes.size()
                             ? &limits.course_boxes[static_cast<std::size_t>(run.course)]
                             : nullptr;
    for (std::size_t i = 0; i < run.path.size(); ++i) {
        const float v = run.path[i];
        // The path is flat, x y z after x y z: index 7 is the y of point 3, counted from 1.
        const std::size_t axis = i % 3;
        const double point = static_cast<double>(i / 3 + 1);
        if (!std::isfinite(v) || std::fabs(v) > limits.reach_m)
            return std::string("the link's point ") + fmt("%.0f", point) + " is off the course (" + kAxis[axis] +
                   fmt(" %.1f m is beyond %.0f m)", v, limits.reach_m);
        if (box && (v < box->min[axis] - limits.margin_m || v > box->max[axis] + limits.margin_m))
            return std::string("the link's point ") + fmt("%.0f", point) + " is off course " +
                   fmt("%.0f", run.course + 1.0) + " (" + kAxis[axis] +
                   fmt(" %.1f m is outside %.1f to %.1f m)", v, box->min[axis] - limits.margin_m,
                       box->max[axis] + limits.margin_m);
    }
    return {};
}

// ---------------------------------------------------------------- packing

std::int64_t quantum(float v) { return static_cast<std::int64_t>(std::llround(v / kRunLinkStep_m)); }

// The packed bytes of `run` with every `stride`-th point of its path.
std::string pack(const SharedRun& run, std::size_t stride) {
    const std::size_t points = run.path.size() / 3;
    // Rounded up, since the first point is kept as well: 10 points at stride 4 keep points 0, 4
    // and 8.
    const std::size_t kept = (points + stride - 1) / stride;
    std::string out;
    out += static_cast<char>(kRunLinkVersion);
    put_varint(out, static_cast<std::uint32_t>(run.course));
    put_varint(out, static_cast<std::uint32_t>(run.runner));
    put_varint(out, static_cast<std::uint32_t>(run.outfit));
    put_varint(out, static_cast<std::uint32_t>(std::lround(run.time_s * 1000.0f)));
    // Thinned points lie further apart in time, so the period grows with the stride: 0.1 s at
    // stride 3 is written as 300 ms.
    put_varint(out, static_cast<std::uint32_t>(std::lround(run.sample_period_s * 1000.0f * static_cast<float>(stride))));
    put_varint(out, static_cast<std::uint32_t>(kept));
    // The first point is written whole, the second as its step, and later ones as the change of
    // step, which is near zero in even motion: 100, 105, 110, 115 become 100, 5, 0, 0. Differences
    // are taken between rounded values, so rounding errors do not add up along the path.
    std::int64_t last[3] = {0, 0, 0}, step[3] = {0, 0, 0};
    for (std::size_t k = 0; k < kept; ++k) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const std::int64_t q = quantum(run.path[k * stride * 3 + axis]);
            const std::int64_t s = q - last[axis];
            put_varint(out, zigzag(k == 0 ? q : k == 1 ? s : s - step[axis]));
            step[axis] = k == 0 ? 0 : s;
            last[axis] = q;
        }
    }
    // Covers the version byte and everything after it; its own four bytes follow, lowest first.
    const std::uint32_t crc = crc32_of(out);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((crc >> (8 * i)) & 0xff);
    return out;
}

// Reads in the order in which pack() writes. A failed read leaves its number at 0, and the single
// test after the last read catches it before `run` is touched.
bool read_header(Reader& r, SharedRun& run, std::uint32_t& points) {
    std::uint32_t course = 0, runner = 0, outfit = 0, time_ms = 0, period_ms = 0;
    r.varint(course, "course");
    r.varint(runner, "runner");
    r.varint(outfit, "outfit");
    r.varint(time_ms, "time");
    r.varint(period_ms, "sample period");
    r.varint(points, "number of points");
    if (!r.error.empty()) return false;
    // Beyond any limit, kept beyond it (the checks name them) without wrapping.
    run.course = static_cast<int>(std::min<std::uint32_t>(course, 1u << 20));
    run.runner = static_cast<int>(std::min<std::uint32_t>(runner, 1u << 20));
    run.outfit = static_cast<int>(std::min<std::uint32_t>(outfit, 1u << 20));
    run.time_s = static_cast<float>(time_ms / 1000.0);
    run.sample_period_s = static_cast<float>(period_ms / 1000.0);
    return true;
}

bool read_path(Reader& r, SharedRun& run, std::uint32_t points, const RunLimits& limits) {
    const std::int64_t reach = static_cast<std::int64_t>(limits.reach_m / kRunLinkStep_m) + 1;
    std::int64_t last[3] = {0, 0, 0}, step[3] = {0, 0, 0};
    // decode_run has held `points` to the limit before this; otherwise a short link could ask for
    // a huge reservation.
    run.path.reserve(static_cast<std::size_t>(points) * 3);
    for (std::uint32_t k = 0; k < points; ++k) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            std::uint32_t raw = 0;
            if (!r.varint(raw, "path")) return false;
            const std::int64_t d = unzigzag(raw);
            // Undoes the differences of pack(): 100, 5, 0 gives 100, then 100 + 5 = 105, then 105
            // + 5 = 110.
            const std::int64_t s = k == 0 ? 0 : k == 1 ? d : step[axis] + d;
            const std::int64_t q = k == 0 ? d : last[axis] + s;
            // Tested at each value, so the running sums stay small and a long path cannot make
            // them overflow.
            if (q > reach || q < -reach) {
                r.error = fmt("the link's point %.0f is off the course (beyond %.0f m)", k + 1.0, limits.reach_m);
                return false;
            }
            step[axis] = s;
            last[axis] = q;
            run.path.push_back(static_cast<float>(static_cast<double>(q) * kRunLinkStep_m));
        }
    }
    return true;
}

}  // namespace

// A tenth more points than the time needs, rounded up, and ten over: 60 s at 0.1 s gives 660 + 10
// = 670. The period must not be zero.
double max_points_for(float time_s, float sample_period_s) {
    return std::ceil(static_cast<double>(time_s) / sample_period_s * 1.1) + 10;
}

// The common CRC-32, as in zip and PNG. Empty input gives 0, as the first and last inversions
// cancel out.
unsigned crc32_of(std::string_view bytes) {
    // Built once, at the first call: entry i is i taken through eight one-bit steps, so that the
    // loop below can take a whole byte at a time.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (const char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

// The header goes first because check_points divides by the sample period, which check_header has
// held to 0.05 s or more. The first fault found is the one returned.
std::string check_run(const SharedRun& run, const RunLimits& limits) {
    std::string why = check_header(run, limits);
    if (why.empty()) why = check_points(run, limits);
    if (why.empty()) why = check_place(run, limits);
    return why;
}

// Throws std::invalid_argument for a run its checks refuse. The text can still be longer than
// `max_chars` when no more thinning is allowed, so a caller with a hard limit has to look at its
// length.
std::string encode_run(const SharedRun& run, std::size_t max_chars) {
    const std::string why = check_run(run);
    if (!why.empty()) throw std::invalid_argument("a run that cannot be shared: " + why);
    const std::size_t points = run.path.size() / 3;
    std::string text;
    // Each round packs anew from the full path. With a period of 0.5 s strides 1 to 4 are tried,
    // given enough points, because a fifth would make it 2.5 s.
    for (std::size_t stride = 1;; ++stride) {
        text = to_base64url(pack(run, stride));
        // Thinned no further than two points, and a period of 2 s.
        const bool last = stride + 1 >= points || run.sample_period_s * static_cast<float>(stride + 1) > 2.0f;
        if (text.size() <= max_chars || last) return text;
    }
}

// Gives either a run or a message. The length is tested before any decoding, which bounds the work
// a long text can cause.
RunRead decode_run(std::string_view text, const RunLimits& limits) {
    RunRead out;
    if (text.empty()) return {std::nullopt, "the link carries no run"};
    if (text.size() > limits.max_chars)
        return {std::nullopt, fmt("the link is too long (%.0f characters; at most %.0f)", static_cast<double>(text.size()),
                                  static_cast<double>(limits.max_chars))};
    std::string bytes;
    if (!from_base64url(text, bytes, out.error)) return out;
    // The least a run takes: the version, six header numbers of at least a byte each, and four
    // bytes of checksum.
    if (bytes.size() < 1 + 6 + 4) return {std::nullopt, "the link is cut short (too short to hold a run)"};
    const std::string_view body(bytes.data(), bytes.size() - 4);
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[body.size() + static_cast<std::size_t>(i)])) << (8 * i);
    // Tested before the version, so that a damaged version byte is not reported as a link from
    // another version.
    if (stored != crc32_of(body)) return {std::nullopt, "the link is damaged (its checksum does not match; is it cut short?)"};
    const int version = static_cast<unsigned char>(body[0]);
    if (version != kRunLinkVersion)
        return {std::nullopt, fmt("the link is from another version of the game (run format %.0f; this game reads %.0f)",
                                  version, kRunLinkVersion)};
    // Starts at 1, past the version byte. The reader only views `bytes`, which has to outlive it.
    Reader r{body, 1, {}};
    SharedRun run;
    std::uint32_t points = 0;
    if (!read_header(r, run, points)) return {std::nullopt, r.error};
    std::string why = check_header(run, limits);
    if (why.empty() && points > limits.max_points)
        why = fmt("the link's path has too many points (%.0f; at most %.0f)", points, static_cast<double>(limits.max_points));
    if (!why.empty()) return {std::nullopt, why};
    if (!read_path(r, run, points, limits)) return {std::nullopt, r.error};
    if (r.at != body.size())
        return {std::nullopt, fmt("the link is damaged (%.0f bytes after its path)", static_cast<double>(body.size() - r.at))};
    // The points could not be checked until they were read; this also holds their number against
    // the run's time.
    why = check_run(run, limits);
    if (!why.empty()) return {std::nullopt, why};
    out.run = std::move(run);
    return out;
}

}  // namespace platform
