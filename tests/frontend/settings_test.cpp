/*
 * Exercises the settings screen's quality selector and music button, and the Music object that the
 * button toggles, inside a GameWorld holding the saved keys, log, host and audio state. The two
 * panel structs only assemble objects and references, so a test can still seed a key or take a
 * reference away before it calls build; the first step then runs the components' first frame.
 * After that the tests press, or call handlers directly, and read back the saved key, active
 * images, volume, pictures and log lines. Music::Instance is static, so it is state shared beyond
 * any one GameWorld.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frontend/Music.h"
#include "frontend/qualitySetting.h"
#include "frontend/soudddss.h"
#include "platform/ui/widgets.h"
#include "play/saved_key_names.h"
#include "support/game_world.h"

using namespace platform;
using frontend::Music;
using frontend::qualitySetting;
using frontend::soudddss;
using testing_support::GameWorld;

namespace {

struct QualityPanel {
    QualityPanel() {
        SceneObject& panel = w.object("settings");
        q = &w.add<qualitySetting>(panel);
        // The position in Quality_images is the saved choice it stands for, so these must be added
        // in order: choice 2 shows "quality2".
        for (int i = 0; i < 3; ++i) q->Quality_images.push_back(w.object("quality" + std::to_string(i), &panel));
        root = &panel;
        // No case here selects 5, so reading 5 back later proves the level was left alone.
        w.host.quality = 5;  // the platform's level before the settings run
    }
    // Returns every active image rather than the first, so a comparison also fails when two images
    // show at once or none does.
    std::vector<int> shown() const {
        std::vector<int> out;
        for (int i = 0; i < 3; ++i)
            if (q->Quality_images[i]->active_self()) out.push_back(i);
        return out;
    }
    // An absent key reads as 0, the same as a saved 0.
    int stored() const { return w.keys.get(play::saved::kCurrentQuality.name, 0); }

    // The pointers below refer to objects made through this world, so they are usable only while
    // the panel exists.
    GameWorld w;
    SceneObject* root = nullptr;
    qualitySetting* q = nullptr;
};

TEST(Quality, FirstFrameShowsTheSavedChoiceAndADamagedOneAsTheDefault) {
    struct Case {
        bool fresh;
        int stored;
        int shown;
    };
    const Case cases[] = {{true, 0, 0}, {false, 1, 1}, {false, 2, 2}, {false, 3, 0}, {false, 7, 0}, {false, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QualityPanel p;
        // The key has to be in place before the step below, because the first frame is what reads
        // it.
        if (!c.fresh) p.w.keys.set(play::saved::kCurrentQuality.name, c.stored);
        p.w.build(*p.root);
        p.w.step();
        EXPECT_EQ(p.shown(), (std::vector<int>{c.shown}));
        EXPECT_EQ(p.stored(), c.stored);  // the first frame writes nothing
        ASSERT_FALSE(p.w.log.lines().empty());
        // The log gets the raw saved number, not the corrected one: a stored 7 shows image 0 but
        // logs "7".
        EXPECT_EQ(p.w.log.lines().front(), std::to_string(c.stored));
    }
}

TEST(Quality, SelectorWrapsBothWaysAndLeavesTheRenderLevelAlone) {
    struct Case {
        int stored;
        bool left;
        int expect;  // stored afterwards
        bool acts;   // the images change
    };
    const Case cases[] = {
        {0, true, 2, true},   {1, true, 0, true},    {2, true, 1, true},
        {0, false, 1, true},  {1, false, 2, true},   {2, false, 0, true},
        // Outside 0 to 2: left steps 3 down and wraps negatives to 2, ignores above 3.
        {3, true, 2, true},   {-4, true, 2, true},   {4, true, 4, false},   {9, true, 9, false},
        // Right ignores negatives and wraps 2 or more (a damaged 3 or above) to 0.
        {-1, false, -1, false}, {3, false, 0, true}, {8, false, 0, true},
        // The extremes of a damaged store: no arithmetic overflow, still an image shown.
        {INT_MIN, true, 2, true}, {INT_MAX, false, 0, true}, {INT_MAX, true, INT_MAX, false}, {INT_MIN, false, INT_MIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.left ? " left" : " right"));
        QualityPanel p;
        p.w.build(*p.root);
        p.w.step();
        // Saved after the first frame, so the press must read the key afresh. The images still
        // show 0 from the empty store at this point, whatever the case stores.
        p.w.keys.set(play::saved::kCurrentQuality.name, c.stored);
        const auto before = p.shown();
        if (c.left) p.q->Left_fun_q();
        else p.q->Right_fun_q();
        EXPECT_EQ(p.stored(), c.expect);
        // An ignored press leaves the images as they were: with 4 stored, left keeps the key at 4
        // and image 0 stays visible.
        EXPECT_EQ(p.shown(), c.acts ? std::vector<int>{c.expect} : before);
        EXPECT_EQ(p.w.host.quality, 5);
    }
}

TEST(Quality, ThreePressesReturnToTheStart) {
    for (bool left : {true, false}) {
        QualityPanel p;
        p.w.keys.set(play::saved::kCurrentQuality.name, 1);
        p.w.build(*p.root);
        p.w.step();
        std::vector<int> seen;
        for (int i = 0; i < 3; ++i) {
            if (left) p.q->Left_fun_q();
            else p.q->Right_fun_q();
            seen.push_back(p.stored());
        }
        // From 1, left goes to 0, wraps to 2 and returns to 1; right goes to 2, wraps to 0 and
        // returns to 1.
        EXPECT_EQ(seen, left ? (std::vector<int>{0, 2, 1}) : (std::vector<int>{2, 0, 1}));
        EXPECT_EQ(p.shown(), (std::vector<int>{1}));
    }
}

TEST(Quality, SetQualitySettingSelectsLevelOneForOneToThreeOnly) {
    const struct {
        int a;
        // Arguments 1, 2 and 3 all give level 1; for the others the expected 5 is the panel's
        // starting level, meaning nothing was selected.
        int level;
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {0, 5}, {4, 5}, {-1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        QualityPanel p;
        p.w.build(*p.root);
        p.w.step();
        ASSERT_TRUE(p.q->call("Set_Quality_Setting", c.a));  // as a button with an integer would
        EXPECT_EQ(p.w.host.quality, c.level);
    }
}

TEST(Quality, MissingImagesAreReportedNotACrash) {
    QualityPanel p;
    // Leaves only entry 0, so both the saved choice 1 and the 2 that follows it have no image.
    p.q->Quality_images.resize(1);
    p.w.keys.set(play::saved::kCurrentQuality.name, 1);
    p.w.build(*p.root);
    p.w.step();
    p.q->Right_fun_q();
    // The choice is still saved when its image is missing; the gap only adds a log line.
    EXPECT_EQ(p.stored(), 2);
    EXPECT_NE(p.w.log.lines().back().find("Quality_images has no entry 2"), std::string::npos);
}

// The settings' music button: a Music object, a button with an image, and the
// soudddss component.
struct SoundPanel {
    SoundPanel() {
        SceneObject& music_obj = w.object("music");
        music = &w.add<Music>(music_obj);
        SceneObject& panel = w.object("settings");
        SceneObject& button_obj = w.object("music_button", &panel);
        button = &w.add<Button>(button_obj);
        image = &w.add<Image>(button_obj);
        // A picture the component never sets, so a later "sound_on" shows that the component wrote
        // it.
        image->picture = "unset";
        s = &w.add<soudddss>(panel);
        s->musictoggleButton = button;
        s->musicOnSprite = "sound_on";
        s->musicOffSprite = "sound_off";
        // The three click lists go together by index: entry 0 calls PasueMusic on the panel's
        // soudddss with argument 0, which is what press() sets off.
        button->click_targets = {ObjectRef(panel)};
        button->click_handlers = {"soudddss.PasueMusic"};
        button->click_args = {0};
        roots = {&music_obj, &panel};
    }
    // The music object and the panel are separate trees, so each needs its own build; the music
    // comes first.
    void build() {
        for (SceneObject* r : roots) w.build(*r);
    }

    GameWorld w;
    std::vector<SceneObject*> roots;
    Music* music = nullptr;
    Button* button = nullptr;
    Image* image = nullptr;
    soudddss* s = nullptr;
};

TEST(Sound, MuteSwitchAppliesListenerVolumeAndPictures) {
    SoundPanel p;
    p.build();
    p.w.step();
    EXPECT_EQ(p.s->music.get(), p.music);
    EXPECT_FLOAT_EQ(p.w.audio.listener_volume, 1.0f);
    EXPECT_EQ(p.image->picture, "sound_on");

    struct Step {
        int muted;
        float volume;
        const char* picture;
    };
    // Starts from the unmuted first frame, so the first press saves 1, silences the listener and
    // swaps the picture, and the next undoes all three.
    const Step steps[] = {{1, 0.0f, "sound_off"}, {0, 1.0f, "sound_on"}, {1, 0.0f, "sound_off"}};
    for (const Step& st : steps) {
        ASSERT_TRUE(p.button->press());
        // The fallback of -1 matches no expected value, so a key that was never written fails the
        // check.
        EXPECT_EQ(p.w.keys.get(play::saved::kMuted.name, -1), st.muted);
        EXPECT_FLOAT_EQ(p.w.audio.listener_volume, st.volume);
        EXPECT_EQ(p.image->picture, st.picture);
    }
}

TEST(Sound, SavedMuteReachesTheVolumeOnlyOnTheButtonsFirstFrame) {
    SoundPanel p;
    p.w.keys.set(play::saved::kMuted.name, 1);
    p.build();
    EXPECT_FLOAT_EQ(p.w.audio.listener_volume, 1.0f);  // audible until the first frame
    p.w.step();
    EXPECT_FLOAT_EQ(p.w.audio.listener_volume, 0.0f);
    EXPECT_EQ(p.image->picture, "sound_off");
}

TEST(Sound, ToggleSoundsFlipsTheSavedValue) {
    const struct {
        int before;
        // Any nonzero value counts as muted, so 5 and -2 both flip to 0 instead of being negated
        // or counted down.
        int after;
    } cases[] = {{0, 1}, {1, 0}, {5, 0}, {-2, 0}};
    for (const auto& c : cases) {
        SoundPanel p;
        p.build();
        p.w.keys.set(play::saved::kMuted.name, c.before);
        p.music->ToggleSounds();
        EXPECT_EQ(p.w.keys.get(play::saved::kMuted.name, 0), c.after) << c.before;
    }
}

TEST(Sound, MissingButtonImageOrMusicIsReportedNotACrash) {
    SoundPanel p;
    p.s->musictoggleButton = nullptr;
    p.build();
    // Destroyed after the build but before the first frame, so the button component has no live
    // Music to work with when it starts.
    p.w.scene->destroy(p.music->object());
    p.w.step();
    p.s->PasueMusic();
    // With no Music to toggle, the press saves no mute and the volume stays at full.
    EXPECT_EQ(p.w.keys.get(play::saved::kMuted.name, 0), 0);
    EXPECT_FLOAT_EQ(p.w.audio.listener_volume, 1.0f);
    const auto& lines = p.w.log.lines();
    auto has = [&](const char* text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("musictoggleButton is empty"));
    EXPECT_TRUE(has("no Music object to toggle"));
}

TEST(Sound, OneMusicAcrossASceneLoad) {
    GameWorld w;
    SceneObject& first_obj = w.object("music");
    Music& first = w.add<Music>(first_obj);
    SceneObject& other = w.object("menu");
    w.build(first_obj);
    w.build(other);
    EXPECT_EQ(Music::Instance.get(), &first);
    EXPECT_TRUE(w.scene->kept_on_load(first_obj));

    // The next scene brings its own Music object.
    w.scene->clear_for_load();
    EXPECT_EQ(w.scene->find_path("menu"), nullptr);
    ASSERT_EQ(w.scene->find_path("music"), &first_obj);
    SceneObject& second_obj = w.object("music_again");
    w.add<Music>(second_obj);
    w.build(second_obj);
    // The newcomer is marked destroyed during its own build, while the registered Music stays; the
    // lookup by name is checked only after a step.
    EXPECT_TRUE(second_obj.destroyed());
    EXPECT_EQ(Music::Instance.get(), &first);
    w.step();
    EXPECT_EQ(w.scene->find_path("music_again"), nullptr);
    EXPECT_EQ(w.scene->find<Music>(), &first);
    EXPECT_EQ(Music::Instance.get(), &first);
    // A second load shows that the first object is still kept after a duplicate has come and gone.
    w.scene->clear_for_load();
    EXPECT_EQ(w.scene->find<Music>(), &first);

    // Once the registered object is gone, a new one registers.
    w.scene->destroy(first_obj);
    SceneObject& third_obj = w.object("music_third");
    Music& third = w.add<Music>(third_obj);
    w.build(third_obj);
    EXPECT_FALSE(third_obj.destroyed());
    EXPECT_EQ(Music::Instance.get(), &third);
}

}  // namespace
