// The builder: a SceneDescription into scene objects. Components and
// fields are made and checked as the objects are created; references are
// resolved once every object exists, then required references and arrays
// indexed alike are checked. Errors name the file, object, component and field.
#include <map>
#include <set>
#include <string_view>

#include "platform/core/class_info.h"
#include "platform/core/scene.h"
#include "scene_file_internal.h"

namespace platform {

using scene_file::describe_value;
using scene_file::float_range;
using scene_file::int_range;
using scene_file::json;
using scene_file::Node;
using scene_file::to_float;
using scene_file::to_int;

namespace {

// Resolves references and checks fields while the objects are being made.
class Builder {
public:
    // Keeps references to the scene and the error list, so both must outlive the builder. The file
    // name is used only for errors about array lengths, which belong to no single object.
    Builder(Scene& scene, std::vector<std::string>& errors, std::string file)
        : scene_(scene), errors_(errors), file_(std::move(file)) {}

    // A reference text noted by assign() and waiting for resolve(). The owner is where "./" and
    // "../" start from, the template root is where "~" starts from.
    struct Pending {
        Component* comp;
        const FieldInfo* field;
        int index;  // -1 for a single reference
        std::string ref;
        SceneObject* owner;
        SceneObject* template_root;
        std::string where;  // "file: object 'path': component 'C': field 'f'"
    };

    // Makes one object, then its components, then its children by recursion, so a parent exists
    // before anything below it. Problems are added to the error list and the work goes on, so one
    // load can report them all. No hooks run here, because build() has not been called on the root
    // yet.
    SceneObject* create(const Node& node, SceneObject* parent, SceneObject* template_root) {
        SceneObject& o = scene_.create_object(node.name, parent);
        o.set_tag(node.tag);
        o.set_active(node.active);
        o.set_local_position(node.position);
        o.set_local_euler(node.rotation);
        o.set_local_scale(node.scale);
        // Decides what "~" means for this object and those below it. A template instance starts a
        // scope of its own, and so does a root object; any other object takes over its parent's
        // scope. With instance Car holding plain child Body, "~" in Body is Car; if Body is itself
        // an instance, it is Body.
        SceneObject* root = node.template_instance || !template_root ? &o : template_root;
        const std::string opath = parent ? parent->path() + "/" + node.name : node.name;
        for (const auto& c : node.comps) {
            const ClassInfo* info = scene_.registry().find(c.type);
            const std::string where_obj = node.file + ": object '" + opath + "'";
            if (!info) {
                errors_.push_back(where_obj + ": unknown component '" + c.type + "'");
                // The object stays without this component, and its other components and children
                // are still made and checked.
                continue;
            }
            Component& comp = scene_.add_component(o, *info);
            for (auto& [key, value] : c.fields.items()) {
                const std::string where = where_obj + ": component '" + c.type + "': field '" + key + "'";
                const FieldInfo* f = info->field(key);
                if (!f) {
                    errors_.push_back(where_obj + ": component '" + c.type + "': unknown field '" + key + "'");
                    continue;
                }
                assign(comp, *f, value, where, &o, root);
            }
            // Noted even when some of its fields were refused, so that check() still looks at the
            // rest of the component.
            made_.push_back({&comp, where_obj + ": component '" + c.type + "'"});
        }
        for (const auto& ch : node.children) create(ch, &o, root);
        return &o;
    }

    // Runs once every root has been created, so a reference may name an object that stands later
    // in the file.
    void resolve() {
        for (auto& p : pending_) {
            SceneObject* target = find(p.ref, p.owner, p.template_root);
            // The stored text ends with the closing quote of the field name; for an array element
            // that quote is taken off and put back after the index: "field 'targets'" with index 2
            // becomes "field 'targets[2]'".
            const std::string what = p.index >= 0 ? p.where.substr(0, p.where.size() - 1) + "[" +
                                                        std::to_string(p.index) + "]'"
                                                  : p.where;
            if (!target) {
                errors_.push_back(what + ": reference '" + p.ref + "' resolves to nothing");
                // Remembered so that check() does not report the same field again as an empty
                // required reference.
                broken_.insert({p.comp, p.field});
                continue;
            }
            void* slot = p.field->access(*p.comp);
            switch (p.field->kind) {
                case FieldKind::Object: *static_cast<ObjectRef*>(slot) = ObjectRef(target); break;
                // The index is in range because assign_references() sized the array before it
                // queued the element.
                case FieldKind::ObjectArray:
                    (*static_cast<std::vector<ObjectRef>*>(slot))[static_cast<std::size_t>(p.index)] = ObjectRef(target);
                    break;
                case FieldKind::Component:
                case FieldKind::ComponentArray: {
                    // Components are tried in the order they were added, so the first one the
                    // field accepts is taken when the object has several.
                    Component* found = nullptr;
                    for (auto& c : target->components()) {
                        if (p.field->accepts(*c)) {
                            found = c.get();
                            break;
                        }
                    }
                    if (!found) {
                        const ClassInfo* want = scene_.registry().find(p.field->target_type);
                        errors_.push_back(what + ": object '" + target->path() + "' has no " +
                                          (want ? want->name : std::string("component of the referenced class")));
                        break;
                    }
                    if (p.field->kind == FieldKind::Component)
                        static_cast<ComponentRefBase*>(slot)->set_base(found);
                    else
                        p.field->array_at(slot, static_cast<std::size_t>(p.index)).set_base(found);
                    break;
                }
                default: break;
            }
        }
    }

