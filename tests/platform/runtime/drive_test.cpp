#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/frame_loop.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/engine_components.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"

using namespace platform;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class Counter : public Component {
public:
    int hits = 0;
    ObjectRef panel;
    std::vector<ObjectRef> items;
    void Hit() { ++hits; }
    void Add(int n) { hits += n; }
    static void describe(Describer<Counter>& d) {
        d.field("hits", &Counter::hits);
        d.field("panel", &Counter::panel);
        d.field("items", &Counter::items);
        d.op("Hit", &Counter::Hit);
        d.op("Add", &Counter::Add);
    }
};

struct DriveTest : ::testing::Test {
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Driver> driver;
    fs::path file;

    void SetUp() override {
        register_engine_components(registry);
        registry.add<Counter>("Counter");
        EngineOptions o;
        o.asset_dir = RR_ASSET_DIR;
        engine = std::make_unique<Engine>(registry, o);
        driver = std::make_unique<Driver>(*engine);
        file = fs::temp_directory_path() / ("rr-drive-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json");
        std::ofstream(file) << R"({"objects": [
            {"name": "Hub", "components": [{"type": "Counter", "panel": "Ui/Panel", "items": ["Ui", "Ui/Panel"]}]},
            {"name": "Ui", "components": [{"type": "Canvas"}], "children": [
                {"name": "Panel", "active": false, "position": [1, 2, 3]},
                {"name": "Go", "tag": "Racer", "components": [{"type": "Widget"}, {"type": "Button",
                    "click_targets": ["Hub"], "click_handlers": ["Counter.Add"], "click_args": [5]}]},
                {"name": "Cover", "active": false, "components": [{"type": "Widget"}, {"type": "Image"}]}]}
        ]})";
        engine->load_scene_file(file.string());
    }
    void TearDown() override { fs::remove(file); }
    json ask(const std::string& line) { return json::parse(driver->handle(line)); }
};

TEST_F(DriveTest, StepGetFieldAndTime) {
    auto a = ask(R"({"cmd":"step","frames":30})");
    EXPECT_TRUE(a["ok"]);
    EXPECT_EQ(a["frame"], 30);
    EXPECT_NEAR(a["clock"].get<double>(), 0.5, 1e-4);
    a = ask(R"({"cmd":"step","seconds":1.0})");
    EXPECT_EQ(a["frame"], 90);
    a = ask(R"({"cmd":"get","ref":"Counter.panel"})");
    EXPECT_TRUE(a["ok"]);
    EXPECT_EQ(a["active_self"], false);
    EXPECT_EQ(a["live"], false);
    EXPECT_EQ(a["position"], json::array({1.0, 2.0, 3.0}));
    a = ask(R"({"cmd":"get","ref":"Counter.items[0]"})");
    EXPECT_EQ(a["path"], "Ui");
    a = ask(R"({"cmd":"get","ref":"path:Ui/Go"})");
    EXPECT_EQ(a["live"], true);
    a = ask(R"({"cmd":"field","ref":"Counter.hits"})");
    EXPECT_EQ(a["value"], 0);
    a = ask(R"({"cmd":"time"})");
    EXPECT_EQ(a["time_scale"], 1.0);
}

TEST_F(DriveTest, ClickByReferenceAndByHandlerPressesLikeATap) {
    // Each click is a frame: the tap (or the press by handler) is handled by
    // that frame's input step, and the answer says what it pressed.
    auto a = ask(R"({"cmd":"click","ref":"path:Ui/Go"})");
    EXPECT_TRUE(a["ok"]) << a.dump();
    EXPECT_EQ(a["pressed"], "Ui/Go");
    EXPECT_EQ(engine->scene().clock().frame, 1);
    EXPECT_EQ(ask(R"({"cmd":"field","ref":"Counter.hits"})")["value"], 5);
    a = ask(R"({"cmd":"click","handler":"Counter.Add","arg":5})");
    EXPECT_EQ(a["pressed"], "Ui/Go");
    EXPECT_EQ(engine->scene().clock().frame, 2);
    EXPECT_FALSE(ask(R"({"cmd":"click","handler":"Counter.Add","arg":6})")["ok"]);
    EXPECT_EQ(engine->scene().clock().frame, 2);  // refused before any frame
    EXPECT_TRUE(ask(R"({"cmd":"call","ref":"Counter","op":"Hit"})")["ok"]);
    EXPECT_EQ(ask(R"({"cmd":"field","ref":"Counter.hits"})")["value"], 11);

    // A picture drawn over the button takes the tap: the click says so and presses nothing.
    engine->scene().find_path("Ui/Cover")->set_active(true);
    a = ask(R"({"cmd":"click","ref":"path:Ui/Go"})");
    EXPECT_FALSE(a["ok"]);
    EXPECT_NE(a["error"].get<std::string>().find("pressed nothing: it landed on 'Ui/Cover'"), std::string::npos)
        << a.dump();
    EXPECT_EQ(ask(R"({"cmd":"field","ref":"Counter.hits"})")["value"], 11);
    engine->scene().find_path("Ui/Cover")->set_active(false);

    engine->scene().find_path("Ui/Go")->set_active(false);
    a = ask(R"({"cmd":"click","ref":"path:Ui/Go"})");
    EXPECT_FALSE(a["ok"]);
    EXPECT_NE(a["error"].get<std::string>().find("not live"), std::string::npos);
}

