/*
 * Simulates an ad service in memory: a request starts a countdown, update() runs it down, and a
 * seeded random draw decides whether an ad arrives. initialize() and the registration of units
 * have to come before the requests, which are otherwise reported and dropped. Closing a watched ad
 * and finishing a rewarded load do not call listeners directly; they queue a flag in pending_
 * (true for a reward, false for a loaded ad), and update() raises these at its end. Full-screen
 * ads share one overlay and one pacing time, interstitial_at_s_. The player's consent choice is
 * read from a small JSON file at construction and written back after each change, and together
 * with the settings it decides whether ads are marked personalised.
 */
#include "platform/services/local_ad_sdk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/services/debug_log.h"
#include "plain_file.h"

namespace platform {

namespace fs = std::filesystem;

const char* to_string(BannerState s) {
    switch (s) {
        case BannerState::None: return "None";
        case BannerState::Requested: return "Requested";
        case BannerState::Shown: return "Shown";
        case BannerState::Hidden: return "Hidden";
        case BannerState::Destroyed: return "Destroyed";
    }
    // Reached only by a value outside the enumerators; with no default case above, compilers can
    // warn when a new state is left out.
    return "?";
}

LocalAdSdk::LocalAdSdk(std::string data_dir, LocalAdSdkSettings settings, DebugLog* log)
    : data_dir_(std::move(data_dir)), settings_(settings), log_(log), rng_(settings.seed) {
    // A negative delay counts as none, so an interstitial may then come from clock zero on.
    interstitial_at_s_ = std::max(0.0f, settings_.first_full_screen_after_s);
    load_store();
}

// Reading and saving both take the path from here, so they cannot drift apart.
std::string LocalAdSdk::consent_store_path(const std::string& data_dir) {
    return (fs::path(data_dir) / "ads-consent.json").string();
}

// Only the ScreenWidth sizes use `screen_width`; the others return their own fixed width even on a
// narrower screen.
std::pair<float, float> LocalAdSdk::banner_pixels(AdMaxSize size, float screen_width) {
    switch (size) {
        case AdMaxSize::Width300Height50: return {300, 50};
        case AdMaxSize::Width300Height250: return {300, 250};
        case AdMaxSize::Width320Height50: return {320, 50};
        case AdMaxSize::Width336Height280: return {336, 280};
        case AdMaxSize::Width468Height60: return {468, 60};
        case AdMaxSize::Width728Height90: return {728, 90};
        case AdMaxSize::Width970Height90: return {970, 90};
        case AdMaxSize::Width970Height250: return {970, 250};
        case AdMaxSize::ScreenWidthHeight50: return {screen_width, 50};
        case AdMaxSize::ScreenWidthHeight90: return {screen_width, 90};
        case AdMaxSize::ScreenWidthHeight250: return {screen_width, 250};
        case AdMaxSize::ScreenWidthHeight280: return {screen_width, 280};
    }
    // A value outside the enumerators falls back to the smallest fixed size.
    return {300, 50};
}

void LocalAdSdk::report(const std::string& line) {
    if (log_) log_->write("local ads: " + line);
}

std::vector<std::string> LocalAdSdk::take_calls() {
    std::vector<std::string> out;
    // The swap empties calls_, so a call is handed out once and the next take starts from here.
    out.swap(calls_);
    return out;
}

// --- Start-up.

void LocalAdSdk::initialize(const std::string& ad_unit) {
    record("initialize " + ad_unit);
    initialized_ = true;
}

void LocalAdSdk::register_banner_units(const std::vector<std::string>& units) {
    record(ad_call::with_units("register_banner_units", units));
    // The new list replaces the earlier one, so a unit left out of a later registration is no
    // longer served.
    banner_units_ = units;
}

void LocalAdSdk::register_interstitial_units(const std::vector<std::string>& units) {
    record(ad_call::with_units("register_interstitial_units", units));
    interstitial_units_ = units;
}

void LocalAdSdk::register_rewarded_units(const std::vector<std::string>& units) {
    record(ad_call::with_units("register_rewarded_units", units));
    rewarded_units_ = units;
}

// False for every unit until initialize() has run; after that the name must match a registered one
// exactly.
bool LocalAdSdk::serves(const std::string& ad_unit, const std::vector<std::string>& units) const {
    return initialized_ && std::find(units.begin(), units.end(), ad_unit) != units.end();
}

// --- Decisions.

bool LocalAdSdk::fills() {
    // One draw per finished load, whatever the rate, so that the sequence of
    // decisions depends only on the sequence of loads.
    const double u = static_cast<double>(rng_() >> 11) * (1.0 / 9007199254740992.0);
    // The shift leaves 53 bits of a 64-bit draw and the factor divides by 2^53, so u lies in [0,
    // 1). With the strict comparison a rate of 1 fills every load and a rate of 0 fills none.
    return u < static_cast<double>(settings_.fill_rate);
}

int LocalAdSdk::pick_creative() {
    // At least 1, because a setting of zero would make the remainder below divide by zero. The
    // result runs from 0 to n - 1: with 3 house ads a draw of 7 picks 1.
    const int n = std::max(1, settings_.house_ads);
    return static_cast<int>(rng_() % static_cast<std::uint64_t>(n));
}

// Works out the flag from the state at the moment of the call. Where the rules do not apply,
// anything but DoNotTrack gives true, even a stored Denied; where they apply, only Consented does.
// So with nothing chosen yet, force_rules_apply() turns the answer from true to false.
bool LocalAdSdk::personalised_now() {
    // The tracking limit overrides the stored choice without changing it, so the choice counts
    // again in a run without the limit.
    const ConsentStatus status = settings_.limit_ad_tracking ? ConsentStatus::DoNotTrack : stored_;
    if (status == ConsentStatus::DoNotTrack) return false;
    if (!initialized_) return false;
    const bool rules = forced_ || settings_.rules_apply;
    return !rules || status == ConsentStatus::Consented;
}

// --- Banners.

LocalBanner* LocalAdSdk::find_banner(const std::string& ad_unit) {
    for (auto& b : banners_)
        if (b.ad_unit == ad_unit) return &b;
    return nullptr;
}

const LocalBanner* LocalAdSdk::banner(const std::string& ad_unit) const {
    for (const auto& b : banners_)
        if (b.ad_unit == ad_unit) return &b;
    return nullptr;
}

void LocalAdSdk::request_banner(const std::string& ad_unit, AdPosition position, AdMaxSize max_size) {
    record(ad_call::request_banner(ad_unit, position, max_size));
    if (!serves(ad_unit, banner_units_)) {
        report("request_banner " + ad_unit + " ignored: " +
               (initialized_ ? "not a registered banner unit" : "not initialised"));
        return;
    }
    LocalBanner* b = find_banner(ad_unit);
    if (!b) {
        // The pointer is taken from back() after the push, since adding an element may move the
        // others.
        banners_.push_back(LocalBanner{});
        b = &banners_.back();
        b->ad_unit = ad_unit;
    }
    // One banner per unit: a new request moves and resizes the unit's banner
    // and, once its load is done, refreshes it in the state it is in.
    b->position = position;
    b->max_size = max_size;
    // Only a banner that is not there starts over as Requested. One that is still loading keeps
    // its hide_on_load, so a hide asked for earlier survives a second request, though the
    // countdown below starts again.
    if (b->state == BannerState::None || b->state == BannerState::Destroyed) {
        b->state = BannerState::Requested;
        b->hide_on_load = false;
    }
    // A banner already on screen or hidden keeps its place while the fresh one loads.
    b->load_left_s = settings_.banner_load_s;
}

void LocalAdSdk::show_banner(const std::string& ad_unit, bool show) {
    record(ad_call::show_banner(ad_unit, show));
    LocalBanner* b = find_banner(ad_unit);
    // Showing a unit that was never requested does nothing and is not remembered for a later
    // request.
    if (!b) return;
    switch (b->state) {
        case BannerState::Shown:
        case BannerState::Hidden: b->state = show ? BannerState::Shown : BannerState::Hidden; break;
        // Nothing can be shown yet, so the wish is kept and update() applies it when the load
        // fills; the last call before that wins.
        case BannerState::Requested: b->hide_on_load = !show; break;
        case BannerState::None:
        case BannerState::Destroyed: break;
    }
}

void LocalAdSdk::destroy_banner(const std::string& ad_unit) {
    record("destroy_banner " + ad_unit);
    LocalBanner* b = find_banner(ad_unit);
    if (b && b->state != BannerState::None) {
        b->state = BannerState::Destroyed;
        // Zero means no load is running, so update() passes over this banner and a load in
        // progress cannot bring it back. The entry itself stays and is used again by the next
        // request for the unit.
        b->load_left_s = 0;
    }
}

// --- Full-screen ads.

LocalAdSdk::Slot* LocalAdSdk::find_slot(const std::string& ad_unit, FullScreenKind kind) {
    // The kind is part of the match: a unit registered under both formats has a slot for each.
    for (auto& s : slots_)
        if (s.ad_unit == ad_unit && s.kind == kind) return &s;
    return nullptr;
}

// Looks at the unit name alone, so a loaded ad of either kind makes it true.
bool LocalAdSdk::ready(const std::string& ad_unit) const {
    for (const auto& s : slots_)
        if (s.ad_unit == ad_unit && s.ready) return true;
    return false;
}

void LocalAdSdk::request_full_screen(const std::string& ad_unit, FullScreenKind kind) {
    const bool rewarded = kind == FullScreenKind::Rewarded;
    if (!serves(ad_unit, rewarded ? rewarded_units_ : interstitial_units_)) {
        report(std::string(rewarded ? "request_rewarded " : "request_interstitial ") + ad_unit + " ignored: " +
               (initialized_ ? "not a registered unit of that format" : "not initialised"));
        return;
    }
    Slot* s = find_slot(ad_unit, kind);
    if (!s) {
        slots_.push_back(Slot{});
        s = &slots_.back();
        s->ad_unit = ad_unit;
        s->kind = kind;
    }
    // One ad per unit: a loaded or loading ad is kept. A request for a
    // rewarded unit whose ad is already loaded says so again (on the next
    // update), so a listener that missed the first notification, or one that
    // keeps asking until it hears it, learns of the waiting ad.
    if (s->ready) {
        // False queues the "loaded" notice, not a reward.
        if (rewarded) pending_.push_back(false);
        return;
    }
    // A repeated request does not restart the countdown; otherwise a caller asking every frame
    // would never get its ad.
    if (s->loading) return;
    s->loading = true;
    s->load_left_s = settings_.full_screen_load_s;
}

void LocalAdSdk::show_full_screen(const std::string& ad_unit, FullScreenKind kind) {
    Slot* s = find_slot(ad_unit, kind);
    // One full-screen ad at a time. A refused show leaves the slot ready, so the same ad can be
    // shown later without a new request.
    if (!s || !s->ready || overlay_.kind != FullScreenKind::None) return;
    // The pacing is checked here as well as at load time, because an ad shown after this one
    // loaded may have moved the earliest time on. Rewarded ads are not held back by it.
    if (kind == FullScreenKind::Interstitial && (interstitials_held_ || clock_s_ < interstitial_at_s_)) return;
    // The ad is used up once shown, even if it is closed early; the unit needs a new request for
    // another.
    s->ready = false;
    // Rewarded ads push the next interstitial back too: one shown at clock 100 with an interval of
    // 60 allows no interstitial before 160.
    interstitial_at_s_ = clock_s_ + std::max(0.0f, settings_.full_screen_interval_s);
    // A fresh overlay clears `watched` and `shown_s`, so time spent on an earlier ad cannot earn
    // this one's reward.
    overlay_ = LocalOverlay{};
    overlay_.kind = kind;
    overlay_.ad_unit = ad_unit;
    overlay_.creative = s->creative;
    // Decided when the ad is shown, so a choice made after it loaded still counts; a banner's flag
    // is set when its load finishes.
    overlay_.personalised = personalised_now();
}

void LocalAdSdk::request_interstitial(const std::string& ad_unit, const std::string& keywords,
                                      const std::string& user_data_keywords) {
    record(ad_call::request_interstitial(ad_unit, keywords, user_data_keywords));
    request_full_screen(ad_unit, FullScreenKind::Interstitial);
}

void LocalAdSdk::show_interstitial(const std::string& ad_unit) {
    record("show_interstitial " + ad_unit);
    show_full_screen(ad_unit, FullScreenKind::Interstitial);
}

void LocalAdSdk::request_rewarded(const RewardedRequest& request) {
    record(ad_call::request_rewarded(request));
    request_full_screen(request.ad_unit, FullScreenKind::Rewarded);
}

void LocalAdSdk::show_rewarded(const std::string& ad_unit) {
    record("show_rewarded " + ad_unit);
    show_full_screen(ad_unit, FullScreenKind::Rewarded);
}

bool LocalAdSdk::close_overlay() {
    if (overlay_.kind == FullScreenKind::None) return false;
    // The reward must be queued before the overlay is cleared, as the clearing wipes `watched`.
    // Listeners hear of it in the next update(); a rewarded ad closed before it counts as watched
    // queues nothing.
    if (overlay_.kind == FullScreenKind::Rewarded && overlay_.watched) pending_.push_back(true);
    overlay_ = LocalOverlay{};
    return true;
}

bool LocalAdSdk::complete_rewarded() {
    if (overlay_.kind != FullScreenKind::Rewarded) return false;
    // Counts the ad as watched whatever time it has been up, and then closes it the ordinary way,
    // so the reward takes the same path through pending_.
    overlay_.watched = true;
    return close_overlay();
}

// --- Notifications.

AdSdk::Subscription LocalAdSdk::on_rewarded_loaded(Handler h) {
    const Subscription id = next_subscription_++;
    record("subscribe rewarded_loaded " + std::to_string(id));
    // The false here is matched against the flags of pending_ in raise(); on_reward_received()
    // registers with true.
    listeners_.push_back(Listener{id, false, std::move(h)});
    return id;
}

AdSdk::Subscription LocalAdSdk::on_reward_received(Handler h) {
    const Subscription id = next_subscription_++;
    record("subscribe reward_received " + std::to_string(id));
    listeners_.push_back(Listener{id, true, std::move(h)});
    return id;
}

void LocalAdSdk::unsubscribe(Subscription s) {
    record("unsubscribe " + std::to_string(s));
    // An id that is unknown or already removed changes nothing.
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [s](const Listener& l) { return l.id == s; }),
                     listeners_.end());
}

