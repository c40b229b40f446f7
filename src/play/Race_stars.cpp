/*
 * Turns a race's outcome flags into star amounts, and those amounts into one line of text, keeping
 * no state between calls.
 */
#include "play/Race_stars.h"

#include "build_settings.h"

namespace play {

Race_stars Race_stars::earned(bool finished, bool won, bool first_win, bool new_best) {
    Race_stars s;
    if (!finished) return s;
    s.finish = build_settings::kStarsForFinish;
    if (!won) return s;
    s.win = build_settings::kStarsForWin;
    if (first_win) s.first_win = build_settings::kStarsForFirstWin;
    if (new_best) s.new_best = build_settings::kStarsForNewBest;
    return s;
}

std::string Race_stars::text() const {
    const int sum = total();
    if (sum <= 0) return {};
    std::string out = "+" + std::to_string(sum) + (sum == 1 ? " star:" : " stars:");
    // The first reason follows the colon after a space, later ones after a comma, and the switch
    // happens only once something is written: win 5 and new best 3 alone give "+8 stars: win 5,
    // new best 3".
    const char* sep = " ";
    const auto part = [&](const char* name, int n) {
        if (n <= 0) return;
        out += sep + std::string(name) + " " + std::to_string(n);
        sep = ", ";
    };
    part("finish", finish);
    part("win", win);
    part("first win", first_win);
    part("new best", new_best);
    return out;
}

}  // namespace play
