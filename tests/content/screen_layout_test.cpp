// Every screen of the shipped game on phones and windows of both shapes:
// thumb-size targets that do not overlap and keep out of the screen's unsafe
// insets and of the banner, text big enough to read, and labels that stand
// out from what they are drawn on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ad_layer.h"
#include "platform/ui/canvas_layout.h"
#include "platform/ui/widgets.h"
#include "platform/services/run_link.h"
#include "play/Friend_ghost.h"
#include "play/saved_key_names.h"
#include "play/Star_wallet.h"
#include "support/shipped_game.h"

namespace {

using platform::Rect;
using platform::SceneObject;
using platform::Screen;
using platform::WidgetBox;
using testing_support::Game;
using nlohmann::json;

// A target is at least this share of the screen's shorter side (about 48 dp
// on a phone), a text's size at least this share.
constexpr float kTargetShare = 0.07f;
constexpr float kTextShare = 0.022f;
constexpr float kMinContrast = 4.5f;

struct NamedScreen {
    const char* what;
    Screen screen;
};

// The screens every panel is laid out on: a desktop window, a phone held
// upright and on its side, a tall phone with a notch and a home bar, a wide
// phone on its side with rounded corners.
const NamedScreen kScreens[] = {
    {"1280x720 window", {1280, 720, {}}},
    {"720x1280 upright", {720, 1280, {}}},
    {"390x844 phone, notch and home bar", {390, 844, {0, 47, 0, 34}}},
    {"2400x1080 phone on its side, rounded corners", {2400, 1080, {88, 0, 88, 24}}},
};

bool inside(const Rect& r, const Rect& area) {
    const float e = 0.5f;
    return r.x >= area.x - e && r.y >= area.y - e && r.x + r.w <= area.x + area.w + e && r.y + r.h <= area.y + area.h + e;
}

bool overlap(const Rect& a, const Rect& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0.5f && h > 0.5f;
}

bool is_control(const SceneObject& o) {
    const auto* img = o.get<platform::Image>();
    return img && (img->picture == "joystick" || img->picture == "jump");
}

// Something a finger can press that a tap on its middle reaches.
std::vector<const WidgetBox*> targets(const std::vector<WidgetBox>& boxes) {
    std::vector<const WidgetBox*> out;
    for (const WidgetBox& b : boxes) {
        if (!b.object->get<platform::Button>() && !is_control(*b.object)) continue;
        if (b.rect.w <= 0 || b.rect.h <= 0) continue;
        const WidgetBox* hit = platform::hit_box(boxes, b.rect.x + b.rect.w * 0.5f, b.rect.y + b.rect.h * 0.5f);
        if (hit == &b) out.push_back(&b);
    }
    return out;
}

void check_layout(Game& g, const std::string& screen_name) {
    for (const NamedScreen& ns : kScreens) {
        SCOPED_TRACE(screen_name + " on " + ns.what);
        const Screen& s = ns.screen;
        const float short_side = std::min(s.w, s.h);
        const Rect safe = s.safe();
        const auto boxes = platform::layout_widgets(g.scene(), s);
        const auto tappable = targets(boxes);
        if (screen_name != "loading") {
            EXPECT_FALSE(tappable.empty()) << "nothing to press";
        }
        std::vector<Rect> banners;
        if (auto* sdk = g.engine->local_ads()) {
            platform::AdLayer ads;
            ads.update(*sdk, s);
            for (const auto& a : ads.boxes()) {
                if (a.part == platform::AdPart::Banner) banners.push_back(a.rect);
                if (a.part == platform::AdPart::BannerClose || a.part == platform::AdPart::FullScreenClose) {
                    EXPECT_TRUE(inside(a.rect, safe)) << "an ad's close button reaches into the unsafe insets";
                }
            }
        }
        for (std::size_t i = 0; i < tappable.size(); ++i) {
            const WidgetBox& b = *tappable[i];
            const std::string path = b.object->path();
            EXPECT_GE(std::min(b.rect.w, b.rect.h) + 0.01f, kTargetShare * short_side)
                << path << " is " << b.rect.w << " x " << b.rect.h << " pixels";
            EXPECT_TRUE(inside(b.rect, safe)) << path << " reaches into the unsafe insets or off the screen";
            for (std::size_t j = i + 1; j < tappable.size(); ++j)
                EXPECT_FALSE(overlap(b.rect, tappable[j]->rect)) << path << " overlaps " << tappable[j]->object->path();
            for (const Rect& banner : banners) EXPECT_FALSE(overlap(b.rect, banner)) << path << " is under the banner";
        }
        for (const WidgetBox& b : boxes) {
            const auto* text = b.object->get<platform::Text>();
            if (!text || text->text.empty()) continue;
            EXPECT_GE(text->font_size * b.scale + 0.01f, kTextShare * short_side) << b.object->path() << " is too small to read";
            EXPECT_TRUE(inside(b.rect, safe)) << b.object->path() << " reaches into the unsafe insets or off the screen";
        }
    }
}

// Colours as the widget painter lays them down: blended in the screen's own
// (sRGB) values, each widget its colour at its alpha.
struct Rgb {
    float r, g, b;
};
Rgb blend(const Rgb& over, float alpha, const Rgb& under) {
    return {over.r * alpha + under.r * (1 - alpha), over.g * alpha + under.g * (1 - alpha), over.b * alpha + under.b * (1 - alpha)};
}
float luminance(const Rgb& c) {
    auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
float contrast(const Rgb& a, const Rgb& b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

bool paints(const WidgetBox& b) {
    return (b.object->get<platform::Image>() || b.object->get<platform::Button>()) && b.widget->alpha > 0;
}

// What is drawn under the point, from the widget below `index` down to the
// scene; the scene behind the widgets is taken as `scene` (any colour).
Rgb under(const std::vector<WidgetBox>& boxes, std::size_t index, float x, float y, const Rgb& scene) {
    for (std::size_t i = index; i-- > 0;) {
        const WidgetBox& b = boxes[i];
        if (!paints(b) || !b.rect.contains(x, y)) continue;
        const Rgb c{b.widget->color.x, b.widget->color.y, b.widget->color.z};
        const float a = std::clamp(b.widget->alpha, 0.0f, 1.0f);
        if (a >= 1) return c;
        return blend(c, a, under(boxes, i, x, y, scene));
    }
    return scene;
}

bool on_disabled_button(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (const auto* b = p->get<platform::Button>(); b && !b->interactable) return true;
    return false;
}

// Every label against what it is drawn on, over a black and a white scene.
void check_contrast(Game& g, const std::string& screen_name) {
    for (const NamedScreen& ns : {kScreens[0], kScreens[1]}) {
        SCOPED_TRACE(screen_name + " on " + ns.what);
        const auto boxes = platform::layout_widgets(g.scene(), ns.screen);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const WidgetBox& b = boxes[i];
            const auto* text = b.object->get<platform::Text>();
            if (!text || text->text.empty() || on_disabled_button(*b.object)) continue;
            const float x = b.rect.x + b.rect.w * 0.5f, y = b.rect.y + b.rect.h * 0.5f;
            for (const Rgb scene : {Rgb{0, 0, 0}, Rgb{1, 1, 1}}) {
                const Rgb back = under(boxes, i, x, y, scene);
                const Rgb ink = blend({b.widget->color.x, b.widget->color.y, b.widget->color.z},
                                      std::clamp(b.widget->alpha, 0.0f, 1.0f), back);
                EXPECT_GE(contrast(ink, back), kMinContrast)
                    << b.object->path() << " \"" << text->text << "\" over a " << (scene.r > 0 ? "white" : "black")
                    << " scene";
            }
        }
    }
}

// --- Tap targets as a finger meets them: every button that the drive's
// "buttons" lists (those a tap reaches), the ads' own buttons as the game
// draws them, and the stick and the jump button.

// In a page a target is at least 44 CSS pixels on its short side; in a
// desktop window at least this share of the window's short side.
constexpr float kMinCssPx = 44.0f;
constexpr float kWindowTargetShare = 0.11f;

struct TapShape {
    std::string what;
    Screen screen;
    float ratio = 0;  // canvas pixels per CSS pixel in a page; 0 in a desktop window
};

TapShape page_shape(float css_w, float css_h, float device_ratio) {
    const auto r = static_cast<float>(platform::page_canvas_ratio(css_w, css_h, device_ratio));
    return {std::to_string(int(css_w)) + "x" + std::to_string(int(css_h)) + " page at ratio " +
                std::to_string(int(device_ratio)),
            {std::round(css_w * r), std::round(css_h * r), {}}, r};
}

const TapShape kTapShapes[] = {
    page_shape(390, 844, 3),
    page_shape(844, 390, 3),
    {"390x844 window", {390, 844, {}}},
    {"844x390 window", {844, 390, {}}},
    {"1280x720 window", {1280, 720, {}}},
    {"720x1280 window", {720, 1280, {}}},
};

struct Target {
    std::string name;
    Rect box;
};

std::vector<Target> targets_of(const json& listed, const char* names, const char* boxes, const std::string& prefix) {
    std::vector<Target> out;
    const auto n = listed[names].get<std::vector<std::string>>();
    const auto b = listed[boxes].get<std::vector<float>>();
    EXPECT_EQ(b.size(), 4 * n.size()) << listed;
    for (std::size_t i = 0; i < n.size() && 4 * i + 3 < b.size(); ++i)
        out.push_back({prefix + n[i], Rect{b[4 * i], b[4 * i + 1], b[4 * i + 2], b[4 * i + 3]}});
    return out;
}

// Every target on the screen as it is now, on each shape: its short side.
void check_tap_targets(Game& g, const std::string& screen_name) {
    const Screen before = g.engine->screen();
    for (const TapShape& shape : kTapShapes) {
        g.engine->set_screen(shape.screen);
        const json listed = g.drive({{"cmd", "buttons"}, {"boxes", true}});
        ASSERT_TRUE(listed["ok"]) << listed;
        std::vector<Target> all = targets_of(listed, "paths", "boxes", "");
        for (const Target& t : targets_of(listed, "ads", "ad_boxes", "the ad's ")) all.push_back(t);
        for (const WidgetBox& b : platform::layout_widgets(g.scene(), shape.screen))
            if (is_control(*b.object)) all.push_back({b.object->path(), b.rect});
        if (screen_name != "loading") {
            EXPECT_FALSE(all.empty()) << screen_name << " on " << shape.what << ": nothing to press";
        }
        const float need = shape.ratio > 0 ? kMinCssPx * shape.ratio
                                           : kWindowTargetShare * std::min(shape.screen.w, shape.screen.h);
        const float unit = shape.ratio > 0 ? shape.ratio : 1.0f;
        const char* units = shape.ratio > 0 ? " CSS px" : " px";
        for (const Target& t : all) {
            EXPECT_GE(std::min(t.box.w, t.box.h) + 0.01f, need)
                << screen_name << " on the " << shape.what << ": " << t.name << " is " << t.box.w / unit << " x "
                << t.box.h / unit << units << ", its short side under " << need / unit << units;
        }
    }
    g.engine->set_screen(before);
}

// Walks the game from the main menu through every screen, checking each.
class ShippedScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // A friend's run of course 1 waits on the main menu.
        platform::SharedRun run;
        run.time_s = 20;
        for (int i = 0; i < 200; ++i) run.path.insert(run.path.end(), {0, 1, 0.3f * static_cast<float>(i)});
        g.game.engine().keys().set_record(play::saved::kChallenge.name, play::Friend_ghost::challenge_record(run));
        g.start();
        ASSERT_TRUE(g.run_until_gameplay());
        g.step(60);
    }
    void click(const std::string& path) {
        const json r = g.tap(path);
        ASSERT_TRUE(r["ok"]) << path << ": " << r.dump();
    }
    void call(const char* op) {
        ASSERT_TRUE(g.drive({{"cmd", "call"}, {"ref", "GameManager_AR"}, {"op", op}})["ok"]) << op;
    }
    // A full-screen ad is closed as a player closes it; the screen is first
    // checked with the ad over it, when there is one.
    void close_ads(const std::string& under = "") {
        auto* sdk = g.engine->local_ads();
        if (!sdk) return;
        if (check_ && !under.empty() && sdk->overlay().kind != platform::FullScreenKind::None)
            check_(under + ", under a full-screen ad");
        sdk->close_overlay();
    }
    // The win panel over the race, the screen first checked under a
    // full-screen ad named `under` (see close_ads).
    void show_win(const std::string& under = "") {
        call("Level_win_panel_fun");
        g.step(200);
        close_ads(under);
        ASSERT_TRUE(g.live("UI/Win"));
    }
    // From the win panel: a retry, then the lose panel.
    void retry_and_lose(const std::string& under = "") {
        click("UI/Win/Retry");
        g.step(330);
        close_ads();
        call("Level_Lose_panel_fun");
        g.step(100);
        close_ads(under);
        ASSERT_TRUE(g.live("UI/Lose"));
    }
    // Visits every screen and runs `check` on each, by name.
    void visit(const std::function<void(const std::string&)>& check) {
        check_ = check;
        check("main menu");
        g.drive({{"cmd", "key"}, {"key", "escape"}});
        g.step(2);
        ASSERT_TRUE(g.live("UI/Exit"));
        check("quit question");
        click("UI/Exit/Cancel");
        g.step(2);

        click("UI/MainMenu/Settings");
        g.step(2);
        check("settings");
        click("UI/Settings/Back");
        g.step(2);

        click("UI/MainMenu/Characters");
        g.step(10);
        check("loading");
        g.step(320);
        check("character selection");
        click("UI/CharacterSelection/Right");
        g.step(5);
        check("character selection, gliding");
        g.step(200);
        click("UI/CharacterSelection/Outfits/Right");
        click("UI/CharacterSelection/Outfits/Right");
        g.step(2);
        ASSERT_TRUE(g.live("UI/CharacterSelection/Outfits/Price/Lock"));
        check("character selection, a locked outfit");
        g.scene().find<play::Star_wallet>()->earn(500, "test");
        click("UI/CharacterSelection/Outfits/Action");
        g.step(2);
        ASSERT_FALSE(g.live("UI/CharacterSelection/Outfits/Price/Lock"));
        check("character selection, a bought outfit");
        click("UI/CharacterSelection/Back");
        g.step(2);

        click("UI/MainMenu/Play");
        g.step(330);
        check("course selection");
        click("UI/CourseSelection/Card_1");
        g.step(330);
        ASSERT_TRUE(g.live("UI/Skip"));
        check("course intro");
        click("UI/Skip");
        g.step(10);
        close_ads("race start");
        g.step(30);
        ASSERT_TRUE(g.live("UI/GamePlay/Mobile_controls"));
        ASSERT_TRUE(g.live("UI/GamePlay/Mobile_controls/Hint/Keys"));
        check("race, first time: the hint for the keys");
        g.engine->input().touch_screen = true;
        g.step(1);
        ASSERT_TRUE(g.live("UI/GamePlay/Mobile_controls/Hint/Touch"));
        check("race, first time: the hint for the stick");
        click("UI/GamePlay/Mobile_controls/Hint");
        g.step(1);
        check("race");
        click("UI/GamePlay/Pause");
        g.step(2);
        close_ads("pause");
        check("pause");
        click("UI/Pause/Resume");
        show_win("win");
        check("win");
        retry_and_lose("lose");
        check("lose");
        visit_friends_race(check);
        check_ = nullptr;
    }
    // The race against a friend's ghost from the main menu, and its win panel
    // with the friend's line and the way to challenge one; it ends on the
    // lose panel, as the tour does.
    void visit_friends_race(const std::function<void(const std::string&)>& check) {
        click("UI/Lose/Home");
        g.step(330);
        ASSERT_TRUE(g.live("UI/MainMenu/Race_Friend"));
        click("UI/MainMenu/Race_Friend");
        // The loading overlay lifts over the intro; a skip then releases the race.
        for (int i = 0; i < 1200 && g.live("UI/Loading"); ++i) {
            g.step(1);
            close_ads();
        }
        if (g.live("UI/Skip")) click("UI/Skip");
        g.step(40);
        close_ads("race against a friend's ghost, its start");
        ASSERT_TRUE(g.live("UI/GamePlay/RaceInfo/Friend"));
        check("race against a friend's ghost");
        call("Level_win_panel_fun");
        g.step(200);
        close_ads("win against a friend");
        // The longest lines these texts take, and the button a won run shows.
        g.at("UI/Win/Challenge")->set_active(true);
        g.at("UI/Win/Friend_Result")->get<platform::Text>()->text = "You won, but your friend's 1:05.2 was faster";
        g.at("UI/Win/Challenge_Said")->get<platform::Text>()->text = "Saved as challenge-course-10.run beside your saves";
        check("win against a friend, challenge a friend");
        retry_and_lose("lose");
    }
    Game g;
    std::function<void(const std::string&)> check_;
};

