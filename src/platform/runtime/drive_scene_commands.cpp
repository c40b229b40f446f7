// The drive protocol's commands on the scene, the saves and the run.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "drive_commands.h"
#include "platform/core/class_info.h"
#include "platform/core/scene.h"
#include "platform/runtime/drive.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/input_phase.h"
#include "platform/services/debug_log.h"
#include "platform/services/local_ad_sdk.h"
#include "platform/services/saved_keys.h"
#include "platform/ui/ad_layer.h"
#include "platform/ui/canvas_layout.h"
#include "platform/ui/widgets.h"

namespace platform::drive {

namespace {

// Turns a stored engine failure into a refusal, so that a stopped game is not reported as a
// successful step.
void check_running(Engine& engine) {
    if (engine.failed()) refuse(std::string("the game stopped: ") + engine.failed()->what());
}

// A write the save file refused is kept for this run only: it is not
// acknowledged, so a caller never counts it as saved.
void check_saved(Engine& engine, const std::string& key) {
    // Call this after the write: it asks about the state of the store, and the key only serves the
    // message.
    if (!engine.keys_saved())
        refuse("'" + key + "' is kept for this run but not saved: the save file refuses writes (see the log)");
}

// Key names are the game's own short names; one from outside is bounded.
constexpr std::size_t kMaxKeyNameBytes = 256;

std::string key_arg(const DriveArgs& args) {
    std::string key = text_arg(args, "key");
    // The limit counts bytes, so a name with multi-byte characters reaches it with fewer than 256
    // of them.
    if (key.empty() || key.size() > kMaxKeyNameBytes)
        refuse("'key' must be a name of 1 to " + std::to_string(kMaxKeyNameBytes) + " bytes");
    return key;
}

}  // namespace

// Runs frames back to back before answering. "frames" wins over "seconds", and with neither one
// frame is run. Zero is allowed and just reports the current frame and clock.
void step(Driver& d, const DriveArgs& args, DriveAnswer& answer) {
    Engine& engine = d.engine();
    check_running(engine);
    long frames = 1;
    if (args.has("frames")) {
        const auto n = args.integer("frames");
        if (!n || *n < 0) refuse("'frames' must be a whole number of frames");
        // Tested before the cast, so the count also fits a long that has 32 bits.
        if (*n > 10'000'000) refuse("too many frames in one step");
        frames = static_cast<long>(*n);
    } else if (args.has("seconds")) {
        const auto s = args.number("seconds");
        // Written as a negated comparison so that NaN, which fails every comparison, is refused
        // along with negative numbers.
        if (!s || !(*s >= 0)) refuse("'seconds' must be a number of seconds");
        // Time is rounded to the nearest whole frame: with a frame of 0.02 seconds, 1 second is 50
        // frames and 0.005 seconds is none.
        const double n = std::round(*s / engine.options().frame_dt);
        // The limit is applied while the number is still a double, because casting one that is too
        // large for a long is undefined.
        if (n > 10'000'000) refuse("too many frames in one step");
        frames = static_cast<long>(n);
    }
    // A failure or a request to quit ends the run early. A failure is then refused below, while a
    // quit is answered normally, so the caller should read "frame" and not assume that every frame
    // ran.
    for (long i = 0; i < frames && !engine.failed() && !engine.quit_requested(); ++i) engine.frame();
    check_running(engine);
    answer.set("frame", engine.scene().clock().frame).set("clock", static_cast<double>(engine.scene().clock().time));
}

void get(Driver& d, const DriveArgs& args, DriveAnswer& answer) {
    // Both forms of reference work, so the object a field points to can be looked at without
    // knowing its path.
    SceneObject* o = object_of(d.engine().scene(), text_arg(args, "ref"));
    answer.set("path", o->path())
        .set("active_self", o->active_self())
        .set("live", o->live())
        .set("position", vec(o->position()))
        .set("local_position", vec(o->local_position()))
        .set("euler", vec(o->euler()));
}

void field(Driver& d, const DriveArgs& args, DriveAnswer& answer) {
    const std::string ref = text_arg(args, "ref");
    // The text is passed on as well as the parsed reference because the refusals quote it.
    answer.set("value", field_value(field_ref(d.engine().scene(), ref), ref));
}

void call(Driver& d, const DriveArgs& args, DriveAnswer&) {
    // Here "ref" is a bare class name without a field, and the operation goes to the component
    // that component_of picks, a live one first.
    Component* comp = component_of(d.engine().scene(), text_arg(args, "ref"));
    const std::string op = text_arg(args, "op");
    const int arg = args.has("arg") ? int_arg(args, "arg") : 0;
    if (!comp->class_info().op(op)) refuse(comp->class_info().name + " has no operation '" + op + "'");
    // The operation runs at once, between frames, and is not queued like input. A missing "arg" is
    // passed as 0.
    comp->call(op, arg);
}

void keys(Driver& d, const DriveArgs&, DriveAnswer& answer) {
    const auto all = d.engine().keys().all();
    answer.set("keys", std::map<std::string, long long>(all.begin(), all.end()));
}

void set_key(Driver& d, const DriveArgs& args, DriveAnswer&) {
    // Both arguments are checked before anything is written. After that, a refusal from
    // check_saved does not undo the write: the value still holds for this run.
    const std::string key = key_arg(args);
    const int value = int_arg(args, "value");
    d.engine().keys().set(key, value);
    check_saved(d.engine(), key);
}

void record(Driver& d, const DriveArgs& args, DriveAnswer& answer) {
    const auto r = d.engine().keys().record(text_arg(args, "key"));
    // A key without a record is a normal answer with "found" false and no other members, not a
    // refusal.
    answer.set("found", r.has_value());
    if (!r) return;
    answer.set("value", r->value).set("samples", std::vector<double>(r->samples.begin(), r->samples.end()));
}

void set_record(Driver& d, const DriveArgs& args, DriveAnswer&) {
    const std::string key = key_arg(args);
    const auto value = args.number("value");
    if (!value) refuse("'value' must be a number");
    SavedRecord r;
    r.value = *value;
    // Without "samples" the record is stored with an empty list.
    if (args.has("samples")) {
        const auto samples = args.numbers("samples");
        if (!samples) refuse("'samples' must be an array of numbers");
        r.samples.assign(samples->begin(), samples->end());
    }
    // Checked on the filled record, so that the value and samples are judged as the record holds
    // them, and before the store is touched.
    if (!record_is_finite(r)) refuse("'" + key + "': a record's numbers must be finite");
    // A record the save file or its records table does not take is kept for
    // this run only, and not acknowledged, while the keys may still be saved.
    if (!d.engine().keys().set_record(key, r))
        refuse("'" + key + "' is kept for this run but not saved: the save file refuses records (see the log)");
    // The record itself was taken; this asks whether the store as a whole still saves, the same
    // test as for a plain key.
    check_saved(d.engine(), key);
}

void log(Driver& d, const DriveArgs&, DriveAnswer& answer) { answer.set("lines", d.engine().log().take_new()); }

void tagged(Driver& d, const DriveArgs& args, DriveAnswer& answer) {
    std::vector<std::string> paths;
    for (SceneObject* o : d.engine().scene().tagged(text_arg(args, "tag"))) paths.push_back(o->path());
    // The first set, and with it the size, is evaluated before the second one's argument, so the
    // count is read before the list is moved away.
    answer.set("count", paths.size()).set("paths", std::move(paths));
}

namespace {

// Rectangles are laid end to end in one flat list: the one with index i starts at 4 * i, so the
// second begins at 4.
void add_box(std::vector<double>& out, const Rect& r) {
    out.insert(out.end(), {r.x, r.y, r.w, r.h});
}

// The name "tap" takes an ad's button by, or nullptr for a part that is no button.
const char* ad_button_name(AdPart part) {
    // Searches the table that "tap" reads, so a name answered by "buttons" is one that "tap"
    // accepts.
    for (const AdButtonName& b : kAdButtons)
        if (b.part == part) return b.name;
    return nullptr;
}

}  // namespace

// What a finger can press now, which a monkey test (scripts/soak.sh) picks
// from: the live, interactable buttons that a tap on their middle reaches, in
// drawing order. A button under a panel's backdrop, the full-screen ad, the
// consent question or a banner is left out. With "boxes": true, also where
// each one is (x, y, w, h in the screen's pixels, four numbers a button) and
// the ads' own buttons with theirs.
void buttons(Driver& d, const DriveArgs& args, DriveAnswer& answer) {
    Engine& engine = d.engine();
    // One layout serves both for the candidates and for the hit test, so the two cannot disagree
    // about where a widget is.
    const std::vector<WidgetBox> boxes = layout_widgets(engine.scene(), engine.screen());
    const AdLayer* ads = nullptr;
    if (LocalAdSdk* sdk = engine.local_ads()) {
        AdLayer& layer = engine.input_phase().ads();
        // This is the layer the input step uses, brought up to date first, so a tap is judged
        // against the ads as they stand now.
        layer.update(*sdk, engine.screen());
        ads = &layer;
    }
    std::vector<std::string> paths;
    std::vector<double> where;
    for (const WidgetBox& box : boxes) {
        const Button* b = box.object->get<Button>();
        // Most of the work is leaving things out: widgets without a button, buttons that are not
        // live or not interactable, and objects already destroyed.
        if (!b || !b->live() || !b->interactable || box.object->destroyed()) continue;
        const float x = box.rect.x + box.rect.w * 0.5f, y = box.rect.y + box.rect.h * 0.5f;
        const WidgetBox* hit = hit_box(boxes, x, y);
        // A button 50 wide at x 100 is tested at x 125; if another object's box is hit there, or
        // an ad takes the point, it is dropped. When the hit test finds no box at all, the button
        // is kept.
        if ((hit && hit->object != box.object) || (ads && ads->takes(x, y))) continue;
        paths.push_back(box.object->path());
        // Added together with the path, so the n-th path and the n-th group of four numbers
        // describe the same button.
        add_box(where, box.rect);
    }
    answer.set("count", paths.size()).set("paths", std::move(paths));
    if (!args.flag("boxes").value_or(false)) return;
    std::vector<std::string> ad_names;
    std::vector<double> ad_where;
    // Without an SDK the loop runs over an empty list. The conditional gives a temporary, which
    // the range-for keeps alive until the loop ends.
    for (const AdBox& a : ads ? ads->boxes() : std::vector<AdBox>{}) {
        if (const char* name = ad_button_name(a.part)) {
            ad_names.emplace_back(name);
            add_box(ad_where, a.rect);
        }
    }
    answer.set("boxes", std::move(where)).set("ads", std::move(ad_names)).set("ad_boxes", std::move(ad_where));
    answer.set("screen", std::vector<double>{engine.screen().w, engine.screen().h});
}

void objects(Driver& d, const DriveArgs&, DriveAnswer& answer) {
    const Scene& scene = d.engine().scene();
    std::size_t live = 0, roots = 0;
    // Counts in one pass over all objects, live or not; a root is an object without a parent.
    for (const auto& o : scene.objects()) {
        if (o->live()) ++live;
        if (!o->parent()) ++roots;
    }
    answer.set("count", scene.objects().size()).set("live", live).set("roots", roots);
}

void load(Driver& d, const DriveArgs& args, DriveAnswer&) {
    Engine& engine = d.engine();
    const std::string name = text_arg(args, "scene");
    // Engine::load_scene only logs a bad name and returns, so the name is checked here to give the
    // caller a refusal. A zero byte is refused too, since it would end the path early in a system
    // call.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
        name.find('\0') != std::string::npos)
        refuse("'" + name + "' is not a scene name");
    std::error_code ec;
    // With an error code the test does not throw; a path that cannot be examined counts as no
    // scene.
    if (!std::filesystem::is_regular_file(engine.scene_path(name), ec))
        refuse("no scene '" + name + "' (" + engine.scene_path(name) + ")");
    // Only the request is made here. The next frame reads the file and the one after it swaps the
    // scene, so a caller steps two frames before using the new objects.
    engine.load_scene(name);
}

