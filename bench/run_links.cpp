// The friend's-run links of real races: the robot (expert) wins courses 1,
// 3, 5, 8 and 10 as the game runs headless (seed 1), and each won run is
// packed as "Challenge a friend" packs it. Printed first, one line a course:
// the race time, the ghost's samples, the link's characters (the run text
// and the whole address with "https://…/?run="), the period it was thinned
// to, and what a minute at that run's rate of characters would take unthinned.
// Then a minute's run made of real motion: the longest run, run on from its
// finish along its own path again (moved to start there), cut at 60 s, packed
// as a shared run is (thinned to fit). Then the codec's cost on it:
//
//   BM_EncodeRun   time to pack a run (thinning included)
//   BM_DecodeRun   time to read a link back, every check included
//
// The target: under 2,000 characters for a 60-second run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/services/run_link.h"
#include "play/Ghost_runner.h"
#include "play/Race_tracker.h"

namespace {

// A typical page address in front of the run text.
constexpr std::size_t kAddress = std::char_traits<char>::length("https://ragdoll-rush.example/?run=");

struct Raced {
    int course = 0;
    platform::SharedRun run;
    std::string text;
};

std::vector<Raced>& races() {
    static std::vector<Raced> all = [] {
        std::vector<Raced> out;
        for (const int course : {1, 3, 5, 8, 10}) {
            game::GameOptions options;
            options.seed = 1;
            game::Game game(options);
            game.boot_to_gameplay();
            game.start_course(course);
            for (int i = 0; i < 60 * 240 && !game.result_shown(); i += 60) game.frames(60);
            auto* tracker = game.scene().find<play::Race_tracker>();
            auto* ghost = game.scene().find<play::Ghost_runner>();
            if (!game.won() || !tracker || !tracker->player_time() || !ghost) {
                std::printf("course %2d: the robot did not win it; no link\n", course);
                continue;
            }
            Raced r;
            r.course = course;
            r.run.course = course - 1;
            r.run.runner = 1;
            r.run.time_s = *tracker->player_time();
            r.run.path = ghost->recording();
            const auto most = static_cast<std::size_t>(platform::max_points_for(r.run.time_s, r.run.sample_period_s));
            if (r.run.path.size() > most * 3) r.run.path.resize(most * 3);
            r.text = platform::encode_run(r.run);
            const platform::RunRead back = platform::decode_run(r.text);
            const double per_s = static_cast<double>(r.text.size()) / r.run.time_s;
            std::printf("course %2d: %5.1f s, %4zu samples -> %4zu characters (%4zu with the address), period %.1f s%s; "
                        "a minute at this rate: %4.0f\n",
                        course, r.run.time_s, r.run.path.size() / 3, r.text.size(), r.text.size() + kAddress,
                        back.run ? back.run->sample_period_s : 0.0f, back.run ? "" : " (does not read back!)", per_s * 60);
            out.push_back(std::move(r));
        }
        return out;
    }();
    return all;
}

const Raced& longest() {
    const Raced* best = &races().front();
    for (const Raced& r : races())
        if (r.run.time_s > best->run.time_s) best = &r;
    return *best;
}

const Raced& minute() {
    static const Raced m = [] {
        Raced r = longest();
        const std::vector<float> once = r.run.path;
        while (r.run.path.size() < 601 * 3) {
            const std::size_t end = r.run.path.size();
            for (std::size_t i = 3; i < once.size() && r.run.path.size() < 601 * 3; i += 3)
                for (std::size_t a = 0; a < 3; ++a) r.run.path.push_back(r.run.path[end - 3 + a] + once[i + a] - once[a]);
        }
        r.run.time_s = 60.0f;
        r.text = platform::encode_run(r.run);
        const platform::RunRead back = platform::decode_run(r.text);
        std::printf("a minute (course %d's motion): %zu samples -> %zu characters (%zu with the address), period %.1f s%s\n",
                    r.course, r.run.path.size() / 3, r.text.size(), r.text.size() + kAddress,
                    back.run ? back.run->sample_period_s : 0.0f, back.run ? "" : " (does not read back!)");
        return r;
    }();
    return m;
}

void BM_EncodeRun(benchmark::State& state) {
    if (races().empty()) return state.SkipWithError("no race was won");
    const Raced& r = minute();
    for (auto _ : state) benchmark::DoNotOptimize(platform::encode_run(r.run));
    state.counters["characters"] = static_cast<double>(r.text.size());
}
BENCHMARK(BM_EncodeRun)->Unit(benchmark::kMicrosecond);

void BM_DecodeRun(benchmark::State& state) {
    if (races().empty()) return state.SkipWithError("no race was won");
    const Raced& r = minute();
    for (auto _ : state) benchmark::DoNotOptimize(platform::decode_run(r.text));
    state.counters["characters"] = static_cast<double>(r.text.size());
}
BENCHMARK(BM_DecodeRun)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!races().empty()) minute();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
