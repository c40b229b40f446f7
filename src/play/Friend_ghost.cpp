/*
 * Lets the player race a ghost of a friend's run and send out their own as text. Delivered text
 * waits in an inbox until the first frame, where it is decoded, checked and kept as a saved record
 * that challenge() reads. Race_friend_fun arms the run's course, race_started copies the run and
 * shows the ghost, on_frame moves it along the path, and race_over words the result. The arming
 * outlasts a race and ends at another course or when the main menu comes back.
 * Challenge_friend_fun goes the other way, from the player's recording to encoded text.
 */
#include "play/Friend_ghost.h"

#include <cmath>
#include <utility>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/navigation/nav_surface.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/GameManager_AR.h"
#include "play/Ghost_runner.h"
#include "play/Level_manager.h"
#include "play/Outfit_catalog.h"
#include "play/Outfit_wardrobe.h"
#include "play/Race_tracker.h"
#include "play/ghost_path.h"
#include "play/saved_key_names.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;
using platform::Vec3;

namespace {

// What the host handed in before the scene was built, and its sharer.
struct Inbox {
    std::optional<std::string> text;
    std::string error;
    Friend_ghost::Sharer sharer;
    std::string last_shared;
};

// Made at first use and kept as long as the program runs, so a run can be delivered before any
// scene exists, and the sharer and the last shared text outlast a scene.
Inbox& inbox() {
    static Inbox box;
    return box;
}

constexpr std::size_t kHeader = 4;  // course, runner, outfit, period before the path

// Courses count from 0 in the code and from 1 in the player's texts: course 0 reads "course 1".
std::string course_name(int course) { return "course " + std::to_string(course + 1); }

void set_button_shown(const platform::ObjectRef& ref, bool shown) {
    if (SceneObject* o = ref.get()) o->set_active(shown);
}

}  // namespace

void Friend_ghost::describe(platform::Describer<Friend_ghost>& d) {
    d.field("Ghost", &Friend_ghost::Ghost);
    d.field("Ghost_label", &Friend_ghost::Ghost_label);
    d.field("Offer_text", &Friend_ghost::Offer_text);
    d.field("Race_button", &Friend_ghost::Race_button);
    d.field("Share_button", &Friend_ghost::Share_button);
    d.field("Share_text", &Friend_ghost::Share_text);
    d.field("Result_texts", &Friend_ghost::Result_texts);
    d.field("margin_m", &Friend_ghost::margin_m);
    d.op("Race_friend_fun", &Friend_ghost::Race_friend_fun);
    d.op("Challenge_friend_fun", &Friend_ghost::Challenge_friend_fun);
}

void Friend_ghost::set_sharer(Sharer sharer) { inbox().sharer = std::move(sharer); }
// The newest delivery wins: each deliver function clears what the others left, so a text and an
// error are never both waiting.
void Friend_ghost::deliver(std::string text) {
    inbox().text = std::move(text);
    inbox().error.clear();
}
void Friend_ghost::deliver_error(std::string why) {
    inbox().text.reset();
    inbox().error = std::move(why);
}
void Friend_ghost::deliver_nothing() {
    inbox().text.reset();
    inbox().error.clear();
}
const std::string& Friend_ghost::last_shared() { return inbox().last_shared; }

// ---------------------------------------------------------------- the kept run

platform::SavedRecord Friend_ghost::challenge_record(const platform::SharedRun& run) {
    // challenge() reads the samples back by position, so this order, kHeader and that reader must
    // change together. Course 2, runner 1, outfit 3 at 0.25 s a sample give {2, 1, 3, 0.25, x, y,
    // z, ...}; the finish time travels apart, in value.
    platform::SavedRecord record;
    record.value = run.time_s;
    record.samples = {static_cast<float>(run.course), static_cast<float>(run.runner), static_cast<float>(run.outfit),
                      run.sample_period_s};
    record.samples.insert(record.samples.end(), run.path.begin(), run.path.end());
    return record;
}