TEST_F(ShippedScreens, TargetsAndTextFitPhonesAndWindowsOfBothShapes) {
    visit([&](const std::string& name) { check_layout(g, name); });
}

TEST_F(ShippedScreens, EveryLabelStandsOutFromWhatItIsDrawnOn) {
    visit([&](const std::string& name) { check_contrast(g, name); });
}

TEST_F(ShippedScreens, EveryTargetIsAThumbWideInThePageAndTheWindow) {
    visit([&](const std::string& name) { check_tap_targets(g, name); });
    // The ads' own screens over the main menu: the privacy question, and
    // the rewarded ad that the offer's button plays.
    click("UI/Lose/Home");
    g.step(330);  // the loading overlay lifts
    auto* sdk = g.engine->local_ads();
    ASSERT_NE(sdk, nullptr);
    sdk->force_rules_apply();
    sdk->load_consent_dialog();
    g.step(60);
    sdk->show_consent_dialog();
    ASSERT_EQ(sdk->consent_dialog(), platform::ConsentDialogState::Shown);
    check_tap_targets(g, "main menu, the privacy question");
    ASSERT_TRUE(g.drive({{"cmd", "tap"}, {"ad", "decline"}})["ok"]);
    g.step(2);
    for (int i = 0; i < 600 && !g.live("UI/MainMenu/Offer"); ++i) g.step(1);
    ASSERT_TRUE(g.live("UI/MainMenu/Offer")) << "no rewarded ad came for the offer's button";
    check_tap_targets(g, "main menu with the offer");
    click("UI/MainMenu/Offer");
    ASSERT_NE(sdk->overlay().kind, platform::FullScreenKind::None);
    check_tap_targets(g, "main menu, under the rewarded ad");
}

