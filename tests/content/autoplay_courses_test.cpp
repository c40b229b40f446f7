// Every course of the shipped game, played headless by the autoplay bot:
// it can be won (the bot passes the finish before every racer, with one of
// three seeds), it can be lost (walking into a fail zone brings the lose
// panel), and over ten minutes of racing the spawned capsules do not pile up.
//
// Each course is its own test case, so ctest runs them side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "platform/core/class_info.h"
#include "platform/physics/collider.h"
#include "platform/runtime/engine.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "autoplay/AutoplayBot.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/saved_key_names.h"

namespace {

namespace fs = std::filesystem;

const std::string kAssets = RR_ASSET_DIR;
const std::string kGamePlay = kAssets + "/scenes/GamePlay.json";

std::string course_file(int number) { return kAssets + "/scenes/courses/Course_" + std::to_string(number) + ".json"; }

// Skips the test, naming the file, when the game's scene or the course is not there.
#define SKIP_IF_MISSING(number)                                                                        \
    do {                                                                                               \
        if (!fs::exists(kGamePlay)) GTEST_SKIP() << "the game scene " << kGamePlay << " is missing";   \
        if (!fs::exists(course_file(number)))                                                          \
            GTEST_SKIP() << "course file " << course_file(number) << " is missing";                    \
    } while (0)

enum class Result { Won, Lost, Running };

const char* name_of(Result r) { return r == Result::Won ? "won" : (r == Result::Lost ? "lost" : "still running"); }

// The whole game scene in an engine of its own, one course started.
class Race {
public:
    explicit Race(std::uint64_t seed)
        : game_([seed] {
              game::GameOptions o;
              o.seed = seed;
              o.asset_dir = kAssets;
              return o;
          }()),
          engine_(&game_.engine()) {
        // As the game starts: the splash scene (with the kept ad service) loads "GamePlay".
        game_.wait_for_gameplay();
        frames(2);
    }

    platform::Scene& scene() { return engine_->scene(); }
    play::GameManager_AR& gm() { return *play::GameManager_AR::instance(); }
    float clock() { return scene().clock().time; }

    // Starts course `index` as a card would, and skips the fly-over.
    void start(int index) {
        engine_->keys().set(play::saved::kCurrentPlayer.name, 0);
        engine_->keys().set(play::saved::kUnlockedLevels.name, 9);
        auto* lm = scene().find<play::Level_manager>();
        ASSERT_NE(lm, nullptr);
        lm->OnLevel_fun(index);
        frames(2);
        lm->Skip_btn();
        frames(1);
    }

    autoplay::AutoplayBot& bot() { return autoplay::AutoplayBot::install(scene()); }

    void frames(int n) {
        for (int i = 0; i < n && !engine_->failed(); ++i) engine_->frame();
        ASSERT_FALSE(engine_->failed()) << engine_->failed()->what();
    }

    Result result() {
        if (auto* p = gm().Level_win_Panel.get(); p && p->active_self()) return Result::Won;
        if (auto* p = gm().Level_lose_panel.get(); p && p->active_self()) return Result::Lost;
        return Result::Running;
    }

    // Runs until a result panel shows or `seconds` of game time have passed.
    Result run(float seconds) {
        const float end = clock() + seconds;
        static const bool trace = std::getenv("RR_AUTOPLAY_TRACE") != nullptr;
        int n = 0;
        while (clock() < end) {
            for (int f = 0; f < 15; ++f) {
                frames(1);
                if (trace) watch_fall();
            }
            note_finishers();
            if (trace && ++n % 4 == 0) print_state();
            if (engine_->failed()) return Result::Running;
            if (Result r = result(); r != Result::Running) return r;
        }
        return Result::Running;
    }

    // One line of where the character and the racers are (RR_AUTOPLAY_TRACE=1).
    void print_state() {
        std::string text;
        char buf[160];
        for (auto* o : scene().tagged("Player")) {
            const auto p = o->position();
            std::snprintf(buf, sizeof buf, "t %.1f player %s (%.1f %.1f %.1f) %s %d j%d |", clock(), o->name().c_str(), p.x,
                          p.y, p.z, bot().state().c_str(), bot().watched(), bot().jumps());
            text += buf;
        }
        for (auto* o : scene().tagged("Racer")) {
            const auto p = o->position();
            std::snprintf(buf, sizeof buf, " %.1f", p.z);
            text += buf;
        }
        std::printf("%s\n", text.c_str());
    }

    // Names what stood near the character when it was knocked over (RR_AUTOPLAY_TRACE=1).
    void watch_fall() {
        platform::SceneObject* player = nullptr;
        for (auto* o : scene().tagged("Player")) player = o;
        if (player) {
            last_seen_ = player->position();
            was_up_ = true;
            return;
        }
        if (!was_up_) return;
        was_up_ = false;
        std::printf("t %.2f knocked over at (%.1f %.1f %.1f) [%s]:", clock(), last_seen_.x, last_seen_.y, last_seen_.z,
                    bot().state().c_str());
        for (const auto& o : scene().objects()) {
            if (!o->live() || !o->get<platform::Collider>() || o->has_tag("Racer")) continue;
            const float d = platform::distance(o->position(), last_seen_);
            if (d < 4.0f && o->name().find("Floor") == std::string::npos && o->name().find("Rail") == std::string::npos)
                std::printf(" %s %.1f", o->path().c_str(), d);
        }
        std::printf("\n");
    }