    // Has to follow resolve(), since it judges references by what is now in the component and not
    // by the text in the file.
    void check() {
        // Required references, and arrays indexed alike.
        struct Len {
            std::size_t n;
            std::string who;
        };
        // Groups that span components collect here over the whole load; those marked index_local
        // are compared within one component only.
        std::map<std::string, std::vector<Len>> groups;
        for (auto& [comp, where] : made_) {
            std::map<std::string, std::vector<Len>> local;
            for (const FieldInfo& f : comp->class_info().fields) {
                void* slot = f.access(*comp);
                // The pair matches by address, so both sides must point at the same FieldInfo.
                // Only single references are tested for being empty; for other kinds the flag
                // stays false.
                if (f.required && !broken_.count({comp, &f})) {
                    bool empty = false;
                    if (f.kind == FieldKind::Object) empty = !*static_cast<ObjectRef*>(slot);
                    if (f.kind == FieldKind::Component) empty = !static_cast<ComponentRefBase*>(slot)->base();
                    if (empty) errors_.push_back(where + ": field '" + f.name + "': required reference is empty");
                }
                if (f.index_group.empty()) continue;
                std::size_t n = 0;
                switch (f.kind) {
                    case FieldKind::ObjectArray: n = static_cast<std::vector<ObjectRef>*>(slot)->size(); break;
                    case FieldKind::ComponentArray: n = f.array_size(slot); break;
                    case FieldKind::IntArray: n = static_cast<std::vector<int>*>(slot)->size(); break;
                    case FieldKind::StringArray: n = static_cast<std::vector<std::string>*>(slot)->size(); break;
                    // Continues the loop over the fields, so a field of another kind adds no
                    // length to the group, not even a zero.
                    default: continue;
                }
                (f.index_local ? local : groups)[f.index_group].push_back({n, where + ": field '" + f.name + "'"});
            }
            for (auto& [g, lens] : local) report_group(g, lens);
            // The class's own check runs after the references are filled in and also when errors
            // were found earlier, so it can meet references that are still empty.
            if (const auto& check = comp->class_info().validate) {
                Validation v{scene_.registry(), where, errors_};
                check(*comp, v);
            }
        }
        for (auto& [g, lens] : groups) report_group(g, lens);
    }

    std::vector<std::pair<Component*, std::string>> made_;

private:
    // A template because Len is local to check() and cannot be named here.
    template <class Len>
    void report_group(const std::string& group, const std::vector<Len>& lens) {
        for (auto& l : lens) {
            // Each length is compared with the first. At the first mismatch one error lists every
            // member, so lengths 3, 3 and 2 give a single message with three lines under it.
            if (l.n != lens.front().n) {
                std::string msg = file_ + ": arrays indexed by " + group + " differ in length:";
                for (auto& m : lens) msg += "\n  " + m.who + " has " + std::to_string(m.n);
                errors_.push_back(msg);
                return;
            }
        }
    }

