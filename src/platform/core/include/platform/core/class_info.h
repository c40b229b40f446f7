// One description per component class: its fields, named operations and
// routines. The description serves scene files, copies, validation, button
// bindings, timed calls by name and the drive protocol.
//
//   static void describe(platform::Describer<Level_manager>& d) {
//       d.field("Levels", &Level_manager::Levels).indexed_by("course");
//       d.op("OnLevel_fun", &Level_manager::OnLevel_fun);
//       d.routine("star_level_animation_cameras", &Level_manager::star_level_animation_cameras);
//   }
//   registry.add<Level_manager>("Level_manager");
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace platform {

enum class FieldKind {
    Bool,
    Int,
    Float,
    String,
    Vec3,
    Enum,            // an int-sized enumeration, written by name or number
    Object,          // ObjectRef
    ObjectArray,     // std::vector<ObjectRef>
    Component,       // Ref<T>
    ComponentArray,  // std::vector<Ref<T>>
    IntArray,        // std::vector<int>
    StringArray,     // std::vector<std::string>
};

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    std::function<void*(Component&)> access;
    // For component references: whether a component is of the referenced class.
    std::function<bool(const Component&)> accepts;
    std::type_index target_type = typeid(void);
    std::vector<std::string> enum_names;  // by value
    // For arrays of component references (their element type is the class's own).
    std::function<std::size_t(void*)> array_size;
    std::function<ComponentRefBase&(void*, std::size_t)> array_at;
    std::function<void(void*, std::size_t)> array_resize;
    bool required = false;                // a reference that must not be left empty
    std::string index_group;              // arrays of one group share their length
    bool index_local = false;             // the group is this component's own, not scene-wide

    FieldInfo& require() { required = true; return *this; }
    // Arrays indexed alike across the scene (all components).
    FieldInfo& indexed_by(std::string group) { index_group = std::move(group); return *this; }
    // Arrays indexed alike within one component.
    FieldInfo& indexed_with(std::string group) {
        index_group = std::move(group);
        index_local = true;
        return *this;
    }
    FieldInfo& names(std::vector<std::string> n) { enum_names = std::move(n); return *this; }
};

struct OpInfo {
    std::string name;
    bool takes_int = false;
    std::function<void(Component&, int)> call;
};

struct RoutineInfo {
    std::string name;
    std::function<Routine(Component&, double)> make;
};

class ComponentRegistry;

// What a class's own check of a built component (see ClassInfo::validate)
// gets: the registry, where the component is in its file ("file: object
// 'A/B': component 'Button'") and the list its messages go to.
struct Validation {
    const ComponentRegistry& registry;
    const std::string& where;
    std::vector<std::string>& errors;

    void error(const std::string& message) { errors.push_back(where + ": " + message); }
};

struct ClassInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::shared_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::vector<RoutineInfo> routines;
    bool ticks_frame = false;    // overrides on_frame
    bool ticks_physics = false;  // overrides on_physics
    // The class's own check of a component built from a scene file, beyond
    // what its fields describe (a button's bindings name real operations);
    // empty for most classes. From `static void validate(const T&, Validation&)`.
    std::function<void(const Component&, Validation&)> validate;

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
    const RoutineInfo* routine(std::string_view n) const;
};

namespace detail {
template <class V> struct FieldTraits;
template <> struct FieldTraits<bool> { static constexpr FieldKind kind = FieldKind::Bool; };
template <> struct FieldTraits<int> { static constexpr FieldKind kind = FieldKind::Int; };
template <> struct FieldTraits<float> { static constexpr FieldKind kind = FieldKind::Float; };
template <> struct FieldTraits<std::string> { static constexpr FieldKind kind = FieldKind::String; };
template <> struct FieldTraits<Vec3> { static constexpr FieldKind kind = FieldKind::Vec3; };
template <> struct FieldTraits<ObjectRef> { static constexpr FieldKind kind = FieldKind::Object; };
template <> struct FieldTraits<std::vector<ObjectRef>> { static constexpr FieldKind kind = FieldKind::ObjectArray; };
template <> struct FieldTraits<std::vector<int>> { static constexpr FieldKind kind = FieldKind::IntArray; };
template <> struct FieldTraits<std::vector<std::string>> { static constexpr FieldKind kind = FieldKind::StringArray; };
template <class U> struct FieldTraits<Ref<U>> {
    static constexpr FieldKind kind = FieldKind::Component;
    using Target = U;
};
template <class U> struct FieldTraits<std::vector<Ref<U>>> {
    static constexpr FieldKind kind = FieldKind::ComponentArray;
    using Target = U;
};
}  // namespace detail

