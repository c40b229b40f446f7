#include "platform/core/scene_file.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/core/class_info.h"
#include "platform/core/scene.h"

namespace platform {

using nlohmann::json;

namespace {

std::string join_errors(const std::vector<std::string>& errors) {
    std::string out;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (i) out += "\n";
        out += errors[i];
    }
    return out;
}

std::string describe_value(const json& v) {
    std::string s = v.dump();
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

struct Node {
    std::string name;
    std::string tag;
    bool active = true;
    Vec3 position{};
    Vec3 rotation{};
    Vec3 scale{1, 1, 1};
    struct Comp {
        std::string type;
        json fields = json::object();
    };
    std::vector<Comp> comps;
    std::vector<Node> children;
    bool template_instance = false;
    std::string file;  // where the object was declared
};

}  // namespace

SceneFileError::SceneFileError(const std::vector<std::string>& errors)
    : std::runtime_error(join_errors(errors)), errors_(errors) {}

struct SceneDescription::Data {
    std::string file;
    std::vector<Node> roots;
};

SceneDescription::SceneDescription() : data_(std::make_unique<Data>()) {}
SceneDescription::~SceneDescription() = default;
SceneDescription::SceneDescription(SceneDescription&&) noexcept = default;
SceneDescription& SceneDescription::operator=(SceneDescription&&) noexcept = default;
const std::string& SceneDescription::file() const { return data_->file; }

namespace {

struct Template {
    json body;
    std::string file;
};

class Reader {
public:
    std::vector<std::string> errors;
    std::map<std::string, Template> templates;