// Every control of the settings is a target a finger's tap on its middle
// reaches, on every screen: none lies under another widget, where the checks
// of size and overlap above would not see it.
TEST_F(ShippedScreens, EverySettingsControlIsReachableOnEveryScreen) {
    click("UI/MainMenu/Settings");
    g.step(2);
    ASSERT_TRUE(g.live("UI/Settings"));
    const char* const controls[] = {"Back", "Quality/Left", "Quality/Right", "Sound", "Privacy_Choices", "Ghost", "Vibration"};
    for (const NamedScreen& ns : kScreens) {
        SCOPED_TRACE(ns.what);
        const auto boxes = platform::layout_widgets(g.scene(), ns.screen);
        std::vector<std::string> reached;
        for (const WidgetBox* b : targets(boxes)) reached.push_back(b->object->path());
        for (const char* c : controls) {
            const std::string path = std::string("UI/Settings/") + c;
            EXPECT_NE(std::find(reached.begin(), reached.end(), path), reached.end()) << path << " is not reached by a tap";
        }
    }
}

// The wallet's counter on the main menu and on the result panels: a plate of
// its own, apart from the offer's counter and every target, on the screen,
// with its star and its label inside it and the label on the star nowhere.
void check_wallet(Game& g, const std::string& panel, const std::vector<std::string>& apart_from) {
    for (const NamedScreen& ns : kScreens) {
        SCOPED_TRACE(panel + " on " + ns.what);
        const auto boxes = platform::layout_widgets(g.scene(), ns.screen);
        const auto box = [&](const std::string& path) -> const Rect* {
            for (const WidgetBox& b : boxes)
                if (b.object->path() == path) return &b.rect;
            return nullptr;
        };
        const Rect* plate = box(panel + "/Wallet");
        const Rect* star = box(panel + "/Wallet/Star");
        const Rect* label = box(panel + "/Wallet/Label");
        ASSERT_TRUE(plate && star && label) << "the wallet is not shown";
        EXPECT_TRUE(inside(*plate, ns.screen.safe())) << "the wallet reaches off the screen";
        EXPECT_TRUE(inside(*star, *plate));
        EXPECT_TRUE(inside(*label, *plate));
        EXPECT_FALSE(overlap(*star, *label)) << "the star is drawn over the number";
        EXPECT_GE(label->w, 0.4f * plate->w) << "no room for a large count";
        for (const std::string& other : apart_from) {
            const Rect* o = box(other);
            ASSERT_NE(o, nullptr) << other;
            EXPECT_FALSE(overlap(*plate, *o)) << "the wallet overlaps " << other;
        }
        for (const WidgetBox* t : targets(boxes)) EXPECT_FALSE(overlap(*plate, t->rect)) << "the wallet covers " << t->object->path();
    }
}