// A scene load under way replaces the scene in the middle of a click's
// frame: the click that then presses nothing names the button it aimed at.
TEST_F(DriveTest, AClickWhoseFrameReplacesTheSceneNamesTheButtonItAimedAt) {
    const fs::path assets = fs::temp_directory_path() / "rr-drive-click-load";
    fs::create_directories(assets / "scenes");
    std::ofstream(assets / "scenes" / "Other.json") << R"({"objects": [{"name": "Elsewhere"}]})";
    EngineOptions o;
    o.asset_dir = assets.string();
    Engine other(registry, o);
    other.load_scene_file(file.string());
    Driver d(other);
    other.load_scene("Other");
    d.handle(R"({"cmd":"click","ref":"path:Ui/Go"})");  // its frame reads the new scene
    const json a = json::parse(d.handle(R"({"cmd":"click","ref":"path:Ui/Go"})"));  // this one's builds it
    EXPECT_FALSE(a["ok"]);
    EXPECT_NE(a["error"].get<std::string>().find("the tap on the middle of 'Ui/Go' pressed nothing"), std::string::npos)
        << a.dump();
    EXPECT_NE(other.scene().find_path("Elsewhere"), nullptr);
    fs::remove_all(assets);
}

TEST_F(DriveTest, KeysLogTaggedAndQuit) {
    EXPECT_TRUE(ask(R"({"cmd":"set_key","key":"Unlocked_levels","value":4})")["ok"]);
    EXPECT_EQ(ask(R"({"cmd":"keys"})")["keys"]["Unlocked_levels"], 4);
    engine->log().write("hello");
    EXPECT_EQ(ask(R"({"cmd":"log"})")["lines"], json::array({"hello"}));
    EXPECT_EQ(ask(R"({"cmd":"log"})")["lines"], json::array());
    auto t = ask(R"({"cmd":"tagged","tag":"Racer"})");
    EXPECT_EQ(t["count"], 1);
    EXPECT_EQ(t["paths"], json::array({"Ui/Go"}));
    EXPECT_TRUE(ask(R"({"cmd":"quit"})")["ok"]);
    EXPECT_TRUE(driver->quit_requested());
}