    bool read_file(const std::string& path, json& out) {
        std::ifstream in(path);
        if (!in) {
            errors.push_back(path + ": cannot be opened");
            return false;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        return parse_text(ss.str(), path, out);
    }

    bool parse_text(const std::string& text, const std::string& file, json& out) {
        try {
            out = json::parse(text);
        } catch (const json::parse_error& e) {
            errors.push_back(file + ": not valid JSON: " + e.what());
            return false;
        }
        if (!out.is_object()) {
            errors.push_back(file + ": the top level must be an object");
            return false;
        }
        return true;
    }

    void load_templates(const json& doc, const std::string& file, const std::string& dir, int depth) {
        if (depth > 8) {
            errors.push_back(file + ": includes nest too deeply");
            return;
        }
        for (auto& [key, v] : doc.items()) {
            if (key != "include" && key != "templates" && key != "objects")
                errors.push_back(file + ": unknown key '" + key + "' (expected include, templates, objects)");
        }
        if (doc.contains("include")) {
            const json& inc = doc["include"];
            if (!inc.is_array()) {
                errors.push_back(file + ": 'include' must be an array of file names");
            } else {
                for (auto& f : inc) {
                    if (!f.is_string()) {
                        errors.push_back(file + ": 'include' entries must be file names");
                        continue;
                    }
                    const std::string name = f.get<std::string>();
                    if (name.find("..") != std::string::npos || (!name.empty() && name[0] == '/')) {
                        errors.push_back(file + ": include '" + name + "' must stay inside the scenes folder");
                        continue;
                    }
                    json sub;
                    const std::string path = dir + name;
                    if (read_file(path, sub)) load_templates(sub, path, dir, depth + 1);
                }
            }
        }
        if (doc.contains("templates")) {
            const json& t = doc["templates"];
            if (!t.is_object()) {
                errors.push_back(file + ": 'templates' must be an object of name: object");
                return;
            }
            for (auto& [name, body] : t.items()) {
                if (!body.is_object()) {
                    errors.push_back(file + ": template '" + name + "' must be an object");
                    continue;
                }
                templates[name] = Template{body, file};
            }
        }
    }

    bool read_vec3(const json& v, Vec3& out) {
        if (!v.is_array() || v.size() != 3) return false;
        for (auto& e : v)
            if (!e.is_number()) return false;
        out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        return true;
    }

    Node expand(const json& obj, const std::string& file, const std::string& path, int depth) {
        Node node;
        if (depth > 32) {
            errors.push_back(file + ": object '" + path + "': templates nest too deeply (a template that uses itself?)");
            return node;
        }
        if (obj.contains("template")) {
            const json& t = obj["template"];
            if (!t.is_string()) {
                errors.push_back(file + ": object '" + path + "': 'template' must be a template name");
            } else if (auto it = templates.find(t.get<std::string>()); it == templates.end()) {
                errors.push_back(file + ": object '" + path + "': unknown template '" + t.get<std::string>() + "'");
            } else {
                node = expand(it->second.body, it->second.file, path, depth + 1);
                node.template_instance = true;
            }
        }
        merge(node, obj, file, path, depth);
        return node;
    }

    void merge(Node& node, const json& obj, const std::string& file, const std::string& path_hint, int depth) {
        if (!obj.is_object()) {
            errors.push_back(file + ": object '" + path_hint + "': must be a JSON object");
            return;
        }
        node.file = file;
        static const std::set<std::string> known = {"name",     "template", "tag",        "active",  "position",
                                                    "rotation", "scale",    "components", "children"};
        for (auto& [key, v] : obj.items()) {
            if (!known.count(key))
                errors.push_back(file + ": object '" + path_hint + "': unknown key '" + key + "'");
        }
        if (obj.contains("name")) {
            if (obj["name"].is_string() && !obj["name"].get<std::string>().empty() &&
                obj["name"].get<std::string>().find('/') == std::string::npos)
                node.name = obj["name"].get<std::string>();
            else
                errors.push_back(file + ": object '" + path_hint + "': 'name' must be a non-empty text without '/'");
        }
        const std::string path = node.name.empty() ? path_hint : replace_last(path_hint, node.name);
        if (node.name.empty()) errors.push_back(file + ": object '" + path_hint + "': has no name");
        if (obj.contains("tag")) {
            if (obj["tag"].is_string())
                node.tag = obj["tag"].get<std::string>();
            else
                errors.push_back(file + ": object '" + path + "': 'tag' must be a text");
        }
        if (obj.contains("active")) {
            if (obj["active"].is_boolean())
                node.active = obj["active"].get<bool>();
            else
                errors.push_back(file + ": object '" + path + "': 'active' must be true or false");
        }
        for (const char* k : {"position", "rotation", "scale"}) {
            if (!obj.contains(k)) continue;
            Vec3 v;
            if (!read_vec3(obj[k], v)) {
                errors.push_back(file + ": object '" + path + "': '" + k + "' must be [x, y, z]");
                continue;
            }
            if (std::string(k) == "position") node.position = v;
            if (std::string(k) == "rotation") node.rotation = v;
            if (std::string(k) == "scale") node.scale = v;
        }
        if (obj.contains("components")) {
            const json& cs = obj["components"];
            if (!cs.is_array()) {
                errors.push_back(file + ": object '" + path + "': 'components' must be an array");
            } else {
                for (auto& c : cs) {
                    if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                        errors.push_back(file + ": object '" + path + "': each component needs a \"type\" text");
                        continue;
                    }
                    const std::string type = c["type"].get<std::string>();
                    Node::Comp* into = nullptr;
                    for (auto& existing : node.comps) {
                        if (existing.type == type) {
                            into = &existing;
                            break;
                        }
                    }
                    if (!into) {
                        node.comps.push_back(Node::Comp{type, json::object()});
                        into = &node.comps.back();
                    }
                    for (auto& [key, v] : c.items()) {
                        if (key != "type") into->fields[key] = v;
                    }
                }
            }
        }
        if (obj.contains("children")) {
            const json& ch = obj["children"];
            if (!ch.is_array()) {
                errors.push_back(file + ": object '" + path + "': 'children' must be an array");
            } else {
                for (auto& c : ch) {
                    std::string cname = c.is_object() && c.contains("name") && c["name"].is_string()
                                            ? c["name"].get<std::string>()
                                            : std::string("?");
                    const std::string cpath = path + "/" + cname;
                    Node* existing = nullptr;
                    for (auto& n : node.children) {
                        if (n.name == cname) existing = &n;
                    }
                    if (existing && !(c.is_object() && c.contains("template"))) {
                        merge(*existing, c, file, cpath, depth);
                    } else if (existing) {
                        *existing = expand(c, file, cpath, depth + 1);
                    } else {
                        node.children.push_back(expand(c, file, cpath, depth + 1));
                    }
                }
            }
        }
    }

