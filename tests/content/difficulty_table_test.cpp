// The difficulty table: the autoplay bot at each skill (expert, casual,
// novice) races every course on eight seeds; per course and skill, on how
// many seeds it won and by how many seconds its finish beat the first
// racer's (negative: a racer was through first; a fall, "f" and the metre
// along the course where the runner was last seen, counts no margin).
//
// What the courses are tuned to, the table's bars:
//   - the novice wins course 1 on at least 7 of 8 seeds;
//   - the casual player wins course 1 on at least 6 of 8 and course 10 on at
//     most 3 of 8, and its wins over courses 8-10 are at most half of those
//     over courses 1-3;
//   - the expert wins every course on at least 6 of 8.
//
// Always: the novice on course 1 and the expert on each course (a race takes
// a few tens of milliseconds: about 0.4 s and 0.3-1.2 s a course). The whole
// table, about 25 s on one core, runs only when asked; it prints every row
// and checks every bar:
//
//   RR_DIFFICULTY_TABLE=1 build/bin/game_tests --gtest_filter='DifficultyTable*'
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "autoplay/AutoplayBot.h"
#include "autoplay/Skill.h"
#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/engine.h"
#include "play/GameManager_AR.h"
#include "play/Race_tracker.h"

namespace {

const std::string kAssets = RR_ASSET_DIR;
constexpr int kSeeds = 8;
constexpr int kCourses = 10;

struct Outcome {
    float player = -1;  // seconds from the release to the player's finish, won or lost (-1: never, a fall)
    float racer = -1;   // to the first racer's
    bool won = false;
    float last_z = 0;   // m along the course where the player was last seen running
};

Outcome race(int course, std::uint64_t seed, const std::string& skill) {
    game::GameOptions o;
    o.seed = seed;
    o.asset_dir = kAssets;
    game::Game game(o);
    game.wait_for_gameplay();
    platform::Engine& engine = game.engine();
    game.frames(2);
    game.start_course(course + 1, false);
    game.start_autoplay(*autoplay::Skill::named(skill));
    const float start = engine.scene().clock().time;
    const auto* tracker = engine.scene().find<play::Race_tracker>();
    Outcome out;
    std::size_t scanned = 0;
    while (engine.scene().clock().time - start < 240.0f && !engine.failed()) {
        game.frames(1);
        const auto& lines = engine.log().lines();
        const float t = engine.scene().clock().time - start;
        for (; scanned < lines.size(); ++scanned) {
            if (out.racer < 0 && lines[scanned] == "Racer comes to win point") out.racer = t;
            if (lines[scanned] == "Player comes to win point") out.won = true;
        }
        if (out.player < 0 && tracker && tracker->player_time()) out.player = t;
        if (out.racer >= 0 && out.player >= 0) break;
        for (platform::SceneObject* p : engine.scene().tagged("Player"))
            if (p->live()) out.last_z = p->position().z;
        // The result is in: a loss (a fall, or a finish after the racers) shows the lose panel.
        if (auto* lose = play::GameManager_AR::instance()->Level_lose_panel.get(); lose && lose->active_self()) break;
    }
    return out;
}

// One skill on one course over the eight seeds.
struct Row {
    int wins = 0;
    double margin_sum = 0;
    int margins = 0;
    std::string cells;
    double mean() const { return margins ? margin_sum / margins : 0.0; }
};

Row measure(int course, const std::string& skill) {
    Row row;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        const Outcome r = race(course - 1, static_cast<std::uint64_t>(seed), skill);
        char cell[16];
        if (r.player < 0) {
            std::snprintf(cell, sizeof cell, " f%4.0f", r.last_z);
        } else if (r.racer < 0) {
            std::snprintf(cell, sizeof cell, "   won");
        } else {
            const float margin = r.racer - r.player;
            std::snprintf(cell, sizeof cell, " %+5.1f", margin);
            row.margin_sum += margin;
            ++row.margins;
        }
        row.cells += cell;
        row.wins += r.won ? 1 : 0;
    }
    return row;
}

void print(const std::string& skill, int course, const Row& row) {
    std::printf("difficulty %-6s Course_%-2d |%s | won %d of 8, mean margin %+5.1f s over %d\n", skill.c_str(), course,
                row.cells.c_str(), row.wins, row.mean(), row.margins);
    std::fflush(stdout);
}

TEST(DifficultyTable, NoviceWinsTheFirstCourse) {
    const Row row = measure(1, "novice");
    print("novice", 1, row);
    EXPECT_GE(row.wins, 7);
}

class ExpertOnEachCourse : public ::testing::TestWithParam<int> {};

TEST_P(ExpertOnEachCourse, WinsOnSixSeedsOfEight) {
    const int course = GetParam();
    const Row row = measure(course, "expert");
    print("expert", course, row);
    EXPECT_GE(row.wins, 6);
}

INSTANTIATE_TEST_SUITE_P(DifficultyTable, ExpertOnEachCourse, ::testing::Range(1, kCourses + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Course_" + std::to_string(info.param);
                         });

TEST(DifficultyTable, EveryBarOfTheWholeTable) {
    if (!std::getenv("RR_DIFFICULTY_TABLE")) GTEST_SKIP() << "set RR_DIFFICULTY_TABLE=1 to measure the whole table";
    std::map<std::string, std::array<int, kCourses + 1>> wins;  // by skill, by course
    for (const autoplay::Skill& skill : autoplay::Skill::all()) {
        for (int course = 1; course <= kCourses; ++course) {
            const Row row = measure(course, skill.name);
            print(skill.name, course, row);
            wins[skill.name][static_cast<std::size_t>(course)] = row.wins;
            if (skill.name == "expert") {
                EXPECT_GE(row.wins, 6) << "the expert on Course_" << course;
            }
        }
    }
    const auto& casual = wins.at("casual");
    const auto& novice = wins.at("novice");
    EXPECT_GE(novice[1], 7) << "the novice on Course_1";
    EXPECT_GE(casual[1], 6) << "the casual player on Course_1";
    EXPECT_LE(casual[10], 3) << "the casual player on Course_10";
    EXPECT_LE(2 * (casual[8] + casual[9] + casual[10]), casual[1] + casual[2] + casual[3])
        << "the casual player's wins over courses 8-10 against 1-3";
}

}  // namespace