platform::RunLimits Friend_ghost::limits() const {
    platform::RunLimits l;
    l.courses = GameManager_AR::kCourses;
    const GameManager_AR* gm = GameManager_AR::instance();
    // With no manager or an empty Players, l.runners keeps the default RunLimits gives it.
    if (gm && !gm->Players.empty()) l.runners = static_cast<int>(gm->Players.size());
    l.outfits = static_cast<int>(outfit_catalog().size());
    l.margin_m = margin_m;
    // Each course's extent is the bounds of its navigation geometry.
    if (const auto* lm = scene().find<Level_manager>()) {
        for (const platform::ObjectRef& ref : lm->Levels) {
            const SceneObject* root = ref.get();
            const auto* surface = root ? root->get<platform::NavSurface>() : nullptr;
            // A level without a surface, or with one of no width, still gets a box, reach_m each
            // way from the origin. Skipping it would shift the later boxes off their places in
            // Levels.
            platform::RunBox box{{-l.reach_m, -l.reach_m, -l.reach_m}, {l.reach_m, l.reach_m, l.reach_m}};
            if (surface && surface->bounds_max().x > surface->bounds_min().x) {
                const Vec3 lo = surface->bounds_min(), hi = surface->bounds_max();
                box = {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
            }
            l.course_boxes.push_back(box);
        }
    }
    return l;
}

std::optional<platform::SharedRun> Friend_ghost::challenge() const {
    const platform::SavedKeys* keys = services().keys;
    const auto r = keys ? keys->record(saved::kChallenge.name) : std::nullopt;
    if (!r) return std::nullopt;
    platform::SharedRun run;
    const std::vector<float>& s = r->samples;
    // A shorter record leaves the run at its defaults, and the reason chosen below turns it down
    // without calling check_run.
    if (s.size() >= kHeader) {
        run.course = static_cast<int>(s[0]);
        run.runner = static_cast<int>(s[1]);
        run.outfit = static_cast<int>(s[2]);
        run.sample_period_s = s[3];
        run.path.assign(s.begin() + kHeader, s.end());
    }
    run.time_s = static_cast<float>(r->value);
    const std::string why = s.size() < kHeader ? "it has no course" : platform::check_run(run, limits());
    // The record itself stays saved; only this read comes back empty. Each call checks again,
    // because the limits come from the scene, the players and the outfits of the moment.
    if (!why.empty()) {
        debug_log(*this, "The kept friend's run (record \"" + saved::kChallenge.name + "\") is not raced: " + why);
        return std::nullopt;
    }
    return run;
}

bool Friend_ghost::open_run(const std::string& text) {
    const platform::RunRead read = platform::decode_run(text, limits());
    // A text that fails to decode leaves the record kept earlier as it was; a good one replaces
    // it.
    if (!read.run) {
        refuse(read.error);
        return false;
    }
    const platform::SharedRun& run = *read.run;
    if (platform::SavedKeys* keys = services().keys) keys->set_record(saved::kChallenge.name, challenge_record(run));
    // Must come before show_offer, which would otherwise go on showing an older refusal in place
    // of the new run.
    refused_.clear();
    debug_log(*this, "A friend's run of " + course_name(run.course) + " in " + Race_tracker::seconds_text(run.time_s) +
                         " is kept to race");
    show_offer();
    return true;
}

void Friend_ghost::refuse(const std::string& why) {
    refused_ = "This friend's run can't be raced: " + why + ".";
    debug_log(*this, "A friend's run is refused: " + why);
    show_offer();
}

// ---------------------------------------------------------------- the menu

std::optional<platform::SharedRun> Friend_ghost::show_offer() {
    const std::optional<platform::SharedRun> run = challenge();
    offer_open_ = false;
    // A refusal goes ahead of a kept run, even one that could be raced, and the race button stays
    // hidden while it is shown.
    if (!refused_.empty()) {
        offer_line_ = refused_;
    } else if (!run) {
        offer_line_.clear();
    } else if (run->course > saved_key(*this, saved::kUnlockedLevels)) {
        // The key names the highest open course, counted from 0: at 2, a run of course 2 ("course
        // 3") is offered and one of course 3 waits.
        offer_line_ = "A friend's run of " + course_name(run->course) + " waits until " + course_name(run->course) +
                      " opens: win the courses before it";
    } else {
        offer_line_ = "A friend ran " + course_name(run->course) + " in " + Race_tracker::seconds_text(run->time_s);
        offer_open_ = true;
    }
    set_label(Offer_text, offer_line_);
    if (SceneObject* o = Offer_text.get()) o->set_active(!offer_line_.empty());
    set_button_shown(Race_button, offer_open_);
    // Handed back even when its course is locked or a refusal is shown, so a caller has to look at
    // offer_open_ as well.
    return run;
}

void Friend_ghost::on_first_frame() {
    stop_ghost();
    set_button_shown(Share_button, false);
    Inbox& box = inbox();
    if (box.text) {
        // Taken out of the inbox before use, so the first frame of a later scene does not open the
        // same text again.
        const std::string text = std::move(*box.text);
        box.text.reset();
        open_run(text);
    } else if (!box.error.empty()) {
        refuse(box.error);
        // Cleared only after refuse, which takes the string by reference.
        box.error.clear();
    } else {
        show_offer();
    }
}

void Friend_ghost::Race_friend_fun() {
    // Works the offer out anew, so the tap is judged by the record and the unlocked courses as
    // they are now.
    const std::optional<platform::SharedRun> run = show_offer();
    if (!offer_open_ || !run) return;
    GameManager_AR* gm = GameManager_AR::instance();
    auto* lm = scene().find<Level_manager>();
    if (!gm || !lm) return report_wiring_fault(*this, "there is no game manager or course start to race on");
    // Set before the course is picked, since course_started and race_started both compare their
    // course with armed_course_.
    armed_ = true;
    armed_course_ = run->course;
    set_shown(*gm, gm->MainMenu_panel, "MainMenu_panel", false);
    // Level_selection_fun is given the course counted from 1.
    lm->Level_selection_fun(run->course + 1);
}

// ---------------------------------------------------------------- the race

void Friend_ghost::course_started(int course) {
    stop_ghost();
    result_line_.clear();
    for (const ObjectRef& t : Result_texts) set_label(t, "");
    set_label(Share_text, "");
    share_line_.clear();
    // Starting the same course again stays armed, so a retry meets the friend again.
    if (course != armed_course_) armed_ = false;
}

void Friend_ghost::race_started(int course) {
    stop_ghost();
    if (!armed_ || course != armed_course_) return;
    // Read from the record once more, as it may have changed since arming; a run of another course
    // is not raced here.
    const std::optional<platform::SharedRun> run = challenge();
    if (!run || run->course != course) return;
    // A copy, so the ghost's path and the time race_over compares stay the same for the whole
    // race.
    run_ = *run;
    racing_ = true;
    race_t_ = 0;
    label_line_ = "Friend " + Race_tracker::seconds_text(run_.time_s);
    set_label(Ghost_label, label_line_);
    if (SceneObject* o = Ghost_label.get()) o->set_active(true);
    if (SceneObject* g = Ghost.get()) {
        dress(*g, run_.outfit);  // the friend's outfit, as they wore it
        // Put at the start before it is switched on, so it does not appear where the last race
        // left it.
        place_ghost(0);
        g->set_active(true);
    }
}

void Friend_ghost::race_over(bool won, std::optional<float> player_time) {
    const auto* own = scene().find<Ghost_runner>();
    // Comes before the armed_ test, so a won race can be shared with no friend's run in play. Six
    // floats are two path points of x, y and z.
    set_button_shown(Share_button, won && player_time && own && own->recording().size() >= 6);
    if (!armed_) return;
    const std::string friend_time = Race_tracker::seconds_text(run_.time_s);
    const bool beat = won && player_time && *player_time < run_.time_s;
    if (beat) {
        result_line_ = "You beat your friend's " + friend_time + "!";
    } else if (won && player_time) {
        result_line_ = "You won, but your friend's " + friend_time + " was faster";
    } else {
        result_line_ = "Your friend's " + friend_time + " still stands";
    }
    for (const ObjectRef& t : Result_texts) set_label(t, result_line_);
    debug_log(*this, result_line_);
}

void Friend_ghost::Challenge_friend_fun() {
    const auto* tracker = scene().find<Race_tracker>();
    const auto* own = scene().find<Ghost_runner>();
    if (!tracker || !own || !tracker->player_time() || tracker->outcome() != Race_tracker::Outcome::Won)
        return report_wiring_fault(*this, "Challenge a friend needs a won race with its path");
    platform::SharedRun run;
    run.course = saved_key(*this, saved::kCurrentLevel);
    const GameManager_AR* gm = GameManager_AR::instance();
    // The shared runner counts from 1 and current_character from 0, hence the 1 taken off again
    // for worn_outfit.
    run.runner = current_character(*this, gm ? gm->Players.size() : 1) + 1;
    if (const platform::SavedKeys* keys = services().keys) run.outfit = worn_outfit(*keys, services().log, run.runner - 1);
    run.time_s = *tracker->player_time();
    run.sample_period_s = own->sample_period_s;
    run.path = own->recording();
    // Samples past the finish say nothing of the run.
    const auto most = static_cast<std::size_t>(platform::max_points_for(run.time_s, run.sample_period_s));
    // The limit counts points, while the path holds three floats for each: with at most 41 points,
    // a path of 130 floats is cut to 123.
    if (run.path.size() > most * 3) run.path.resize(most * 3);
    // Uses the same limits() that a received run is held to, so a run that fails them is stopped
    // here with its reason shown.
    const std::string why = platform::check_run(run, limits());
    if (!why.empty()) {
        share_line_ = "This run can't be shared: " + why;
        set_label(Share_text, share_line_);
        return debug_log(*this, "The run is not shared: " + why);
    }
    Inbox& box = inbox();
    // Stored before the sharer is called, so last_shared() has the text even when no sharer is
    // set. What the sharer returns is the line the player reads.
    box.last_shared = platform::encode_run(run);
    const std::string said = box.sharer ? box.sharer(box.last_shared, run) : "Your run is ready to share";
    share_line_ = said;
    set_label(Share_text, said);
    debug_log(*this, "Challenge a friend: " + course_name(run.course) + " in " + Race_tracker::seconds_text(run.time_s) +
                         ", " + std::to_string(box.last_shared.size()) + " characters; " + said);
}

void Friend_ghost::stop_ghost() {
    // armed_ is left alone: race_started calls this first and then still needs to know whether a
    // friend's run is due.
    racing_ = false;
    if (SceneObject* g = Ghost.get()) g->set_active(false);
    if (SceneObject* o = Ghost_label.get()) o->set_active(false);
}

void Friend_ghost::place_ghost(float t) {
    SceneObject* g = Ghost.get();
    const std::vector<float>& path = run_.path;
    // The friend is through: the ghost waits at their finish.
    if (g && place_on_path(*g, path, run_.sample_period_s, t) == PathPlace::Ended)
        g->set_position({path[path.size() - 3], path[path.size() - 2], path[path.size() - 1]});
}

void Friend_ghost::on_frame(float delta) {
    const GameManager_AR* gm = GameManager_AR::instance();
    const SceneObject* menu = gm ? gm->MainMenu_panel.get() : nullptr;
    const bool menu_now = menu && menu->live();
    // menu_shown_ holds the last frame's state, so this runs once each time the menu appears. The
    // offer is rebuilt because a win since then may have opened its course.
    if (menu_now && !menu_shown_) {
        armed_ = false;
        show_offer();
    }
    // A refusal lasts for one visit to the menu; the next visit goes back to the kept run.
    if (!menu_now && menu_shown_) refused_.clear();
    menu_shown_ = menu_now;
    if (!racing_) return;
    const auto* tracker = scene().find<Race_tracker>();
    // race_t_ stands still too, so the ghost stays in view where it was. Without a tracker it
    // keeps running.
    if (tracker && !tracker->racing()) return;  // frozen at the player's finish
    race_t_ += delta;
    place_ghost(race_t_);
}

}  // namespace play