    static std::string replace_last(const std::string& path, const std::string& name) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
    }
};

// Resolves references and checks fields while the objects are being made.
class Builder {
public:
    Builder(Scene& scene, std::vector<std::string>& errors, std::string file)
        : scene_(scene), errors_(errors), file_(std::move(file)) {}

    struct Pending {
        Component* comp;
        const FieldInfo* field;
        int index;  // -1 for a single reference
        std::string ref;
        SceneObject* owner;
        SceneObject* template_root;
        std::string where;  // "file: object 'path': component 'C': field 'f'"
    };

    SceneObject* create(const Node& node, SceneObject* parent, SceneObject* template_root) {
        SceneObject& o = scene_.create_object(node.name, parent);
        o.set_tag(node.tag);
        o.set_active(node.active);
        o.set_local_position(node.position);
        o.set_local_euler(node.rotation);
        o.set_local_scale(node.scale);
        SceneObject* root = node.template_instance || !template_root ? &o : template_root;
        const std::string opath = parent ? parent->path() + "/" + node.name : node.name;
        for (const auto& c : node.comps) {
            const ClassInfo* info = scene_.registry().find(c.type);
            const std::string where_obj = node.file + ": object '" + opath + "'";
            if (!info) {
                errors_.push_back(where_obj + ": unknown component '" + c.type + "'");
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
            made_.push_back({&comp, where_obj + ": component '" + c.type + "'"});
        }
        for (const auto& ch : node.children) create(ch, &o, root);
        return &o;
    }

    void resolve() {
        for (auto& p : pending_) {
            SceneObject* target = find(p.ref, p.owner, p.template_root);
            const std::string what = p.index >= 0 ? p.where.substr(0, p.where.size() - 1) + "[" +
                                                        std::to_string(p.index) + "]'"
                                                  : p.where;
            if (!target) {
                errors_.push_back(what + ": reference '" + p.ref + "' resolves to nothing");
                broken_.insert({p.comp, p.field});
                continue;
            }
            void* slot = p.field->access(*p.comp);
            switch (p.field->kind) {
                case FieldKind::Object: *static_cast<ObjectRef*>(slot) = ObjectRef(target); break;
                case FieldKind::ObjectArray:
                    (*static_cast<std::vector<ObjectRef>*>(slot))[static_cast<std::size_t>(p.index)] = ObjectRef(target);
                    break;
                case FieldKind::Component:
                case FieldKind::ComponentArray: {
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

    void check() {
        // Required references, and arrays indexed alike.
        struct Len {
            std::size_t n;
            std::string who;
        };
        std::map<std::string, std::vector<Len>> groups;
        for (auto& [comp, where] : made_) {
            std::map<std::string, std::vector<Len>> local;
            for (const FieldInfo& f : comp->class_info().fields) {
                void* slot = f.access(*comp);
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
                    default: continue;
                }
                (f.index_local ? local : groups)[f.index_group].push_back({n, where + ": field '" + f.name + "'"});
            }
            for (auto& [g, lens] : local) report_group(g, lens);
            if (const auto& check = comp->class_info().validate) {
                Validation v{scene_.registry(), where, errors_};
                check(*comp, v);
            }
        }
        for (auto& [g, lens] : groups) report_group(g, lens);
    }

    std::vector<std::pair<Component*, std::string>> made_;

private:
    template <class Len>
    void report_group(const std::string& group, const std::vector<Len>& lens) {
        for (auto& l : lens) {
            if (l.n != lens.front().n) {
                std::string msg = file_ + ": arrays indexed by " + group + " differ in length:";
                for (auto& m : lens) msg += "\n  " + m.who + " has " + std::to_string(m.n);
                errors_.push_back(msg);
                return;
            }
        }
    }

    SceneObject* find(const std::string& ref, SceneObject* owner, SceneObject* template_root) {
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
        if (ref.rfind("./", 0) == 0 || ref.rfind("../", 0) == 0 || ref == "." || ref == "..")
            return walk(owner, ref);
        std::string_view abs = ref;
        if (!abs.empty() && abs[0] == '/') abs.remove_prefix(1);
        // Newest first: the objects being loaded win over kept ones of the same name.
        const auto slash = abs.find('/');
        const std::string_view head = abs.substr(0, slash);
        const auto& objs = scene_.objects();
        for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
            SceneObject* o = it->get();
            if (o->parent() || o->destroyed() || o->name() != head) continue;
            if (slash == std::string_view::npos) return o;
            if (SceneObject* f = walk(o, abs.substr(slash + 1))) return f;
        }
        return nullptr;
    }

    bool is_int(const json& v) {
        return v.is_number_integer() || (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<long long>(v.get<double>())));
    }

    void assign(Component& comp, const FieldInfo& f, const json& v, const std::string& where, SceneObject* owner,
                SceneObject* root) {
        void* slot = f.access(comp);
        auto wrong = [&](const char* expected) {
            errors_.push_back(where + ": expected " + expected + ", got " + describe_value(v));
        };
        switch (f.kind) {
            case FieldKind::Bool:
                if (!v.is_boolean()) return wrong("true or false");
                *static_cast<bool*>(slot) = v.get<bool>();
                return;
            case FieldKind::Int:
                if (!v.is_number() || !is_int(v)) return wrong("an integer");
                *static_cast<int*>(slot) = static_cast<int>(v.get<double>());
                return;
            case FieldKind::Float:
                if (!v.is_number()) return wrong("a number");
                *static_cast<float*>(slot) = v.get<float>();
                return;
            case FieldKind::String:
                if (!v.is_string()) return wrong("a text");
                *static_cast<std::string*>(slot) = v.get<std::string>();
                return;
            case FieldKind::Vec3: {
                if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                    return wrong("[x, y, z]");
                *static_cast<Vec3*>(slot) = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
                return;
            }
            case FieldKind::Enum: {
                if (v.is_string()) {
                    for (std::size_t i = 0; i < f.enum_names.size(); ++i) {
                        if (f.enum_names[i] == v.get<std::string>()) {
                            *static_cast<int*>(slot) = static_cast<int>(i);
                            return;
                        }
                    }
                    std::string names;
                    for (auto& n : f.enum_names) names += (names.empty() ? "" : ", ") + n;
                    return wrong(("one of " + names).c_str());
                }
                if (!is_int(v) || !v.is_number()) return wrong("a name or a number");
                const int n = static_cast<int>(v.get<double>());
                if (!f.enum_names.empty() && (n < 0 || n >= static_cast<int>(f.enum_names.size())))
                    return wrong(("a number from 0 to " + std::to_string(f.enum_names.size() - 1)).c_str());
                *static_cast<int*>(slot) = n;
                return;
            }
            case FieldKind::IntArray: {
                if (!v.is_array()) return wrong("an array of integers");
                std::vector<int> out;
                for (auto& e : v) {
                    if (!e.is_number() || !is_int(e)) return wrong("an array of integers");
                    out.push_back(static_cast<int>(e.get<double>()));
                }
                *static_cast<std::vector<int>*>(slot) = out;
                return;
            }
            case FieldKind::StringArray: {
                if (!v.is_array()) return wrong("an array of texts");
                std::vector<std::string> out;
                for (auto& e : v) {
                    if (!e.is_string()) return wrong("an array of texts");
                    out.push_back(e.get<std::string>());
                }
                *static_cast<std::vector<std::string>*>(slot) = out;
                return;
            }
            case FieldKind::Object:
            case FieldKind::Component:
                if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return;
                if (!v.is_string()) return wrong("a reference (a path text)");
                pending_.push_back({&comp, &f, -1, v.get<std::string>(), owner, root, where});
                return;
            case FieldKind::ObjectArray:
            case FieldKind::ComponentArray: {
                if (!v.is_array()) return wrong("an array of references");
                const std::size_t n = v.size();
                if (f.kind == FieldKind::ObjectArray)
                    static_cast<std::vector<ObjectRef>*>(slot)->assign(n, ObjectRef{});
                else
                    f.array_resize(slot, n);
                for (std::size_t i = 0; i < n; ++i) {
                    const json& e = v[i];
                    if (e.is_null() || (e.is_string() && e.get<std::string>().empty())) continue;
                    if (!e.is_string()) {
                        errors_.push_back(where.substr(0, where.size() - 1) + "[" + std::to_string(i) +
                                          "]': expected a reference (a path text), got " + describe_value(e));
                        continue;
                    }
                    pending_.push_back({&comp, &f, static_cast<int>(i), e.get<std::string>(), owner, root, where});
                }
                return;
            }
        }
    }

    Scene& scene_;
    std::vector<std::string>& errors_;
    std::string file_;
    std::vector<Pending> pending_;
    std::set<std::pair<Component*, const FieldInfo*>> broken_;
};

}  // namespace

SceneDescription SceneDescription::read(const std::string& path) {
    Reader r;
    json doc;
    if (!r.read_file(path, doc)) throw SceneFileError(r.errors);
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    SceneDescription d;
    d.data_->file = path;
    r.load_templates(doc, path, dir, 0);
    if (doc.contains("objects")) {
        if (!doc["objects"].is_array()) {
            r.errors.push_back(path + ": 'objects' must be an array");
        } else {
            for (auto& o : doc["objects"]) {
                const std::string name =
                    o.is_object() && o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "?";
                d.data_->roots.push_back(r.expand(o, path, name, 0));
            }
        }
    }
    if (!r.errors.empty()) throw SceneFileError(r.errors);
    return d;
}

SceneDescription SceneDescription::parse(const std::string& json_text, const std::string& file_name) {
    Reader r;
    json doc;
    if (!r.parse_text(json_text, file_name, doc)) throw SceneFileError(r.errors);
    SceneDescription d;
    d.data_->file = file_name;
    r.load_templates(doc, file_name, "", 0);
    if (doc.contains("objects") && doc["objects"].is_array()) {
        for (auto& o : doc["objects"]) {
            const std::string name =
                o.is_object() && o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "?";
            d.data_->roots.push_back(r.expand(o, file_name, name, 0));
        }
    } else if (doc.contains("objects")) {
        r.errors.push_back(file_name + ": 'objects' must be an array");
    }
    if (!r.errors.empty()) throw SceneFileError(r.errors);
    return d;
}

namespace {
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
        for (SceneObject* o : made) scene.destroy(*o);
        scene.remove_destroyed();
        throw SceneFileError(errors);
    }
    for (SceneObject* o : made) scene.build(*o);
    return made;
}

std::vector<std::string> SceneDescription::validate(Scene& scene) const {
    std::vector<std::string> errors;
    std::vector<SceneObject*> made = make_all(scene, data_->roots, errors, data_->file);
    for (SceneObject* o : made) scene.destroy(*o);
    scene.remove_destroyed();
    return errors;
}

}  // namespace platform
