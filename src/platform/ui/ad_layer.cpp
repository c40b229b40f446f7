#include "platform/ui/ad_layer.h"

#include <algorithm>

namespace platform {

float AdLayer::dp(float w, float h) { return std::max(0.5f, std::min(w, h) / 400.0f); }

bool AdLayer::dismissed(const LocalBanner& b) const {
    return std::any_of(dismissed_.begin(), dismissed_.end(),
                       [&](const Dismissed& d) { return d.ad_unit == b.ad_unit && d.creative == b.creative; });
}

void AdLayer::update(const LocalAdSdk& sdk, float screen_w, float screen_h) {
    update(sdk, Screen{screen_w, screen_h, {}});
}

namespace {

// Every button of the layer is at least this share of the safe area's shorter
// side, a thumb's width on a phone (44 CSS pixels on one 390 wide).
constexpr float kButtonShare = 0.12f;

// A banner and its close button, laid out in a safe area of w x h with
// `unit` pixels per density-independent pixel.
void add_banner(const LocalBanner& b, float w, float h, float unit, std::vector<AdBox>& boxes) {
    auto [bw, bh] = LocalAdSdk::banner_pixels(b.max_size, w / unit);
    bw *= unit;
    bh *= unit;
    const float fit = std::min({1.0f, w / std::max(bw, 1.0f), 0.4f * h / std::max(bh, 1.0f)});
    bw *= fit;
    bh *= fit;
    float x = (w - bw) * 0.5f, y = 0;
    switch (b.position) {
        case AdPosition::TopLeft: x = 0; break;
        case AdPosition::TopCenter: break;
        case AdPosition::TopRight: x = w - bw; break;
        case AdPosition::Centered: y = (h - bh) * 0.5f; break;
        case AdPosition::BottomLeft: x = 0; y = h - bh; break;
        case AdPosition::BottomCenter: y = h - bh; break;
        case AdPosition::BottomRight: x = w - bw; y = h - bh; break;
    }
    AdBox box;
    box.part = AdPart::Banner;
    box.rect = {x, y, bw, bh};
    box.ad_unit = b.ad_unit;
    box.creative = b.creative;
    box.personalised = b.personalised;
    boxes.push_back(box);
    // The close button is as big as a thumb even on a thin banner; then it
    // stands out of the banner's edge that faces the middle of the screen.
    const float c = std::max(22.0f * unit * fit + 6.0f, kButtonShare * std::min(w, h));
    float cy = y;
    if (c > bh && y > 0) cy = b.position == AdPosition::Centered ? y + (bh - c) * 0.5f : y + bh - c;
    box.part = AdPart::BannerClose;
    box.rect = {x + bw - c, cy, c, c};
    boxes.push_back(box);
}

// The full-screen ad over the whole screen (from the safe area's corner at
// `safe`) and its close button inside the safe area of w x h.
void add_full_screen(const LocalOverlay& o, const Rect& safe, const Screen& screen, float w, float h,
                     std::vector<AdBox>& boxes) {
    AdBox box;
    box.part = AdPart::FullScreen;
    box.rect = {-safe.x, -safe.y, screen.w, screen.h};
    box.ad_unit = o.ad_unit;
    box.creative = o.creative;
    box.personalised = o.personalised;
    box.kind = o.kind;
    box.shown_s = o.shown_s;
    box.watched = o.watched;
    boxes.push_back(box);
    const float c = std::max(28.0f, kButtonShare * std::min(w, h));
    const float m = c * 0.35f;
    box.part = AdPart::FullScreenClose;
    box.rect = {w - c - m, m, c, c};
    boxes.push_back(box);
}

// The consent dialog's panel and its decline and accept buttons, centred in
// the safe area of w x h.
void add_consent_dialog(float w, float h, float unit, std::vector<AdBox>& boxes) {
    const float pw = std::min(w * 0.9f, 520.0f * unit), ph = std::min(h * 0.8f, 300.0f * unit);
    const float px = (w - pw) * 0.5f, py = (h - ph) * 0.5f;
    AdBox box;
    box.part = AdPart::ConsentPanel;
    box.rect = {px, py, pw, ph};
    boxes.push_back(box);
    const float bw = pw * 0.4f, bh = ph * 0.2f, gap = pw * 0.2f / 3.0f;
    box.part = AdPart::ConsentDecline;
    box.rect = {px + gap, py + ph - bh - ph * 0.08f, bw, bh};
    boxes.push_back(box);
    box.part = AdPart::ConsentAccept;
    box.rect = {px + gap * 2 + bw, py + ph - bh - ph * 0.08f, bw, bh};
    boxes.push_back(box);
}

}  // namespace

void AdLayer::update(const LocalAdSdk& sdk, const Screen& screen) {
    screen_ = screen;
    // Laid out in the safe area, then moved there; only the full-screen ad's
    // own picture covers the whole screen.
    const Rect safe = screen.safe();
    const float w = std::max(safe.w, 1.0f), h = std::max(safe.h, 1.0f);
    boxes_.clear();
    blocking_ = false;
    const float unit = dp(w, h);
    // A dismissal lasts while the unit shows the same banner.
    dismissed_.erase(std::remove_if(dismissed_.begin(), dismissed_.end(),
                                    [&](const Dismissed& d) {
                                        const LocalBanner* b = sdk.banner(d.ad_unit);
                                        return !b || b->state != BannerState::Shown || b->creative != d.creative;
                                    }),
                     dismissed_.end());
    for (const LocalBanner& b : sdk.banners()) {
        if (b.state == BannerState::Shown && !dismissed(b)) add_banner(b, w, h, unit, boxes_);
    }
    if (sdk.overlay().kind != FullScreenKind::None) {
        blocking_ = true;
        add_full_screen(sdk.overlay(), safe, screen, w, h, boxes_);
    }
    if (sdk.consent_dialog() == ConsentDialogState::Shown) {
        blocking_ = true;
        add_consent_dialog(w, h, unit, boxes_);
    }
    for (AdBox& b : boxes_) {
        b.rect.x += safe.x;
        b.rect.y += safe.y;
    }
}

bool AdLayer::takes(float x, float y) const {
    return blocking_ || std::any_of(boxes_.begin(), boxes_.end(), [&](const AdBox& b) { return b.rect.contains(x, y); });
}

bool AdLayer::tap(LocalAdSdk& sdk, float x, float y) {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        if (!it->rect.contains(x, y)) continue;
        switch (it->part) {
            case AdPart::ConsentAccept: sdk.answer_consent_dialog(true); break;
            case AdPart::ConsentDecline: sdk.answer_consent_dialog(false); break;
            case AdPart::FullScreenClose: sdk.close_overlay(); break;
            case AdPart::BannerClose: dismissed_.push_back({it->ad_unit, it->creative}); break;
            case AdPart::Banner:
            case AdPart::FullScreen:
            case AdPart::ConsentPanel: break;
        }
        update(sdk, screen_);
        return true;
    }
    return blocking_;
}

}  // namespace platform
