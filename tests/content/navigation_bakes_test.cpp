// The courses' navigation bakes that the build makes: a fresh start reads
// every course from them, and a bake that is damaged or stale is baked again
// and written anew, never used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/navigation/nav_surface.h"

namespace fs = std::filesystem;

namespace {

struct Course {
    bool from_cache = false;
    int polygons = 0;
};

// Loads "GamePlay" with the bake cache in `dir`; each course by name.
std::map<std::string, Course> load_courses(const fs::path& dir) {
    const char* was = std::getenv("RAGDOLL_RUSH_NAVCACHE");
    const std::string before = was ? was : "";
    ::setenv("RAGDOLL_RUSH_NAVCACHE", dir.c_str(), 1);
    std::map<std::string, Course> out;
    {
        game::Game game;
        game.boot_to_gameplay();
        for (const auto& obj : game.scene().objects())
            if (const auto* s = obj->get<platform::NavSurface>())
                out[obj->name()] = {s->loaded_from_cache(), s->polygon_count()};
    }
    if (was) ::setenv("RAGDOLL_RUSH_NAVCACHE", before.c_str(), 1);
    else ::unsetenv("RAGDOLL_RUSH_NAVCACHE");
    return out;
}

// The course's bake file in `dir` (the one the build wrote).
fs::path bake_of(const fs::path& dir, const std::string& course) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(course + "_", 0) == 0) return e.path();
    return {};
}

class NavigationBakes : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("rr-bakes-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        ASSERT_TRUE(fs::is_directory(RR_NAVCACHE_DIR)) << "the build made no bakes in " << RR_NAVCACHE_DIR;
        fs::copy(RR_NAVCACHE_DIR, dir);  // the build's bakes stay as they are
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(NavigationBakes, AFreshStartReadsEveryCourseFromTheBuildsBakes) {
    const auto courses = load_courses(dir);
    ASSERT_EQ(courses.size(), 10u);
    for (const auto& [name, c] : courses) {
        EXPECT_TRUE(c.from_cache) << name << " was baked at start: the build's bake is missing or stale";
        EXPECT_GT(c.polygons, 0) << name;
    }
}

TEST_F(NavigationBakes, ADamagedOrStaleBakeIsBakedAgainAndWrittenAnew) {
    const auto good = load_courses(dir);
    ASSERT_EQ(good.size(), 10u);
    const struct {
        const char* what;
        std::function<void(const fs::path& file)> spoil;
    } cases[] = {
        {"cut short", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
        {"empty", [](const fs::path& f) { fs::resize_file(f, 0); }},
        {"a byte of the mesh changed",
         [](const fs::path& f) {
             std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
             io.seekg(static_cast<std::streamoff>(fs::file_size(f) - 9));
             const char c = static_cast<char>(io.get());
             io.seekp(static_cast<std::streamoff>(fs::file_size(f) - 9));
             io.put(static_cast<char>(c ^ 0x40));
         }},
        {"another course's bake under this one's name",
         [&](const fs::path& f) { fs::copy_file(bake_of(dir, "Course_2"), f, fs::copy_options::overwrite_existing); }},
        {"a bake from older geometry (another key)",
         [](const fs::path& f) {
             // The header's key no longer matches what the file is named for.
             std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
             io.seekg(12);  // after the magic and the format
             const char c = static_cast<char>(io.get());
             io.seekp(12);
             io.put(static_cast<char>(c ^ 0x01));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = bake_of(dir, "Course_7");
        ASSERT_FALSE(file.empty());
        c.spoil(file);
        const auto spoilt = load_courses(dir);
        EXPECT_FALSE(spoilt.at("Course_7").from_cache) << "the spoilt bake was trusted";
        EXPECT_EQ(spoilt.at("Course_7").polygons, good.at("Course_7").polygons);
        for (const auto& [name, course] : spoilt)
            if (name != "Course_7") {
                EXPECT_TRUE(course.from_cache) << name;
            }
        // Written anew: the next start reads it.
        EXPECT_TRUE(load_courses(dir).at("Course_7").from_cache);
    }
}

}  // namespace