TEST_F(DriveTest, BadLinesGetErrorsAndTheRunGoesOn) {
    const char* bad[] = {
        "not json",
        "[1,2]",
        R"({"cmd":"step","frames":1e999})",  // a number past a double
        R"({"nocmd":1})",
        R"({"cmd":"fly"})",
        R"({"cmd":"step","frames":-1})",
        R"({"cmd":"get","ref":"Nope.field"})",
        R"({"cmd":"get","ref":"Counter.nofield"})",
        R"({"cmd":"get","ref":"Counter.items[9]"})",
        R"({"cmd":"get","ref":"path:No/Such"})",
        R"({"cmd":"field","ref":"Counter.panel[x"})",
        R"({"cmd":"click","handler":"Counter.Nothing"})",
        R"({"cmd":"call","ref":"Counter","op":"Nothing"})",
        R"({"cmd":"set_key","key":"a","value":"b"})",
        R"({"cmd":"set_key","key":"a","value":4294967297})",  // past an int: never stored wrapped
        R"({"cmd":"set_key","key":"a","value":-2147483649})",
        R"({"cmd":"set_key","key":"","value":1})",
        R"({"cmd":"set_key","key":"a","value":1e999})",  // past a double: the JSON reader's own error
        R"({"cmd":"step","frames":1,"seconds":-1e400})",
        R"({"cmd":"click","handler":"Counter.Add","arg":2147483648})",
        R"({"cmd":"screenshot","file":"x.png"})",
        R"({"cmd":"move","x":1,"y":0})",
    };
    for (const char* line : bad) {
        auto a = ask(line);
        EXPECT_FALSE(a["ok"]) << line;
        EXPECT_TRUE(a["error"].is_string()) << line;
    }
    EXPECT_TRUE(ask(R"({"cmd":"step","frames":1})")["ok"]);
    auto shot = ask(R"({"cmd":"screenshot","file":"x.png"})");
    EXPECT_NE(shot["error"].get<std::string>().find("not available"), std::string::npos);
}

// A line is at most kMaxDriveLineBytes long in either host: a longer one gets
// an error answer and the next line is answered; input that ends in the
// middle of a line gets an error answer, not silence. Keys are bounded too.
TEST_F(DriveTest, LongLinesLongKeysAndAnUnendedLastLineAreAnsweredWithErrors) {
    EXPECT_EQ(ask(R"({"cmd":"set_key","key":"a","value":4294967297})")["ok"], false);
    EXPECT_EQ(ask(R"({"cmd":"keys"})")["keys"].count("a"), 0u) << "a refused value is not stored";
    const std::string long_key(257, 'k');
    EXPECT_EQ(ask(R"({"cmd":"set_key","key":")" + long_key + R"(","value":1})")["ok"], false);
    EXPECT_EQ(ask(R"({"cmd":"set_key","key":")" + long_key.substr(1) + R"(","value":1})")["ok"], true);

    const std::string huge = R"({"cmd":"log","pad":")" + std::string(kMaxDriveLineBytes, 'x') + R"("})";
    EXPECT_NE(ask(huge)["error"].get<std::string>().find("at most"), std::string::npos);

    FrameLoop loop(*engine);
    std::istringstream in(huge + "\n" + R"({"cmd":"step","frames":2})" + "\n" + R"({"cmd":"time"})");
    std::ostringstream out;
    loop.drive(*driver, in, out);
    std::istringstream answers(out.str());
    std::vector<json> lines;
    for (std::string l; std::getline(answers, l);) lines.push_back(json::parse(l));
    ASSERT_EQ(lines.size(), 3u) << out.str().substr(0, 400);
    EXPECT_FALSE(lines[0]["ok"]);
    EXPECT_NE(lines[0]["error"].get<std::string>().find("at most 1048576 bytes"), std::string::npos);
    EXPECT_EQ(lines[1]["frame"], 2) << "the line after a long one is answered";
    EXPECT_FALSE(lines[2]["ok"]);
    EXPECT_NE(lines[2]["error"].get<std::string>().find("no newline"), std::string::npos);
    EXPECT_EQ(engine->scene().clock().frame, 2u) << "a cut-off line is not run";
}

// Bytes that are not UTF-8 reach the protocol in a line, in a key name (a
// set_key line, or a key another program wrote into the saves) and in a line
// the game writes to its log. Every line is still answered, and the answer is
// UTF-8 JSON with each bad byte replaced by U+FFFD.
TEST_F(DriveTest, BytesThatAreNotUtf8AreAnsweredWithReplacementCharacters) {
    const std::string bad = "\xff";
    const std::string replaced = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::function<void()> before;
        std::string line;
        bool ok;
        std::function<std::string(const json&)> text;  // the answer's text that held the byte
        std::string expected;                           // what that text holds instead
    };
    auto error = [](const json& a) { return a["error"].get<std::string>(); };
    const Case cases[] = {
        {"a line that is not JSON", [] {}, bad + "\xfe not json", false, error, "last read: '" + replaced + "'"},
        {"a line that is JSON but for one byte", [] {}, "{\"cmd\":\"time\",\"x\":\"a" + bad + "\"}", false, error,
         replaced},
        {"a key name given to set_key", [] {}, "{\"cmd\":\"set_key\",\"key\":\"caf\xe9\",\"value\":1}", false, error,
         "caf" + replaced},
        {"a key name in the saves", [&] { engine->keys().set("Coins" + bad, 3); }, R"({"cmd":"keys"})", true,
         [](const json& a) {
             for (const auto& [k, v] : a["keys"].items())
                 if (k.rfind("Coins", 0) == 0) return k;
             return std::string("(no such key)");
         },
         "Coins" + replaced},
        {"a line the game wrote to its log", [&] { engine->log().write("half a letter \xc3( here"); },
         R"({"cmd":"log"})", true, [](const json& a) { return a["lines"].at(0).get<std::string>(); },
         "half a letter " + replaced + "( here"},
        // Letters of two, three and four bytes stay; a stray byte, an overlong
        // slash, a surrogate and a cut letter are one U+FFFD per byte.
        {"a command that writes its own answer line",
         [&] {
             driver->add_command("echo", [&](const DriveArgs&, DriveAnswer& a) {
                 a.whole_line("{\"ok\":true,\"said\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 " + bad +
                              "\xc0\xaf\xed\xa0\x80\xe2\x82\"}");
             });
         },
         R"({"cmd":"echo"})", true, [](const json& a) { return a["said"].get<std::string>(); },
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 " + replaced + replaced + replaced + replaced + replaced + replaced +
             replaced + replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        std::string line;
        EXPECT_NO_THROW(line = driver->handle(c.line));
        if (line.empty()) continue;
        const json a = json::parse(line, nullptr, /*allow_exceptions=*/false);  // discarded unless UTF-8 JSON
        ASSERT_TRUE(a.is_object()) << line;
        EXPECT_EQ(a["ok"].get<bool>(), c.ok) << line;
        EXPECT_NE(c.text(a).find(c.expected), std::string::npos) << line;
    }
    EXPECT_TRUE(ask(R"({"cmd":"step","frames":1})")["ok"]);
}

// A screenshot folder beside a file outside it, holding an older picture, a
// sub-folder, a folder and a pipe named as pictures, a file with a second name
// outside, and symbolic links out of it, to nothing and up.
void make_screenshot_folder(const fs::path& top, const fs::path& shots) {
    fs::remove_all(top);
    fs::create_directories(shots / "sub");
    fs::create_directories(shots / "folder.png");
    std::ofstream(top / "outside.txt") << "outside";
    std::ofstream(shots / "old.png") << "an older, longer picture";
    std::ofstream(shots / "twice.png") << "two names";
    fs::create_hard_link(shots / "twice.png", top / "twice-elsewhere.png");
    fs::create_symlink(top / "outside.txt", shots / "link.png");
    fs::create_symlink(top / "nothing-yet.png", shots / "dangling.png");
    fs::create_symlink(top, shots / "up");
    ASSERT_EQ(::mkfifo((shots / "pipe.png").c_str(), 0600), 0);
}

// Each name asked for, and whether it is opened.
struct ShotCase {
    std::string file;
    const char* refusal;  // a part of the error; null: opened
    fs::path written;     // where it is written when opened
};

std::vector<ShotCase> screenshot_cases(const fs::path& top, const fs::path& shots) {
    return {
        {"shot.png", nullptr, shots / "shot.png"},
        {"SHOT.PNG", nullptr, shots / "SHOT.PNG"},
        {"old.png", nullptr, shots / "old.png"},
        {(shots / "abs.png").string(), nullptr, shots / "abs.png"},
        {(shots / "." / "dot.png").string(), nullptr, shots / "dot.png"},
        {"../escape.png", "plain file name", {}},
        {"sub/inner.png", "plain file name", {}},
        {"up/escape.png", "plain file name", {}},
        {(top / "escape.png").string(), "absolute path", {}},
        {(shots / ".." / "escape.png").string(), "absolute path", {}},
        {"/etc/passwd.png", "absolute path", {}},
        {"", "plain file name", {}},
        {".", "plain file name", {}},
        {"..", "plain file name", {}},
        {(shots.string() + "/"), "absolute path", {}},
        {"saved-keys.sqlite3", "must end in .png", {}},
        {".png", "must end in .png", {}},
        {std::string("nul\0.png", 8), "NUL", {}},
        {"link.png", "symbolic link", {}},
        {"dangling.png", "symbolic link", {}},
        {"folder.png", "not a regular file", {}},
        {"pipe.png", "not a regular file", {}},
        {"twice.png", "hard links", {}},
    };
}

// The screenshot file: only a plain .png name in the screenshot folder (or an
// absolute path of one straight in it) is opened, never through a symbolic
// link, and every refusal names the file.
TEST(ScreenshotFile, OnlyAPlainFileInTheFolderIsOpened) {
    const fs::path top = fs::temp_directory_path() / "rr-shot-file";
    const fs::path shots = top / "shots";
    ASSERT_NO_FATAL_FAILURE(make_screenshot_folder(top, shots));
    const std::vector<ShotCase> cases = screenshot_cases(top, shots);
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(c.file);
        ScreenshotFile f = ScreenshotFile::open(shots.string(), c.file);
        if (!c.refusal) {
            ASSERT_TRUE(f) << f.error();
            EXPECT_TRUE(fs::equivalent(f.path(), c.written)) << f.path();
            ASSERT_EQ(::write(f.fd(), "PNG", 3), 3);
            EXPECT_TRUE(f.finish()) << f.error();
            std::stringstream got;
            got << std::ifstream(c.written).rdbuf();
            EXPECT_EQ(got.str(), "PNG");
        } else {
            EXPECT_FALSE(f);
            EXPECT_EQ(f.fd(), -1);
            EXPECT_NE(f.error().find("screenshot '" + c.file + "'"), std::string::npos) << f.error();
            EXPECT_NE(f.error().find(c.refusal), std::string::npos) << f.error();
        }
    }
    std::stringstream outside;
    outside << std::ifstream(top / "outside.txt").rdbuf();
    EXPECT_EQ(outside.str(), "outside");
    EXPECT_FALSE(fs::exists(top / "nothing-yet.png"));
    EXPECT_FALSE(fs::exists(top / "escape.png"));
    std::stringstream twice;
    twice << std::ifstream(top / "twice-elsewhere.png").rdbuf();
    EXPECT_EQ(twice.str(), "two names");

    // No folder given is the current folder; a missing folder is made.
    ScreenshotFile made = ScreenshotFile::open((top / "new" / "shots").string(), "first.png");
    EXPECT_TRUE(made) << made.error();
    made.discard();
    EXPECT_FALSE(fs::exists(top / "new" / "shots" / "first.png")) << "a discarded file stays";
    const fs::path here = fs::current_path();
    fs::current_path(shots);
    ScreenshotFile current = ScreenshotFile::open("", "here.png");
    fs::current_path(here);
    ASSERT_TRUE(current) << current.error();
    EXPECT_EQ(current.path(), "./here.png");
    EXPECT_TRUE(current.finish());
    EXPECT_TRUE(fs::exists(shots / "here.png"));
    fs::remove_all(top);
}

