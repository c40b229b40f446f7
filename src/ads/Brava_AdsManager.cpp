/*
 * Forwards scene buttons and its own first-frame requests to the one registered Mediation service,
 * and keeps no ad state here. The forwarding methods look the service up afresh on each call
 * through Mediation::instance_for, so a missing service turns the call into a log line instead of
 * a crash. ForceGDPR is static and goes past Mediation's methods straight to the SDK.
 */
#include "ads/Brava_AdsManager.h"

#include "ads/Mediation.h"
#include "platform/services/ad_sdk.h"
#include "platform/core/services.h"

namespace ads {

// The strings are what a scene's click handlers use after the dot, so changing one unbinds the
// buttons that name it.
void Brava_AdsManager::describe(platform::Describer<Brava_AdsManager>& d) {
    d.op("RequestBanner", &Brava_AdsManager::RequestBanner);
    d.op("DestroyBanner", &Brava_AdsManager::DestroyBanner);
    d.op("ShowBanner", &Brava_AdsManager::ShowBanner);
    d.op("HideBanner", &Brava_AdsManager::HideBanner);
    d.op("RequestInterstitial", &Brava_AdsManager::RequestInterstitial);
    d.op("ShowInterstitial", &Brava_AdsManager::ShowInterstitial);
    d.op("RequestRewarded", &Brava_AdsManager::RequestRewarded);
    d.op("LoadConsent", &Brava_AdsManager::LoadConsent);
    d.op("RevokeConsent", &Brava_AdsManager::RevokeConsent);
    d.op("ForceGDPR", &Brava_AdsManager::ForceGDPR_pressed);
    d.op("SignIn", &Brava_AdsManager::SignIn);
    d.op("Achievements", &Brava_AdsManager::Achievements);
    d.op("Leaderboard", &Brava_AdsManager::Leaderboard);
    d.op("SignOut", &Brava_AdsManager::SignOut);
}

// With no service registered, ForceGDPR returns silently and the three requests each log the
// missing service.
void Brava_AdsManager::on_first_frame() {
    ForceGDPR();
    RequestBanner();
    RequestInterstitial();
    RequestRewarded();
}

// Being static, it has no caller to pass to instance_for, so it reads Instance directly and logs
// nothing.
void Brava_AdsManager::ForceGDPR() {
    Mediation* m = Mediation::Instance.get();
    if (!m) return;
    if (platform::AdSdk* sdk = m->services().ads) sdk->force_rules_apply();
}

void Brava_AdsManager::RequestBanner() {
    if (Mediation* m = Mediation::instance_for(*this)) m->RequestBanner();
}
void Brava_AdsManager::DestroyBanner() {
    if (Mediation* m = Mediation::instance_for(*this)) m->DestroyBanner();
}
void Brava_AdsManager::ShowBanner() {
    if (Mediation* m = Mediation::instance_for(*this)) m->ShowBanner();
}
void Brava_AdsManager::HideBanner() {
    if (Mediation* m = Mediation::instance_for(*this)) m->HideBanner();
}
void Brava_AdsManager::RequestInterstitial() {
    if (Mediation* m = Mediation::instance_for(*this)) m->RequestInterstitial();
}
void Brava_AdsManager::ShowInterstitial() {
    if (Mediation* m = Mediation::instance_for(*this)) m->ShowInterstitial();
}
void Brava_AdsManager::RequestRewarded() {
    if (Mediation* m = Mediation::instance_for(*this)) m->RequestRewarded();
}
void Brava_AdsManager::LoadConsent() {
    if (Mediation* m = Mediation::instance_for(*this)) m->LoadConsent();
}
void Brava_AdsManager::RevokeConsent() {
    if (Mediation* m = Mediation::instance_for(*this)) m->RevokeConsent();
}

}  // namespace ads
