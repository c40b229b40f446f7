/*
 * Turns JSON scene text into live scene objects in two stages. First the text is parsed by a
 * tracking SAX handler, and a reader gathers templates from the file and its includes and expands
 * each object into a plain tree of nodes. Then a builder makes objects and components from those
 * nodes, sets their fields, resolves the path references once all objects exist, and checks the
 * result. Problems are collected as texts that name file, object and field, so one load can report
 * many of them. The reader's errors must be empty before a description is handed out, and a failed
 * instantiation removes what it made.
 */
#include "platform/core/scene_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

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

// Renders a value for an error message in at most 60 bytes: a longer text keeps its first 57 and
// ends in three dots.
std::string describe_value(const json& v) {
    std::string s = v.dump();
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

// One object after templates and overrides have been merged, holding no engine pointers, so the
// same tree can be instantiated repeatedly. The defaults here are what an object gets when neither
// it nor its template gives the key. Component fields stay raw JSON because their types are known
// only once Builder looks up the class.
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
    // Set when the object named a template. Builder makes such an object the target of '~' for
    // everything below it, down to the next instance.
    bool template_instance = false;
    std::string file;  // where the object was declared
};

}  // namespace

// what() gives all the errors joined by line breaks, while the list itself is kept for callers
// that want them one by one.
SceneFileError::SceneFileError(const std::vector<std::string>& errors)
    : std::runtime_error(join_errors(errors)), errors_(errors) {}

struct SceneDescription::Data {
    std::string file;
    std::vector<Node> roots;
    SceneFileFigures figures;
};

// This and the destructor are defined here because Data is complete only in this file, and
// deleting it through the unique_ptr needs the full type.
SceneDescription::SceneDescription() : data_(std::make_unique<Data>()) {}
SceneDescription::~SceneDescription() = default;
// A description that has been moved from holds no Data, so file(), figures() and instantiate()
// must not be called on it until another one is assigned to it.
SceneDescription::SceneDescription(SceneDescription&&) noexcept = default;
SceneDescription& SceneDescription::operator=(SceneDescription&&) noexcept = default;
const std::string& SceneDescription::file() const { return data_->file; }
const SceneFileFigures& SceneDescription::figures() const { return data_->figures; }

namespace {

using Limits = SceneFileLimits;

// A template as it was written, not yet expanded: its own references to templates are looked up at
// each use, so declaration order does not matter. The file is kept so that errors in the body name
// the place that declared it.
struct Template {
    json body;
    std::string file;
};

// Builds the JSON tree of one file while keeping track of where it is (the
// template, the object's path, the component and the field), so that what
// the parser itself rejects (a number past the range of a double, nesting
// past the limits) is reported like any other error of the file.
class TrackingParser {
public:
    // The tree is written straight into `root`, which must outlive the parser. The false turns off
    // exceptions in the library's tree builder.
    TrackingParser(json& root, std::string file) : dom_(root, false), file_(std::move(file)) {}

    std::string error;  // set when the parse stopped
    // The deepest nesting of plain value containers met so far; it is also updated by the
    // container that breaks the limit.
    int max_value_depth = 0;

    // The scalar handlers call value() first, so that an enclosing array's count already includes
    // this element when a position is reported.
    bool null() { return value() && dom_.null(); }
    bool boolean(bool v) { return value() && dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return value() && dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return value() && dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const std::string& s) { return value() && dom_.number_float(v, s); }
    bool string(std::string& s) {
        if (!value()) return false;
        // The label is taken as soon as it is read, so an error earlier in the same object than
        // its "name" or "type" key falls back to the position.
        if (!frames_.empty()) {
            Frame& f = frames_.back();
            if ((f.role == Role::Object && f.key == "name") || (f.role == Role::Component && f.key == "type"))
                f.label = s;
        }
        return dom_.string(s);
    }
    bool binary(json::binary_t& b) { return value() && dom_.binary(b); }
    bool start_object(std::size_t n) { return open(false) && dom_.start_object(n); }
    bool key(std::string& k) {
        // A key can only arrive inside an open object, so there is a frame here.
        frames_.back().key = k;
        return dom_.key(k);
    }
    bool end_object() {
        frames_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return open(true) && dom_.start_array(n); }
    bool end_array() {
        frames_.pop_back();
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) {
        // The overflowing number never reached number_float(), so it is counted here before
        // where() runs. In [1, 1e999] the count goes from 1 to 2 and the error names [1], not [0].
        if (e.id == 406) {  // a number past the range of a double
            value();
            error = where() + ": the number " + token + " is out of range";
        } else {
            error = file_ + ": not valid JSON: " + e.what();
        }
        return false;
    }

private:
    // What an open container means in a scene file. A container of the wrong shape, such as an
    // object under "objects", becomes a Value; the parse goes on and the reader reports the shape
    // later.
    enum class Role { Document, ObjectList, Object, ComponentList, Component, Templates, Value };
    struct Frame {
        Role role;
        bool array;
        std::size_t count = 0;  // arrays: the elements begun so far
        std::string key;        // objects: the key being read
        std::string label;      // an object's name, a component's type
    };