TEST_F(ShippedScreens, TheWalletStandsApartFromTheOfferAndEveryTarget) {
    check_wallet(g, "UI/MainMenu", {"UI/MainMenu/Offer_Plate", "UI/MainMenu/Title_Plate", "UI/MainMenu/Logo"});
    show_win();
    check_wallet(g, "UI/Win", {"UI/Win/Title", "UI/Win/Star", "UI/Win/Result", "UI/Win/Earned"});
}

// The result panels' lines of their own (what was earned, the friend's run,
// where a shared run went) never run under the panel's buttons, on any
// screen: the earned line sits between the result and Next.
void check_lines_clear_of_buttons(Game& g, const std::string& panel) {
    const char* const lines[] = {"Earned", "Friend_Result", "Challenge_Said"};
    for (const NamedScreen& ns : kScreens) {
        SCOPED_TRACE(panel + " on " + ns.what);
        const auto boxes = platform::layout_widgets(g.scene(), ns.screen);
        for (const WidgetBox& b : boxes) {
            const std::string path = b.object->path();
            if (std::none_of(std::begin(lines), std::end(lines), [&](const char* l) { return path == panel + "/" + l; })) continue;
            for (const WidgetBox* t : targets(boxes)) EXPECT_FALSE(overlap(b.rect, t->rect)) << path << " runs under " << t->object->path();
        }
    }
}

