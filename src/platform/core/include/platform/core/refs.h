// References between scene content: handles that read as empty once their
// target has left the scene, never raw pointers that can dangle.
#pragma once

#include <memory>

namespace platform {

class SceneObject;
class Component;

// A reference to a scene object. Empty when never set, or when the object has
// been removed from the scene (at the end of the frame in which it was destroyed).
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(SceneObject* object);   // NOLINT: implicit on purpose, like a pointer
    ObjectRef(SceneObject& object);   // NOLINT

    SceneObject* get() const { return target_.lock().get(); }
    SceneObject* operator->() const { return get(); }
    SceneObject& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const { return get() == o.get(); }
    void reset() { target_.reset(); }

private:
    std::weak_ptr<SceneObject> target_;
};

// Untyped component reference; the typed form below is what components hold.
class ComponentRefBase {
public:
    Component* base() const { return target_.lock().get(); }
    void set_base(Component* c);
    void reset() { target_.reset(); }
    explicit operator bool() const { return base() != nullptr; }

protected:
    std::weak_ptr<Component> target_;
};

template <class T>
class Ref : public ComponentRefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* c) { set_base(c); }  // NOLINT
    T* get() const { return static_cast<T*>(base()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
};

}  // namespace platform