// The drive's screenshot command writes through the window's writer only into
// a file ScreenshotFile opened, answers a refusal with the file's name without
// calling the writer, and leaves no file behind a failed write.
TEST_F(DriveTest, ScreenshotsGoOnlyToPlainFilesInTheScreenshotFolder) {
    const fs::path shots = fs::temp_directory_path() / "rr-drive-shots";
    fs::remove_all(shots);
    fs::create_directories(shots);
    fs::create_symlink(file, shots / "scene.png");
    driver->shots_dir = shots.string();
    int writes = 0;
    bool fail_write = false;
    driver->screenshot = [&](int fd, std::string* error) {
        ++writes;
        if (fail_write) {
            *error = "no picture";
            return false;
        }
        return ::write(fd, "\x89PNG", 4) == 4;
    };
    auto shot = [&](const std::string& name) { return ask(json{{"cmd", "screenshot"}, {"file", name}}.dump()); };
    EXPECT_EQ(shot("a.png"), json({{"ok", true}}));
    EXPECT_EQ(fs::file_size(shots / "a.png"), 4u);
    EXPECT_EQ(writes, 1);
    for (const std::string bad : {"../a.png", "/tmp/a.png", "x/a.png", "scene.png", "a.txt"}) {
        SCOPED_TRACE(bad);
        const json a = shot(bad);
        EXPECT_FALSE(a["ok"].get<bool>());
        EXPECT_NE(a["error"].get<std::string>().find("screenshot '" + bad + "' refused"), std::string::npos) << a;
    }
    EXPECT_EQ(writes, 1) << "the writer was called for a refused file";
    EXPECT_TRUE(fs::is_symlink(shots / "scene.png"));
    EXPECT_GT(fs::file_size(file), 4u) << "the scene file behind the link was written over";
    fail_write = true;
    const json a = shot("b.png");
    EXPECT_EQ(a["error"], "screenshot 'b.png' failed: no picture");
    EXPECT_FALSE(fs::exists(shots / "b.png"));
    fs::remove_all(shots);
}