TEST_F(ShippedScreens, TheResultPanelsLinesRunUnderNoButton) {
    show_win();
    check_lines_clear_of_buttons(g, "UI/Win");
    retry_and_lose();
    check_lines_clear_of_buttons(g, "UI/Lose");
}

// The settings cover the main menu, which stays shown under them: none of
// its buttons is listed as pressable, and a finger's tap on each does nothing.
TEST_F(ShippedScreens, UnderTheSettingsTheMainMenuStaysShownButTakesNoTaps) {
    click("UI/MainMenu/Settings");
    g.step(2);
    ASSERT_TRUE(g.live("UI/Settings"));
    const std::vector<std::string> covered = {"Play", "Characters", "Settings", "More_Games", "Rate_Us",
                                              "Privacy_Policy", "Withdraw_Consent", "Offer"};
    const json listed = g.drive({{"cmd", "buttons"}});
    const auto paths = listed["paths"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "UI/Settings/Back"), paths.end()) << listed;
    g.ad_calls();
    for (const std::string& name : covered) {
        SCOPED_TRACE(name);
        const std::string path = "UI/MainMenu/" + name;
        EXPECT_EQ(std::find(paths.begin(), paths.end(), path), paths.end()) << path << " is listed under the settings";
        if (!g.live(path)) continue;  // the offer's button waits for a rewarded ad
        ASSERT_TRUE(g.drive({{"cmd", "tap"}, {"ref", "path:" + path}, {"touch", true}})["ok"]);
        g.step(3);
        EXPECT_TRUE(g.live("UI/Settings")) << "the settings closed";
        EXPECT_TRUE(g.live("UI/MainMenu")) << "the main menu is no longer shown under the settings";
        EXPECT_FALSE(g.live("UI/CourseSelection"));
        EXPECT_FALSE(g.live("UI/CharacterSelection"));
        EXPECT_FALSE(g.live("UI/Loading"));
        EXPECT_EQ(g.engine->opened_last(), "") << "a page was opened";
        EXPECT_EQ(g.ad_calls(), std::vector<std::string>{}) << "the ads heard of the tap";
    }
}

}  // namespace