    // A value begins in the innermost container.
    bool value() {
        // The result is true in every case, so that the handlers can chain it with &&.
        if (!frames_.empty() && frames_.back().array) ++frames_.back().count;
        return true;
    }

    // Finds a new container's role from its parent's role and current key. It must run before the
    // new frame is pushed. Below a Component or a Value everything is a Value, so a field that
    // happens to be called "children" is not taken for a list of objects.
    Role role_of_child(bool array) const {
        if (frames_.empty()) return Role::Document;
        const Frame& p = frames_.back();
        switch (p.role) {
            case Role::Document:
                if (p.array) return Role::Value;
                if (p.key == "objects" && array) return Role::ObjectList;
                if (p.key == "templates" && !array) return Role::Templates;
                return Role::Value;
            case Role::ObjectList:
            case Role::Templates: return array ? Role::Value : Role::Object;
            case Role::Object:
                if (p.key == "children" && array) return Role::ObjectList;
                if (p.key == "components" && array) return Role::ComponentList;
                return Role::Value;
            case Role::ComponentList: return array ? Role::Value : Role::Component;
            case Role::Component:
            case Role::Value: return Role::Value;
        }
        return Role::Value;
    }

    bool open(bool array) {
        const Role role = role_of_child(array);
        // Counted before the push, since the new container is an element of its parent and not of
        // itself.
        value();
        frames_.push_back(Frame{role, array, 0, {}, {}});
        const auto count = [&](Role r) {
            return static_cast<int>(std::count_if(frames_.begin(), frames_.end(), [r](const Frame& f) { return f.role == r; }));
        };
        // The limit is on the objects above this one, hence the minus one: a root has count 1 and
        // depth 0. expand() counts the same way, and has to check again because templates add
        // depth that the text does not show.
        if (role == Role::Object && count(Role::Object) - 1 > Limits::kObjectDepth) {
            error = where() + ": objects nest too deeply (more than " + std::to_string(Limits::kObjectDepth) + " levels)";
            return false;
        }
        // Only arrays and objects open a frame, so a number adds no depth: a field holding [[1]]
        // has depth 2. The limit also bounds the recursion of size_of() over field values later.
        if (role == Role::Value) {
            const int depth = count(Role::Value);
            max_value_depth = std::max(max_value_depth, depth);
            if (depth > Limits::kValueDepth) {
                error = where() + ": values nest too deeply (more than " + std::to_string(Limits::kValueDepth) + " levels)";
                return false;
            }
        }
        return true;
    }