// A button that a tap cannot reach (a picture drawn over its middle) is not
// one a finger can press: "buttons" leaves it out. Asked for boxes, it tells
// where each one it lists sits on the screen.
TEST_F(DriveTest, ButtonsLeavesOutACoveredButtonAndToldSoGivesEachOnesBox) {
    const json open = ask(R"({"cmd":"buttons","boxes":true})");
    ASSERT_EQ(open["paths"], json::array({"Ui/Go"}));
    const auto& screen = engine->screen();
    ASSERT_EQ(open["screen"], json::array({screen.w, screen.h}));
    const auto box = open["boxes"].get<std::vector<double>>();
    ASSERT_EQ(box.size(), 4u);
    EXPECT_NEAR(box[0] + box[2] / 2, screen.w / 2, 0.5) << open;
    EXPECT_NEAR(box[1] + box[3] / 2, screen.h / 2, 0.5) << open;
    EXPECT_GT(box[2], 0);
    EXPECT_EQ(open["ads"], json::array()) << "no ads in this run";

    engine->scene().find_path("Ui/Cover")->set_active(true);
    EXPECT_EQ(driver->handle(R"({"cmd":"buttons"})"), R"({"count":0,"ok":true,"paths":[]})")
        << "a button under a picture is listed";
    EXPECT_FALSE(ask(R"({"cmd":"click","ref":"path:Ui/Go"})")["ok"]) << "the covered button took the tap";
}

