#include "platform/core/scene_object.h"

#include "platform/core/scene.h"

namespace platform {

SceneObject::SceneObject(Scene& scene, std::string name, std::uint64_t id)
    : scene_(&scene), id_(id), name_(std::move(name)) {}

void SceneObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    scene_->apply_active(*this, active);
}

SceneObject* SceneObject::find_child(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view head = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const SceneObject* next = nullptr;
        for (const SceneObject* c : at->children_) {
            if (!c->destroyed_ && c->name_ == head) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<SceneObject*>(at);
}

std::string SceneObject::path() const {
    return parent_ ? parent_->path() + "/" + name_ : name_;
}

bool SceneObject::is_descendant_of(const SceneObject& ancestor) const {
    for (const SceneObject* p = this; p; p = p->parent_) {
        if (p == &ancestor) return true;
    }
    return false;
}

void SceneObject::update_world() const {
    if (!parent_) {
        world_ = {local_position_, local_rotation_, local_scale_};
    } else {
        // The parent's pose first: a pose worked out has its parent's up to
        // date (invalidate_world relies on it). The position goes through the
        // chain point by point, as transform_point does, so that its bits do
        // not depend on what was cached.
        const WorldPose& p = parent_->world();
        world_.position = parent_->transform_point(local_position_);
        world_.rotation = normalized(p.rotation * local_rotation_);
        world_.scale = {p.scale.x * local_scale_.x, p.scale.y * local_scale_.y, p.scale.z * local_scale_.z};
    }
    world_valid_ = true;
}

void SceneObject::invalidate_world() {
    world_valid_ = false;
    ++world_version_;
    if (moves_watched_ && !move_queued_) {
        move_queued_ = true;
        scene_->moved_.push_back(this);
    }
    for (SceneObject* c : children_) {
        if (c->world_valid_) c->invalidate_world();
    }
}

Vec3 SceneObject::transform_point(const Vec3& local) const {
    // Up the chain one object at a time: scale, rotate, offset.
    Vec3 p = local;
    for (const SceneObject* o = this; o; o = o->parent_) {
        const Vec3 s{p.x * o->local_scale_.x, p.y * o->local_scale_.y, p.z * o->local_scale_.z};
        p = o->local_position_ + o->local_rotation_ * s;
    }
    return p;
}

Vec3 SceneObject::inverse_transform_point(const Vec3& world) const {
    // Down the chain from the root: the nearest ancestors are kept on the
    // stack; a chain deeper than that works out its upper part first.
    constexpr int kKept = 16;
    const SceneObject* chain[kKept];
    int n = 0;
    const SceneObject* above = this;
    for (; above && n < kKept; above = above->parent_) chain[n++] = above;
    Vec3 p = above ? above->inverse_transform_point(world) : world;
    auto safe = [](float v, float s) { return s != 0 ? v / s : 0.0f; };
    while (n > 0) {
        const SceneObject& o = *chain[--n];
        const Vec3 r = o.local_rotation_.inverse() * (p - o.local_position_);
        p = {safe(r.x, o.local_scale_.x), safe(r.y, o.local_scale_.y), safe(r.z, o.local_scale_.z)};
    }
    return p;
}

void SceneObject::set_position(const Vec3& world) {
    set_local_position(parent_ ? parent_->inverse_transform_point(world) : world);
}

void SceneObject::set_rotation(const Quat& world) {
    set_local_rotation(parent_ ? parent_->rotation().inverse() * world : world);
}

void SceneObject::translate_local(const Vec3& offset) { set_position(position() + rotation() * offset); }

void SceneObject::rotate_local(const Vec3& deg) { set_local_rotation(local_rotation_ * Quat::euler(deg)); }

void SceneObject::look_at(const Vec3& point, const Vec3& up) {
    const Vec3 dir = point - position();
    if (length(dir) < 1e-6f) return;
    set_rotation(Quat::look_rotation(dir, up));
}

}  // namespace platform
