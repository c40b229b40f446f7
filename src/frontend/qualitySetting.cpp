#include "frontend/qualitySetting.h"

#include "platform/services/debug_log.h"
#include "platform/core/host.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "play/saved_key_names.h"

namespace frontend {

namespace {
using play::saved::kCurrentQuality;
constexpr int kChoices = 3;
}  // namespace

void qualitySetting::describe(platform::Describer<qualitySetting>& d) {
    d.field("Quality_images", &qualitySetting::Quality_images);
    d.op("Left_fun_q", &qualitySetting::Left_fun_q);
    d.op("Right_fun_q", &qualitySetting::Right_fun_q);
    d.op("Set_Quality_Setting", &qualitySetting::Set_Quality_Setting);
}

void qualitySetting::report(const std::string& what) const {
    if (auto* log = services().log) log->write("qualitySetting on '" + object().path() + "': " + what);
}

void qualitySetting::hide_all() {
    for (auto& image : Quality_images) {
        if (image) image->set_active(false);
    }
}

void qualitySetting::show(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= Quality_images.size()) {
        report("Quality_images has no entry " + std::to_string(index));
        return;
    }
    if (auto& image = Quality_images[static_cast<std::size_t>(index)]) image->set_active(true);
    else report("Quality_images[" + std::to_string(index) + "] is empty");
}

void qualitySetting::on_first_frame() {
    const int v = services().keys->get(kCurrentQuality.name, 0);
    if (auto* log = services().log) log->write(std::to_string(v));
    // A damaged value shows the default choice; the store is left as it is.
    hide_all();
    show(v >= 0 && v < kChoices ? v : 0);
}

void qualitySetting::Left_fun_q() {
    auto& keys = *services().keys;
    const int v = keys.get(kCurrentQuality.name, 0);
    if (auto* log = services().log) log->write(std::to_string(v));
    if (v > 3) return;
    // One step down, and below 0 wraps to 2 (any damaged negative value too,
    // without ever computing INT_MIN - 1).
    keys.set(kCurrentQuality.name, v <= 0 ? 2 : v - 1);
    const int now = keys.get(kCurrentQuality.name, 0);
    hide_all();
    if (auto* log = services().log) log->write(std::to_string(now));
    show(now);
}

void qualitySetting::Right_fun_q() {
    auto& keys = *services().keys;
    const int v = keys.get(kCurrentQuality.name, 0);
    if (v < 0) return;
    // One step up, and 3 wraps to 0; so does anything above it (a damaged
    // value of 3 or more, without ever computing INT_MAX + 1).
    keys.set(kCurrentQuality.name, v >= kChoices - 1 ? 0 : v + 1);
    const int now = keys.get(kCurrentQuality.name, 0);
    if (auto* log = services().log) log->write(std::to_string(now));
    hide_all();
    show(now);
}

int qualitySetting::start_level(int choice) { return choice >= 0 && choice <= 2 ? 2 - choice : 2; }

void qualitySetting::Set_Quality_Setting(int a) {
    // All three accepted values select the same preset on purpose.
    if (a != 1 && a != 2 && a != 3) return;
    if (auto* host = services().host) host->set_quality_level(1, true);
    else report("no host to set the quality level");
}

}  // namespace frontend