// What a monkey test reads: the buttons it may press (live and interactable
// only), how many objects there are, and a scene load by name.
TEST_F(DriveTest, ButtonsObjectsAndLoadTellWhatIsThereAndChangeTheScene) {
    EXPECT_EQ(driver->handle(R"({"cmd":"buttons"})"), R"({"count":1,"ok":true,"paths":["Ui/Go"]})");
    engine->scene().find_path("Ui/Go")->get<Button>()->interactable = false;
    EXPECT_EQ(driver->handle(R"({"cmd":"buttons"})"), R"({"count":0,"ok":true,"paths":[]})");
    engine->scene().find_path("Ui/Go")->get<Button>()->interactable = true;
    engine->scene().find_path("Ui")->set_active(false);
    EXPECT_EQ(ask(R"({"cmd":"buttons"})")["count"], 0) << "a button under an inactive object is not live";
    engine->scene().find_path("Ui")->set_active(true);

    // Hub, Ui, Ui/Panel (inactive), Ui/Go, Ui/Cover (inactive).
    EXPECT_EQ(driver->handle(R"({"cmd":"objects"})"), R"({"count":5,"live":3,"ok":true,"roots":2})");
    engine->scene().spawn("Extra");
    EXPECT_EQ(ask(R"({"cmd":"objects"})")["count"], 6);
    engine->scene().destroy(*engine->scene().find_path("Extra"));
    ask(R"({"cmd":"step","frames":1})");
    EXPECT_EQ(ask(R"({"cmd":"objects"})")["count"], 5) << "a destroyed object is still counted after its frame";

    // Scenes by name from an assets folder of their own.
    const fs::path assets = fs::temp_directory_path() / "rr-drive-load";
    fs::remove_all(assets);
    fs::create_directories(assets / "scenes" / "more");
    std::ofstream(assets / "scenes" / "Other.json") << R"({"objects": [{"name": "Elsewhere"}]})";
    std::ofstream(assets / "scenes" / "more" / "Inner.json") << R"({"objects": [{"name": "Inner"}]})";
    EngineOptions o;
    o.asset_dir = assets.string();
    Engine other(registry, o);
    other.load_scene_file(file.string());
    Driver d(other);
    struct Case {
        std::string scene;
        std::string error;  // empty: loaded
    };
    const Case cases[] = {
        {"", "'' is not a scene name"},
        {"../scenes/Other", "'../scenes/Other' is not a scene name"},
        {"more/Inner", "'more/Inner' is not a scene name"},
        {"NoSuchScene", "no scene 'NoSuchScene' (" + other.scene_path("NoSuchScene") + ")"},
        {"more", "no scene 'more' (" + other.scene_path("more") + ")"},
        {"Other", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        const json a = json::parse(d.handle(json{{"cmd", "load"}, {"scene", c.scene}}.dump()));
        if (!c.error.empty()) {
            EXPECT_EQ(a["error"], c.error);
            EXPECT_FALSE(other.loading());
            continue;
        }
        EXPECT_TRUE(a["ok"].get<bool>()) << a;
        EXPECT_TRUE(json::parse(d.handle(R"({"cmd":"step","frames":2})"))["ok"].get<bool>());
        EXPECT_EQ(other.scene().find_path("Ui/Go"), nullptr) << "the old scene is still there";
        EXPECT_NE(other.scene().find_path("Elsewhere"), nullptr);
    }
    EXPECT_FALSE(json::parse(d.handle(R"({"cmd":"load"})"))["ok"].get<bool>());
    fs::remove_all(assets);
}

TEST_F(DriveTest, SceneLoadByNameReplacesTheSceneOverTheNextFrames) {
    engine->load_scene("DoesNotExist");
    auto a = ask(R"({"cmd":"step","frames":3})");
    EXPECT_FALSE(a["ok"]);
    EXPECT_NE(a["error"].get<std::string>().find("DoesNotExist.json"), std::string::npos);
}

// A command added to the table sees the line's members as flags, numbers and
// texts, whatever JSON wrote them as.
TEST_F(DriveTest, AnAddedCommandReadsItsArgumentsWithoutJson) {
    DriveArgs seen;
    driver->add_command("probe", [&](const DriveArgs& a, DriveAnswer&) { seen = a; });
    struct Case {
        const char* value;  // of member "v"
        bool has;
        std::optional<bool> flag;
        std::optional<double> number;
        std::optional<long long> integer;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {nullptr, false, {}, {}, {}, {}},
        {"3", true, {}, 3.0, 3, {}},
        {"-7", true, {}, -7.0, -7, {}},
        {"3.0", true, {}, 3.0, {}, {}},
        {"0.25", true, {}, 0.25, {}, {}},
        {"18446744073709551615", true, {}, 18446744073709551615.0, {}, {}},
        {"true", true, true, {}, {}, {}},
        {"false", true, false, {}, {}, {}},
        {R"("7")", true, {}, {}, {}, "7"},
        {"[1]", true, {}, {}, {}, {}},
        {R"({"a":1})", true, {}, {}, {}, {}},
        {"null", true, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const std::string line =
            c.value ? std::string(R"({"cmd":"probe","v":)") + c.value + "}" : std::string(R"({"cmd":"probe"})");
        SCOPED_TRACE(line);
        ASSERT_EQ(driver->handle(line), R"({"ok":true})");
        EXPECT_EQ(seen.command(), "probe");
        EXPECT_EQ(seen.line(), line);
        EXPECT_EQ(seen.has("v"), c.has);
        EXPECT_EQ(seen.flag("v"), c.flag);
        EXPECT_EQ(seen.number("v"), c.number);
        EXPECT_EQ(seen.integer("v"), c.integer);
        EXPECT_EQ(seen.text("v"), c.text);
    }
}

// What an added command answers is written as the protocol's own answers are
// (the same numbers, keys in the same order), and its failures likewise.
TEST_F(DriveTest, AnAddedCommandsAnswerIsWrittenLikeTheProtocolsOwn) {
    struct Case {
        const char* name;
        DriveCommand command;
        std::string expected;
    };
    const float tenth = 0.1f;
    const Case cases[] = {
        {"fields",
         [&](const DriveArgs&, DriveAnswer& a) {
             a.set("x", tenth).set("frames", 120L).set("fps", 59.5).set("on", true).set("mode", "win");
             a.set("calls", std::vector<std::string>{"a", "b"}).set("state", std::string("running"));
         },
         json{{"ok", true}, {"x", tenth}, {"frames", 120}, {"fps", 59.5}, {"on", true}, {"mode", "win"},
              {"calls", {"a", "b"}}, {"state", "running"}}
             .dump()},
        {"nothing set", [](const DriveArgs&, DriveAnswer&) {}, R"({"ok":true})"},
        {"failure drops what was set",
         [](const DriveArgs&, DriveAnswer& a) {
             a.set("x", 1);
             a.fail("no gamepad could be attached");
             a.set("y", 2);
         },
         R"({"error":"no gamepad could be attached","ok":false})"},
        {"a thrown error", [](const DriveArgs&, DriveAnswer&) { throw std::runtime_error("broken"); },
         R"({"error":"broken","ok":false})"},
        {"a line of its own",
         [](const DriveArgs&, DriveAnswer& a) { a.whole_line(R"({"ok":true,"zebra":1})"); },
         R"({"ok":true,"zebra":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver->add_command("probe", c.command);
        EXPECT_EQ(driver->handle(R"({"cmd":"probe"})"), c.expected);
    }
}

TEST_F(DriveTest, TheTableAnswersByNameAndAnAddedCommandReplacesOneOfItsName) {
    EXPECT_FALSE(driver->has_command("fly"));
    EXPECT_EQ(ask(R"({"cmd":"fly"})")["error"], "unknown command 'fly'");
    driver->add_command("fly", [](const DriveArgs& a, DriveAnswer& r) { r.set("high", a.flag("high").value_or(false)); });
    EXPECT_TRUE(driver->has_command("fly"));
    EXPECT_EQ(driver->handle(R"({"cmd":"fly","high":true})"), R"({"high":true,"ok":true})");

    EXPECT_EQ(ask(R"({"cmd":"time"})")["time_scale"], 1.0);
    driver->add_command("time", [](const DriveArgs&, DriveAnswer& r) { r.set("told", true); });
    EXPECT_EQ(driver->handle(R"({"cmd":"time"})"), R"({"ok":true,"told":true})");
    // Lines that are no command never reach the table.
    EXPECT_EQ(ask("[1]")["error"], "a command is a JSON object");
    EXPECT_EQ(ask(R"({"cmd":3})")["error"], "'cmd' must be a text");
}

// set_key acknowledges a write only once it is on disk: while another
// program holds the save file's write lock the answer is an error, and the
// next write after the lock is gone is answered ok with both values stored.
TEST(DriveSaves, AWriteTheSaveFileRefusesIsNotAcknowledged) {
    const fs::path data = fs::temp_directory_path() / ("rr-drive-refused-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    ComponentRegistry registry;
    register_engine_components(registry);
    EngineOptions o;
    o.asset_dir = RR_ASSET_DIR;
    o.data_dir = data.string();
    {
        Engine engine(registry, o);
        Driver driver(engine);
        auto ask = [&](const std::string& line) { return json::parse(driver.handle(line)); };
        EXPECT_TRUE(ask(R"({"cmd":"set_key","key":"Current_Level","value":1})")["ok"].get<bool>());
        {
            SavedKeysFileVisitor other((data / "saved-keys.sqlite3").string());
            ASSERT_TRUE(other.hold(false)) << other.error();
            const json refused = ask(R"({"cmd":"set_key","key":"Current_Level","value":2})");
            EXPECT_FALSE(refused["ok"].get<bool>()) << refused.dump();
            EXPECT_NE(refused["error"].get<std::string>().find("not saved"), std::string::npos) << refused.dump();
        }
        EXPECT_TRUE(ask(R"({"cmd":"set_key","key":"Unlocked_levels","value":3})")["ok"].get<bool>());
    }
    SqliteSavedKeys reopened((data / "saved-keys.sqlite3").string(), nullptr);
    EXPECT_EQ(reopened.get("Current_Level"), 2);
    EXPECT_EQ(reopened.get("Unlocked_levels"), 3);
    fs::remove_all(data);
}

// A records table that refuses records (another program's table of that
// name, a column the game does not fill) leaves set_record unacknowledged,
// every time, while set_key is acknowledged and stored as before.
TEST(DriveSaves, ARecordTheRecordsTableRefusesIsNotAcknowledgedAndKeysStillAre) {
    struct Case {
        const char* name;
        const char* sql;
    };
    const Case cases[] = {
        {"another program's table", "DROP TABLE records; CREATE TABLE records (name TEXT, when_run TEXT)"},
        {"a column the game does not fill",
         "DROP TABLE records; CREATE TABLE records (key TEXT PRIMARY KEY NOT NULL, value REAL NOT NULL, samples "
         "BLOB, lap INTEGER NOT NULL)"},
    };
    ComponentRegistry registry;
    register_engine_components(registry);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path data = fs::temp_directory_path() / ("rr-drive-records-" + std::to_string(::getpid()));
        fs::remove_all(data);
        fs::create_directories(data);
        const std::string file = (data / "saved-keys.sqlite3").string();
        SqliteSavedKeys(file, nullptr).set("Current_player", 1);
        {
            SavedKeysFileVisitor other(file);
            ASSERT_TRUE(other.exec(k.sql)) << other.error();
        }
        EngineOptions o;
        o.asset_dir = RR_ASSET_DIR;
        o.data_dir = data.string();
        {
            Engine engine(registry, o);
            Driver driver(engine);
            auto ask = [&](const std::string& line) { return json::parse(driver.handle(line)); };
            for (int i = 0; i < 2; ++i) {
                const json refused = ask(R"({"cmd":"set_record","key":"Best_1","value":12.5,"samples":[1,2,3]})");
                EXPECT_FALSE(refused["ok"].get<bool>()) << refused.dump();
                EXPECT_NE(refused.value("error", "").find("not saved"), std::string::npos) << refused.dump();
                EXPECT_TRUE(ask(R"({"cmd":"set_key","key":"Unlocked_levels","value":)" + std::to_string(3 + i) + "}")["ok"]
                                .get<bool>());
            }
            // Not finite is a different refusal, said as such.
            EXPECT_NE(ask(R"({"cmd":"set_record","key":"Best_1","value":1,"samples":[1e39]})").value("error", "").find("finite"),
                      std::string::npos);
        }
        SqliteSavedKeys reopened(file, nullptr);
        EXPECT_EQ(reopened.get("Unlocked_levels"), 4);
        EXPECT_EQ(reopened.get("Current_player"), 1);
        fs::remove_all(data);
    }
}

// The store under the data folder may refuse what the save file took (a
// browser's full storage): set_key and set_record are then not acknowledged,
// and are again once the store keeps writes.
TEST(DriveSaves, AWriteTheStoreBelowRefusesIsNotAcknowledged) {
    ComponentRegistry registry;
    register_engine_components(registry);
    EngineOptions o;
    o.asset_dir = RR_ASSET_DIR;
    Engine engine(registry, o);
    Driver driver(engine);
    auto ask = [&](const std::string& line) { return json::parse(driver.handle(line)); };
    bool keeps = false;
    engine.store_keeps = [&] { return keeps; };
    for (const char* line : {R"({"cmd":"set_key","key":"Current_Level","value":2})",
                             R"({"cmd":"set_record","key":"Best_1","value":12.5})"}) {
        keeps = false;
        const json refused = ask(line);
        EXPECT_FALSE(refused["ok"].get<bool>()) << line << " " << refused.dump();
        EXPECT_NE(refused.value("error", "").find("not saved"), std::string::npos) << refused.dump();
        keeps = true;
        EXPECT_TRUE(ask(line)["ok"].get<bool>()) << line;
    }
    EXPECT_EQ(engine.keys().get("Current_Level"), 2);
}

}  // namespace