    // Turns a reference text into an object, or null if a step of the path fails. The prefix picks
    // the starting point; a text with none of the known prefixes is looked up from the scene's
    // roots.
    SceneObject* find(const std::string& ref, SceneObject* owner, SceneObject* template_root) {
        // Follows the path piece by piece. Empty pieces and "." stay in place, ".." goes to the
        // parent, and a name goes to a child. A missing child or a ".." above a root makes `from`
        // null, which ends the loop; an empty path gives back the start.
        auto walk = [](SceneObject* from, std::string_view rest) -> SceneObject* {
            while (from && !rest.empty()) {
                const auto slash = rest.find('/');
                const std::string_view head = rest.substr(0, slash);
                rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
                if (head == "." || head.empty()) continue;
                if (head == "..") {
                    from = from->parent();
                    continue;
                }
                from = from->find_child(head);
            }
            return from;
        };
        if (ref == "~") return template_root;
        if (ref.rfind("~/", 0) == 0) return walk(template_root, std::string_view(ref).substr(2));
        // The slash is part of the test, so a name that merely begins with a dot, such as ".cfg",
        // is still looked up as a root object's name.
        if (ref.rfind("./", 0) == 0 || ref.rfind("../", 0) == 0 || ref == "." || ref == "..")
            return walk(owner, ref);
        std::string_view abs = ref;
        // "/A/B" and "A/B" mean the same.
        if (!abs.empty() && abs[0] == '/') abs.remove_prefix(1);
        // Newest first: the objects being loaded win over kept ones of the same name.
        const auto slash = abs.find('/');
        const std::string_view head = abs.substr(0, slash);
        const auto& objs = scene_.objects();
        for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
            SceneObject* o = it->get();
            // Only roots can match the first name. Destroyed objects stay in the list until they
            // are removed, so they have to be passed over.
            if (o->parent() || o->destroyed() || o->name() != head) continue;
            if (slash == std::string_view::npos) return o;
            // If the rest of the path fails under this root, the search goes on to an older root
            // of the same name: "Car/Wheel" is still found when the newest Car has no Wheel.
            if (SceneObject* f = walk(o, abs.substr(slash + 1))) return f;
        }
        return nullptr;
    }

    // Sets field `f` of `comp` from `v`; references wait for resolve().
    void assign(Component& comp, const FieldInfo& f, const json& v, const std::string& where, SceneObject* owner,
                SceneObject* root) {
        // The slot is the field's own storage inside the component, and the kind says which type
        // it is cast to. A refused value leaves the slot as it was.
        void* slot = f.access(comp);
        switch (f.kind) {
            case FieldKind::Bool:
                if (!v.is_boolean()) return wrong(where, "true or false", v);
                *static_cast<bool*>(slot) = v.get<bool>();
                return;
            case FieldKind::Int:
                // Tested apart from to_int() so that a value of the wrong type and a number that
                // does not fit get different messages.
                if (!v.is_number()) return wrong(where, "an integer", v);
                if (!to_int(v, *static_cast<int*>(slot))) return wrong(where, "an integer " + int_range(), v);
                return;
            case FieldKind::Float:
                if (!v.is_number()) return wrong(where, "a number", v);
                if (!to_float(v, *static_cast<float*>(slot))) return wrong(where, "a number " + float_range(), v);
                return;
            case FieldKind::String:
                if (!v.is_string()) return wrong(where, "a text", v);
                *static_cast<std::string*>(slot) = v.get<std::string>();
                return;
            case FieldKind::Vec3: return assign_vec3(*static_cast<Vec3*>(slot), v, where);
            case FieldKind::Enum: return assign_enum(f, *static_cast<int*>(slot), v, where);
            case FieldKind::IntArray: return assign_ints(*static_cast<std::vector<int>*>(slot), v, where);
            case FieldKind::StringArray: return assign_texts(*static_cast<std::vector<std::string>*>(slot), v, where);
            case FieldKind::Object:
            case FieldKind::Component:
                // Null and "" queue nothing and leave the slot untouched; if the field is
                // required, check() reports it when it is still empty.
                if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return;
                if (!v.is_string()) return wrong(where, "a reference (a path text)", v);
                pending_.push_back({&comp, &f, -1, v.get<std::string>(), owner, root, where});
                return;
            case FieldKind::ObjectArray:
            case FieldKind::ComponentArray: return assign_references(comp, f, slot, v, where, owner, root);
        }
    }

    void wrong(const std::string& where, const std::string& expected, const json& v) {
        errors_.push_back(where + ": expected " + expected + ", got " + describe_value(v));
    }

    void assign_vec3(Vec3& slot, const json& v, const std::string& where) {
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            return wrong(where, "[x, y, z]", v);
        // Filled aside and copied only when all three numbers fit, so a bad z does not leave a new
        // x and y in the field.
        Vec3 out;
        if (!to_float(v[0], out.x) || !to_float(v[1], out.y) || !to_float(v[2], out.z))
            return wrong(where, "[x, y, z] of numbers " + float_range(), v);
        slot = out;
    }

    // By name, or by number within the names.
    void assign_enum(const FieldInfo& f, int& slot, const json& v, const std::string& where) {
        if (v.is_string()) {
            for (std::size_t i = 0; i < f.enum_names.size(); ++i) {
                if (f.enum_names[i] == v.get<std::string>()) {
                    // The stored value is the position in the name list: with names Off, Slow,
                    // Fast, both "Fast" and 2 store 2.
                    slot = static_cast<int>(i);
                    return;
                }
            }
            std::string names;
            for (auto& n : f.enum_names) names += (names.empty() ? "" : ", ") + n;
            return wrong(where, "one of " + names, v);
        }
        if (!v.is_number()) return wrong(where, "a name or a number", v);
        int n = 0;
        if (!to_int(v, n)) return wrong(where, "a name or a number " + int_range(), v);
        // A field without names takes any int. The emptiness test also keeps size() - 1 in the
        // message from wrapping below zero.
        if (!f.enum_names.empty() && (n < 0 || n >= static_cast<int>(f.enum_names.size())))
            return wrong(where, "a number from 0 to " + std::to_string(f.enum_names.size() - 1), v);
        slot = n;
    }

