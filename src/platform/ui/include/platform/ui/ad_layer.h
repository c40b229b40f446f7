// The local advertising SDK's ads on screen: where banners, the full-screen
// ad and the consent dialog sit, and what a tap on them does. Drawing is the
// widget painter's; this part knows no graphics library and is tested alone.
//
// Over the game, in this order: banners (every banner in state Shown, at its
// position, at its maximum size in density-independent pixels of
// min(screen_w, screen_h) / 400 pixels each, shrunk to fit 100 % of the width
// and 40 % of the height), then the full-screen ad (the whole screen), then
// the consent dialog when it is Shown. Everything but the full-screen ad's
// picture sits in the screen's safe area (canvas_layout.h): a banner at the
// bottom sits above a phone's home bar, a close button clear of its corners.
//
// Taps, topmost first: the consent dialog's accept and decline buttons answer
// it (LocalAdSdk::answer_consent_dialog); the full-screen ad's close button
// closes it (close_overlay; a watched rewarded ad then grants its reward);
// a banner's close button puts that banner away on this screen only (the SDK
// is not told: the game did not hide it) until the SDK shows a different
// banner for the unit. While the dialog or a full-screen ad is on screen,
// every tap goes to the ad layer; a tap on a banner body is taken too.
#pragma once

#include <string>
#include <vector>

#include "platform/services/local_ad_sdk.h"
#include "platform/ui/canvas_layout.h"
#include "platform/ui/widgets.h"

namespace platform {

enum class AdPart {
    Banner,
    BannerClose,
    FullScreen,
    FullScreenClose,
    ConsentPanel,
    ConsentAccept,
    ConsentDecline,
};

struct AdBox {
    AdPart part = AdPart::Banner;
    Rect rect;
    std::string ad_unit;
    int creative = 0;
    bool personalised = false;
    FullScreenKind kind = FullScreenKind::None;  // full-screen parts
    float shown_s = 0;                           // full-screen parts
    bool watched = false;                        // rewarded
};

class AdLayer {
public:
    // Lays the layer out from the SDK's state at a screen size, in drawing order.
    void update(const LocalAdSdk& sdk, const Screen& screen);
    void update(const LocalAdSdk& sdk, float screen_w, float screen_h);
    const std::vector<AdBox>& boxes() const { return boxes_; }
    // A full-screen ad or the consent dialog is on screen: the game gets no taps.
    bool blocks_game() const { return blocking_; }
    // A pointer went down at (x, y). True when the ad layer took it.
    bool tap(LocalAdSdk& sdk, float x, float y);
    // Whether tap() would take a pointer at (x, y): one of the layer's boxes
    // is there, or the layer blocks the game. Presses nothing.
    bool takes(float x, float y) const;
    // Pixels per density-independent pixel at a screen size.
    static float dp(float screen_w, float screen_h);

private:
    struct Dismissed {
        std::string ad_unit;
        int creative = 0;
    };
    bool dismissed(const LocalBanner& b) const;

    std::vector<AdBox> boxes_;
    std::vector<Dismissed> dismissed_;
    bool blocking_ = false;
    Screen screen_;
};

}  // namespace platform
