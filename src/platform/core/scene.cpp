/*
 * Owns the scene's objects and drives their components through creation, activation, frames and
 * destruction. Objects are first created and linked, then build works out their liveness and runs
 * the hooks; run_frame later ticks them and the systems. The class, ticker and queue lists hold
 * raw pointers into objects_, so destroy merely flags objects and runs hooks, and remove_destroyed
 * frees the memory once those lists are purged. Hooks may add, switch or destroy objects in the
 * middle of a walk, which is why many loops work on copies or fixed counts.
 */
#include "platform/core/scene.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "platform/services/debug_log.h"
#include "platform/core/services.h"

namespace platform {

Scene::Scene(const ComponentRegistry& registry, Services& services) : registry_(registry), services_(services) {
    // The pointer is taken once here; a log put into the services later does not reach the
    // scheduler.
    scheduler_.set_log(services.log);
}

Scene::~Scene() {
    // Systems go first (they own library resources keyed by components), then
    // the objects; components must not reach the scene from their destructors.
    systems_.clear();
    objects_.clear();
}

// Aborts on a missing class, so callers may use the returned pointer without a null check.
const ClassInfo* Scene::info_or_die(const ClassInfo* info, const char* type) {
    if (!info) {
        std::fprintf(stderr, "component class %s is not registered\n", type);
        std::abort();
    }
    return info;
}

// The new object is neither built nor live: its hooks wait for build. Its world pose has not been
// worked out yet, so the parent can be linked without invalidating anything.
SceneObject& Scene::create_object(std::string name, SceneObject* parent) {
    auto obj = std::make_shared<SceneObject>(*this, std::move(name), next_object_id_++);
    SceneObject& ref = *obj;
    objects_.push_back(std::move(obj));
    if (parent) {
        ref.parent_ = parent;
        parent->children_.push_back(&ref);
    }
    return ref;
}

// On an object not yet built this just registers the component, leaving time to fill in its fields
// before build runs the hooks. On a built one the hooks run before this returns.
Component& Scene::add_component(SceneObject& object, const ClassInfo& info) {
    std::shared_ptr<Component> c = info.create();
    c->object_ = &object;
    c->info_ = &info;
    Component& ref = *c;
    object.components_.push_back(std::move(c));
    by_class_[info.type].push_back(&ref);
    if (info.ticks_frame) frame_tickers_.push_back(&ref);
    if (info.ticks_physics) physics_tickers_.push_back(&ref);
    if (object.built_) {
        // Added to a built object: it is created (and activated) now.
        ref.on_created();
        if (object.live_) became_live(ref);
    }
    return ref;
}

// The object is built while still empty, so components added to it afterwards get on_created at
// once.
SceneObject& Scene::spawn(std::string name, SceneObject* parent) {
    SceneObject& o = create_object(std::move(name), parent);
    build(o);
    return o;
}

// Lists a parent before its children; instantiate relies on that order to find the copied parent.
void Scene::collect_subtree(SceneObject& root, std::vector<SceneObject*>& out) const {
    out.push_back(&root);
    for (SceneObject* c : root.children_) collect_subtree(*c, out);
}

void Scene::build(SceneObject& root) {
    std::vector<SceneObject*> list;
    collect_subtree(root, list);
    // Objects in creation order.
    std::sort(list.begin(), list.end(), [](SceneObject* a, SceneObject* b) { return a->id_ < b->id_; });
    // Liveness is settled for the whole list before the first hook runs, so a hook sees the final
    // state of its neighbours. A parent exists before its child and has the lower id, so its live_
    // is ready when the child reads it.
    for (SceneObject* o : list) {
        if (o->built_) continue;
        o->built_ = true;
        const bool parent_live = o->parent_ ? o->parent_->live_ : true;
        o->live_ = !o->destroyed_ && o->active_self_ && parent_live;
    }
    for (SceneObject* o : list) {
        // A component added by a hook gets on_created from add_component, since built_ is already
        // set; walking the copy keeps it from being created twice.
        const auto comps = o->components_;  // hooks may add components
        for (auto& c : comps) {
            if (o->destroyed_) break;
            c->on_created();
            // Tested after on_created, because that hook may have deactivated or destroyed the
            // object.
            if (o->live_ && !o->destroyed_) became_live(*c);
        }
    }
}

// Runs on every activation, but queues the first frame once: switching on, off and on again before
// the next frame leaves a single entry, thanks to the pending flag.
void Scene::became_live(Component& c) {
    c.on_activated();
    if (!c.first_frame_done_ && !c.first_frame_pending_) {
        c.first_frame_pending_ = true;
        first_frame_queue_.push_back(&c);
    }
}

// Routines end here and do not come back on reactivation. Delayed calls are left alone; destroy
// cancels those.
void Scene::became_unlive(Component& c) {
    scheduler_.stop_all(c);
    c.on_deactivated();
}

// The new state is read from active_self_, so that must be set before the call. For an unbuilt
// object the flag is enough, as build reads it later.
void Scene::apply_active(SceneObject& object, bool) {
    if (!object.built_) return;
    const bool parent_live = object.parent_ ? object.parent_->live_ : true;
    refresh_liveness(object, parent_live);
}

void Scene::refresh_liveness(SceneObject& o, bool parent_live) {
    const bool now = o.built_ && !o.destroyed_ && o.active_self_ && parent_live;
    if (now != o.live_) {
        // Set before the hooks, so they see the new state and a nested refresh does not repeat the
        // same change.
        o.live_ = now;
        const auto comps = o.components_;
        if (now) {
            for (auto& c : comps) became_live(*c);
        } else {
            for (auto& c : comps) became_unlive(*c);
            for (auto& s : systems_) s->object_left(o);
        }
    }
    const auto kids = o.children_;
    // Passes live_ rather than now, because a hook above may have switched this object again.
    for (SceneObject* k : kids) refresh_liveness(*k, o.live_);
}

// Returns the earliest added match. Destroyed components stay listed until remove_destroyed, so
// they are skipped here.
Component* Scene::find_any(const ClassInfo& info, bool live_only) const {
    auto it = by_class_.find(info.type);
    if (it == by_class_.end()) return nullptr;
    for (Component* c : it->second) {
        if (c->object_->destroyed_) continue;
        if (!live_only || c->live()) return c;
    }
    return nullptr;
}

// Inactive objects are left out; the rest come in creation order.
std::vector<SceneObject*> Scene::tagged(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_) {
        if (o->live_ && o->tag_ == tag) out.push_back(o.get());
    }
    return out;
}