    // "file: template 'T': object 'A/B': component 'C': field 'f[2]'" for the
    // innermost value, each part where it applies.
    std::string where() const {
        std::string tmpl, obj, comp, field;
        bool in_component = false;
        int value_parts = 0;
        const auto position = [](const Frame& f) {
            if (!f.array) return f.key;
            std::string p = "[";
            // The count includes the element being read, so its index is one less; an array with
            // nothing begun yet gives [0].
            p.append(std::to_string(f.count ? f.count - 1 : 0)).push_back(']');
            return p;
        };
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            // The innermost frame is treated as if a plain value followed, so the key being read
            // there is still reported. Where a known list or object follows, its key is left out
            // because the path already tells it.
            const Role next = i + 1 < frames_.size() ? frames_[i + 1].role : Role::Value;
            switch (f.role) {
                case Role::Document:
                    if (next == Role::Value) field = position(f);
                    break;
                case Role::Templates: tmpl = f.key; break;
                case Role::ObjectList:
                    if (next == Role::Value) field = position(f);
                    break;
                case Role::Object: {
                    // Without a label the parent frame gives the name: an index in a list, or the
                    // template's name under "templates".
                    const std::string name = !f.label.empty() ? f.label : i ? position(frames_[i - 1]) : "?";
                    obj += (obj.empty() ? "" : "/") + name;
                    if (next == Role::Value) field = f.key;
                    break;
                }
                case Role::ComponentList:
                    if (next == Role::Value) field = position(f);
                    break;
                case Role::Component:
                    comp = !f.label.empty() ? f.label : i ? position(frames_[i - 1]) : "?";
                    in_component = true;
                    field = f.key;
                    break;
                case Role::Value:
                    // After eight parts the path is cut with a single "[...]", which keeps the
                    // message short for deeply nested values.
                    if (++value_parts > 8) {
                        if (value_parts == 9) field += "[...]";
                        break;
                    }
                    field += f.array ? position(f) : "." + f.key;
                    break;
            }
        }
        std::string out = file_;
        if (!tmpl.empty()) out += ": template '" + tmpl + "'";
        if (!obj.empty()) out += ": object '" + obj + "'";
        if (!comp.empty()) out += ": component '" + comp + "'";
        // The word "field" is used only inside a component; an object's own key is written as
        // 'position[1]'.
        if (!field.empty()) out += (in_component ? ": field '" : ": '") + field + "'";
        return out;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::string file_;
    std::vector<Frame> frames_;
};

// The number of JSON values in `v` (itself included).
std::size_t size_of(const json& v) {
    // Keys are not counted and a string counts as one value: [1, [2, 3]] gives 5, the two arrays
    // and the three numbers.
    std::size_t n = 1;
    if (v.is_structured())
        for (const auto& e : v) n += size_of(e);
    return n;
}

constexpr float kFloatMax = std::numeric_limits<float>::max();

std::string float_range() {
    std::ostringstream s;
    // A stream gives the short form, about 3.40282e+38, where std::to_string would write out 39
    // digits. The text is rounded, but the checks compare with the exact limit.
    s << "from " << -kFloatMax << " to " << kFloatMax;
    return s.str();
}

std::string int_range() {
    return "from " + std::to_string(std::numeric_limits<int>::min()) + " to " +
           std::to_string(std::numeric_limits<int>::max());
}

// A number as a float, if it is one within the float's range.
bool to_float(const json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // Compared as a double before the cast, because converting a value outside the float's range
    // is undefined. Written as a negated test so that a NaN would fail as well. On failure `out`
    // is left alone, and callers rely on that.
    if (!(d >= -kFloatMax && d <= kFloatMax)) return false;
    out = static_cast<float>(d);
    return true;
}

// A number as an int, if it is a whole number within the int's range
// (checked before any conversion: one past the range is undefined).
bool to_int(const json& v, int& out) {
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    // Unsigned must be tested first, because the library's is_number_integer() is true for
    // unsigned numbers too. Read as signed, 18446744073709551615 would turn into -1 and pass the
    // range check.
    if (v.is_number_unsigned()) {
        const auto u = v.get<json::number_unsigned_t>();
        if (u > static_cast<json::number_unsigned_t>(hi)) return false;
        out = static_cast<int>(u);
        return true;
    }
    if (v.is_number_integer()) {
        const auto i = v.get<json::number_integer_t>();
        if (i < lo || i > hi) return false;
        out = static_cast<int>(i);
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Whole numbers written as floats are accepted: 3.0 gives 3 and 1e3 gives 1000, while 3.5
        // is refused.
        if (!(d >= lo && d <= hi) || std::trunc(d) != d) return false;
        out = static_cast<int>(d);
        return true;
    }
    return false;
}

// Reads one scene: load_templates() has to finish before the first expand(), which looks templates
// up by name. Errors are gathered instead of thrown, and nodes that come out incomplete never
// leave the load, because its caller throws when the list is not empty. The budget and the flags
// below are not reset, so each load needs a new Reader.
class Reader {
public:
    std::vector<std::string> errors;
    std::map<std::string, Template> templates;
    std::set<std::string> included;  // the files read so far
    SceneFileFigures figures;

    bool read_file(const std::string& path, json& out) {
        std::ifstream in(path);
        if (!in) {
            errors.push_back(path + ": cannot be opened");
            return false;
        }
        std::stringstream ss;
        // An empty file gives an empty text, which parse_text() then reports as invalid JSON.
        ss << in.rdbuf();
        return parse_text(ss.str(), path, out);
    }

    bool parse_text(const std::string& text, const std::string& file, json& out) {
        TrackingParser p(out, file);
        const bool ok = json::sax_parse(text, &p);
        // Taken before the result is looked at, so that a failed parse still counts in the
        // figures.
        figures.value_depth = std::max(figures.value_depth, p.max_value_depth);
        if (!ok) {
            // The parser writes into `out` as it goes, so a failed parse leaves half a tree there,
            // which is dropped.
            out = json();
            errors.push_back(p.error.empty() ? file + ": not valid JSON" : p.error);
            return false;
        }
        // Callers go on to use keys on the document, so any other top level has to be refused
        // here.
        if (!out.is_object()) {
            errors.push_back(file + ": the top level must be an object");
            return false;
        }
        return true;
    }

