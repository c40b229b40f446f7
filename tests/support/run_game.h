// Runs the game's executable headless with drive commands, for end-to-end tests.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// The commands go through a file to the game's standard input, and its two output streams are read
// back from files once the shell command ends. The call blocks until then, so commands cannot
// depend on earlier answers.
struct GameRun {
    int exit_code = -1;
    std::vector<nlohmann::json> answers;
    std::string stderr_text;
};

// `args` are passed to the executable; each command is one JSON line.
inline GameRun run_game(const std::string& args, const std::vector<std::string>& commands,
                        const std::string& tag) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("rr-run-" + tag);
    // Clears leftovers of an earlier run with this tag. Runs that overlap need different tags, or
    // they delete each other's files.
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        // The inner scope closes the stream, so the commands are on disk before the game reads
        // them.
        std::ofstream in(dir / "in.jsonl");
        for (auto& c : commands) in << c << "\n";
    }
    const std::string cmd = std::string("'") + RR_GAME_BIN + "' " + args + " < '" + (dir / "in.jsonl").string() +
                            "' > '" + (dir / "out.jsonl").string() + "' 2> '" + (dir / "err.txt").string() + "'";
    GameRun run;
    const int status = std::system(cmd.c_str());
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream out(dir / "out.jsonl");
    std::string line;
    while (std::getline(out, line)) {
        // With exceptions off, a line that is not JSON becomes a discarded value in `answers`
        // instead of throwing.
        if (!line.empty()) run.answers.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    std::stringstream err;
    err << std::ifstream(dir / "err.txt").rdbuf();
    run.stderr_text = err.str();
    fs::remove_all(dir);
    return run;
}

}  // namespace testing_support
