/*
 * Checks how the consent operations of the ads service turn the SDK's answers into SDK calls. A
 * table runs the 15 pairs of rules answer and consent status against the fixture's recording SDK
 * and compares the call lines. The remaining tests add a changed answer between two shows and then
 * the local SDK, whose dialog moves on only when the test calls update. In each of them the
 * service is started first, because its start-up is what initialises the SDK.
 */
#include <gtest/gtest.h>

#include <string>

#include "ads_fixture.h"
#include "platform/services/local_ad_sdk.h"

using namespace ads_test;
using platform::ConsentStatus;
using platform::RulesApply;

namespace {

// Every answer of the rules with every status. Only a definite yes counts as
// the rules applying; only unknown and denied leave consent open.
struct ConsentCase {
    RulesApply rules;
    ConsentStatus status;
    Lines load;  // the SDK calls of LoadConsent
    Lines show;  // the SDK calls of ShowConsent
};

class ConsentCases : public ::testing::TestWithParam<ConsentCase> {};

// Reading calls() also empties it, so each comparison sees only the lines of the operation just
// before it. Grant and revoke are expected to reach the SDK as a single line whatever the rules
// and status say, which is why they have no column in the table.
TEST_P(ConsentCases, LoadAndShowAskTheSdkAfresh) {
    const ConsentCase& c = GetParam();
    AdsWorld a;
    auto& m = a.start();
    a.sdk.set_rules_apply(c.rules);
    a.sdk.set_consent_status(c.status);
    m.LoadConsent();
    EXPECT_EQ(a.calls(), c.load);
    m.ShowConsent();
    EXPECT_EQ(a.calls(), c.show);
    m.GrantConsent();
    EXPECT_EQ(a.calls(), (Lines{"grant_consent"}));
    m.RevokeConsent();
    EXPECT_EQ(a.calls(), (Lines{"revoke_consent"}));
    EXPECT_TRUE(a.logs().empty());
}

// The rules question comes first and anything but Yes ends the operation there. Show then leaves
// the same single line as load, so the No and Unknown rows use one constant for both columns. Load
// never asks for the status.
const Lines kNoLoad{"rules_apply No"};
const Lines kUnknownLoad{"rules_apply Unknown"};
const Lines kYesLoad{"rules_apply Yes", "load_consent_dialog"};

INSTANTIATE_TEST_SUITE_P(
    ConsentTable, ConsentCases,
    ::testing::Values(
        ConsentCase{RulesApply::Yes, ConsentStatus::Unknown, kYesLoad,
                    {"rules_apply Yes", "consent_status Unknown", "show_consent_dialog"}},
        ConsentCase{RulesApply::Yes, ConsentStatus::Denied, kYesLoad,
                    {"rules_apply Yes", "consent_status Denied", "show_consent_dialog"}},
        ConsentCase{RulesApply::Yes, ConsentStatus::DoNotTrack, kYesLoad, {"rules_apply Yes", "consent_status DoNotTrack"}},
        ConsentCase{RulesApply::Yes, ConsentStatus::PotentialWhitelist, kYesLoad,
                    {"rules_apply Yes", "consent_status PotentialWhitelist"}},
        ConsentCase{RulesApply::Yes, ConsentStatus::Consented, kYesLoad, {"rules_apply Yes", "consent_status Consented"}},
        ConsentCase{RulesApply::No, ConsentStatus::Unknown, kNoLoad, kNoLoad},
        ConsentCase{RulesApply::No, ConsentStatus::Denied, kNoLoad, kNoLoad},
        ConsentCase{RulesApply::No, ConsentStatus::DoNotTrack, kNoLoad, kNoLoad},
        ConsentCase{RulesApply::No, ConsentStatus::PotentialWhitelist, kNoLoad, kNoLoad},
        ConsentCase{RulesApply::No, ConsentStatus::Consented, kNoLoad, kNoLoad},
        ConsentCase{RulesApply::Unknown, ConsentStatus::Unknown, kUnknownLoad, kUnknownLoad},
        ConsentCase{RulesApply::Unknown, ConsentStatus::Denied, kUnknownLoad, kUnknownLoad},
        ConsentCase{RulesApply::Unknown, ConsentStatus::DoNotTrack, kUnknownLoad, kUnknownLoad},
        ConsentCase{RulesApply::Unknown, ConsentStatus::PotentialWhitelist, kUnknownLoad, kUnknownLoad},
        ConsentCase{RulesApply::Unknown, ConsentStatus::Consented, kUnknownLoad, kUnknownLoad}),
    [](const ::testing::TestParamInfo<ConsentCase>& i) {
        // Joins the names of both enums, so each pair gets a test name of its own, as gtest
        // requires within a suite.
        return std::string("Rules") + platform::to_string(i.param.rules) + "_" + platform::to_string(i.param.status);
    });

TEST(Consent, EachTestAsksAfreshSoAChangedAnswerShowsAtOnce) {
    AdsWorld a;
    auto& m = a.start();
    a.sdk.set_rules_apply(RulesApply::Yes);
    a.sdk.set_consent_status(ConsentStatus::Consented);
    m.ShowConsent();
    // Only the last line is compared, since the rules question always comes before it. Ending on
    // the status line means that no dialog was asked for.
    EXPECT_EQ(a.calls().back(), "consent_status Consented");
    a.sdk.set_consent_status(ConsentStatus::Denied);
    m.ShowConsent();
    EXPECT_EQ(a.calls().back(), "show_consent_dialog");
}

// The whole flow against the shipped SDK: load where the rules apply, show
// while consent is open, the player's answer, a revoke.
TEST(Consent, DialogFlowWithTheLocalSdk) {
    platform::LocalAdSdk sdk("");
    testing_support::GameWorld w(&sdk);
    auto& o = w.object("Ads");
    auto& m = w.add<ads::Mediation>(o);
    w.build(o);
    w.step();  // start-up initialises the SDK; its rules apply by default
    m.ShowConsent();  // nothing loaded yet: nothing shown
    EXPECT_EQ(sdk.consent_dialog(), platform::ConsentDialogState::None);
    m.LoadConsent();
    EXPECT_EQ(sdk.consent_dialog(), platform::ConsentDialogState::Loading);
    // One second is enough for the dialog to finish loading; without this update the show below
    // would find it still loading.
    sdk.update(1.0f);
    m.ShowConsent();
    EXPECT_EQ(sdk.consent_dialog(), platform::ConsentDialogState::Shown);
    EXPECT_TRUE(sdk.answer_consent_dialog(true));
    EXPECT_EQ(sdk.consent_status(), ConsentStatus::Consented);
    m.LoadConsent();
    sdk.update(1.0f);
    m.ShowConsent();  // consented: nothing to ask
    // Ready and not Shown proves that the show stopped at the status, since a loaded dialog was
    // there to be shown.
    EXPECT_EQ(sdk.consent_dialog(), platform::ConsentDialogState::Ready);
    m.RevokeConsent();
    EXPECT_EQ(sdk.consent_status(), ConsentStatus::Denied);
    // The dialog is still loaded from before the revoke, so with the status now Denied it opens
    // without another load or update.
    m.ShowConsent();
    EXPECT_EQ(sdk.consent_dialog(), platform::ConsentDialogState::Shown);
}

TEST(Consent, RevokeIsMadeWhereTheRulesDoNotApply) {
    platform::LocalAdSdkSettings settings;
    settings.rules_apply = false;
    platform::LocalAdSdk sdk("", settings);
    testing_support::GameWorld w(&sdk);
    auto& o = w.object("Ads");
    auto& m = w.add<ads::Mediation>(o);
    w.build(o);
    w.step();
    // Drops the start-up lines, so that the comparison below holds only the two consent
    // operations.
    sdk.take_calls();
    m.LoadConsent();
    m.RevokeConsent();
    EXPECT_EQ(sdk.take_calls(), (Lines{"rules_apply No", "revoke_consent"}));
    EXPECT_EQ(sdk.consent_dialog(), platform::ConsentDialogState::None);
}

}  // namespace