    // Collects the templates of one file and, recursively, of its includes; `depth` is 0 for the
    // scene's own file. The "objects" key is accepted in an included file but not read, since
    // roots come from the scene's own document. `dir` is passed down unchanged, so nested includes
    // are also relative to the first file's folder.
    void load_templates(const json& doc, const std::string& file, const std::string& dir, int depth) {
        if (depth > Limits::kIncludeDepth) {
            errors.push_back(file + ": includes nest too deeply (more than " + std::to_string(Limits::kIncludeDepth) +
                             " levels)");
            return;
        }
        figures.include_depth = std::max(figures.include_depth, depth);
        for (auto& [key, v] : doc.items()) {
            if (key != "include" && key != "templates" && key != "objects")
                errors.push_back(file + ": unknown key '" + key + "' (expected include, templates, objects)");
        }
        // Includes are handled before the file's own templates. As a later template replaces an
        // earlier one of the same name, a file overrides what it includes, and a later include
        // overrides an earlier one.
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
                    // The test is on the text of the name: two dots in a row refuse it wherever
                    // they stand, even in a..b.json.
                    if (name.find("..") != std::string::npos || (!name.empty() && name[0] == '/')) {
                        errors.push_back(file + ": include '" + name + "' must stay inside the scenes folder");
                        continue;
                    }
                    // A file included again (the course parts, by every
                    // course) adds nothing new: it is read once per load.
                    const std::string path = dir + name;
                    // The path is recorded before the file is read, which also ends circles: when
                    // a includes b and b includes a, the second visit is skipped. A file that
                    // cannot be opened is reported once for the same reason.
                    if (!included.insert(path).second) continue;
                    json sub;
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
                // The body is copied, because the document of an included file is gone once its
                // include has been handled.
                templates[name] = Template{body, file};
            }
        }
    }

    bool read_vec3(const json& v, Vec3& out) {
        // On failure `out` may already hold some of the three numbers, so callers pass a
        // temporary.
        if (!v.is_array() || v.size() != 3) return false;
        return to_float(v[0], out.x) && to_float(v[1], out.y) && to_float(v[2], out.z);
    }

    // `object_depth`: objects above this one (0 for a root); `template_depth`:
    // template instances this one is inside of.
    Node expand(const json& obj, const std::string& file, const std::string& path, int object_depth,
                int template_depth) {
        // Makes a complete node from an object's JSON: the template's result is the base, and the
        // object's own keys are laid over it. On a limit it returns an empty or default node after
        // the error has been recorded.
        Node node;
        if (!spend(1, file, path)) return node;
        if (object_depth > Limits::kObjectDepth) {
            // Each depth error is reported once per load, since one template that is too deep can
            // be reached from many places.
            if (!objects_too_deep_)
                errors.push_back(file + ": object '" + path + "': objects nest too deeply (more than " +
                                 std::to_string(Limits::kObjectDepth) + " levels)");
            objects_too_deep_ = true;
            return node;
        }
        // This is what stops a template that names itself: object depth stays the same when a body
        // stands in for the object, so only this counter grows.
        if (template_depth > Limits::kTemplateDepth) {
            if (!templates_too_deep_)
                errors.push_back(file + ": object '" + path + "': templates nest too deeply (more than " +
                                 std::to_string(Limits::kTemplateDepth) + " levels; a template that uses itself?)");
            templates_too_deep_ = true;
            return node;
        }
        figures.object_depth = std::max(figures.object_depth, object_depth);
        figures.template_depth = std::max(figures.template_depth, template_depth);
        if (obj.contains("template")) {
            const json& t = obj["template"];
            if (!t.is_string()) {
                errors.push_back(file + ": object '" + path + "': 'template' must be a template name");
            } else if (auto it = templates.find(t.get<std::string>()); it == templates.end()) {
                errors.push_back(file + ": object '" + path + "': unknown template '" + t.get<std::string>() + "'");
            } else {
                // The body takes the object's place in the tree, so path and object depth stay as
                // they are. The file changes to the template's own, so that errors inside the body
                // point there.
                node = expand(it->second.body, it->second.file, path, object_depth, template_depth + 1);
                node.template_instance = true;
            }
        }
        // Runs after the template so that the object wins. If the template has a Light with range
        // 5 and colour red, and the object gives a Light with range 9, the result has range 9 and
        // is still red.
        merge(node, obj, file, path, object_depth, template_depth);
        return node;
    }

    void merge(Node& node, const json& obj, const std::string& file, const std::string& path_hint, int object_depth,
               int template_depth) {
        // Once the scene is over budget nothing more is merged or reported, so the size error is
        // not followed by a flood of others.
        if (over_budget_) return;
        if (!obj.is_object()) {
            errors.push_back(file + ": object '" + path_hint + "': must be a JSON object");
            return;
        }
        // The last file merged in stays. For a template instance that is the file using the
        // template, and Builder names it in its errors; template children that are not overridden
        // keep the template's file.
        node.file = file;
        static const std::set<std::string> known = {"name",     "template", "tag",        "active",  "position",
                                                    "rotation", "scale",    "components", "children"};
        for (auto& [key, v] : obj.items()) {
            if (!known.count(key))
                errors.push_back(file + ": object '" + path_hint + "': unknown key '" + key + "'");
        }
        if (obj.contains("name")) {
            // '/' separates the steps of a reference path, so a name containing it could never be
            // reached.
            if (obj["name"].is_string() && !obj["name"].get<std::string>().empty() &&
                obj["name"].get<std::string>().find('/') == std::string::npos)
                node.name = obj["name"].get<std::string>();
            else
                errors.push_back(file + ": object '" + path_hint + "': 'name' must be a non-empty text without '/'");
        }
        // The hint was made before the name was known. A child that gives only a template arrives
        // as "Room/?" and becomes "Room/Lamp" once the template has supplied the name.
        const std::string path = node.name.empty() ? path_hint : replace_last(path_hint, node.name);
        // Checked after the name is merged, so an object may take its name from its template.
        // Template bodies pass through here too, and so need a name of their own or from the
        // template they use.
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
            // Read into a temporary, so that a bad vector leaves the value from the template or
            // the default in place.
            Vec3 v;
            if (!read_vec3(obj[k], v)) {
                errors.push_back(file + ": object '" + path + "': '" + k + "' must be [x, y, z] of numbers " +
                                 float_range());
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
                // Components are matched by type, so a node ends up with at most one of each. A
                // second entry of the same type adds to the first instead of making another.
                std::unordered_map<std::string, std::size_t> by_type;  // the first of each type
                for (std::size_t i = 0; i < node.comps.size(); ++i) by_type.emplace(node.comps[i].type, i);
                for (auto& c : cs) {
                    if (!spend(1, file, path)) return;
                    if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                        errors.push_back(file + ": object '" + path + "': each component needs a \"type\" text");
                        continue;
                    }
                    const std::string type = c["type"].get<std::string>();
                    // The index is that of the element pushed on the next line, if the type is
                    // new. Otherwise emplace() leaves the map alone and gives the existing index.
                    auto [it, added] = by_type.emplace(type, node.comps.size());
                    if (added) node.comps.push_back(Node::Comp{type, json::object()});
                    Node::Comp& into = node.comps[it->second];
                    for (auto& [key, v] : c.items()) {
                        if (key == "type") continue;
                        // Counted on each copy, including values that replace a template's. A
                        // field with 99 numbers in an array has size 100, so ten instances of its
                        // template cost 1000 of the budget.
                        if (!spend(size_of(v), file, path)) return;
                        // A field is replaced as a whole: an array given here is not joined to the
                        // template's array.
                        into.fields[key] = v;
                    }
                }
            }
        }
        if (obj.contains("children")) {
            const json& ch = obj["children"];
            if (!ch.is_array()) {
                errors.push_back(file + ": object '" + path + "': 'children' must be an array");
            } else {
                std::unordered_map<std::string, std::size_t> by_name;  // the last of each name
                for (std::size_t i = 0; i < node.children.size(); ++i) by_name[node.children[i].name] = i;
                for (auto& c : ch) {
                    if (over_budget_) return;
                    std::string cname = c.is_object() && c.contains("name") && c["name"].is_string()
                                            ? c["name"].get<std::string>()
                                            : std::string("?");
                    const std::string cpath = path + "/" + cname;
                    const auto existing = by_name.find(cname);
                    // A child whose name is already present changes that child in place, keeping
                    // its position and whatever it does not mention. If it names a template
                    // itself, it replaces the old child entirely, with nothing carried over.
                    if (existing != by_name.end() && !(c.is_object() && c.contains("template"))) {
                        // No new object appears here, so none is spent; components and fields
                        // merged into the child are still counted.
                        merge(node.children[existing->second], c, file, cpath, object_depth + 1, template_depth);
                    } else if (existing != by_name.end()) {
                        node.children[existing->second] = expand(c, file, cpath, object_depth + 1, template_depth);
                    } else {
                        // Registered as well, so a later entry of the same list with this name
                        // finds this child.
                        by_name[cname] = node.children.size();
                        node.children.push_back(expand(c, file, cpath, object_depth + 1, template_depth));
                    }
                }
            }
        }
    }

    static std::string replace_last(const std::string& path, const std::string& name) {
        // Changes the last step only: "A/B/?" with "C" gives "A/B/C", and a path without a slash
        // becomes the name itself.
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
    }

