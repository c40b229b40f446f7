// Start-up of the executable as a player starts it: from the process start
// (spawned here) to the first window frame shown, the splash. Needs a
// display: bench/window_benchmarks.sh runs it under a virtual one.
//
//   BM_FirstFrame   ragdoll-rush --frames 1 --stats: the time from the spawn
//                   until it reports its one frame (printed right after the
//                   frame's present); the exit is not timed
//
// $RAGDOLL_RUSH_BENCH_GAME names another executable to time (an older build,
// for a comparison run by run); by default the one built beside this.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Milliseconds from spawning `game` until a line starting "stats:" comes on
// its standard error; negative if it never does.
double time_to_first_frame(const std::string& game, const std::string& data_dir) {
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fd[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {game, "--frames", "1", "--stats", "--data-dir", data_dir};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, game.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fd[1]);
    double ms = -1;
    if (err == 0) {
        FILE* f = fdopen(pipe_fd[0], "r");
        char line[1024];
        while (f && std::fgets(line, sizeof line, f)) {
            if (std::string(line).rfind("stats:", 0) == 0) {
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                break;
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (f) std::fclose(f);
    } else {
        close(pipe_fd[0]);
    }
    return ms;
}

void BM_FirstFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run: bench/window_benchmarks.sh)");
        return;
    }
    const char* other = std::getenv("RAGDOLL_RUSH_BENCH_GAME");
    const std::string game = other && *other ? other : RR_GAME_BIN;
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto dir = std::filesystem::temp_directory_path() / ("rr-bench-start-" + std::to_string(::getpid()));
    for (auto _ : state) {
        std::filesystem::remove_all(dir);  // a first start: no saved keys yet
        std::filesystem::create_directories(dir);
        const double ms = time_to_first_frame(game, dir.string());
        if (ms < 0) {
            state.SkipWithError(("no frame reported by " + game).c_str());
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    std::filesystem::remove_all(dir);
    state.SetLabel(game);
}

}  // namespace

BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
