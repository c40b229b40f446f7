// The settings' quality selector: three choices, each shown by its own image,
// kept in the saved key "current_Quality" (0, 1 or 2, default 0). Stepping the
// selector changes only the saved value and the image; the render quality
// level changes only through Set_Quality_Setting, which always selects level 1.
//
// A damaged store (a value outside 0 to 2) never indexes outside
// Quality_images: the first frame shows image 0 for it (nothing is written);
// Left_fun_q steps 3 to 2 and any negative value to 2 and ignores values above
// 3; Right_fun_q ignores negative values and steps 2 or more to 0.
//
// The saved choice takes effect when the game next starts: start_level gives
// the render quality level it starts with. The choices are ordered best first
// (choice 0, the default of a fresh install, shows the "high" picture and
// draws the high preset), so the selector always shows what is drawn at start.
#pragma once

#include <string>
#include <vector>

#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace frontend {

class qualitySetting : public platform::Component {
public:
    std::vector<platform::ObjectRef> Quality_images;  // image of choice 0, 1 and 2; exactly one is shown

    // Step down, wrapping 0 -> 2.
    void Left_fun_q();
    // Step up, wrapping 2 -> 0.
    void Right_fun_q();
    // For a = 1, 2 or 3: render quality level 1 (the second preset), applied at
    // once. Any other value does nothing.
    void Set_Quality_Setting(int a);

    // Shows the image of the saved choice.
    void on_first_frame() override;

    // The render quality level (0 low, 1 medium, 2 high) that a saved choice
    // starts the game with: 2 - choice; a value outside 0 to 2 counts as 0.
    static int start_level(int choice);

    static void describe(platform::Describer<qualitySetting>& d);

private:
    void hide_all();
    // Shows the image at `index`; an index with no image is reported.
    void show(int index);
    void report(const std::string& what) const;
};

}  // namespace frontend