private:
    // Counts `n` more objects or values towards the expanded size; false (and
    // one error) once the scene has grown past the limit.
    bool spend(std::size_t n, const std::string& file, const std::string& path) {
        if (over_budget_) return false;
        // Depth limits alone do not bound the size: if twenty templates each hold two of the one
        // before, a short file asks for 2^20 objects, over a million. A total equal to the limit
        // still passes.
        figures.expanded_size += n;
        if (figures.expanded_size <= Limits::kExpandedSize) return true;
        over_budget_ = true;
        errors.push_back(file + ": object '" + path + "': the scene expands to more than " +
                         std::to_string(Limits::kExpandedSize) +
                         " objects, components and values (templates instantiating templates?)");
        return false;
    }

    bool over_budget_ = false;
    bool objects_too_deep_ = false;
    bool templates_too_deep_ = false;
};

// Resolves references and checks fields while the objects are being made.
class Builder {
public:
    Builder(Scene& scene, std::vector<std::string>& errors, std::string file)
        : scene_(scene), errors_(errors), file_(std::move(file)) {}

    // A reference waiting for resolve(), because its target may be made later than its owner. The
    // pointers must stay valid until then, so nothing may be removed from the scene between
    // create() and check().
    struct Pending {
        Component* comp;
        const FieldInfo* field;
        int index;  // -1 for a single reference
        std::string ref;
        SceneObject* owner;
        SceneObject* template_root;
        std::string where;  // "file: object 'path': component 'C': field 'f'"
    };