void LocalAdSdk::raise(bool reward) {
    // Handlers may subscribe or unsubscribe: walk a copy of the ids and skip
    // any that are gone by the time their turn comes.
    std::vector<Subscription> ids;
    for (const auto& l : listeners_)
        if (l.reward == reward) ids.push_back(l.id);
    for (Subscription id : ids) {
        // Looked up afresh for each id, since the handler before may have changed listeners_ and
        // left older iterators invalid. A listener added during this round is not in the copied
        // ids and first hears the next notice.
        auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const Listener& l) { return l.id == id; });
        if (it == listeners_.end()) continue;
        Handler h = it->handler;  // the handler may unsubscribe itself
        if (h) h();
    }
}

void LocalAdSdk::update(float dt_s) {
    // A negative step counts as zero, so the clock that paces interstitials never runs backwards.
    if (dt_s < 0) dt_s = 0;
    clock_s_ += dt_s;
    for (auto& b : banners_) {
        // Zero or less means no load is running for this banner.
        if (b.load_left_s <= 0) continue;
        b.load_left_s -= dt_s;
        if (b.load_left_s > 0) continue;
        b.load_left_s = 0;
        if (!fills()) {
            // No banner to show: a first request leaves none; a refresh keeps the old one.
            if (b.state == BannerState::Requested) b.state = BannerState::None;
            // The countdown is already zero, so there is no retry; another attempt needs a new
            // request.
            continue;
        }
        b.creative = pick_creative();
        b.personalised = personalised_now();
        // A banner that was Shown or Hidden keeps that state through a refresh and only its ad
        // changes.
        if (b.state == BannerState::Requested) b.state = b.hide_on_load ? BannerState::Hidden : BannerState::Shown;
    }
    for (auto& s : slots_) {
        if (!s.loading) continue;
        s.load_left_s -= dt_s;
        if (s.load_left_s > 0) continue;
        // `loading` stays true while the pacing check below holds the ad back, so it is tried
        // again at each update and no random draw is spent meanwhile. A load done at 5 s with the
        // earliest time at 30 s is settled by the first update at or after 30 s.
        s.load_left_s = 0;
        // Paced: the finished load waits until an interstitial may come.
        if (s.kind == FullScreenKind::Interstitial && clock_s_ < interstitial_at_s_) continue;
        s.loading = false;
        s.load_left_s = 0;
        // An unfilled load leaves the slot neither loading nor ready and sends no notice, so the
        // unit must be requested again.
        if (!fills()) continue;
        s.ready = true;
        s.creative = pick_creative();
        if (s.kind == FullScreenKind::Rewarded) pending_.push_back(false);
    }
    if (overlay_.kind != FullScreenKind::None) {
        overlay_.shown_s += dt_s;
        // Reaching the watch time only marks the reward as earned; the ad stays up until
        // close_overlay().
        if (overlay_.kind == FullScreenKind::Rewarded && overlay_.shown_s >= settings_.rewarded_watch_s)
            overlay_.watched = true;
    }
    if (dialog_ == ConsentDialogState::Loading) {
        dialog_load_left_s_ -= dt_s;
        if (dialog_load_left_s_ <= 0) {
            dialog_load_left_s_ = 0;
            dialog_ = ConsentDialogState::Ready;
        }
    }
    // Handlers run last, when the loops over the banners and slots are done, so they may request
    // ads and add entries. The swap empties the queue first: a notice queued by a handler waits
    // for the next update, so a handler that asks again for a loaded ad cannot loop here.
    std::vector<bool> due;
    due.swap(pending_);
    for (bool reward : due) raise(reward);
}

