// The main menu: prepares the ad service when created, shows the banner and
// starts the menu music on its first frame, and handles the menu's buttons.
// It keeps no state: panels come from the game manager, sounds from the
// scene's SoundsManager and ads from the single Mediation, each at use.
// The ad calls happen once per scene load, not when the menu is shown again.
#pragma once

#include <string>

#include "platform/core/class_info.h"
#include "platform/core/component.h"

namespace play {
class GameManager_AR;
}

namespace frontend {

class MainMenu_manager : public platform::Component {
public:
    // Click, stop the music, course-selection music, loading overlay, course
    // selection on, main menu off.
    void Play_fun();
    // Click, stop the music, character-selection music, loading overlay, both
    // parts of the character-selection screen on, main menu off.
    void Player_slection_fun();
    // Click, settings panel on; the main menu stays shown underneath.
    void Setting_fun();
    // Click, then open the maker's developer page in the store.
    void More_Games_fun();
    // Click, then open this game's store page.
    void Rate_us_fun();
    // Click, then open the privacy-policy page.
    void Privicy_policy_fun();
    // Withdraws the data-protection consent. No click.
    void RevokeGDPRConsent();

    // LoadConsent, RequestBanner, RequestInterstitial.
    void on_created() override;
    // ShowBanner, then the menu music.
    void on_first_frame() override;

    static void describe(platform::Describer<MainMenu_manager>& d);

private:
    play::GameManager_AR* click_and_find_manager();
    void open_page(const char* address);
    void report(const std::string& what) const;
};

}  // namespace frontend
