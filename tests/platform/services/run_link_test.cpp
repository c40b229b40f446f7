// The friend's-run link: a run survives the trip (to 5 cm), a minute's run
// fits in a link, and every kind of bad link is refused with a message that
// names what is wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/services/run_link.h"

namespace {

using platform::RunLimits;
using platform::SharedRun;

// A runner's path as the ghost samples it: on at about 7 m/s with a weave,
// hops, a stop to stand up, at 10 samples a second.
SharedRun run_of(float seconds, int course = 0) {
    SharedRun run;
    run.course = course;
    run.runner = 2;
    run.outfit = 3;
    run.time_s = seconds;
    run.sample_period_s = 0.1f;
    float z = -40;
    for (int i = 0; i * 0.1f <= seconds; ++i) {
        const float t = static_cast<float>(i) * 0.1f;
        const bool standing_up = std::fmod(t, 17.0f) > 15.5f;
        z += standing_up ? 0.0f : 0.7f + 0.15f * std::sin(t * 1.3f);
        const float x = 3.0f * std::sin(t * 0.7f) + 0.4f * std::sin(t * 5.1f);
        const float y = 1.0f + std::max(0.0f, 1.2f * std::sin(t * 2.0f));
        run.path.insert(run.path.end(), {x, y, z});
    }
    return run;
}

// A packed run with its checksum made good again after `edit` changed its bytes.
std::string repacked(const std::string& text, void (*edit)(std::string&)) {
    std::string bytes, error;
    EXPECT_TRUE(platform::from_base64url(text, bytes, error)) << error;
    bytes.resize(bytes.size() - 4);
    edit(bytes);
    const unsigned crc = platform::crc32_of(bytes);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((crc >> (8 * i)) & 0xff);
    return platform::to_base64url(bytes);
}

TEST(RunLink, ARunComesBackToFiveCentimetres) {
    const SharedRun run = run_of(12.3f, 4);
    const std::string text = platform::encode_run(run);
    const platform::RunRead read = platform::decode_run(text);
    ASSERT_TRUE(read.run) << read.error;
    EXPECT_EQ(read.run->course, 4);
    EXPECT_EQ(read.run->runner, 2);
    EXPECT_EQ(read.run->outfit, 3);
    EXPECT_NEAR(read.run->time_s, 12.3f, 1e-3f);
    EXPECT_NEAR(read.run->sample_period_s, 0.1f, 1e-4f);
    ASSERT_EQ(read.run->path.size(), run.path.size());
    for (std::size_t i = 0; i < run.path.size(); ++i) EXPECT_NEAR(read.run->path[i], run.path[i], 0.026f) << i;
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
}

TEST(RunLink, AMinutesRunFitsUnderTwoThousandCharacters) {
    const SharedRun run = run_of(60.0f);
    const std::string text = platform::encode_run(run);
    EXPECT_LT(text.size(), 2000u);
    const platform::RunRead read = platform::decode_run(text);
    ASSERT_TRUE(read.run) << read.error;
    // Thinned as little as it had to be: the path still spans the whole run.
    const std::size_t points = read.run->path.size() / 3;
    EXPECT_GE(points, 200u);
    EXPECT_NEAR(static_cast<float>(points - 1) * read.run->sample_period_s, 60.0f, 0.5f);
    EXPECT_NEAR(read.run->path.back(), run.path.back(), 0.6f);
    // Where thinned, each kept point is the one of its time.
    const std::size_t stride = static_cast<std::size_t>(std::lround(read.run->sample_period_s / 0.1f));
    for (std::size_t k = 0; k < points; ++k) EXPECT_NEAR(read.run->path[k * 3 + 2], run.path[k * stride * 3 + 2], 0.026f);
}

TEST(RunLink, ARunTheReaderWouldRefuseIsNotWritten) {
    SharedRun run = run_of(5);
    run.time_s = std::nanf("");
    EXPECT_THROW(platform::encode_run(run), std::invalid_argument);
}

struct BadLink {
    const char* name;
    std::string text;
    const char* says;  // a part of the message
    std::size_t max_points = 6000;
};

RunLimits course_one_box() {
    RunLimits limits;
    limits.course_boxes.push_back({{-10, -5, -50}, {10, 20, 60}});
    return limits;
}

std::vector<BadLink> bad_links() {
    const std::string good = platform::encode_run(run_of(8));
    std::string damaged = good;
    damaged[good.size() / 2] = damaged[good.size() / 2] == 'A' ? 'B' : 'A';
    SharedRun far = run_of(8);
    far.path[3 * 20] = 500;  // point 21 well beside course 1
    std::string too_long(5000, 'A');
    return {
        {"empty", "", "carries no run"},
        {"damaged", damaged, "checksum"},
        {"truncated", good.substr(0, good.size() - 7), "checksum"},
        {"cut to its first bytes", good.substr(0, 8), "cut short"},
        {"half a byte", good.substr(0, 13), "cut short"},
        {"not a link's character", good.substr(0, 10) + "%" + good.substr(11), "character"},
        {"other version", repacked(good, [](std::string& b) { b[0] = 7; }), "another version"},
        {"too long", too_long, "too long"},
        {"too many samples", good, "too many points (81; at most 80)", 80},
        {"time zero", repacked(good, [](std::string& b) { b[4] = 0; b[5] = 0; }), "time"},
        {"unknown course", repacked(good, [](std::string& b) { b[1] = 12; }), "course 13"},
        {"unknown runner", repacked(good, [](std::string& b) { b[2] = 9; }), "runner 9"},
        {"unknown outfit", repacked(good, [](std::string& b) { b[3] = 0x7f; }), "outfit 127"},
        {"off-course coordinate", platform::encode_run(far), "point 21 is off course 1 (x 500.0 m"},
        {"bytes after the path", repacked(good, [](std::string& b) { b += '\0'; }), "after its path"},
    };
}

TEST(RunLink, BadLinksAreRefusedWithWhatIsWrong) {
    for (const BadLink& bad : bad_links()) {
        RunLimits limits = course_one_box();
        limits.max_points = bad.max_points;
        const platform::RunRead read = platform::decode_run(bad.text, limits);
        EXPECT_FALSE(read.run) << bad.name;
        EXPECT_NE(read.error.find(bad.says), std::string::npos) << bad.name << ": " << read.error;
    }
    // The good one reads with the same limits.
    EXPECT_TRUE(platform::decode_run(platform::encode_run(run_of(8)), course_one_box()).run);
}

TEST(RunLink, LimitsOfTheGameApplyToRecordsToo) {
    struct Case {
        const char* name;
        void (*edit)(SharedRun&);
        const char* says;
    };
    const Case cases[] = {
        {"time infinite", [](SharedRun& r) { r.time_s = INFINITY; }, "time"},
        {"time beyond ten minutes", [](SharedRun& r) { r.time_s = 601; }, "time"},
        {"runner 0", [](SharedRun& r) { r.runner = 0; }, "runner 0"},
        {"half a point", [](SharedRun& r) { r.path.pop_back(); }, "whole points"},
        {"a point not a number", [](SharedRun& r) { r.path[7] = NAN; }, "point 3"},
        {"a path longer than its time", [](SharedRun& r) { r.time_s = 2; }, "for its time"},
    };
    for (const Case& c : cases) {
        SharedRun run = run_of(8);
        c.edit(run);
        const std::string why = platform::check_run(run);
        EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    }
    EXPECT_EQ(platform::check_run(run_of(8)), "");
    // A page's frames sample a few more points than the race's clock counts:
    // 107 samples for a finish in 10.4 s.
    SharedRun page_run = run_of(10.6f);
    page_run.time_s = 10.4f;
    ASSERT_EQ(page_run.path.size(), 107u * 3);
    EXPECT_EQ(platform::check_run(page_run), "");
}

TEST(RunLink, ChecksumIsZlibsCrc32) {
    EXPECT_EQ(platform::crc32_of("123456789"), 0xcbf43926u);
    EXPECT_EQ(platform::crc32_of(""), 0u);
}

}  // namespace
