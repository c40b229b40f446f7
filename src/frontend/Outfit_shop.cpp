/*
 * Steps through a catalogue with shown_ as the cursor and lets the action button buy or wear the
 * entry under it. The arrows change only shown_ and the stage model, so trying an outfit on does
 * not make it the worn one. The action records the outfit first and then dresses the bodies from
 * that record. Leaving and a change of runner share one path, which undoes a try-on and moves
 * shown_ to the worn outfit. Each path ends in show(), which works out the labels afresh.
 */
#include "frontend/Outfit_shop.h"

#include <vector>

#include "frontend/Player_manager.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/services/saved_keys.h"
#include "play/GameManager_AR.h"
#include "play/Outfit_catalog.h"
#include "play/Outfit_wardrobe.h"
#include "play/SoundsManager.h"
#include "play/Star_wallet.h"
#include "play/scene_wiring.h"

namespace frontend {

namespace {

void dress_entry(const std::vector<platform::ObjectRef>& array, int i, int outfit) {
    if (platform::SceneObject* o = play::entry_of(array, i)) play::dress(*o, outfit);
}

}  // namespace

void Outfit_shop::describe(platform::Describer<Outfit_shop>& d) {
    d.field("Name_text", &Outfit_shop::Name_text);
    d.field("Price_text", &Outfit_shop::Price_text);
    d.field("Lock", &Outfit_shop::Lock);
    d.field("Action_button", &Outfit_shop::Action_button);
    d.field("Stars_text", &Outfit_shop::Stars_text);
    d.op("Outfit_left_fun", &Outfit_shop::Outfit_left_fun);
    d.op("Outfit_right_fun", &Outfit_shop::Outfit_right_fun);
    d.op("Outfit_action_fun", &Outfit_shop::Outfit_action_fun);
    d.op("Outfit_leave_fun", &Outfit_shop::Outfit_leave_fun);
}

Player_manager* Outfit_shop::stage() const { return scene().find<Player_manager>(); }

play::Star_wallet* Outfit_shop::wallet() const { return scene().find<play::Star_wallet>(); }

int Outfit_shop::character() const {
    const Player_manager* pm = stage();
    return pm ? play::current_character(*this, pm->Players.size()) : 0;
}

// Dresses from the saved outfit, not from shown_, so a new choice must be saved before this call.
// The game manager and the stage are looked up separately, so the bodies of one are dressed even
// when the other is absent.
void Outfit_shop::dress_character(int c) {
    const int worn = play::worn_outfit(*services().keys, services().log, c);
    if (const auto* gm = play::GameManager_AR::instance()) dress_entry(gm->Players, c, worn);
    if (const Player_manager* pm = stage()) {
        dress_entry(pm->RagDoll_Prefab, c, worn);
        dress_entry(pm->Players, c, worn);
    }
}

void Outfit_shop::on_first_frame() { Outfit_leave_fun(); }

void Outfit_shop::runner_changed() { Outfit_leave_fun(); }

void Outfit_shop::Outfit_leave_fun() {
    // Every runner, since the model tried on may be another runner's.
    if (const Player_manager* pm = stage()) {
        for (int c = 0; c < static_cast<int>(pm->Players.size()); ++c) dress_character(c);
    }
    shown_ = play::worn_outfit(*services().keys, services().log, character());
    show();
}

void Outfit_shop::step(int by) {
    play::play_sound(*this, &play::SoundsManager::Button_s);
    const int n = static_cast<int>(play::outfit_catalog().size());
    // The C++ remainder keeps the sign of the dividend, so n is added and the remainder taken
    // again: with 6 outfits, a step left from 0 gives -1, then 5, the last one. The catalogue must
    // not be empty, since n is the divisor.
    shown_ = ((shown_ + by) % n + n) % n;
    if (const Player_manager* pm = stage()) dress_entry(pm->Players, character(), shown_);
    show();
}

void Outfit_shop::Outfit_left_fun() { step(-1); }
void Outfit_shop::Outfit_right_fun() { step(1); }

void Outfit_shop::Outfit_action_fun() {
    play::play_sound(*this, &play::SoundsManager::Button_s);
    platform::SavedKeys& keys = *services().keys;
    const int c = character();
    // An owned outfit skips the purchase. Otherwise a missing wallet or a result other than Bought
    // returns before anything is worn, with the labels still refreshed.
    if (!play::owns_outfit(keys, services().log, shown_)) {
        play::Star_wallet* w = wallet();
        if (!w || play::buy_outfit(keys, services().log, *w, shown_) != play::Outfit_buy::Bought) {
            show();
            return;
        }
    }
    play::wear_outfit(keys, services().log, c, shown_);
    dress_character(c);
    show();
}

std::string Outfit_shop::action_words() const {
    const play::Outfit* o = play::find_outfit(shown_);
    if (!o) return "";
    const platform::SavedKeys& keys = *services().keys;
    if (play::owns_outfit(keys, services().log, shown_))
        return play::worn_outfit(keys, services().log, character()) == shown_ ? "Worn" : "Wear";
    // A missing wallet counts as 0 stars. For a price of 30, a balance of 12 reads "Need 18 more
    // stars", and exactly 30 already offers to buy.
    const int balance = wallet() ? wallet()->balance() : 0;
    if (balance >= o->price) return "Buy for " + std::to_string(o->price) + " stars";
    return "Need " + std::to_string(o->price - balance) + " more stars";
}

void Outfit_shop::show() {
    const play::Outfit* o = play::find_outfit(shown_);
    if (!o) return;
    const platform::SavedKeys& keys = *services().keys;
    const bool owned = play::owns_outfit(keys, services().log, shown_);
    const int count = static_cast<int>(play::outfit_catalog().size());
    play::set_label(Name_text, o->name + "  " + std::to_string(shown_ + 1) + " / " + std::to_string(count));
    std::string price = std::to_string(o->price) + " stars";
    if (owned) price = o->price == 0 ? "Free" : "Owned";
    play::set_label(Price_text, price);
    if (platform::SceneObject* lock = Lock.get()) lock->set_active(!owned);
    play::set_label(Action_button, action_words());
    if (const play::Star_wallet* w = wallet()) play::set_label(Stars_text, play::Star_wallet::label(w->balance()));
}

}  // namespace frontend