    // Makes the object, its components and then its children, so a parent exists before what it
    // holds. Errors do not stop it: an unknown component or field is reported and skipped, and the
    // rest is still made and checked.
    SceneObject* create(const Node& node, SceneObject* parent, SceneObject* template_root) {
        SceneObject& o = scene_.create_object(node.name, parent);
        o.set_tag(node.tag);
        o.set_active(node.active);
        o.set_local_position(node.position);
        o.set_local_euler(node.rotation);
        o.set_local_scale(node.scale);
        // Decides what '~' means from here down: a template instance is its own root, other
        // objects inherit it, and a top object without a template counts as its own. With a lamp
        // instance in a plain Room, '~' is the lamp inside the lamp and Room elsewhere.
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
            // Recorded even when some of its fields were wrong, so check() still covers the
            // component.
            made_.push_back({&comp, where_obj + ": component '" + c.type + "'"});
        }
        for (const auto& ch : node.children) create(ch, &o, root);
        return &o;
    }

    // Must run after the last create() call and before check(), which looks at the references set
    // here.
    void resolve() {
        for (auto& p : pending_) {
            SceneObject* target = find(p.ref, p.owner, p.template_root);
            // The closing quote is taken off to put the index inside it: "field 'doors'" with
            // index 2 becomes "field 'doors[2]'".
            const std::string what = p.index >= 0 ? p.where.substr(0, p.where.size() - 1) + "[" +
                                                        std::to_string(p.index) + "]'"
                                                  : p.where;
            if (!target) {
                errors_.push_back(what + ": reference '" + p.ref + "' resolves to nothing");
                // Remembered so that check() does not also call the field empty when a path was
                // given but led nowhere.
                broken_.insert({p.comp, p.field});
                continue;
            }
            // An untyped pointer to the field inside the component. The casts below are valid only
            // if the field's kind matches its real type, which the class description has to
            // guarantee.
            void* slot = p.field->access(*p.comp);
            switch (p.field->kind) {
                case FieldKind::Object: *static_cast<ObjectRef*>(slot) = ObjectRef(target); break;
                case FieldKind::ObjectArray:
                    (*static_cast<std::vector<ObjectRef>*>(slot))[static_cast<std::size_t>(p.index)] = ObjectRef(target);
                    break;
                case FieldKind::Component:
                case FieldKind::ComponentArray: {
                    Component* found = nullptr;
                    // A component reference names an object, and the first of its components that
                    // the field accepts is taken.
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
        // Groups that span components collect lengths from the whole load and are compared at the
        // end. A group marked local is kept per component, so two components may use different
        // lengths for it.
        std::map<std::string, std::vector<Len>> groups;
        for (auto& [comp, where] : made_) {
            std::map<std::string, std::vector<Len>> local;
            for (const FieldInfo& f : comp->class_info().fields) {
                void* slot = f.access(*comp);
                if (f.required && !broken_.count({comp, &f})) {
                    // Stays false for arrays, so the required test covers single references only;
                    // empty array elements pass.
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
                    // This continues the loop over the fields. Other kinds have no length, and a
                    // break would enter them in the group with a length of 0.
                    default: continue;
                }
                (f.index_local ? local : groups)[f.index_group].push_back({n, where + ": field '" + f.name + "'"});
            }
            for (auto& [g, lens] : local) report_group(g, lens);
            // The class's own check comes after resolve(), so it can look at references that have
            // been set.
            if (const auto& check = comp->class_info().validate) {
                Validation v{scene_.registry(), where, errors_};
                check(*comp, v);
            }
        }
        for (auto& [g, lens] : groups) report_group(g, lens);
    }

    std::vector<std::pair<Component*, std::string>> made_;

private:
    // A template because Len is local to check() and cannot be named here. Lengths are compared
    // with the first one, and a mismatch gives a single message listing each array: for 3, 3 and 2
    // all three are shown.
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

    // Finds the object a reference means, or null. '~' starts at the template root, './' and '../'
    // start at the object owning the component, and other texts start at the top objects, with or
    // without a leading '/'. A plain "Door" is therefore a top object, not a sibling; from
    // Room/Switch a sibling is "../Door".
    SceneObject* find(const std::string& ref, SceneObject* owner, SceneObject* template_root) {
        auto walk = [](SceneObject* from, std::string_view rest) -> SceneObject* {
            // A null from any step ends the loop and becomes the result; going above a top object
            // ends this way too.
            while (from && !rest.empty()) {
                const auto slash = rest.find('/');
                const std::string_view head = rest.substr(0, slash);
                rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
                // Empty steps are skipped like '.', so a doubled or trailing slash does no harm.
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
            // When the rest of the path is missing below this object, the search goes on with
            // older top objects of the same name.
            if (SceneObject* f = walk(o, abs.substr(slash + 1))) return f;
        }
        return nullptr;
    }

    void assign(Component& comp, const FieldInfo& f, const json& v, const std::string& where, SceneObject* owner,
                SceneObject* root) {
        // Checks one JSON value against the field's kind and stores it. A value is stored only
        // after it has passed as a whole, so a wrong one leaves the field as the component was
        // made. References are not looked up here but queued for resolve().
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
                if (!v.is_number()) return wrong("an integer");
                // to_int() writes to the field only when it succeeds, so it can be given the field
                // directly; to_float() below works the same way.
                if (!to_int(v, *static_cast<int*>(slot))) return wrong(("an integer " + int_range()).c_str());
                return;
            case FieldKind::Float:
                if (!v.is_number()) return wrong("a number");
                if (!to_float(v, *static_cast<float*>(slot))) return wrong(("a number " + float_range()).c_str());
                return;
            case FieldKind::String:
                if (!v.is_string()) return wrong("a text");
                *static_cast<std::string*>(slot) = v.get<std::string>();
                return;
            case FieldKind::Vec3: {
                if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                    return wrong("[x, y, z]");
                Vec3 out;
                if (!to_float(v[0], out.x) || !to_float(v[1], out.y) || !to_float(v[2], out.z))
                    return wrong(("[x, y, z] of numbers " + float_range()).c_str());
                *static_cast<Vec3*>(slot) = out;
                return;
            }
            case FieldKind::Enum: {
                // An enum is stored as an int, the index of its name: with the names Open and
                // Closed, "Closed" stores 1. The name must match exactly.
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
                if (!v.is_number()) return wrong("a name or a number");
                int n = 0;
                if (!to_int(v, n)) return wrong(("a name or a number " + int_range()).c_str());
                // Without a list of names there is no upper bound to check, and any int is
                // accepted.
                if (!f.enum_names.empty() && (n < 0 || n >= static_cast<int>(f.enum_names.size())))
                    return wrong(("a number from 0 to " + std::to_string(f.enum_names.size() - 1)).c_str());
                *static_cast<int*>(slot) = n;
                return;
            }
            case FieldKind::IntArray: {
                if (!v.is_array()) return wrong("an array of integers");
                // Filled on the side, so that one bad element leaves the field's old array whole.
                std::vector<int> out;
                for (auto& e : v) {
                    int n = 0;
                    if (!e.is_number()) return wrong("an array of integers");
                    if (!to_int(e, n)) return wrong(("an array of integers " + int_range()).c_str());
                    out.push_back(n);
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
                // Null and an empty text mean no reference, and the field stays as it is. If it is
                // required, check() reports it later.
                if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return;
                if (!v.is_string()) return wrong("a reference (a path text)");
                pending_.push_back({&comp, &f, -1, v.get<std::string>(), owner, root, where});
                return;
            case FieldKind::ObjectArray:
            case FieldKind::ComponentArray: {
                if (!v.is_array()) return wrong("an array of references");
                // The array gets its full length now, with empty elements, so resolve() can fill
                // by index. ["A", null, "B"] gives length 3 with 0 and 2 queued, which keeps it in
                // step with the other arrays of its index group.
                const std::size_t n = v.size();
                if (f.kind == FieldKind::ObjectArray)
                    static_cast<std::vector<ObjectRef>*>(slot)->assign(n, ObjectRef{});
                else
                    f.array_resize(slot, n);
                for (std::size_t i = 0; i < n; ++i) {
                    const json& e = v[i];
                    if (e.is_null() || (e.is_string() && e.get<std::string>().empty())) continue;
                    // A bad element is reported alone and the rest are still queued, unlike the
                    // number and text arrays, which stop at the first.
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

// A file that cannot be opened or parsed throws at once. Later errors are gathered and thrown
// together at the end, so a description that is returned was read without any.
SceneDescription SceneDescription::read(const std::string& path) {
    Reader r;
    json doc;
    if (!r.read_file(path, doc)) throw SceneFileError(r.errors);
    const auto slash = path.rfind('/');
    // The slash is kept so that include names can simply be appended: "scenes/town/main.json"
    // gives "scenes/town/", and a bare file name gives an empty folder.
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    SceneDescription d;
    d.data_->file = path;
    // Entered by hand because this file did not come through an include; otherwise an include
    // leading back to it would read it a second time.
    r.included.insert(path);
    r.load_templates(doc, path, dir, 0);
    if (doc.contains("objects")) {
        if (!doc["objects"].is_array()) {
            r.errors.push_back(path + ": 'objects' must be an array");
        } else {
            for (auto& o : doc["objects"]) {
                const std::string name =
                    o.is_object() && o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "?";
                d.data_->roots.push_back(r.expand(o, path, name, 0, 0));
            }
        }
    }
    if (!r.errors.empty()) throw SceneFileError(r.errors);
    d.data_->figures = r.figures;
    return d;
}

// Does the same for a text already in memory; `file_name` serves as the name shown in errors.
SceneDescription SceneDescription::parse(const std::string& json_text, const std::string& file_name) {
    Reader r;
    json doc;
    if (!r.parse_text(json_text, file_name, doc)) throw SceneFileError(r.errors);
    SceneDescription d;
    d.data_->file = file_name;
    // With no folder given, includes are opened by their names as written, so relative to the
    // process's working directory.
    r.load_templates(doc, file_name, "", 0);
    if (doc.contains("objects") && doc["objects"].is_array()) {
        for (auto& o : doc["objects"]) {
            const std::string name =
                o.is_object() && o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "?";
            d.data_->roots.push_back(r.expand(o, file_name, name, 0, 0));
        }
    } else if (doc.contains("objects")) {
        r.errors.push_back(file_name + ": 'objects' must be an array");
    }
    if (!r.errors.empty()) throw SceneFileError(r.errors);
    d.data_->figures = r.figures;
    return d;
}

namespace {
// Makes the objects for instantiate() and validate(). It returns the top objects even when
// `errors` was filled, and the caller must then either build or destroy them.
std::vector<SceneObject*> make_all(Scene& scene, const std::vector<Node>& roots, std::vector<std::string>& errors,
                                   const std::string& file) {
    Builder b(scene, errors, file);
    std::vector<SceneObject*> made;
    // All the roots are created before anything is resolved, so a reference may point to an object
    // listed later or under another root.
    for (const Node& n : roots) made.push_back(b.create(n, nullptr, nullptr));
    b.resolve();
    b.check();
    return made;
}
}  // namespace

// Either the whole description is added or none of it: on any error the new objects are removed
// again before the throw. The description is not changed, so it can be instantiated again.
std::vector<SceneObject*> SceneDescription::instantiate(Scene& scene) const {
    std::vector<std::string> errors;
    std::vector<SceneObject*> made = make_all(scene, data_->roots, errors, data_->file);
    if (!errors.empty()) {
        for (SceneObject* o : made) scene.destroy(*o);
        scene.remove_destroyed();
        throw SceneFileError(errors);
    }
    // Building waits until all roots are made, linked and checked, so no object is built while
    // another still lacks its references.
    for (SceneObject* o : made) scene.build(*o);
    return made;
}

// Runs the same creation and checks as instantiate(), but returns the errors and removes the
// objects in either case. They do exist in `scene` for a while, since fields can be checked only
// on real components, but they are never built.
std::vector<std::string> SceneDescription::validate(Scene& scene) const {
    std::vector<std::string> errors;
    std::vector<SceneObject*> made = make_all(scene, data_->roots, errors, data_->file);
    for (SceneObject* o : made) scene.destroy(*o);
    scene.remove_destroyed();
    return errors;
}

}  // namespace platform
