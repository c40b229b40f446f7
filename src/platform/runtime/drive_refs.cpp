/*
 * Turns the texts of a command's arguments into checked values and into pointers to what is in the
 * scene now. A "path:" reference is looked up directly as an object; any other is split into a
 * component, a field and an index, and the field's kind then decides how its untyped slot is cast.
 * That one split serves both reading a value and following a reference to its object. Failed
 * lookups leave through refuse, which throws, so callers use the results without testing them.
 */
#include <climits>
#include <string>
#include <vector>

#include "drive_commands.h"
#include "platform/core/class_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"
#include "platform/core/scene.h"

namespace platform::drive {

std::vector<double> vec(const Vec3& v) { return {v.x, v.y, v.z}; }

// An empty text passes; a command that needs more, such as those writing keys, checks the length
// itself.
std::string text_arg(const DriveArgs& args, const char* name) {
    const auto t = args.text(name);
    if (!t) refuse(std::string("'") + name + "' must be a text");
    return *t;
}

int int_arg(const DriveArgs& args, const char* name) {
    const auto n = args.integer(name);
    // The range is tested on the wide integer before the cast, so with a 32-bit int 2147483648 is
    // refused instead of turning negative.
    if (!n || *n < INT_MIN || *n > INT_MAX)
        refuse(std::string("'") + name + "' must be an integer from " + std::to_string(INT_MIN) + " to " +
               std::to_string(INT_MAX));
    return static_cast<int>(*n);
}

Component* component_of(Scene& scene, const std::string& cls) {
    const ClassInfo* info = scene.registry().find(cls);
    if (!info) refuse("unknown component class '" + cls + "'");
    Component* c = scene.find_any(*info, true);
    // A component that is not live is the second choice, so fields on a switched-off object can
    // still be read.
    if (!c) c = scene.find_any(*info, false);
    if (!c) refuse("no " + cls + " in the scene");
    return c;
}

FieldRef field_ref(Scene& scene, const std::string& ref) {
    // The first dot splits the reference: "Door.parts[12]" gives the class "Door" and the name
    // "parts[12]", which is cut further below. Without brackets the index stays -1, meaning the
    // whole field.
    const auto dot = ref.find('.');
    if (dot == std::string::npos) refuse("reference '" + ref + "' must be Class.field or path:A/B");
    FieldRef r;
    r.comp = component_of(scene, ref.substr(0, dot));
    std::string name = ref.substr(dot + 1);
    if (const auto br = name.find('['); br != std::string::npos) {
        const auto close = name.find(']', br);
        if (close == std::string::npos) refuse("reference '" + ref + "': missing ]");
        try {
            // For "parts[12]" the brackets are at 5 and 8, so two characters are read from
            // position 6. stoi throws both for text and for a number too large for an int, and
            // either is refused.
            r.index = std::stoi(name.substr(br + 1, close - br - 1));
        } catch (...) {
            refuse("reference '" + ref + "': index is not a number");
        }
        name = name.substr(0, br);
    }
    r.field = r.comp->class_info().field(name);
    if (!r.field) refuse(r.comp->class_info().name + " has no field '" + name + "'");
    return r;
}

SceneObject* object_of(Scene& scene, const std::string& ref) {
    if (ref.rfind("path:", 0) == 0) {
        SceneObject* o = scene.find_path(ref.substr(5));
        if (!o) refuse("no object at '" + ref.substr(5) + "'");
        return o;
    }
    FieldRef r = field_ref(scene, ref);
    // The slot is an untyped address, so each case must cast it to exactly the type its field kind
    // stands for.
    void* slot = r.field->access(*r.comp);
    auto need_index = [&](std::size_t n) {
        // The sign is tested first, so that the conversion to an unsigned size below never sees a
        // negative index. With 3 entries, 0 to 2 pass.
        if (r.index < 0) refuse("'" + ref + "' is an array: give an index");
        if (static_cast<std::size_t>(r.index) >= n)
            refuse("'" + ref + "': index out of range (" + std::to_string(n) + " entries)");
    };
    SceneObject* o = nullptr;
    switch (r.field->kind) {
        case FieldKind::Object: o = static_cast<ObjectRef*>(slot)->get(); break;
        case FieldKind::ObjectArray: {
            auto& v = *static_cast<std::vector<ObjectRef>*>(slot);
            need_index(v.size());
            o = v[static_cast<std::size_t>(r.index)].get();
            break;
        }
        case FieldKind::Component: {
            Component* c = static_cast<ComponentRefBase*>(slot)->base();
            o = c ? &c->object() : nullptr;
            break;
        }
        case FieldKind::ComponentArray: {
            // The array is read through the field's own functions, not cast to a vector type as
            // the object array is.
            need_index(r.field->array_size(slot));
            Component* c = r.field->array_at(slot, static_cast<std::size_t>(r.index)).base();
            o = c ? &c->object() : nullptr;
            break;
        }
        default: refuse("'" + ref + "' is not a reference field");
    }
    // An unset reference is refused here, which is why callers can use the returned pointer at
    // once.
    if (!o) refuse("'" + ref + "' is empty");
    return o;
}

DriveAnswer::Value field_value(const FieldRef& r, const std::string& ref) {
    void* slot = r.field->access(*r.comp);
    auto idx = [&](std::size_t n) -> std::size_t {
        if (r.index < 0 || static_cast<std::size_t>(r.index) >= n)
            refuse("'" + ref + "': give an index from 0 to " + std::to_string(n ? n - 1 : 0));
        return static_cast<std::size_t>(r.index);
    };
    auto path_or_null = [](SceneObject* o) -> DriveAnswer::Value {
        // An unset reference is an ordinary answer when a field is read: it gives null, where
        // object_of would refuse.
        if (o) return o->path();
        return nullptr;
    };
    switch (r.field->kind) {
        case FieldKind::Bool: return *static_cast<bool*>(slot);
        case FieldKind::Int:
        // An enum field is read through an int pointer, so its answer is the number and not a
        // name.
        case FieldKind::Enum: return static_cast<long long>(*static_cast<int*>(slot));
        case FieldKind::Float: return static_cast<double>(*static_cast<float*>(slot));
        case FieldKind::String: return *static_cast<std::string*>(slot);
        case FieldKind::Vec3: return vec(*static_cast<Vec3*>(slot));
        case FieldKind::IntArray: {
            auto& v = *static_cast<std::vector<int>*>(slot);
            // Without an index the whole list is the answer; with one, only that entry, after the
            // range check in idx.
            if (r.index < 0) return std::vector<long long>(v.begin(), v.end());
            return static_cast<long long>(v[idx(v.size())]);
        }
        case FieldKind::StringArray: {
            auto& v = *static_cast<std::vector<std::string>*>(slot);
            if (r.index < 0) return v;
            return v[idx(v.size())];
        }
        case FieldKind::Object: return path_or_null(static_cast<ObjectRef*>(slot)->get());
        case FieldKind::ObjectArray: {
            auto& v = *static_cast<std::vector<ObjectRef>*>(slot);
            // An object array without an index answers its length, not a list of paths; each path
            // is asked for by index.
            if (r.index < 0) return static_cast<long long>(v.size());
            return path_or_null(v[idx(v.size())].get());
        }
        // Component references end here too; the object behind one is reached through object_of,
        // as "get" does.
        default: refuse("'" + ref + "' is not a number, flag or text field");
    }
}

}  // namespace platform::drive