// Inactive roots are included. The result is a snapshot, so a caller may destroy objects while
// walking it.
std::vector<SceneObject*> Scene::roots() const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_) {
        if (!o->parent_ && !o->destroyed_) out.push_back(o.get());
    }
    return out;
}

SceneObject* Scene::find_path(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (auto& o : objects_) {
        if (o->parent_ || o->destroyed_ || o->name_ != head) continue;
        if (slash == std::string_view::npos) return o.get();
        // Names need not be unique: with two roots "A" where just the second has a child "B",
        // "A/B" fails on the first and is found through the second.
        if (SceneObject* found = o->find_child(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

void Scene::destroy(SceneObject& object) {
    if (object.destroyed_) return;
    std::vector<SceneObject*> list;
    collect_subtree(object, list);
    // Liveness first: live objects are deactivated (parents first), then every
    // component gets on_destroyed.
    const bool was_built = object.built_;
    // The whole subtree is flagged before any hook runs, so a hook that destroys part of it again
    // returns at once and on_destroyed is not repeated.
    for (SceneObject* o : list) o->destroyed_ = true;
    if (was_built) {
        refresh_liveness(object, object.parent_ ? object.parent_->live_ : true);
        for (SceneObject* o : list) {
            const auto comps = o->components_;
            for (auto& c : comps) {
                // Objects that were not live skipped became_unlive, and delayed calls outlast
                // deactivation, so both are ended here.
                scheduler_.stop_all(*c);
                scheduler_.cancel_all_invokes(*c);
                c->on_destroyed();
            }
            for (auto& s : systems_) s->object_left(*o);
        }
    }
    has_destroyed_ = true;
}

// Must not run while run_frame is walking the tickers: those loops use a count taken beforehand,
// and this shrinks the lists.
void Scene::remove_destroyed() {
    if (!has_destroyed_) return;
    has_destroyed_ = false;
    // Reads the owning object through the component, so the lists must be purged before the
    // objects are released below.
    auto gone = [](Component* c) { return c->object_->destroyed_; };
    for (auto& [type, list] : by_class_) list.erase(std::remove_if(list.begin(), list.end(), gone), list.end());
    frame_tickers_.erase(std::remove_if(frame_tickers_.begin(), frame_tickers_.end(), gone), frame_tickers_.end());
    physics_tickers_.erase(std::remove_if(physics_tickers_.begin(), physics_tickers_.end(), gone),
                           physics_tickers_.end());
    first_frame_queue_.erase(std::remove_if(first_frame_queue_.begin(), first_frame_queue_.end(), gone),
                             first_frame_queue_.end());
    kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [](SceneObject* o) { return o->destroyed_; }),
                kept_.end());
    moved_.erase(std::remove_if(moved_.begin(), moved_.end(), [](SceneObject* o) { return o->destroyed_; }),
                 moved_.end());
    for (auto& o : objects_) {
        if (!o->destroyed_ && !o->children_.empty()) {
            auto& ch = o->children_;
            ch.erase(std::remove_if(ch.begin(), ch.end(), [](SceneObject* c) { return c->destroyed_; }), ch.end());
        }
    }
    // Release: weak references to the objects and their components expire here.
    std::vector<std::shared_ptr<SceneObject>> leaving;
    // Stable, so the survivors keep the creation order that tagged, roots and find_path return or
    // search in.
    auto keep_end = std::stable_partition(objects_.begin(), objects_.end(),
                                          [](const std::shared_ptr<SceneObject>& o) { return !o->destroyed_; });
    leaving.assign(std::make_move_iterator(keep_end), std::make_move_iterator(objects_.end()));
    objects_.erase(keep_end, objects_.end());
    for (auto& o : leaving) {
        // Links are cut first, so none of the leaving objects points at one already freed while
        // they are released.
        o->parent_ = nullptr;
        o->children_.clear();
    }
    leaving.clear();
}

// Both components must be of the same class, since the field accessors of from are used on to.
// References into the copied subtree are turned to the copies, while those pointing outside it
// stay as they are: a racer's link to its own wheel follows the copy, its link to the track does
// not change.
void Scene::copy_fields(Component& from, Component& to,
                        const std::unordered_map<const SceneObject*, SceneObject*>& map) {
    auto remap_object = [&](const ObjectRef& r) -> ObjectRef {
        SceneObject* t = r.get();
        if (!t) return {};
        auto it = map.find(t);
        return it == map.end() ? r : ObjectRef(it->second);
    };
    auto remap_component = [&](Component* c) -> Component* {
        if (!c) return nullptr;
        auto it = map.find(&c->object());
        if (it == map.end()) return c;
        const auto& src = c->object().components_;
        for (std::size_t i = 0; i < src.size(); ++i) {
            // A component is matched by its index, which works because instantiate adds the copies
            // in the original order.
            if (src[i].get() == c && i < it->second->components_.size()) return it->second->components_[i].get();
        }
        return c;
    };
    for (const FieldInfo& f : from.class_info().fields) {
        void* a = f.access(from);
        void* b = f.access(to);
        switch (f.kind) {
            case FieldKind::Bool: *static_cast<bool*>(b) = *static_cast<bool*>(a); break;
            case FieldKind::Int:
            case FieldKind::Enum: *static_cast<int*>(b) = *static_cast<int*>(a); break;
            case FieldKind::Float: *static_cast<float*>(b) = *static_cast<float*>(a); break;
            case FieldKind::String: *static_cast<std::string*>(b) = *static_cast<std::string*>(a); break;
            case FieldKind::Vec3: *static_cast<Vec3*>(b) = *static_cast<Vec3*>(a); break;
            case FieldKind::Object: *static_cast<ObjectRef*>(b) = remap_object(*static_cast<ObjectRef*>(a)); break;
            case FieldKind::ObjectArray: {
                auto& src = *static_cast<std::vector<ObjectRef>*>(a);
                auto& dst = *static_cast<std::vector<ObjectRef>*>(b);
                dst.clear();
                for (auto& r : src) dst.push_back(remap_object(r));
                break;
            }
            case FieldKind::IntArray:
                *static_cast<std::vector<int>*>(b) = *static_cast<std::vector<int>*>(a);
                break;
            case FieldKind::StringArray:
                *static_cast<std::vector<std::string>*>(b) = *static_cast<std::vector<std::string>*>(a);
                break;
            case FieldKind::Component:
                static_cast<ComponentRefBase*>(b)->set_base(remap_component(static_cast<ComponentRefBase*>(a)->base()));
                break;
            case FieldKind::ComponentArray: {
                const std::size_t n = f.array_size(a);
                // The slots must exist before array_at can hand them out.
                f.array_resize(b, n);
                for (std::size_t i = 0; i < n; ++i)
                    f.array_at(b, i).set_base(remap_component(f.array_at(a, i).base()));
                break;
            }
        }
    }
}

// Works in passes: objects, then components, then fields, as a field may refer to any object or
// component of the subtree. No hook runs until build, when the copy is complete. An inactive
// original gives an inactive copy.
SceneObject& Scene::instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                                SceneObject* parent) {
    std::vector<SceneObject*> list;
    collect_subtree(const_cast<SceneObject&>(original), list);
    std::unordered_map<const SceneObject*, SceneObject*> map;
    for (SceneObject* src : list) {
        SceneObject* new_parent = src == &original ? parent : map.at(src->parent_);
        SceneObject& copy = create_object(src->name_, new_parent);
        copy.tag_ = src->tag_;
        copy.active_self_ = src->active_self_;
        // Written without touch: a fresh copy has no world pose to invalidate.
        copy.local_position_ = src->local_position_;
        copy.local_rotation_ = src->local_rotation_;
        copy.local_scale_ = src->local_scale_;
        map[src] = &copy;
    }
    for (SceneObject* src : list) {
        SceneObject* dst = map[src];
        for (auto& c : src->components_) add_component(*dst, c->class_info());
    }
    for (SceneObject* src : list) {
        SceneObject* dst = map[src];
        for (std::size_t i = 0; i < src->components_.size(); ++i)
            copy_fields(*src->components_[i], *dst->components_[i], map);
    }
    SceneObject& root = *map[&original];
    // World values, replacing the root's copied local ones; set before build so that hooks find
    // the copy in place. Children keep their local poses.
    root.set_position(position);
    root.set_rotation(rotation);
    build(root);
    return root;
}

// Keeps the whole tree: naming a child also keeps its root and siblings.
void Scene::keep_on_load(SceneObject& object) {
    SceneObject* root = &object;
    while (root->parent_) root = root->parent_;
    if (std::find(kept_.begin(), kept_.end(), root) == kept_.end()) kept_.push_back(root);
}

bool Scene::kept_on_load(const SceneObject& object) const {
    const SceneObject* root = &object;
    while (root->parent_) root = root->parent_;
    return std::find(kept_.begin(), kept_.end(), root) != kept_.end();
}

void Scene::clear_for_load() {
    for (SceneObject* r : roots()) {
        // An earlier hook may already have destroyed this root; the pointer is still valid, since
        // memory is released after the loop, and destroy then returns at once.
        if (!kept_on_load(*r)) destroy(*r);
    }
    remove_destroyed();
}

// Switching off leaves an already queued object in the list; take_moved filters it out.
void Scene::watch_moves(SceneObject& object, bool on) { object.moves_watched_ = on; }

// Appends to out without clearing it. The queued flag is lowered even for objects not reported, so
// that it matches the emptied list.
void Scene::take_moved(std::vector<SceneObject*>& out) {
    for (SceneObject* o : moved_) {
        o->move_queued_ = false;
        if (o->moves_watched_ && !o->destroyed_) out.push_back(o);
    }
    moved_.clear();
}

// Systems are called in the order they were added.
void Scene::add_system(std::unique_ptr<SceneSystem> system) { systems_.push_back(std::move(system)); }

void Scene::run_first_frames() {
    // Repeats because on_first_frame may activate further components, which then get their first
    // frame in this same call.
    while (!first_frame_queue_.empty()) {
        std::vector<Component*> batch;
        batch.swap(first_frame_queue_);
        for (Component* c : batch) {
            c->first_frame_pending_ = false;
            // A component that is not live now loses its place; became_live queues it again on its
            // next activation.
            if (c->object_->destroyed_ || !c->live() || c->first_frame_done_) continue;
            // Set before the hook, so reactivation inside it does not queue the component again.
            c->first_frame_done_ = true;
            c->on_first_frame();
        }
    }
}

// Ticks in a fixed order: first frames, physics steps, frame updates, routines, delayed calls,
// late updates. With two steps due, physics runs twice by fixed_step and on_frame once by delta.
void Scene::run_frame(float unscaled_dt) {
    const int steps = clock_.begin_frame(unscaled_dt);
    run_first_frames();
    for (int s = 0; s < steps; ++s) {
        // Hooks may append tickers, which can move the vector's storage, so the loop goes by index
        // up to the old count. Newcomers wait until their first frame has run.
        const std::size_t n = physics_tickers_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = physics_tickers_[i];
            if (c->first_frame_done_ && c->live()) c->on_physics(clock_.fixed_step);
        }
        for (auto& sys : systems_) sys->physics_step(*this, clock_.fixed_step);
    }
    {
        const std::size_t n = frame_tickers_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = frame_tickers_[i];
            if (c->first_frame_done_ && c->live()) c->on_frame(clock_.delta);
        }
        for (auto& sys : systems_) sys->frame_update(*this, clock_.delta);
    }
    scheduler_.resume_due(clock_.time);
    scheduler_.run_due_calls(clock_.time);
    for (auto& sys : systems_) sys->late_update(*this, clock_.delta);
    // Comes last, so objects destroyed during the frame stay in memory for the loops above.
    remove_destroyed();
}

}  // namespace platform
