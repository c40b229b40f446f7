// The outfits on the character stage, on top of the character choice: the
// arrows of the outfit row step through the catalogue for the runner shown
// (its stage model tries each one on), a locked outfit shows a lock and its
// price, and the action button wears an owned outfit or buys a locked one
// with stars (and wears it). Short of stars, the button says how many are
// missing and a press changes nothing.
//
// The runner shown is the saved "Current_player"; Player_manager tells the
// shop when it changes. What each runner wears is kept in the save (see
// Outfit_wardrobe.h), and every body of that runner (its course character,
// its ragdoll and its stage model) is dressed in it at the first frame and at
// each change. Leaving the stage puts back what the models wear.
#pragma once

#include <string>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace play {
class Star_wallet;
}

namespace frontend {

class Player_manager;

class Outfit_shop : public platform::Component {
public:
    platform::ObjectRef Name_text;      // "Sunny cap  2 / 6"
    platform::ObjectRef Price_text;     // "Free", "Owned" or the price, "30 stars"
    platform::ObjectRef Lock;           // shown while the outfit shown is locked
    platform::ObjectRef Action_button;  // its Button; its label says what a press does
    platform::ObjectRef Stars_text;     // the wallet, "Stars 35"

    void Outfit_left_fun();
    void Outfit_right_fun();
    // Wears the outfit shown if it is owned; buys it (and wears it) if the
    // wallet holds its price; otherwise changes nothing.
    void Outfit_action_fun();
    // The stage models back in what they wear (the back button).
    void Outfit_leave_fun();

    // The character choice changed: shows what the new runner wears.
    void runner_changed();
    // The outfit the stage shows for the runner shown (tried on or worn).
    int shown() const { return shown_; }
    // The action button's words for the outfit shown, as the player reads them.
    std::string action_words() const;

    void on_first_frame() override;

    static void describe(platform::Describer<Outfit_shop>& d);

private:
    int character() const;
    void step(int by);
    void dress_character(int character);
    void show();
    play::Star_wallet* wallet() const;
    Player_manager* stage() const;

    int shown_ = 0;
};

}  // namespace frontend
