// The quality choice of the settings: the game starts with the drawing preset
// the saved choice names, the selector shows the picture of what is drawn,
// and the command line's choice wins over the saved one.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "game/game.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/ui/widgets.h"

namespace {

namespace fs = std::filesystem;

struct Started {
    int level = -1;
    std::string picture;  // the picture the selector shows
};

// Starts the game on the saved keys in `dir`, opens the settings, and
// optionally presses one of the selector's arrows ("Left" or "Right").
Started start(const fs::path& dir, std::optional<int> command_line, const char* press = nullptr) {
    game::GameOptions o;
    o.data_dir = dir.string();
    o.quality_level = command_line;
    game::Game g(o);
    Started s;
    s.level = g.engine().quality_level();
    g.boot_to_gameplay();
    platform::Driver driver(g.engine());
    auto click = [&](const std::string& path) {
        const std::string answer = driver.handle(R"({"cmd":"click","ref":"path:)" + path + R"("})");
        EXPECT_NE(answer.find("\"ok\":true"), std::string::npos) << path << ": " << answer;
    };
    g.frames(30);
    click("UI/MainMenu/Settings");
    g.frames(2);
    if (press) {
        click(std::string("UI/Settings/Quality/") + press);
        g.frames(2);
    }
    for (const char* name : {"Low", "Medium", "High"}) {
        const platform::SceneObject* o = g.scene().find_path(std::string("UI/Settings/Quality/") + name);
        if (o && o->live()) s.picture = o->get<platform::Image>()->picture;
    }
    EXPECT_EQ(g.engine().quality_level(), s.level) << "stepping the selector changed the drawing at once";
    return s;
}

TEST(QualityChoice, TheSavedChoicePicksThePresetAtTheNextStartAndTheSelectorShowsIt) {
    const fs::path dir = fs::temp_directory_path() / "rr-quality-choice";
    fs::remove_all(dir);
    struct Case {
        const char* what;
        std::optional<int> command_line;
        const char* press;
        int level;            // the preset this start draws with
        const char* picture;  // what the selector shows, after the press
    };
    const Case cases[] = {
        {"fresh install: the high preset, and the selector says so", std::nullopt, nullptr, 2, "quality_high"},
        {"stepping right shows medium but draws on as started", std::nullopt, "Right", 2, "quality_medium"},
        {"the next start draws what was chosen", std::nullopt, nullptr, 1, "quality_medium"},
        {"stepping right again picks low", std::nullopt, "Right", 1, "quality_low"},
        {"--quality wins over the saved choice", 2, nullptr, 2, "quality_low"},
        {"without it the saved choice holds", std::nullopt, nullptr, 0, "quality_low"},
        {"left from low goes back to medium", std::nullopt, "Left", 0, "quality_medium"},
        {"and medium starts medium", std::nullopt, nullptr, 1, "quality_medium"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Started s = start(dir, c.command_line, c.press);
        EXPECT_EQ(s.level, c.level);
        EXPECT_EQ(s.picture, c.picture);
    }
    fs::remove_all(dir);
}

}  // namespace
