// What the player is told about a race: the countdown over the fly-over's last
// three seconds ("3", "2", "1", then "Go!" at the release), the race clock,
// the player's place among the runners ("2nd / 5") and a progress bar with a
// marker per runner, measured along the course's navigation path to the
// finish; and, at the result, the place, the time and the course's best time.
//
// Sits on the game manager's object (live all the run). Course play tells it
// what happens (course start, fly-over, release, finishers, a lost course);
// it only reads the scene and writes texts and markers, so it changes nothing
// that the race itself depends on.
//
// Ways left to the finish are path lengths over the course's NavSurface,
// recomputed every `path_period_s` of race time (not every frame), from each
// runner's position to the course's racer target.
//
// Best times: the best time of each course is the record "Course_<number>"
// (seconds; its samples are the best run's path, see Ghost_runner). Only a
// won run sets one: a finish behind a racer is shown as that run's place and
// time, never as a best. The course cards show them through Level_manager,
// which owns the cards; a new best asks it to write them again.
//
// The result panels say what happened, in the race panel's terms: a win
// (place 1), a finish behind the winner (its place), or a fall off the
// course; and what the run earned in stars (Race_stars), which the wallet
// (Star_wallet) is given when the outcome is known. The outcome is the one the result flows decide (the win and lose
// flows tell it), and the race panel's place is set to agree with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "play/Race_stars.h"

namespace platform {
class SavedKeys;
}

namespace play {

class GameManager_AR;

class Race_tracker : public platform::Component {
public:
    using ObjectRef = platform::ObjectRef;
    using Objects = std::vector<platform::ObjectRef>;

    // Widgets; an empty one is skipped. Texts carry a Text component (or
    // their first child with one does: a label on a backdrop).
    ObjectRef Countdown_text;    // shown over the fly-over's last 3 s and for 1 s after the release
    ObjectRef Clock_text;        // race clock, "0:41.3"
    ObjectRef Place_text;        // "2nd / 5"
    ObjectRef Race_panel;        // the panel of clock, place and progress: shown from the release on
    Objects Progress_markers;    // [0] the player, [i] racer slot i - 1; children of the bar, placed by anchor
    Objects Result_place_texts;  // one per result panel
    Objects Result_time_texts;
    Objects Result_best_texts;   // "Best 39.8 s", or "New best!"
    Objects Result_title_texts;  // the lose panel's title: a fall, or a finish behind the winner
    Objects Result_earned_texts; // "+10 stars: finish 2, win 5, new best 3"; empty when nothing was earned
    float path_period_s = 0.25f; // scaled seconds between path measurements
    float countdown_s = 3.0f;    // the fly-over's last seconds counted down
    float go_shown_s = 1.0f;     // how long "Go!" stays

    // Told by course play.
    void course_started(int course);          // course start: everything cleared
    void fly_over_started(float duration_s);  // the fly-over camera is on for this long
    void race_started();                      // racers released (intro end or skip)
    void runner_finished(platform::SceneObject& runner);  // left the finish trigger
    // The win flow ran; `first_win`: this win opens the next course.
    void race_won(bool first_win = false);
    void race_lost();                         // the lose flow ran

    enum class Outcome { None, Won, Beaten, Fell };
    Outcome outcome() const { return outcome_; }
    // The lose panel's title for an outcome and place: "You fell! Try
    // again", "So close! Try again" (2nd), "4th place. Try again".
    static std::string lose_title(Outcome outcome, int place);

    // What it shows.
    bool racing() const { return started_ && !over_; }
    float race_time() const;  // seconds since the release (frozen at the player's finish or loss)
    int place() const { return place_; }      // 1 = first; 0 before the race
    int runners() const { return static_cast<int>(runners_.size()); }
    // 0 at the start line to 1 at the finish; runner 0 is the player, i racer slot i - 1.
    float progress(int runner) const;
    // Path left to the finish (m), as last measured; negative when unknown.
    float remaining(int runner) const;
    std::optional<float> player_time() const { return player_time_; }
    bool new_best() const { return new_best_; }
    // The stars this run earned (none before its outcome).
    const Race_stars& earned() const { return earned_; }
    // The best finishing time of a course (index), if it has one.
    std::optional<float> best_time(int course) const;
    // The same from a store (none without one).
    static std::optional<float> best_time(const platform::SavedKeys* keys, int course);

    // "1st", "2nd", "3rd", "4th" ...
    static std::string ordinal(int n);
    // "41.3 s" below a minute, "1:05.2" from there on.
    static std::string seconds_text(float s);
    // A kept best as the result panels and the course cards write it,
    // "Best 39.8 s"; empty without one.
    static std::string best_text(std::optional<float> best);

    void on_frame(float delta) override;

    static void describe(platform::Describer<Race_tracker>& d);

private:
    struct Runner {
        ObjectRef object;
        float start_length = -1;  // m, path length at the release
        float left = -1;          // m, last measured
        int finish_order = 0;     // 1 = first through; 0 not yet
    };

    float now() const;
    void measure();
    void update_place();
    void show_texts();
    void show_results();
    void set_shown(const ObjectRef& ref, bool shown);
    void end_race();
    void pay(const Race_stars& stars);

    int course_ = -1;
    bool fly_over_ = false;
    float fly_over_end_ = 0;
    bool started_ = false;
    bool over_ = false;
    float started_at_ = 0;
    float ended_at_ = 0;
    float go_until_ = -1;
    float next_measure_ = 0;
    int finished_ = 0;
    int place_ = 0;
    std::vector<Runner> runners_;
    std::optional<float> player_time_;
    std::optional<float> previous_best_;
    std::vector<float> finish_samples_;  // the run's path, kept until the outcome is known
    bool new_best_ = false;
    Race_stars earned_;
    Outcome outcome_ = Outcome::None;
};

}  // namespace play
