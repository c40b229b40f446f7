// A scene object: name, tag, active flag, place in the tree, transform and
// components. Objects are owned by their Scene; hold them through ObjectRef.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace platform {

class Component;
class Scene;

class SceneObject : public std::enable_shared_from_this<SceneObject> {
public:
    SceneObject(Scene& scene, std::string name, std::uint64_t id);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    Scene& scene() const { return *scene_; }
    std::uint64_t id() const { return id_; }  // creation order within the scene

    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string t) { tag_ = std::move(t); }
    bool has_tag(std::string_view t) const { return tag_ == t; }

    // Own flag; setting it runs the activation hooks of every object in the
    // subtree whose liveness changes, at once, parents before children.
    bool active_self() const { return active_self_; }
    void set_active(bool active);
    // Live: it and all its ancestors are active and it is not destroyed.
    bool live() const { return live_; }
    bool destroyed() const { return destroyed_; }

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    // Child by names, "A/B/C" below this object; nullptr if there is none.
    SceneObject* find_child(std::string_view path) const;
    // Names from the scene root, "A/B/C".
    std::string path() const;
    bool is_descendant_of(const SceneObject& ancestor) const;

    // Transform. Local values are relative to the parent. World values are
    // worked out from the chain of parents when first read after a change and
    // kept until this object or an ancestor changes again, with the same bits
    // as working them out afresh.
    const Vec3& local_position() const { return local_position_; }
    const Quat& local_rotation() const { return local_rotation_; }
    const Vec3& local_scale() const { return local_scale_; }
    void set_local_position(const Vec3& p) { local_position_ = p; touch(); }
    void set_local_rotation(const Quat& q) { local_rotation_ = normalized(q); touch(); }
    void set_local_scale(const Vec3& s) { local_scale_ = s; touch(); }
    Vec3 local_euler() const { return local_rotation_.to_euler(); }
    void set_local_euler(const Vec3& deg) { set_local_rotation(Quat::euler(deg)); }

    Vec3 position() const { return world().position; }
    Quat rotation() const { return world().rotation; }
    Vec3 lossy_scale() const { return world().scale; }
    void set_position(const Vec3& world);
    void set_rotation(const Quat& world);
    Vec3 euler() const { return rotation().to_euler(); }
    void set_euler(const Vec3& deg) { set_rotation(Quat::euler(deg)); }

    Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
    Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
    Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
    // Moves by `offset` given in the object's own axes.
    void translate_local(const Vec3& offset);
    // Turns by Euler angles (degrees) about the object's own axes.
    void rotate_local(const Vec3& deg);
    // Turns the forward axis to the world point.
    void look_at(const Vec3& point, const Vec3& up = {0, 1, 0});
    Vec3 transform_point(const Vec3& local) const;
    Vec3 inverse_transform_point(const Vec3& world) const;
    // Bumped by every change of this object's own transform.
    std::uint64_t transform_version() const { return transform_version_; }
    // Changes whenever the world pose may have changed since it was last read:
    // a change of this object's or an ancestor's transform. Reading it brings
    // the world pose up to date, so a value kept now differs from a later one
    // exactly when something in the chain moved in between.
    std::uint64_t world_version() const {
        world();
        return world_version_;
    }

    // Components, in the order they were added.
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* get() const {
        for (auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }

    ObjectRef ref() { return ObjectRef(this); }

private:
    friend class Scene;
    struct WorldPose {
        Vec3 position{};
        Quat rotation{};
        Vec3 scale{1, 1, 1};
    };
    void touch() {
        ++transform_version_;
        if (world_valid_) invalidate_world();
    }
    const WorldPose& world() const {
        if (!world_valid_) update_world();
        return world_;
    }
    void update_world() const;
    // Marks this object's world pose and every one below it as out of date.
    // A pose out of date has every pose below it out of date too (a pose is
    // only worked out after its parent's), so the walk stops at those.
    void invalidate_world();

    Scene* scene_;
    std::uint64_t id_;
    std::string name_;
    std::string tag_;
    bool active_self_ = true;
    bool live_ = false;
    bool destroyed_ = false;
    bool built_ = false;  // hooks run only once the object has been built
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    Vec3 local_position_{};
    Quat local_rotation_{};
    Vec3 local_scale_{1, 1, 1};
    std::uint64_t transform_version_ = 0;
    std::uint64_t world_version_ = 0;  // bumped each time the world pose goes out of date
    mutable WorldPose world_;
    mutable bool world_valid_ = false;
    bool moves_watched_ = false;  // Scene::watch_moves: reported by Scene::take_moved
    bool move_queued_ = false;    // in the scene's list of moved objects
    std::vector<std::shared_ptr<Component>> components_;
};

}  // namespace platform
