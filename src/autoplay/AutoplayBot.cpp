/*
 * Plays a course by writing the same stick and jump input a player would give. Each physics step
 * first finds the live player, then heads either for the course target or for an edge above a fail
 * zone, as the mode says. On the way to the target, the route, the foreseen obstacles and the lane
 * planner give a wish, which passes through a simulated thumb before it becomes stick input and
 * jump checks. The steps share one step counter, so waits and replanning are counted in physics
 * steps. Losing the player or switching off lets go of the stick; a new player restarts the run's
 * memory.
 */
#include "autoplay/AutoplayBot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "autoplay/geometry.h"
#include "platform/character/third_person_character.h"
#include "platform/core/camera.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/navigation/nav_surface.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/services/random.h"
#include "platform/services/saved_keys.h"
#include "play/Fall_Collider_Fail.h"
#include "play/GameManager_AR.h"
#include "play/Level_manager.h"
#include "play/saved_key_names.h"

namespace autoplay {

using platform::ObjectRef;
using platform::SceneObject;
using platform::Vec3;
using play::Fall_Collider_Fail;
using play::GameManager_AR;
using play::Level_manager;

namespace {

// True when the point lies close enough to walkable ground; without a surface every point passes,
// so the bot still moves on a course that has none. The search reaches 0.2 further sideways than
// the tolerance, and the last line then sets the real limits: with the default 0.3, a nearest
// point 0.4 away is found but refused. The height limit of 1.2 keeps a floor above or below from
// counting.
bool on_mesh(const platform::NavSurface* nav, const Vec3& p, float tolerance = 0.3f) {
    if (!nav) return true;
    Vec3 q;
    if (!nav->nearest_point(p, q, {tolerance + 0.2f, 1.5f, tolerance + 0.2f})) return false;
    return flat_length(q - p) <= tolerance && std::fabs(q.y - p.y) < 1.2f;
}

}  // namespace

// ---------------------------------------------------------------------------

AutoplayBot& AutoplayBot::install(platform::Scene& scene) {
    // Installing twice is harmless: a bot whose object is not destroyed is returned as it is, with
    // its settings and counters. One is created only when the search finds none.
    for (const auto& o : scene.objects()) {
        if (o->destroyed()) continue;
        if (auto* bot = o->get<AutoplayBot>()) return *bot;
    }
    SceneObject& o = scene.create_object("Autoplay");
    auto& bot = scene.add_component<AutoplayBot>(o);
    // The bot must outlive the scene it was installed in, as its settings and counters live in the
    // component.
    scene.keep_on_load(o);
    scene.build(o);
    return bot;
}

// Any command, even one without arguments, installs the bot and answers with its present state.
// Arguments are applied in the order mode, skill, skip_intro, on; a bad value ends the command at
// once, so those before it have already taken effect and those after it have not.
void AutoplayBot::drive_command(platform::Scene& scene, const platform::DriveArgs& args,
                                platform::DriveAnswer& answer) {
    AutoplayBot& bot = install(scene);
    if (args.has("mode")) {
        const auto m = args.text("mode");
        if (!m) return answer.fail("'mode' must be \"win\" or \"fail\"");
        if (*m == "win") {
            bot.mode = Mode::Win;
        } else if (*m == "fail") {
            bot.mode = Mode::Fail;
        } else {
            return answer.fail("'mode' must be \"win\" or \"fail\", not \"" + *m + "\"");
        }
        // An edge chosen or ruled out under the earlier mode must not carry over, so fail mode
        // searches again from where the character then stands.
        bot.edge_found_ = false;
        bot.edges_tried_.clear();
    }
    if (args.has("skill")) {
        const auto name = args.text("skill");
        const Skill* skill = name ? Skill::named(*name) : nullptr;
        if (!skill)
            return answer.fail("'skill' must be one of " + Skill::names() +
                               (name ? ", not \"" + *name + "\"" : std::string()));
        bot.use_skill(*skill);
    }
    if (args.has("skip_intro")) {
        const auto skip = args.flag("skip_intro");
        if (!skip) return answer.fail("'skip_intro' must be true or false");
        bot.skip_intro = *skip;
    }
    if (args.has("on")) {
        const auto on = args.flag("on");
        if (!on) return answer.fail("'on' must be true or false");
        bot.enabled = *on;
        // Must follow the assignment to enabled, which release_input reads to choose between "off"
        // and "waiting". The answer below then already reports "off".
        if (!bot.enabled) bot.release_input();
    }
    answer.set("on", bot.enabled)
        .set("mode", bot.mode == Mode::Win ? "win" : "fail")
        .set("skill", bot.skill_.name)
        .set("state", bot.state_)
        .set("jumps", bot.jumps_);
}

// Overwrites the horizon with the skill's own. Clearing planned_for_ makes the next racing step
// take the new-run branch of on_physics, which drops the path, the chosen edge and the stuck
// counters and calls start_thumb.
void AutoplayBot::use_skill(const Skill& skill) {
    skill_ = skill;
    horizon = skill.horizon;
    planned_for_ = ObjectRef();  // the run goes on as if new: the thumb starts afresh
}

// ---------------------------------------------------------------------------

void AutoplayBot::on_deactivated() { release_input(); }

// Forgets wishes still waiting out the reaction time, the held direction and a late jump not yet
// pressed. A negative late_jump_in_ means that no jump is pending.
void AutoplayBot::lift_thumb() {
    wishes_.clear();
    holding_stick_ = false;
    late_jump_in_ = -1;
}

void AutoplayBot::start_thumb() {
    lift_thumb();
    // Only a skill with something random draws on the scene's generator, so
    // the expert's runs are what they always were.
    if (!skill_.exact() && services().random)
        thumb_random_.seed(static_cast<std::uint64_t>(services().random->range(0, 1 << 30)));
}

// Turns the planner's wish into what a slower, less exact hand would do. Wishes queue up and come
// out one per call after the reaction time: with a reaction of 0.2 s and steps of 0.02 s the lag
// is 10, so ten calls return an idle move and the eleventh returns the first wish. An exact skill
// bypasses all of this.
LanePlanner::Move AutoplayBot::thumb(const LanePlanner::Move& wish, float dt) {
    if (skill_.exact()) return wish;
    wishes_.push_back(wish);
    const auto lag = static_cast<std::size_t>(std::lround(skill_.reaction / std::max(dt, 1e-4f)));
    LanePlanner::Move now;  // not yet reacted: the thumb is still off the stick
    if (wishes_.size() <= lag) return now;
    now = wishes_.front();
    wishes_.pop_front();
    // A stop lifts the thumb, so the next movement takes a fresh direction and a fresh wobble,
    // even if it is within the deadband of the old one.
    if (now.amount <= 0) {
        holding_stick_ = false;
        return now;
    }
    // The clamp matters because rounding can put the dot product of two unit vectors just above 1,
    // where acos gives no number.
    const Vec3 want = flat_dir(now.direction);
    const float off = std::acos(std::clamp(platform::dot(want, held_dir_), -1.0f, 1.0f)) * 180.0f / platform::kPi;
    // Small changes of mind are ignored. With a deadband of 10 degrees, a wish 8 degrees off the
    // held direction keeps it, while one 12 degrees off replaces it. The angle is measured from
    // the held direction with its wobble included, and the wobble is drawn once per new hold, not
    // per step.
    if (!holding_stick_ || off > skill_.deadband) {
        held_dir_ = turn_flat(want, thumb_random_.range(-skill_.wobble, skill_.wobble));
        holding_stick_ = true;
    }
    now.direction = held_dir_;
    return now;
}

// Presses at once or, with probability misjudge, starts a countdown that act runs down. With
// misjudge at 0 no random number is drawn.
void AutoplayBot::judge_jump() {
    if (skill_.misjudge > 0 && thumb_random_.range(0.0f, 1.0f) < skill_.misjudge) {
        // Seen right, pressed late; no other jump is judged meanwhile.
        late_jump_in_ = skill_.late_by;
        last_jump_step_ = step_;
        return;
    }
    press_jump();
}

// The stick is zeroed only if the bot was the one steering, so repeated calls do not wipe input
// from another source.
void AutoplayBot::release_input() {
    if (steering_) {
        if (platform::Input* in = services().input) {
            in->move_x = 0;
            in->move_y = 0;
        }
        steering_ = false;
    }
    state_ = enabled ? "waiting" : "off";
}

void AutoplayBot::press_jump() {
    if (platform::Input* in = services().input) in->jump = true;
    // Starts the 30-step wait in maybe_jump, also for jumps pressed by unstick or by a late press.
    last_jump_step_ = step_;
    ++jumps_;
}

// Turns a world direction into stick axes relative to the camera. With the camera facing +x,
// forward is (1,0,0) and right is (0,0,-1), so a full push towards +z gives move_x -1 and move_y
// 0.
void AutoplayBot::steer(const Vec3& world_dir, float amount) {
    platform::Input* in = services().input;
    if (!in) return;
    const Vec3 d = flat_dir(world_dir) * std::clamp(amount, 0.0f, 1.0f);
    Vec3 f{0, 0, 1};
    const SceneObject* cam = nullptr;
    // The character's own camera comes first, then the one drawing the scene. With neither, world
    // +z counts as forward.
    if (auto* p = scene().find<platform::ThirdPersonCharacter>()) cam = p->camera.get();
    if (!cam)
        if (const platform::Camera* c = platform::drawing_camera(scene())) cam = &c->object();
    if (cam) {
        const Vec3 cf = flat(cam->forward());
        if (flat_length(cf) > 1e-4f) {
            // A camera looking straight down has no flat forward direction; the top of its
            // picture, its up vector, then serves as forward.
            f = flat_dir(cf);
        } else if (flat_length(cam->up()) > 1e-4f) {
            f = flat_dir(cam->up());
        }
    }
    const Vec3 right{f.z, 0, -f.x};
    in->move_x = std::clamp(platform::dot(d, right), -1.0f, 1.0f);
    in->move_y = std::clamp(platform::dot(d, f), -1.0f, 1.0f);
    // Set even for an amount of 0: the bot is holding the stick still, and release_input has to
    // know that it has the stick.
    steering_ = true;
}

// True when a course can be played now; player and character are written only in that case. The
// intro skip comes first, so it is pressed even on steps that then report no race.
bool AutoplayBot::racing(SceneObject*& player, platform::ThirdPersonCharacter*& character) {
    GameManager_AR* gm = GameManager_AR::instance();
    if (!gm) return false;
    if (skip_intro) {
        if (SceneObject* skip = gm->Skip_btn.get(); skip && skip->active_self()) {
            if (auto* lm = scene().find<Level_manager>()) lm->Skip_btn();
        }
    }
    // Hidden controls mean that the player cannot act yet. A game without the controls object is
    // not held back by this test.
    if (SceneObject* controls = gm->Mobile_controls.get(); controls && !controls->active_self()) return false;
    for (SceneObject* o : scene().tagged("Player")) {
        if (auto* c = o->get<platform::ThirdPersonCharacter>(); c && c->live()) {
            player = o;
            character = c;
            return true;
        }
    }
    return false;
}

// Prefers the baked surface on the root of the saved current course. Failing that, it takes a
// surface whose bounds hold the point, then the first live baked one, and null if there is none.
platform::NavSurface* AutoplayBot::surface_for(const Vec3& at) {
    const int course = services().keys ? services().keys->get(play::saved::kCurrentLevel.name, 0) : 0;
    if (auto* lm = scene().find<Level_manager>()) {
        if (course >= 0 && course < static_cast<int>(lm->Levels.size())) {
            if (SceneObject* root = lm->Levels[static_cast<std::size_t>(course)].get()) {
                if (auto* nav = root->get<platform::NavSurface>(); nav && nav->baked()) return nav;
            }
        }
    }
    // Otherwise the live surface whose bounds hold the point.
    platform::NavSurface* best = nullptr;
    for (const auto& o : scene().objects()) {
        auto* nav = o->live() ? o->get<platform::NavSurface>() : nullptr;
        if (!nav || !nav->baked()) continue;
        const Vec3 lo = nav->bounds_min(), hi = nav->bounds_max();
        // Height is left out, and one unit of slack on each side keeps a character at the very rim
        // inside.
        if (at.x >= lo.x - 1 && at.x <= hi.x + 1 && at.z >= lo.z - 1 && at.z <= hi.z + 1) return nav;
        if (!best) best = nav;
    }
    return best;
}

// ---------------------------------------------------------------------------

void AutoplayBot::on_physics(float dt) {
    // Counts while the bot is off too. The jump wait, replanning and obstacle collection all
    // measure their age against it.
    ++step_;
    if (!enabled) {
        // Runs once after switching off: release_input clears steering_ and sets the state to
        // "off", so later steps leave the input alone.
        if (steering_ || state_ != "off") release_input();
        return;
    }
    forecast_.watch_drops(scene());
    SceneObject* player = nullptr;
    platform::ThirdPersonCharacter* character = nullptr;
    if (!racing(player, character)) {
        release_input();
        lift_thumb();  // down or between courses: the thumb reacts afresh
        path_.clear();
        collected_ = false;
        edge_found_ = false;  // a new course or a fall: look for the edge afresh
        return;
    }
    // The same character coming back after a fall does not enter here, so edges already tried stay
    // ruled out for it.
    if (planned_for_.get() != player) {
        // A new run (or another character): start afresh.
        planned_for_ = ObjectRef(player);
        path_.clear();
        edge_found_ = false;
        edges_tried_.clear();
        nudge_time_ = 0;
        stuck_time_ = 0;
        stuck_count_ = 0;
        progress_mark_ = player->position();
        start_thumb();
    }
    if (mode == Mode::Fail) {
        run_fail(*player, *character, dt);
    } else {
        run_win(*player, *character, dt);
    }
}

void AutoplayBot::maybe_jump(SceneObject& player, platform::ThirdPersonCharacter& character, const Vec3& dir,
                             const platform::NavSurface* nav) {
    // Thirty steps are 0.6 s at 50 steps per second; without the wait, the same ledge or gap would
    // trigger a press on each grounded step.
    if (!character.grounded() || step_ - last_jump_step_ < 30) return;
    platform::PhysicsWorld* world = platform::PhysicsWorld::of(scene());
    if (!world) return;
    platform::QueryFilter filter;
    filter.ignore = &player;
    const Vec3 feet = player.position();
    const Vec3 d = flat_dir(dir);
    if (flat_length(d) < 0.5f) return;
    // Slightly under the real step height, so borderline ledges are jumped. With a step_height of
    // 0.3 climb is 0.255: a ledge of 0.2 is walked, one of 0.5 is jumped, and one of 1.4 is beyond
    // the limit of 1.3 below.
    const float climb = character.step_height * 0.85f;
    // A step too high to walk onto.
    const Vec3 ahead = feet + d * (character.radius + 0.3f);
    // This one probe serves two tests: a high hit means a step, while a miss or a deep hit means
    // the gap further down.
    auto ground = world->raycast(ahead + kUp * 1.6f, ahead - kUp * 2.5f, filter);
    // Every landing must be walkable ground of the course, never the top of a rail at its edge.
    auto walkable = [&](const Vec3& p) { return on_mesh(nav, p, 0.45f); };
    if (ground && !HazardForecast::is_obstacle(*ground->object) && ground->normal.y > 0.6f && ground->point.y - feet.y > climb &&
        ground->point.y - feet.y < 1.3f && walkable(ground->point)) {
        judge_jump();
        return;
    }
    // A low wall in the way.
    const Vec3 knee = feet + kUp * (character.step_height + 0.1f);
    if (auto wall = world->raycast(knee, knee + d * (character.radius + 0.45f), filter);
        wall && std::fabs(wall->normal.y) < 0.5f && !HazardForecast::is_character(*wall->object) && !HazardForecast::is_obstacle(*wall->object)) {
        // Two probes beyond the wall's face: 0.3 in for the height of its top, 0.9 in for the
        // landing. The jump needs a top between climb and 1.2 above the feet, and walkable ground
        // behind it.
        const Vec3 over = wall->point + d * 0.3f;
        auto top = world->raycast(over + kUp * 1.6f, over - kUp * 0.6f, filter);
        const Vec3 land = wall->point + d * 0.9f;
        auto beyond = world->raycast(land + kUp * 1.6f, land - kUp * 1.0f, filter);
        if (top && top->point.y - feet.y < 1.2f && top->point.y - feet.y > climb && beyond &&
            walkable(beyond->point)) {
            judge_jump();
            return;
        }
    }
    // A gap with ground beyond it.
    if (!ground || ground->point.y < feet.y - 0.8f) {
        // Tries the nearest landing first. The far side may lie at most 0.8 above or below the
        // feet.
        for (float s : {1.2f, 1.8f, 2.4f}) {
            const Vec3 far = feet + d * s;
            auto beyond = world->raycast(far + kUp * 1.5f, far - kUp * 1.0f, filter);
            if (beyond && beyond->normal.y > 0.6f && std::fabs(beyond->point.y - feet.y) < 0.8f &&
                walkable(beyond->point)) {
                judge_jump();
                return;
            }
        }
    }
}

void AutoplayBot::run_win(SceneObject& player, platform::ThirdPersonCharacter& character, float dt) {
    GameManager_AR* gm = GameManager_AR::instance();
    const int course = services().keys ? services().keys->get(play::saved::kCurrentLevel.name, 0) : 0;
    SceneObject* target = nullptr;
    if (gm && course >= 0 && course < static_cast<int>(gm->Levels_targets.size()))
        target = gm->Levels_targets[static_cast<std::size_t>(course)].get();
    if (!target) {
        release_input();
        state_ = "no target";
        return;
    }
    const Vec3 feet = player.position();
    const Vec3 goal = target->position();
    platform::NavSurface* nav = surface_for(feet);

    // The way: planned again every few steps, from where the character stands.
    if (path_.empty() || step_ - planned_at_ >= 10 || flat_length(feet - planned_from_) > 2.0f) {
        path_ = nav ? nav->find_path(feet, goal) : std::vector<Vec3>{};
        // Without a surface or a path, the way is a straight line to the target.
        if (path_.empty()) path_ = {feet, goal};
        planned_at_ = step_;
        planned_from_ = feet;
    }
    // The way from the feet on, without corners already passed.
    std::vector<Vec3> way{feet};
    {
        // Point 0 is where the plan was made, so it is passed over. Corners within 0.35 of the
        // feet count as reached, but the last point is always kept.
        std::size_t i = 1;
        while (i + 1 < path_.size() && flat_length(path_[i] - feet) < 0.35f) ++i;
        for (; i < path_.size(); ++i) way.push_back(path_[i]);
        // Beyond the mesh's end, on to the target itself.
        if (flat_length(way.back() - goal) > 0.3f) way.push_back(goal);
    }
    const float way_len = polyline_length(way);
    // Aiming at a point further along the way, not at the next corner, rounds the turns off. The
    // distance is capped at the length that is left.
    const Vec3 carrot = along(way, std::min(skill_.aim, way_len));
    Vec3 dir = flat_dir(carrot - feet);
    if (flat_length(dir) < 0.5f) dir = flat_dir(goal - feet);

    nudge_time_ = std::max(0.0f, nudge_time_ - dt);

    // Obstacles: watch those near and foresee them.
    if (!collected_ || step_ - collected_at_ >= 25) {
        // Collecting goes over the scene only every 25 steps; the prediction below is renewed on
        // each step.
        forecast_.collect(scene(), feet);
        collected_at_ = step_;
        collected_ = true;
    }
    LanePlanner::Situation s;
    s.feet = feet;
    s.heading = dir;
    s.velocity = flat(character.velocity());
    // The floors keep a character with zero speed or acceleration from giving the planner a zero.
    s.speed = std::max(character.move_speed, 0.5f);
    s.brake = std::max(character.acceleration, 1.0f);
    s.horizon = horizon;
    // Both ends of the horizon count, hence the extra one: a horizon of 2 with a sample step of
    // 0.25 gives 9 samples. There are at least 2.
    s.samples = std::max(2, static_cast<int>(std::ceil(horizon / HazardForecast::kSampleStep)) + 1);
    s.sample_step = HazardForecast::kSampleStep;
    s.favoured_side = nudge_time_ > 0 ? nudge_side_ : 0;
    s.side_lanes = skill_.plans_lanes;
    // Must run after collect and before choose, whose second callback asks the forecast about a
    // place at sample k.
    forecast_.predict(scene(), s.samples);

    const float r = character.radius;
    const float hgt = character.height;
    const LanePlanner::Plan best = planner_.choose(
        way, s, [nav](const Vec3& p) { return on_mesh(nav, p); },
        [&](const Vec3& at, int k) { return forecast_.hits(at, k, r, hgt, margin); });
    act(thumb(planner_.follow(best, s), dt), player, character, dir, nav, dt);
}

void AutoplayBot::act(const LanePlanner::Move& next, SceneObject& player, platform::ThirdPersonCharacter& character,
                      const Vec3& way_dir, const platform::NavSurface* nav, float dt) {
    // Counts only while a late jump is pending. The press falls on the one step where the
    // countdown drops below zero; if the character is in the air then, the jump is lost.
    if (late_jump_in_ >= 0 && (late_jump_in_ -= dt) < 0 && character.grounded()) press_jump();
    switch (next.verdict) {
        case LanePlanner::Verdict::Running: state_ = "running"; break;
        case LanePlanner::Verdict::Holding: state_ = "holding"; break;
        case LanePlanner::Verdict::Dodging: state_ = "dodging"; break;
    }
    // Counts steps spent holding or dodging, not separate stops.
    if (state_ != "running") ++holds_;

    const Vec3 feet = player.position();
    if (next.amount > 0) {
        steer(next.direction, next.amount);
        maybe_jump(player, character, next.direction, nav);
        unstick(player, character, feet, next.direction, nav, dt);
    } else {
        // Standing still on purpose is not being stuck, so the stuck timer and its mark start
        // again from here.
        steer(way_dir, 0);
        stuck_time_ = 0;
        progress_mark_ = feet;
    }
}

// Judges progress in windows of just over 0.6 s. Less than 0.3 covered in a window brings a jump
// if there is walkable ground ahead; three such windows in a row bring a sideways nudge. One good
// window clears the count.
void AutoplayBot::unstick(SceneObject& player, platform::ThirdPersonCharacter& character, const Vec3& feet,
                          const Vec3& move, const platform::NavSurface* nav, float dt) {
    stuck_time_ += dt;
    if (stuck_time_ <= 0.6f) return;
    if (flat_length(feet - progress_mark_) < 0.3f) {
        ++stuck_count_;
        // Over what holds it up, unless that is an obstacle (it would carry the character off).
        bool blocked_by_obstacle = false;
        if (platform::PhysicsWorld* world = platform::PhysicsWorld::of(scene())) {
            platform::QueryFilter filter;
            filter.ignore = &player;
            const Vec3 knee = feet + kUp * 0.6f;
            if (auto hit = world->raycast(knee, knee + flat_dir(move) * (character.radius + 0.6f), filter))
                blocked_by_obstacle = HazardForecast::is_obstacle(*hit->object);
        }
        if (character.grounded() && !blocked_by_obstacle && on_mesh(nav, feet + flat_dir(move) * 0.9f, 0.45f))
            press_jump();
        if (stuck_count_ >= 3) {
            stuck_count_ = 0;
            // Without a random service the side is -1. run_win passes it to the planner as the
            // favoured side until the 1.5 s have run out.
            nudge_side_ = services().random && services().random->range(0, 2) == 1 ? 1 : -1;
            nudge_time_ = 1.5f;
        }
    } else {
        stuck_count_ = 0;
    }
    stuck_time_ = 0;
    progress_mark_ = feet;
}

// ---------------------------------------------------------------------------
// Losing on purpose.

bool AutoplayBot::pick_edge(const Vec3& feet, SceneObject& player) {
    platform::PhysicsWorld* world = platform::PhysicsWorld::of(scene());
    if (!world) return false;
    platform::QueryFilter filter;
    filter.ignore = &player;
    // Bodies moved by physics count neither as walls nor as ground here.
    filter.hit_dynamic = false;
    // Fail zones: box volumes that lose the course.
    struct Zone {
        const SceneObject* o;
        Vec3 half;
    };
    std::vector<Zone> zones;
    for (const auto& holder : scene().objects()) {
        const SceneObject& o = *holder;
        if (!o.live() || !o.get<Fall_Collider_Fail>()) continue;
        ObstacleShape s;
        for (const auto& comp : o.components()) {
            const auto* c = dynamic_cast<const platform::Collider*>(comp.get());
            if (c && c->enabled() && c->is_trigger && ObstacleShape::of(*c, o, s)) {
                // A zone's first usable trigger collider stands for the whole zone. A shape that
                // is not a box is treated as a box with its radius as half size.
                zones.push_back({&o, s.kind == ObstacleShape::Box ? s.half : Vec3{s.radius, s.radius, s.radius}});
                break;
            }
        }
    }
    auto over_zone = [&](const Vec3& p) {
        for (const Zone& z : zones) {
            // Brings the point into the zone's own axes, so a turned zone is tested correctly.
            // Only the sideways extent is compared; for height it is enough that the zone's
            // position is below the feet.
            const Vec3 l = z.o->rotation().inverse() * (p - z.o->position());
            if (std::fabs(l.x) <= z.half.x && std::fabs(l.z) <= z.half.z && z.o->position().y < feet.y) return true;
        }
        return false;
    };
    float best = std::numeric_limits<float>::max();
    for (int i = 0; i < 16; ++i) {
        // Sixteen directions, 22.5 degrees apart. Of those that lead to an edge the nearest wins,
        // and on a tie the earlier one.
        const Vec3 d = turn_flat({0, 0, 1}, 90.0f + 22.5f * static_cast<float>(i));
        bool tried = false;
        // A dot product above 0.9 means within about 26 degrees, so a tried direction rules out
        // its two neighbours as well.
        for (const Vec3& t : edges_tried_) tried = tried || platform::dot(t, d) > 0.9f;
        if (tried) continue;
        // Walks outwards in half-unit steps until a wall or the first missing ground. If the
        // ground ends between 3.0 and 3.5, the hole is found at 3.5 and the zone is looked for at
        // 4.5, one unit further out.
        for (float s = 0.5f; s <= 30.0f; s += 0.5f) {
            const Vec3 a = feet + kUp * 0.6f + d * (s - 0.5f);
            if (world->raycast(a, a + d * 0.5f, filter)) break;  // a wall
            const Vec3 p = feet + d * s;
            auto ground = world->raycast(p + kUp * 1.0f, p - kUp * 1.5f, filter);
            if (ground) continue;
            if (over_zone(p + d * 1.0f) && s < best) {
                best = s;
                edge_dir_ = d;
            }
            // The first hole settles this direction, whether or not a zone lies under it.
            break;
        }
    }
    return best < std::numeric_limits<float>::max();
}

// Picks an edge once, then pushes the stick fully that way until the fall ends the race or the way
// proves blocked.
void AutoplayBot::run_fail(SceneObject& player, platform::ThirdPersonCharacter& character, float dt) {
    const Vec3 feet = player.position();
    if (!edge_found_) {
        edge_found_ = pick_edge(feet, player);
        if (!edge_found_) {
            // No edge over a fail zone in reach: walk sideways and hope for one.
            edge_dir_ = {1, 0, 0};
            edge_found_ = true;
        }
        progress_mark_ = feet;
        stuck_time_ = 0;
    }
    state_ = "to the edge";
    steer(edge_dir_, 1.0f);
    stuck_time_ += dt;
    if (stuck_time_ > 1.0f) {
        // A character in the air is not blocked, so the test needs it grounded. After a blocked
        // second the next step searches again from the new position, leaving out the directions in
        // edges_tried_.
        if (character.grounded() && flat_length(feet - progress_mark_) < 0.3f) {
            // Something is in the way: try another edge.
            edges_tried_.push_back(edge_dir_);
            edge_found_ = false;
        }
        stuck_time_ = 0;
        progress_mark_ = feet;
    }
}

}  // namespace autoplay