    // Game time at which the first racer and the player passed the finish (< 0: not yet).
    float racer_finished = -1, player_finished = -1;
    void note_finishers() {
        const auto& lines = engine_->log().lines();
        for (; scanned_ < lines.size(); ++scanned_) {
            if (racer_finished < 0 && lines[scanned_] == "Racer comes to win point") racer_finished = clock();
            if (player_finished < 0 && lines[scanned_] == "Player comes to win point") player_finished = clock();
        }
    }

private:
    game::Game game_;
    platform::Engine* engine_;
    platform::Vec3 last_seen_{};
    bool was_up_ = false;
    std::size_t scanned_ = 0;
};

class AutoplayCourse : public ::testing::TestWithParam<int> {};

TEST_P(AutoplayCourse, CanBeWonBeforeEveryRacer) {
    const int number = GetParam();
    SKIP_IF_MISSING(number);
    const auto t0 = std::chrono::steady_clock::now();
    std::string tries;
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        Race race(seed);
        race.start(number - 1);
        race.bot().enabled = true;
        const float start = race.clock();
        const Result r = race.run(240.0f);
        // Let the racers come in too, to see by how much the bot won.
        for (int i = 0; r == Result::Won && race.racer_finished < 0 && i < 4 * 30; ++i) {
            race.frames(15);
            race.note_finishers();
        }
        // The win panel shows only when the player left the finish with no racer through before.
        const bool player_first = r == Result::Won && race.player_finished >= 0;
        char line[240];
        std::snprintf(line, sizeof line, "seed %llu: %s; player through the finish at %.1f s, first racer at %.1f s (jumps %d)\n",
                      static_cast<unsigned long long>(seed), name_of(r),
                      race.player_finished < 0 ? -1.0f : race.player_finished - start,
                      race.racer_finished < 0 ? -1.0f : race.racer_finished - start, race.bot().jumps());
        tries += line;
        if (player_first) {
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::printf("Course_%d won: %s(%.1f s of wall time)\n", number, tries.c_str(), wall);
            RecordProperty("won_with_seed", static_cast<int>(seed));
            return;
        }
    }
    ADD_FAILURE() << "Course_" << number << " was not won with any of three seeds:\n" << tries;
}

TEST_P(AutoplayCourse, CanBeLostInAFailZone) {
    const int number = GetParam();
    SKIP_IF_MISSING(number);
    Race race(1);
    race.start(number - 1);
    race.bot().mode = autoplay::AutoplayBot::Mode::Fail;
    race.bot().enabled = true;
    const float start = race.clock();
    const Result r = race.run(60.0f);
    EXPECT_EQ(r, Result::Lost) << "Course_" << number << ": " << name_of(r) << " after " << race.clock() - start
                               << " s, bot " << race.bot().state();
    // The fail zone lost it, not a racer through the finish.
    EXPECT_FALSE(race.gm().isfailed) << "Course_" << number << ": a racer finished before the fall";
    std::printf("Course_%d lost after %.1f s\n", number, race.clock() - start);
}

TEST_P(AutoplayCourse, CapsulesStayBoundedOverTenMinutes) {
    const int number = GetParam();
    SKIP_IF_MISSING(number);
    Race race(1);
    race.start(number - 1);
    // Ten minutes of racing with the character standing at its spawn point.
    int first_half = 0, second_half = 0;
    std::set<std::uint64_t> seen;
    for (int quarter = 1; quarter <= 600 * 4; ++quarter) {
        race.frames(15);
        const auto capsules = race.scene().tagged("Capsule");
        for (auto* o : capsules) seen.insert(o->id());
        int& most = quarter <= 300 * 4 ? first_half : second_half;
        most = std::max(most, static_cast<int>(capsules.size()));
    }
    // Where the ones still there lie, in the course's own frame (for the failure message).
    std::string where;
    {
        const auto* root = race.scene().find<play::Level_manager>()->Levels[number - 1].get();
        std::map<std::string, std::pair<int, std::pair<float, float>>> by_name;
        for (auto* o : race.scene().tagged("Capsule")) {
            const float z = o->position().z - root->position().z;
            auto [it, fresh] = by_name.try_emplace(o->name(), 0, std::make_pair(z, z));
            ++it->second.first;
            it->second.second.first = std::min(it->second.second.first, z);
            it->second.second.second = std::max(it->second.second.second, z);
        }
        char buf[160];
        for (const auto& [name, info] : by_name) {
            std::snprintf(buf, sizeof buf, " %d x %s at z %.0f..%.0f;", info.first, name.c_str(), info.second.first,
                          info.second.second);
            where += buf;
        }
    }
    std::printf("Course_%d capsules: %zu made, at most %d at once in the first five minutes, %d in the next five\n",
                number, seen.size(), first_half, second_half);
    // The spawner drops one every 5 s while the course runs.
    EXPECT_GE(seen.size(), 100u) << "Course_" << number << ": the capsule spawner hardly ran";
    RecordProperty("capsules_max", std::max(first_half, second_half));
    // One capsule every 5 s would make 120: they must be cleared as they go.
    EXPECT_LE(std::max(first_half, second_half), 30) << "Course_" << number << ", left after ten minutes:" << where;
    EXPECT_LE(second_half, first_half + 3) << "Course_" << number << ": capsules pile up:" << where;
}

INSTANTIATE_TEST_SUITE_P(Courses, AutoplayCourse, ::testing::Range(1, 11),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Course_" + std::to_string(info.param);
                         });

}  // namespace