// --- Consent.

RulesApply LocalAdSdk::rules_apply() {
    RulesApply answer = RulesApply::Unknown;
    // Unknown until initialize() has run, even if force_rules_apply() was called before it.
    if (initialized_) answer = (forced_ || settings_.rules_apply) ? RulesApply::Yes : RulesApply::No;
    record(std::string("rules_apply ") + to_string(answer));
    return answer;
}

ConsentStatus LocalAdSdk::consent_status() {
    const ConsentStatus status = settings_.limit_ad_tracking ? ConsentStatus::DoNotTrack : stored_;
    record(std::string("consent_status ") + to_string(status));
    return status;
}

void LocalAdSdk::load_consent_dialog() {
    record("load_consent_dialog");
    const bool rules = initialized_ && (forced_ || settings_.rules_apply);
    if (!rules) {
        report("load_consent_dialog ignored: the data-protection rules do not apply (or are not known yet)");
        return;
    }
    // A dialog that is loading, ready or on screen is kept, so repeated calls do not restart its
    // load.
    if (dialog_ != ConsentDialogState::None) return;
    dialog_ = ConsentDialogState::Loading;
    dialog_load_left_s_ = settings_.consent_load_s;
}

void LocalAdSdk::show_consent_dialog() {
    record("show_consent_dialog");
    // A call while the dialog is still loading is dropped, not remembered; the caller has to ask
    // again once it is Ready.
    if (dialog_ == ConsentDialogState::Ready) dialog_ = ConsentDialogState::Shown;
}

