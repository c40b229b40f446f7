/*
 * Turns the menu's button presses into sound, panel and page changes, and drives the ad service
 * through the scene's start. The two selection buttons take one path: click, find the game
 * manager, stop its sounds, start the next screen's music, then switch panels. The page buttons
 * need no game manager and go straight from the click to the host. Nothing found is stored between
 * calls, so a missing service, manager or panel is logged at that use and the rest of the menu
 * keeps working.
 */
#include "frontend/MainMenu_manager.h"

#include "ads/Mediation.h"
#include "build_settings.h"
#include "platform/services/debug_log.h"
#include "platform/core/host.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "play/GameManager_AR.h"
#include "play/SoundsManager.h"

namespace frontend {

namespace {

using play::SoundsManager;

// Sets a panel's active flag; an unset panel is reported by its field name.
void set_panel(const MainMenu_manager& from, const platform::ObjectRef& panel, const char* field, bool on) {
    // An empty reference is only logged, so the caller's remaining panels still switch.
    if (panel) {
        panel->set_active(on);
    } else if (auto* log = from.services().log) {
        log->write(std::string("MainMenu_manager: GameManager_AR.") + field + " is empty");
    }
}

}  // namespace

void MainMenu_manager::describe(platform::Describer<MainMenu_manager>& d) {
    d.op("Play_fun", &MainMenu_manager::Play_fun);
    d.op("Player_slection_fun", &MainMenu_manager::Player_slection_fun);
    d.op("Setting_fun", &MainMenu_manager::Setting_fun);
    d.op("More_Games_fun", &MainMenu_manager::More_Games_fun);
    d.op("Rate_us_fun", &MainMenu_manager::Rate_us_fun);
    d.op("Privicy_policy_fun", &MainMenu_manager::Privicy_policy_fun);
    d.op("RevokeGDPRConsent", &MainMenu_manager::RevokeGDPRConsent);
}

void MainMenu_manager::report(const std::string& what) const {
    if (auto* log = services().log) log->write("MainMenu_manager on '" + object().path() + "': " + what);
}

void MainMenu_manager::on_created() {
    ads::Mediation* m = ads::Mediation::Instance.get();
    if (!m) {
        report("no ad service (Mediation) in the scene");
        return;
    }
    // Consent is loaded before either ad request is made. The banner is requested here and shown
    // later, in on_first_frame.
    m->LoadConsent();
    m->RequestBanner();
    m->RequestInterstitial();
}

void MainMenu_manager::on_first_frame() {
    // The else covers only the report, so the menu music below starts with or without an ad
    // service.
    if (ads::Mediation* m = ads::Mediation::Instance.get()) m->ShowBanner();
    else report("no ad service (Mediation) in the scene");
    play::play_sound(*this, &SoundsManager::MainMenu_s);
}

void MainMenu_manager::Play_fun() {
    play::GameManager_AR* gm = click_and_find_manager();
    if (!gm) return;
    // Stopping comes before the new music starts; the other way round, the stop would reach that
    // music too.
    gm->Stop_All_sounds();
    play::play_sound(*this, &SoundsManager::levelSelection_s);
    // The overlay goes up before the panels behind it change. It is not switched off here because
    // Loading hides its own object when its time is over.
    set_panel(*this, gm->Loading_panel, "Loading_panel", true);
    set_panel(*this, gm->level_slection_panel, "level_slection_panel", true);
    set_panel(*this, gm->MainMenu_panel, "MainMenu_panel", false);
}

void MainMenu_manager::Player_slection_fun() {
    play::GameManager_AR* gm = click_and_find_manager();
    if (!gm) return;
    gm->Stop_All_sounds();
    play::play_sound(*this, &SoundsManager::Player_selection_s);
    set_panel(*this, gm->Loading_panel, "Loading_panel", true);
    set_panel(*this, gm->Player_slection_panel, "Player_slection_panel", true);
    set_panel(*this, gm->Player_slection_sprite, "Player_slection_sprite", true);
    set_panel(*this, gm->MainMenu_panel, "MainMenu_panel", false);
}

void MainMenu_manager::Setting_fun() {
    play::GameManager_AR* gm = click_and_find_manager();
    if (!gm) return;
    set_panel(*this, gm->Setting_panel, "Setting_panel", true);
}

// Every panel button clicks first, then works on the game manager's panels.
play::GameManager_AR* MainMenu_manager::click_and_find_manager() {
    // The click sounds before the lookup, so a press is heard even when there is no game manager.
    // A null result is already reported here, and callers just return on it.
    play::play_sound(*this, &SoundsManager::Button_s);
    play::GameManager_AR* gm = play::GameManager_AR::instance();
    if (!gm) report("no GameManager_AR");
    return gm;
}

void MainMenu_manager::open_page(const char* address) {
    // Without a host the press ends in a log line and no page opens.
    if (auto* host = services().host) host->open_url(address);
    else report("no host to open a page");
}

void MainMenu_manager::More_Games_fun() {
    play::play_sound(*this, &SoundsManager::Button_s);
    open_page(build_settings::kDeveloperPageUrl);
}

void MainMenu_manager::Rate_us_fun() {
    play::play_sound(*this, &SoundsManager::Button_s);
    open_page(build_settings::kStorePageUrl);
}

void MainMenu_manager::Privicy_policy_fun() {
    play::play_sound(*this, &SoundsManager::Button_s);
    open_page(build_settings::kPrivacyPolicyUrl);
}

void MainMenu_manager::RevokeGDPRConsent() {
    if (ads::Mediation* m = ads::Mediation::Instance.get()) m->RevokeConsent();
    else report("no ad service (Mediation) in the scene");
}

}  // namespace frontend
