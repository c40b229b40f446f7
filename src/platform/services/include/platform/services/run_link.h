// A race run shared as text: the course, runner and outfit it was raced with
// (the game's numbers), its time and the path of its ghost, packed small
// enough for a link to carry (under 2,000 characters for a minute's run).
//
// The packing, version 1, before the base64url text (no padding):
//   version byte (1)
//   course index, runner number, outfit id, time (ms), sample period (ms),
//   number of points: unsigned varints (7 bits a byte, low first)
//   the path, 5 cm steps: the first point as zig-zag varints (x, y, z), the
//   second as its step from the first, every later one as the change of step
//   (a runner's speed changes slowly, so most of these take a byte each)
//   CRC-32 (IEEE) of every byte before it, 4 bytes, low first
// When a path would make the link longer than asked, every other point is
// dropped (then two of three, ...) and the period grows to match.
//
// Reading refuses anything else with a message naming the field and why,
// and returns no run: a damaged checksum, a cut text, another version,
// numbers beyond the limits, points off the course.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SharedRun {
    int course = 0;                // course index (0 = course 1)
    int runner = 1;                // runner number (the chosen character + 1)
    int outfit = 0;                // outfit id; 0 = the runner's own look
    float time_s = 0;              // the finishing time, seconds
    float sample_period_s = 0.1f;  // race seconds between the path's points
    std::vector<float> path;       // x, y, z per point, metres
};

// A course's extent in the world, metres.
struct RunBox {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

struct RunLimits {
    int courses = 10;                  // course indexes 0 .. courses - 1
    int runners = 4;                   // runner numbers 1 .. runners
    int outfits = 64;                  // outfit ids 0 .. outfits - 1
    float min_time_s = 1.0f;
    float max_time_s = 600.0f;         // ten minutes
    std::size_t max_chars = 4096;      // of the link's text
    std::size_t max_points = 6000;     // of the path
    float reach_m = 10000;             // every coordinate within this of the origin
    // By course index; when there is one for the run's course, every point
    // lies within it plus `margin_m`.
    std::vector<RunBox> course_boxes;
    float margin_m = 10;
};

struct RunRead {
    std::optional<SharedRun> run;
    std::string error;  // why there is no run
};

inline constexpr int kRunLinkVersion = 1;
inline constexpr float kRunLinkStep_m = 0.05f;
inline constexpr std::size_t kRunLinkTarget = 1900;  // characters the packer aims under

// The run's text. Thin the path until the text fits in `max_chars`
// (the path's first two points always stay). A run the reader would refuse
// (see check_run with default limits) throws std::invalid_argument.
std::string encode_run(const SharedRun& run, std::size_t max_chars = kRunLinkTarget);

// The run in `text`, or why not.
RunRead decode_run(std::string_view text, const RunLimits& limits = {});

// Why `run` is beyond `limits` (the field and the reason), or empty.
std::string check_run(const SharedRun& run, const RunLimits& limits = {});

// The most points a path of a run of `time_s` may have: its samples and a
// tenth more, and ten (the clocks of sampling and of the race drift apart).
double max_points_for(float time_s, float sample_period_s);

// The CRC-32 (IEEE, as zlib's) of `bytes`.
unsigned crc32_of(std::string_view bytes);

// Bytes as base64url text without padding, and back: false (and why in
// `error`) for a text cut inside a byte or with a character no link has.
std::string to_base64url(const std::string& bytes);
bool from_base64url(std::string_view text, std::string& bytes, std::string& error);

}  // namespace platform