bool LocalAdSdk::answer_consent_dialog(bool consent) {
    if (dialog_ != ConsentDialogState::Shown) return false;
    // Cleared first, so that the dialog is gone when the rules do not apply and the reload below
    // does not run.
    dialog_ = ConsentDialogState::None;
    stored_ = consent ? ConsentStatus::Consented : ConsentStatus::Denied;
    save_store();
    // Ready again for the next time the player asks for the privacy choices.
    if (initialized_ && (forced_ || settings_.rules_apply)) {
        dialog_ = ConsentDialogState::Loading;
        dialog_load_left_s_ = settings_.consent_load_s;
    }
    return true;
}

void LocalAdSdk::grant_consent() {
    record("grant_consent");
    // Sets the choice without the dialog, whose state is left alone. Under the tracking limit it
    // is stored, but consent_status() goes on answering DoNotTrack.
    stored_ = ConsentStatus::Consented;
    save_store();
}

void LocalAdSdk::revoke_consent() {
    record("revoke_consent");
    stored_ = ConsentStatus::Denied;
    save_store();
}

void LocalAdSdk::force_rules_apply() {
    record("force_rules_apply");
    // Kept in memory only and not written to the consent store, so it has to be called again in
    // each run.
    forced_ = true;
}

// --- The consent store: {"consent_status": "<name>"}.

