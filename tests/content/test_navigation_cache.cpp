// The game's tests (and the game runs they start) keep their navigation bakes
// in a folder of their own under the tests' temporary folder, never among the
// bakes the build made: the test course's root shares its name with course 1,
// and its bake would replace the build's. An explicit setting from outside is kept.
#include <cstdlib>
#include <filesystem>

namespace {

const bool kTestsOwnNavCache = [] {
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec) / "rr-test-navcache";
    if (!ec) ::setenv("RAGDOLL_RUSH_NAVCACHE", dir.c_str(), 0);
    return true;
}();

}  // namespace
