/*
 * Follows one race from course start to result and writes its state into the texts and markers.
 * course_started clears everything, race_started stamps the clock and lists the runners,
 * runner_finished ranks arrivals, and race_won or race_lost settles the outcome once. While the
 * race runs, on_frame measures the ways left at intervals and update_place turns them into a
 * place. The player's time is taken at the finish but judged and paid only with the outcome, so
 * runner_finished has to come before race_won or race_lost. Index 0 of runners_ is treated as the
 * player throughout.
 */
#include "play/Race_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/navigation/nav_surface.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/widgets.h"
#include "play/Friend_ghost.h"
#include "play/GameManager_AR.h"
#include "play/Ghost_runner.h"
#include "play/Level_manager.h"
#include "play/Star_wallet.h"
#include "play/player_body.h"
#include "play/saved_key_names.h"
#include "play/scene_wiring.h"

namespace play {

using platform::SceneObject;

void Race_tracker::describe(platform::Describer<Race_tracker>& d) {
    d.field("Countdown_text", &Race_tracker::Countdown_text);
    d.field("Clock_text", &Race_tracker::Clock_text);
    d.field("Place_text", &Race_tracker::Place_text);
    d.field("Race_panel", &Race_tracker::Race_panel);
    d.field("Progress_markers", &Race_tracker::Progress_markers);
    d.field("Result_place_texts", &Race_tracker::Result_place_texts);
    d.field("Result_time_texts", &Race_tracker::Result_time_texts);
    d.field("Result_best_texts", &Race_tracker::Result_best_texts);
    d.field("Result_title_texts", &Race_tracker::Result_title_texts);
    d.field("Result_earned_texts", &Race_tracker::Result_earned_texts);
    d.field("path_period_s", &Race_tracker::path_period_s);
    d.field("countdown_s", &Race_tracker::countdown_s);
    d.field("go_shown_s", &Race_tracker::go_shown_s);
}

std::string Race_tracker::ordinal(int n) {
    // 11, 12 and 13 keep "th" in every hundred, so the last two digits are tested before the last
    // one: 22 gives "22nd", 112 gives "112th".
    const int tens = n % 100;
    const char* suffix = "th";
    if (tens < 11 || tens > 13) {
        switch (n % 10) {
            case 1: suffix = "st"; break;
            case 2: suffix = "nd"; break;
            case 3: suffix = "rd"; break;
            default: break;
        }
    }
    return std::to_string(n) + suffix;
}

std::string Race_tracker::seconds_text(float s) {
    char buf[32];
    // Rounding to whole tenths comes before the choice of format, so 59.96 becomes 600 tenths and
    // reads "1:00.0", not "60.0 s". 65.2 is 652 tenths: 1 minute, 5 seconds, 2 tenths. Negative
    // times count as 0.
    const int tenths = static_cast<int>(std::lround(std::max(0.0f, s) * 10.0f));
    if (tenths < 600) {
        std::snprintf(buf, sizeof buf, "%d.%d s", tenths / 10, tenths % 10);
    } else {
        std::snprintf(buf, sizeof buf, "%d:%02d.%d", tenths / 600, (tenths / 10) % 60, tenths % 10);
    }
    return buf;
}

std::string Race_tracker::best_text(std::optional<float> best) {
    return best ? "Best " + seconds_text(*best) : std::string();
}

float Race_tracker::now() const { return scene().clock().time; }

float Race_tracker::race_time() const {
    if (!started_) return 0;
    // Once the race is over the stored end time replaces the running clock, so the result does not
    // keep counting.
    return (over_ ? ended_at_ : now()) - started_at_;
}

float Race_tracker::progress(int runner) const {
    if (runner < 0 || runner >= runners()) return 0;
    const Runner& r = runners_[static_cast<std::size_t>(runner)];
    if (r.finish_order > 0) return 1;
    // A runner with no measured path at the release, or none since, stays at the start of the bar;
    // this also keeps the division below off zero.
    if (r.start_length <= 0 || r.left < 0) return 0;
    // With 80 m at the release and 20 m left this is 0.75. The clamp holds a runner who has
    // strayed farther from the goal than the start at 0.
    return std::clamp(1.0f - r.left / r.start_length, 0.0f, 1.0f);
}

float Race_tracker::remaining(int runner) const {
    if (runner < 0 || runner >= runners()) return -1;
    const Runner& r = runners_[static_cast<std::size_t>(runner)];
    return r.finish_order > 0 ? 0.0f : r.left;
}

std::optional<float> Race_tracker::best_time(int course) const { return best_time(services().keys, course); }

std::optional<float> Race_tracker::best_time(const platform::SavedKeys* keys, int course) {
    if (!keys || course < 0) return std::nullopt;
    const auto r = keys->record(saved::course_record(course).name);
    // A record of zero or less counts as no best; written as a negated comparison, the test turns
    // NaN away too.
    if (!r || !(r->value > 0)) return std::nullopt;
    return static_cast<float>(r->value);
}

void Race_tracker::set_shown(const ObjectRef& ref, bool shown) {
    if (SceneObject* o = ref.get()) o->set_active(shown);
}

// ---------------------------------------------------------------- told by course play

void Race_tracker::course_started(int course) {
    course_ = course;
    fly_over_ = false;
    started_ = false;
    over_ = false;
    go_until_ = -1;
    finished_ = 0;
    place_ = 0;
    runners_.clear();
    player_time_.reset();
    // Read before the run, so that race_won compares with the best as it stood at the start and
    // the result panels can still show it after a slower run.
    previous_best_ = best_time(course);
    finish_samples_.clear();
    new_best_ = false;
    earned_ = {};
    outcome_ = Outcome::None;
    set_shown(Countdown_text, false);
    set_shown(Race_panel, false);  // nothing to tell before the release
    show_texts();
    show_results();
    if (auto* ghost = scene().find<Ghost_runner>()) ghost->course_started();
    if (auto* rival = scene().find<Friend_ghost>()) rival->course_started(course);
}

void Race_tracker::fly_over_started(float duration_s) {
    fly_over_ = true;
    // Kept as a clock time, so on_frame gets the seconds left by subtraction alone.
    fly_over_end_ = now() + duration_s;
}

void Race_tracker::race_started() {
    // A second release during the same race is ignored; it would restart the clock and drop the
    // finish orders already given.
    if (started_) return;
    fly_over_ = false;
    started_ = true;
    over_ = false;
    started_at_ = now();
    go_until_ = started_at_ + go_shown_s;
    set_label(Countdown_text, "Go!");
    set_shown(Countdown_text, true);
    set_shown(Race_panel, true);

    // The runners: the player first, then the live racers of the placed group in slot order.
    runners_.clear();
    const GameManager_AR* gm = GameManager_AR::instance();
    if (SceneObject* p = player_body(gm).in_world()) runners_.push_back({ObjectRef(p)});
    if (gm) {
        // The slot count and the array size both bound the loop, so a count larger than the filled
        // array reads nothing past its end.
        for (int i = 0; i < gm->Racer_No && i < static_cast<int>(gm->Racer1_grounp.size()); ++i) {
            SceneObject* r = gm->Racer1_grounp[static_cast<std::size_t>(i)].get();
            if (r && r->live()) runners_.push_back({ObjectRef(r)});
        }
    }
    measure();
    // Needs the measurement just above: the first path length becomes each runner's full distance.
    // Where no path was found it stays -1 and progress reports 0.
    for (Runner& r : runners_) r.start_length = r.left;
    next_measure_ = started_at_ + path_period_s;
    update_place();
    show_texts();
    if (auto* ghost = scene().find<Ghost_runner>()) ghost->race_started(course_);
    if (auto* rival = scene().find<Friend_ghost>()) rival->race_started(course_);
}

void Race_tracker::runner_finished(SceneObject& runner) {
    if (!started_) return;
    const bool is_player = runner.has_tag("Player");
    for (std::size_t i = 0; i < runners_.size(); ++i) {
        Runner& r = runners_[i];
        // The player is recognised by tag and matched to index 0, because the stored object
        // changes between the standing body and the ragdoll. Racers are matched by object.
        const bool same = is_player ? i == 0 : r.object.get() == &runner;
        // A runner who already has an order is passed over, so leaving the trigger twice takes no
        // second rank.
        if (!same || r.finish_order > 0) continue;
        r.finish_order = ++finished_;
        r.left = 0;
        // Only the player's finish stops the clock. Racers arriving later still get their order,
        // but it is higher than the player's and cannot worsen the player's place.
        if (i == 0 && !over_) {
            // The time is the run's; whether it is a best waits for the outcome (race_won).
            end_race();
            player_time_ = ended_at_ - started_at_;
        }
        break;
    }
    update_place();
    show_texts();
    show_results();
}

void Race_tracker::end_race() {
    // The first call fixes the end. After a finish, the later call from race_won or race_lost
    // leaves the finish time and the path samples as they were.
    if (over_) return;
    over_ = true;
    ended_at_ = now();
    if (auto* ghost = scene().find<Ghost_runner>()) finish_samples_ = ghost->finish_path();
}

void Race_tracker::pay(const Race_stars& stars) {
    // Stored even when the sum is zero, because the result panels write their text from it; the
    // wallet is only called for a positive sum.
    earned_ = stars;
    if (stars.total() <= 0) return;
    if (auto* wallet = scene().find<Star_wallet>()) wallet->earn(stars.total(), "race");
}

void Race_tracker::race_won(bool first_win) {
    // The first outcome stands. A repeated win, or a loss after a win, would otherwise pay stars
    // again and overwrite the result.
    if (outcome_ != Outcome::None) return;
    if (started_) end_race();
    outcome_ = Outcome::Won;
    // Only a won run's time can be a best, against the best kept for this course.
    new_best_ = player_time_ && (!previous_best_ || *player_time_ < *previous_best_);
    if (new_best_) {
        platform::SavedRecord record;
        record.value = *player_time_;
        record.samples = finish_samples_;
        if (platform::SavedKeys* keys = services().keys) keys->set_record(saved::course_record(course_).name, record);
        // Comes after the record is stored, so the cards are rewritten with the new time in place.
        if (auto* levels = scene().find<Level_manager>()) levels->show_best_times();
    }
    // The finish time stands for having finished, so a win told without one pays nothing. Paying
    // comes before show_results, which prints the earned stars.
    pay(Race_stars::earned(player_time_.has_value(), true, first_win, new_best_));
    update_place();
    show_texts();
    show_results();
    if (auto* rival = scene().find<Friend_ghost>()) rival->race_over(true, player_time_);
}

void Race_tracker::race_lost() {
    if (outcome_ != Outcome::None) return;
    if (started_) end_race();
    // Behind a racer at the finish, or off the course before it.
    outcome_ = player_time_ ? Outcome::Beaten : Outcome::Fell;
    pay(Race_stars::earned(outcome_ == Outcome::Beaten, false, false, false));
    update_place();
    show_texts();
    show_results();
    if (auto* rival = scene().find<Friend_ghost>()) rival->race_over(false, player_time_);
}

std::string Race_tracker::lose_title(Outcome outcome, int place) {
    if (outcome == Outcome::Fell) return "You fell! Try again";
    // Place 2 is the best a beaten player can have, as update_place enforces; from 3 on the title
    // names the place, as in "3rd place. Try again".
    if (place <= 2) return "So close! Try again";
    return ordinal(place) + " place. Try again";
}

// ---------------------------------------------------------------- each frame

void Race_tracker::on_frame(float) {
    const float t = now();
    if (fly_over_ && !started_) {
        const float left = fly_over_end_ - t;
        if (left > 0 && left <= countdown_s) {
            // Rounding up makes each number last its whole second: 2.4 s left shows "3", 0.3 s
            // shows "1". Outside the counted seconds the text is hidden.
            set_label(Countdown_text, std::to_string(static_cast<int>(std::ceil(left))));
            set_shown(Countdown_text, true);
        } else {
            set_shown(Countdown_text, false);
        }
    }
    if (go_until_ >= 0 && t >= go_until_) {
        // Back to -1 so that "Go!" is hidden once, not on every later frame.
        go_until_ = -1;
        set_shown(Countdown_text, false);
    }
    if (!started_) return;
    if (!over_ && t >= next_measure_) {
        // Counted from this frame rather than from the missed moment, so a long frame leads to one
        // measurement and not a burst of them. After the end nothing is measured, which freezes
        // the bar and the place.
        next_measure_ = t + path_period_s;
        measure();
        update_place();
    }
    show_texts();
}

void Race_tracker::measure() {
    GameManager_AR* gm = GameManager_AR::instance();
    auto* lm = scene().find<Level_manager>();
    // Every early return here leaves the earlier lengths untouched, so a missing object or surface
    // does not reset anyone's progress.
    if (!gm || !lm || course_ < 0) return;
    SceneObject* root = course_ < static_cast<int>(lm->Levels.size()) ? lm->Levels[static_cast<std::size_t>(course_)].get() : nullptr;
    SceneObject* target =
        course_ < static_cast<int>(gm->Levels_targets.size()) ? gm->Levels_targets[static_cast<std::size_t>(course_)].get() : nullptr;
    const platform::NavSurface* surface = root ? root->get<platform::NavSurface>() : nullptr;
    if (!surface || !target) return;
    const platform::Vec3 goal = target->position();
    if (!runners_.empty()) runners_[0].object = ObjectRef(player_body(gm).in_world());  // the ragdoll stands in while it lies
    for (Runner& r : runners_) {
        // Finished runners keep the 0 set at the finish, even if they run on past the goal.
        if (r.finish_order > 0) continue;
        SceneObject* o = r.object.get();
        if (!o) continue;
        const float length = surface->path_length(o->position(), goal);
        if (length >= 0) r.left = length;  // off the mesh (a jump, a fall): the last measure stands
    }
}

void Race_tracker::update_place() {
    if (runners_.empty()) {
        place_ = 0;
        return;
    }
    const Runner& me = runners_[0];
    // The place is one more than the runners ahead. If the player has 30 m left, one racer has 12
    // m, one has 45 m and one has finished, two are ahead and the place is 3. Equal distances and
    // unknown ones do not count as ahead.
    int ahead = 0;
    for (std::size_t i = 1; i < runners_.size(); ++i) {
        const Runner& r = runners_[i];
        if (me.finish_order > 0) {
            // Once the player is through, only those who finished earlier count; distances no
            // longer matter.
            if (r.finish_order > 0 && r.finish_order < me.finish_order) ++ahead;
        } else if (r.finish_order > 0) {
            ++ahead;
        } else if (r.left >= 0 && me.left >= 0 && r.left < me.left) {
            ++ahead;
        }
    }
    place_ = ahead + 1;
    // The place agrees with the outcome the result flows decided: a win is
    // first, a finish behind the winner is not.
    if (outcome_ == Outcome::Won) place_ = 1;
    if (outcome_ == Outcome::Beaten) place_ = std::max(place_, 2);
}

void Race_tracker::show_texts() {
    set_label(Clock_text, started_ ? [&] {
        char buf[32];
        const int tenths = static_cast<int>(std::lround(race_time() * 10.0f));
        std::snprintf(buf, sizeof buf, "%d:%02d.%d", tenths / 600, (tenths / 10) % 60, tenths % 10);
        return std::string(buf);
    }()
                                    : std::string("0:00.0"));
    set_label(Place_text, place_ > 0 ? ordinal(place_) + " / " + std::to_string(runners()) : std::string());
    for (std::size_t i = 0; i < Progress_markers.size(); ++i) {
        SceneObject* m = Progress_markers[i].get();
        if (!m) continue;
        // Markers beyond the number of runners are hidden, and so are all of them before the
        // release.
        const bool there = started_ && i < runners_.size();
        m->set_active(there);
        if (!there) continue;
        if (auto* w = m->get<platform::Widget>()) {
            const float x = progress(static_cast<int>(i));
            // Both anchors get the same x, which puts the marker at one point of the bar: 0.75 is
            // three quarters of the way along.
            w->anchor_min.x = x;
            w->anchor_max.x = x;
        }
    }
}

void Race_tracker::show_results() {
    // These stay empty when there is neither a fall nor a finish, so the call from course_started
    // wipes the last run's results.
    std::string place, time, best;
    const std::string kept_best = best_text(previous_best_);
    if (outcome_ == Outcome::Fell) {
        place = "Off the course";
        // A fall has no finish time, so the clock frozen by end_race is shown instead.
        if (started_) time = "Time " + seconds_text(race_time());
        best = kept_best;
    } else if (player_time_) {
        place = ordinal(place_) + " of " + std::to_string(runners());
        time = "Time " + seconds_text(*player_time_);
        // Between the finish and the outcome this shows the kept best; race_won calls again once
        // new_best_ is settled.
        best = new_best_ ? std::string("New best!") : kept_best;
    }
    for (const auto& t : Result_place_texts) set_label(t, place);
    for (const auto& t : Result_time_texts) set_label(t, time);
    for (const auto& t : Result_best_texts) set_label(t, best);
    for (const auto& t : Result_earned_texts) set_label(t, earned_.text());
    // Titles are written for a loss only; otherwise they keep the text they have.
    if (outcome_ == Outcome::Fell || outcome_ == Outcome::Beaten)
        for (const auto& t : Result_title_texts) set_label(t, lose_title(outcome_, place_));
}

}  // namespace play