void LocalAdSdk::load_store() {
    // Without a data folder nothing is read or written, and a choice lasts only as long as this
    // object.
    if (data_dir_.empty()) return;
    const std::string path = consent_store_path(data_dir_);
    const plain_file::Opened file = plain_file::open_for_reading(path);
    // No file yet is the ordinary first run, so nothing is reported.
    if (file.absent) return;
    if (file.kind) {
        report("consent store '" + path + "' is " + *file.kind +
               ", not a plain file: it is left as it is and no consent choice is known");
        return;
    }
    auto unreadable = [&](int error) {
        report("consent store '" + path + "' could not be read (" + std::strerror(error) +
               "); no consent choice is known");
    };
    if (file.fd < 0) return unreadable(file.error);
    // The file holds a few dozen bytes: past the bound it is damage, not read on.
    constexpr std::size_t kMaxBytes = 4096;
    std::string text;
    // One byte more than the bound, so an oversized file can be told from one that just fits: 4096
    // bytes are accepted, 4097 are not.
    char buf[kMaxBytes + 1];
    for (;;) {
        const ssize_t n = ::read(file.fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before the close, which may overwrite errno.
            const int error = errno;
            ::close(file.fd);
            return unreadable(error);
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kMaxBytes) break;
    }
    ::close(file.fd);
    // An oversized text becomes a null value, and with exceptions off a syntax error gives a
    // discarded one. Neither is an object, so both end at the damage report below.
    const nlohmann::json doc = text.size() > kMaxBytes
                                   ? nlohmann::json()
                                   : nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_object() && doc.contains("consent_status") && doc["consent_status"].is_string()) {
        const std::string name = doc["consent_status"].get<std::string>();
        // The name is compared with the printed form of the five statuses, the same form
        // save_store() writes. Renaming one in to_string() would make files saved earlier read as
        // damaged.
        for (int i = 0; i < 5; ++i) {
            if (name == to_string(static_cast<ConsentStatus>(i))) {
                stored_ = static_cast<ConsentStatus>(i);
                return;
            }
        }
    }
    report("consent store '" + path + "' is damaged; it is ignored and no consent choice is known");
}