    void assign_ints(std::vector<int>& slot, const json& v, const std::string& where) {
        if (!v.is_array()) return wrong(where, "an array of integers", v);
        // Collected aside, so one bad element refuses the whole array and the field keeps its
        // earlier contents.
        std::vector<int> out;
        for (auto& e : v) {
            int n = 0;
            if (!e.is_number()) return wrong(where, "an array of integers", v);
            if (!to_int(e, n)) return wrong(where, "an array of integers " + int_range(), v);
            out.push_back(n);
        }
        slot = out;
    }

    void assign_texts(std::vector<std::string>& slot, const json& v, const std::string& where) {
        if (!v.is_array()) return wrong(where, "an array of texts", v);
        std::vector<std::string> out;
        for (auto& e : v) {
            if (!e.is_string()) return wrong(where, "an array of texts", v);
            out.push_back(e.get<std::string>());
        }
        slot = out;
    }

    // The array sized to `v`, each reference in it waiting for resolve().
    void assign_references(Component& comp, const FieldInfo& f, void* slot, const json& v, const std::string& where,
                           SceneObject* owner, SceneObject* root) {
        if (!v.is_array()) return wrong(where, "an array of references", v);
        // The array gets its full length before any reference is resolved, so check() can compare
        // lengths even where elements stay empty or fail.
        const std::size_t n = v.size();
        if (f.kind == FieldKind::ObjectArray)
            static_cast<std::vector<ObjectRef>*>(slot)->assign(n, ObjectRef{});
        else
            f.array_resize(slot, n);
        for (std::size_t i = 0; i < n; ++i) {
            const json& e = v[i];
            // An empty element keeps its place: ["A", null, "B"] gives three entries, with only 0
            // and 2 queued.
            if (e.is_null() || (e.is_string() && e.get<std::string>().empty())) continue;
            if (!e.is_string()) {
                // Unlike the other arrays, a bad element is reported by itself and the rest are
                // still taken.
                errors_.push_back(where.substr(0, where.size() - 1) + "[" + std::to_string(i) +
                                  "]': expected a reference (a path text), got " + describe_value(e));
                continue;
            }
            pending_.push_back({&comp, &f, static_cast<int>(i), e.get<std::string>(), owner, root, where});
        }
    }

    Scene& scene_;
    std::vector<std::string>& errors_;
    std::string file_;
    std::vector<Pending> pending_;
    // Fields with a reference whose text found no object.
    std::set<std::pair<Component*, const FieldInfo*>> broken_;
};

// The steps depend on this order: all roots, then references, then checks. The roots are returned
// even when there are errors, not yet built, so the caller must either build or destroy them.
std::vector<SceneObject*> make_all(Scene& scene, const std::vector<Node>& roots, std::vector<std::string>& errors,
                                   const std::string& file) {
    Builder b(scene, errors, file);
    std::vector<SceneObject*> made;
    for (const Node& n : roots) made.push_back(b.create(n, nullptr, nullptr));
    b.resolve();
    b.check();
    return made;
}

}  // namespace

std::vector<SceneObject*> SceneDescription::instantiate(Scene& scene) const {
    std::vector<std::string> errors;
    std::vector<SceneObject*> made = make_all(scene, data_->roots, errors, data_->file);
    if (!errors.empty()) {
        // The objects are already in the scene, so they have to be taken out again before the
        // throw; remove_destroyed() does that now and does not wait for the end of a frame.
        for (SceneObject* o : made) scene.destroy(*o);
        scene.remove_destroyed();
        throw SceneFileError(errors);
    }
    // Hooks start only after the whole file has passed, so the first on_created already finds
    // every object of the file in place with its references set.
    for (SceneObject* o : made) scene.build(*o);
    return made;
}

// Makes the objects for real, since references can be checked only against existing ones, then
// removes them without building them. The scene also supplies the component registry and the roots
// already there, which references may name.
std::vector<std::string> SceneDescription::validate(Scene& scene) const {
    std::vector<std::string> errors;
    std::vector<SceneObject*> made = make_all(scene, data_->roots, errors, data_->file);
    for (SceneObject* o : made) scene.destroy(*o);
    scene.remove_destroyed();
    return errors;
}

}  // namespace platform
