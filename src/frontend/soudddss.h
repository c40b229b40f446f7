// The settings' music button: switches all game sound off and on through the
// Music object and shows the state with one of two pictures.
#pragma once

#include <string>

#include "frontend/Music.h"
#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/ui/widgets.h"

namespace frontend {

class soudddss : public platform::Component {
public:
    platform::Ref<Music> music;                          // found by scene lookup on the first frame
    platform::Ref<platform::Button> musictoggleButton;   // its object's Image shows the state
    std::string musicOnSprite;                           // picture name while sound is on
    std::string musicOffSprite;                          // picture name while sound is muted

    // Toggles "Muted" through the Music object, then shows the new state.
    void PasueMusic();

    // Finds the Music object, then applies the saved state.
    void on_first_frame() override;

    static void describe(platform::Describer<soudddss>& d);

private:
    // Applies the saved "Muted" value to the listener volume (0 or 1) and to
    // the button's picture. The only place where the saved value reaches the volume.
    void UpdateIcon();
    void report(const std::string& what) const;
};

}  // namespace frontend
