// A friend's run to race: a run shared from a won race (a link in the page,
// a small file on the desktop) is offered on the main menu and raced against
// the friend's see-through ghost.
//
// Sits on the game manager's object. A run handed in at start (deliver(),
// from the page's "?run=" or the desktop's --challenge FILE) is read when
// "GamePlay" is built. A refused one (damaged, cut short, another version,
// beyond the limits, off its course) is said on the main menu and in the log,
// and nothing else changes. A good one is kept as the record "Challenge"
// (value: the friend's time, s; samples: course index, runner number, outfit
// id, sample period (s), then x, y, z per point), replacing any earlier one.
//
// The main menu offers the kept run while its course is open ("A friend ran
// course 1 in 23.4 s" and "Race them"); a course not open yet is named and
// the run waits, kept, until a win opens it. "Race them" starts the course as
// its card would; at the release the `Ghost` object follows the friend's
// path at the same pace, labelled with the friend's time. It has no
// collider: it changes nothing in the race. The result panels say whether the
// friend's time was beaten.
//
// The win panel's "Challenge a friend" packs the run just won (see
// platform/services/run_link.h) and hands it to the host's sharer: the page shares a link, the
// desktop writes "challenge-course-<n>.run" beside the saves. What the sharer
// answers is shown on the panel.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/services/run_link.h"
#include "platform/services/saved_keys.h"

namespace play {

class Friend_ghost : public platform::Component {
public:
    using ObjectRef = platform::ObjectRef;

    ObjectRef Ghost;           // the friend's see-through runner (hidden when not racing)
    ObjectRef Ghost_label;     // race panel: "Friend 23.4 s" while the ghost runs
    ObjectRef Offer_text;      // main menu: the offer, the wait, or why a run was refused
    ObjectRef Race_button;     // main menu: "Race them" (shown while the offer stands)
    ObjectRef Share_button;    // win panel: "Challenge a friend"
    ObjectRef Share_text;      // win panel: what became of the shared run
    std::vector<ObjectRef> Result_texts;  // win and lose panels: the friend's time beaten or not
    float margin_m = 10;       // how far a friend's point may lie outside its course's bounds

    // The host's way of sharing a packed run (the text of "?run="): it answers
    // what the player is told ("Link copied", "Saved to ..."). Without one the
    // text is kept (last_shared) and the panel says the run is ready.
    using Sharer = std::function<std::string(const std::string& text, const platform::SharedRun& run)>;
    static void set_sharer(Sharer sharer);
    // A run handed in before "GamePlay" is built: the text, or why there is
    // none (a file that could not be read). Read by the next Friend_ghost.
    static void deliver(std::string text);
    static void deliver_error(std::string why);
    static void deliver_nothing();
    // The record a kept run is stored as (see above).
    static platform::SavedRecord challenge_record(const platform::SharedRun& run);
    static const std::string& last_shared();

    // The kept challenge, if there is one that reads well.
    std::optional<platform::SharedRun> challenge() const;
    // The main menu's line as it stands now.
    const std::string& offer_line() const { return offer_line_; }
    bool offer_open() const { return offer_open_; }
    bool racing() const { return racing_; }
    bool armed() const { return armed_; }
    const std::string& result_line() const { return result_line_; }
    const std::string& label_line() const { return label_line_; }     // over the race: "Friend 23.4 s"
    const std::string& share_line() const { return share_line_; }     // what sharing the run said

    // Reads a run's text now, as a delivered one is read: true when kept.
    bool open_run(const std::string& text);
    // Buttons.
    void Race_friend_fun();
    void Challenge_friend_fun();

    // Told by the race tracker.
    void course_started(int course);
    void race_started(int course);
    void race_over(bool won, std::optional<float> player_time);

    void on_first_frame() override;
    void on_frame(float delta) override;

    static void describe(platform::Describer<Friend_ghost>& d);

private:
    platform::RunLimits limits() const;
    void refuse(const std::string& why);
    // The main menu's line and button for the kept run; answers that run, if any.
    std::optional<platform::SharedRun> show_offer();
    void place_ghost(float t);
    void stop_ghost();

    bool menu_shown_ = false;
    bool offer_open_ = false;
    bool armed_ = false;       // "Race them" started this course
    bool racing_ = false;      // the ghost runs
    int armed_course_ = -1;
    float race_t_ = 0;
    std::string offer_line_;
    std::string refused_;      // the last refusal, shown until the menu is left
    std::string result_line_;
    std::string label_line_;
    std::string share_line_;
    platform::SharedRun run_;           // the run being raced
};

}  // namespace play