void time(Driver& d, const DriveArgs&, DriveAnswer& answer) {
    const auto& clock = d.engine().scene().clock();
    answer.set("time_scale", static_cast<double>(clock.time_scale))
        .set("clock", static_cast<double>(clock.time))
        .set("frame", clock.frame);
}

void ads(Driver& d, const DriveArgs&, DriveAnswer& answer) {
    // The callback is optional, and calling an empty one would throw something other than a
    // DriveError.
    if (!d.ad_calls) refuse("not available: no local advertising SDK in this run");
    answer.set("calls", d.ad_calls());
}

void screenshot(Driver& d, const DriveArgs& args, DriveAnswer&) {
    if (!d.screenshot) refuse("not available: screenshots need a window (run without --headless)");
    const std::string file = text_arg(args, "file");
    // The file is opened before the picture is taken, so a bad name or folder is refused without
    // any capture.
    ScreenshotFile out = ScreenshotFile::open(d.shots_dir, file);
    if (!out) refuse(out.error());
    std::string err;
    // The picture is written through the open descriptor; on failure the output is discarded
    // before refusing, because refuse throws and nothing after it runs.
    if (!d.screenshot(out.fd(), &err)) {
        out.discard();
        refuse("screenshot '" + file + "' failed: " + err);
    }
    // Finishing can fail as well, so success is answered only after it.
    if (!out.finish()) refuse("screenshot '" + file + "' failed: " + out.error());
}

// Passes the request to the driver and returns; no frame is run here.
void quit(Driver& d, const DriveArgs&, DriveAnswer&) { d.request_quit(); }

}  // namespace platform::drive
