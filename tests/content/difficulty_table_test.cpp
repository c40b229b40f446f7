// The difficulty table: the autoplay bot races every course on eight seeds
// and the test prints, per course, by how many seconds the bot's finish beat
// the first racer's on each seed (negative: a racer was through first), and
// their mean. It is a measuring tool rather than a check, and it takes
// minutes, so it runs only when asked:
//
//   RR_DIFFICULTY_TABLE=1 ctest -R DifficultyTable -j4 --output-on-failure -V
//
// What it asserts is only that a course can be won on some seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "autoplay/AutoplayBot.h"
#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/runtime/engine.h"
#include "platform/services/saved_keys.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/saved_key_names.h"

namespace {

const std::string kAssets = RR_ASSET_DIR;

struct Outcome {
    float player = -1;  // seconds from the release to the player's finish (-1: never)
    float racer = -1;   // to the first racer's
};

Outcome race(int course, std::uint64_t seed) {
    game::GameOptions o;
    o.seed = seed;
    o.asset_dir = kAssets;
    game::Game game(o);
    game.wait_for_gameplay();
    platform::Engine& engine = game.engine();
    auto frames = [&](int n) {
        for (int i = 0; i < n && !engine.failed(); ++i) engine.frame();
    };
    frames(2);
    engine.keys().set(play::saved::kCurrentPlayer.name, 0);
    engine.keys().set(play::saved::kUnlockedLevels.name, 9);
    auto* lm = engine.scene().find<play::Level_manager>();
    lm->OnLevel_fun(course);
    frames(2);
    lm->Skip_btn();
    frames(1);
    autoplay::AutoplayBot::install(engine.scene()).enabled = true;
    const float start = engine.scene().clock().time;
    Outcome out;
    std::size_t scanned = 0;
    while (engine.scene().clock().time - start < 240.0f && !engine.failed()) {
        frames(1);
        const auto& lines = engine.log().lines();
        const float t = engine.scene().clock().time - start;
        for (; scanned < lines.size(); ++scanned) {
            if (out.racer < 0 && lines[scanned] == "Racer comes to win point") out.racer = t;
            if (out.player < 0 && lines[scanned] == "Player comes to win point") out.player = t;
        }
        if (out.racer >= 0 && out.player >= 0) break;
        // The bot fell off: the course is lost and nobody waits for the racers.
        if (auto* lose = play::GameManager_AR::instance()->Level_lose_panel.get(); lose && lose->active_self() && out.player < 0)
            break;
    }
    return out;
}

class DifficultyTable : public ::testing::TestWithParam<int> {};

TEST_P(DifficultyTable, PrintsTheBotsWinningMargins) {
    if (!std::getenv("RR_DIFFICULTY_TABLE")) GTEST_SKIP() << "set RR_DIFFICULTY_TABLE=1 to measure the table";
    const int number = GetParam();
    std::string row;
    double sum = 0, racer_sum = 0;
    int counted = 0, won = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const Outcome r = race(number - 1, seed);
        char cell[48];
        if (r.player < 0) {
            std::snprintf(cell, sizeof cell, "  fell");
        } else if (r.racer < 0) {
            std::snprintf(cell, sizeof cell, "   n/a");
        } else {
            const float margin = r.racer - r.player;
            std::snprintf(cell, sizeof cell, " %+5.1f", margin);
            sum += margin;
            racer_sum += r.racer;
            ++counted;
            if (margin > 0) ++won;
        }
        row += cell;
    }
    std::printf("difficulty Course_%-2d |%s | mean %+5.1f s over %d, won %d of 8 (first racer at %.1f s)\n", number,
                row.c_str(), counted ? sum / counted : 0.0, counted, won, counted ? racer_sum / counted : 0.0);
    EXPECT_GT(won, 0) << "Course_" << number << " was won on no seed";
}

INSTANTIATE_TEST_SUITE_P(Courses, DifficultyTable, ::testing::Range(1, 11),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Course_" + std::to_string(info.param);
                         });

}  // namespace