void LocalAdSdk::save_store() {
    if (data_dir_.empty()) return;
    const std::string path = consent_store_path(data_dir_);
    std::error_code ec;
    // The error code keeps this from throwing. It is not looked at, because a folder that could
    // not be made shows up when the temporary file is created.
    fs::create_directories(data_dir_, ec);
    // Something other than a plain file in its place was refused at the
    // start and is not replaced either: it may be the player's own link.
    if (const auto kind = plain_file::other_kind(path)) {
        report("consent store '" + path + "' is " + *kind +
               ", not a plain file: it is not written over, and the choice holds for this run only");
        return;
    }
    // Written beside, on disk, then renamed over, and the rename put on disk
    // with the folder: a crash or a power cut leaves the old choice or the
    // new one, never half a file or none.
    const std::string temp = path + ".tmp";
    const std::string text = nlohmann::json{{"consent_status", to_string(stored_)}}.dump() + "\n";
    // Reads errno, so it has to be called before any close or unlink that could change it.
    auto failed = [&](const std::string& step) {
        report("consent store '" + path + "' could not be written (" + step + ": " + std::strerror(errno) +
               "); the choice holds for this run only");
    };
    // The temporary file is always a new one: whatever is left in its place
    // (a crash's half file, a link) is removed, never written through, and
    // O_EXCL|O_NOFOLLOW refuse anything put back there meanwhile.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT && errno != EISDIR) return failed("removing " + temp);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return failed("creating " + temp);
    // write() may take only part of the text, so each turn goes on from the bytes already written.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure as well; otherwise the loop could go round
        // without end.
        if (n <= 0) {
            failed("writing " + temp);
            ::close(fd);
            ::unlink(temp.c_str());
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    // The contents must be on disk before the rename, or a power cut could leave the final name on
    // an empty or partial file.
    if (::fsync(fd) != 0) {
        failed("syncing " + temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return;
    }
    // close() can still report a failed write, so the old file is not replaced until it succeeds.
    // The descriptor is not closed a second time after a failure.
    if (::close(fd) != 0) {
        failed("closing " + temp);
        ::unlink(temp.c_str());
        return;
    }
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in a single step.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        failed("renaming " + temp);
        ::unlink(temp.c_str());
        return;
    }
    const int dir = ::open(data_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return failed("opening the folder " + data_dir_);
    // No return on failure, so that the folder's descriptor is still closed below.
    if (::fsync(dir) != 0) failed("syncing the folder " + data_dir_);
    ::close(dir);
}

}  // namespace platform