template <class T>
class Describer {
public:
    explicit Describer(ClassInfo& info) : info_(info) {}

    // `member` may belong to T or to one of its bases.
    template <class V, class C>
        requires std::is_base_of_v<C, T>
    FieldInfo& field(const char* name, V C::*member) {
        FieldInfo f;
        f.name = name;
        f.access = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
        if constexpr (std::is_enum_v<V>) {
            static_assert(sizeof(V) == sizeof(int), "enum fields are int-sized");
            f.kind = FieldKind::Enum;
        } else {
            using Tr = detail::FieldTraits<V>;
            f.kind = Tr::kind;
            if constexpr (Tr::kind == FieldKind::Component || Tr::kind == FieldKind::ComponentArray) {
                using U = typename Tr::Target;
                f.target_type = typeid(U);
                f.accepts = [](const Component& c) { return dynamic_cast<const U*>(&c) != nullptr; };
            }
            if constexpr (Tr::kind == FieldKind::ComponentArray) {
                f.array_size = [](void* p) { return static_cast<V*>(p)->size(); };
                f.array_at = [](void* p, std::size_t i) -> ComponentRefBase& { return (*static_cast<V*>(p))[i]; };
                f.array_resize = [](void* p, std::size_t n) { static_cast<V*>(p)->resize(n); };
            }
        }
        info_.fields.push_back(std::move(f));
        return info_.fields.back();
    }

    template <class C>
        requires std::is_base_of_v<C, T>
    void op(const char* name, void (C::*fn)()) {
        info_.ops.push_back(OpInfo{name, false, [fn](Component& c, int) { (static_cast<T&>(c).*fn)(); }});
    }
    template <class C>
        requires std::is_base_of_v<C, T>
    void op(const char* name, void (C::*fn)(int)) {
        info_.ops.push_back(OpInfo{name, true, [fn](Component& c, int a) { (static_cast<T&>(c).*fn)(a); }});
    }

    void routine(const char* name, Routine (T::*fn)()) {
        info_.routines.push_back(RoutineInfo{name, [fn](Component& c, double) { return (static_cast<T&>(c).*fn)(); }});
    }
    void routine(const char* name, Routine (T::*fn)(int)) {
        info_.routines.push_back(RoutineInfo{
            name, [fn](Component& c, double a) { return (static_cast<T&>(c).*fn)(static_cast<int>(a)); }});
    }
    void routine(const char* name, Routine (T::*fn)(float)) {
        info_.routines.push_back(RoutineInfo{
            name, [fn](Component& c, double a) { return (static_cast<T&>(c).*fn)(static_cast<float>(a)); }});
    }

private:
    ClassInfo& info_;
};

// Every component class the program knows, by name and by type.
class ComponentRegistry {
public:
    template <class T>
    void add(const char* name) {
        static_assert(std::is_base_of_v<Component, T>);
        auto info = std::make_unique<ClassInfo>();
        info->name = name;
        info->type = typeid(T);
        info->create = [] { return std::make_shared<T>(); };
        info->ticks_frame = !std::is_same_v<decltype(&T::on_frame), void (Component::*)(float)>;
        info->ticks_physics = !std::is_same_v<decltype(&T::on_physics), void (Component::*)(float)>;
        Describer<T> d(*info);
        if constexpr (requires { T::describe(d); }) T::describe(d);
        if constexpr (requires(const T& t, Validation& v) { T::validate(t, v); })
            info->validate = [](const Component& c, Validation& v) { T::validate(static_cast<const T&>(c), v); };
        by_type_[info->type] = info.get();
        by_name_[info->name] = info.get();
        classes_.push_back(std::move(info));
    }

    const ClassInfo* find(std::string_view name) const;
    const ClassInfo* find(std::type_index type) const;

private:
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::map<std::type_index, const ClassInfo*> by_type_;
    std::map<std::string, const ClassInfo*, std::less<>> by_name_;
};

}  // namespace platform
