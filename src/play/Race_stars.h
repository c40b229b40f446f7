// The stars a race earns, by reason: a finish (crossing the line in any
// place), a win, the first win of a course (the win that opens the next one)
// and a new best time, each a fixed amount of the build settings
// (stars_for_finish, stars_for_win, stars_for_first_win, stars_for_new_best).
// A race that ends off the course earns nothing.
#pragma once

#include <string>

namespace play {

struct Race_stars {
    int finish = 0;
    int win = 0;
    int first_win = 0;
    int new_best = 0;

    // What a race with these outcomes earns, at the build's amounts. A win,
    // a first win or a best without a finish earns nothing.
    static Race_stars earned(bool finished, bool won, bool first_win, bool new_best);

    int total() const { return finish + win + first_win + new_best; }
    // "+20 stars: finish 2, win 5, first win 10, new best 3": the reasons
    // that earned something, in that order; "+1 star: ..." for one; empty
    // when nothing was earned.
    std::string text() const;
    bool operator==(const Race_stars&) const = default;
};

}  // namespace play
