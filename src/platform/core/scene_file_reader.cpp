// The reader: a scene file and its includes into a SceneDescription, its
// templates expanded. Every error names the file, the object's path and the
// key; nothing is built.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "scene_file_internal.h"

namespace platform {

using scene_file::json;
using scene_file::Node;

namespace {

using Limits = SceneFileLimits;

// A template's body as written, not yet expanded, with the file that declares it, so that errors
// inside the body name that file and not the one using the template.
struct Template {
    json body;
    std::string file;
};

// One name for each file, whatever its spelling ("./A.json", ".//A.json",
// a link to A.json): its canonical path, or the spelling tidied if it is not
// there (the read then says it cannot be opened).
std::string same_file(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? std::filesystem::path(path).lexically_normal().string() : real.string();
}

// The number of JSON values in `v` (itself included).
std::size_t size_of(const json& v) {
    // {"a": [1, 2]} gives 4: the object, the array and two numbers; keys are not counted. The
    // recursion goes no deeper than the nesting parse_json() lets through.
    std::size_t n = 1;
    if (v.is_structured())
        for (const auto& e : v) n += size_of(e);
    return n;
}

// Does one load. The templates must be loaded before expand_objects(), which looks them up by
// name. Problems are collected in `errors` and the work goes on where it can, so one load can
// report many of them; nodes made meanwhile may be incomplete and count only if `errors` stays
// empty.
class Reader {
public:
    std::vector<std::string> errors;
    std::map<std::string, Template> templates;
    std::set<std::string> included;  // the files read so far, by same_file()
    SceneFileFigures figures;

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
        std::string error;
        int value_depth = 0;
        const bool ok = scene_file::parse_json(text, file, out, error, value_depth);
        // Taken before the failure check, as the deepest over all files of the load.
        figures.value_depth = std::max(figures.value_depth, value_depth);
        if (!ok) {
            // The parser writes into `out` as it goes; the half-built tree is dropped.
            out = json();
            errors.push_back(error.empty() ? file + ": not valid JSON" : error);
            return false;
        }
        if (!out.is_object()) {
            errors.push_back(file + ": the top level must be an object");
            return false;
        }
        return true;
    }

    // The templates of `doc` and of the files it includes (from `dir`), `depth`
    // includes down.
    void load_templates(const json& doc, const std::string& file, const std::string& dir, int depth) {
        // The main file has depth 0. A file past the limit has been parsed by now, but its
        // templates and includes are left out.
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
        // Includes come first, so that a template of this file replaces an included one of the
        // same name. Of an included file only 'include' and 'templates' are used; its 'objects'
        // key is accepted but not expanded.
        if (doc.contains("include")) read_includes(doc["include"], file, dir, depth);
        if (doc.contains("templates")) add_templates(doc["templates"], file);
    }

    // The document's root objects, expanded into `roots`.
    void expand_objects(const json& doc, const std::string& file, std::vector<Node>& roots) {
        if (!doc.contains("objects")) return;
        if (!doc["objects"].is_array()) {
            errors.push_back(file + ": 'objects' must be an array");
            return;
        }
        for (auto& o : doc["objects"]) {
            const std::string name =
                o.is_object() && o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "?";
            roots.push_back(expand(o, file, name, 0, 0));
        }
    }

private:
    void read_includes(const json& inc, const std::string& file, const std::string& dir, int depth) {
        if (!inc.is_array()) {
            errors.push_back(file + ": 'include' must be an array of file names");
            return;
        }
        for (auto& f : inc) {
            if (!f.is_string()) {
                errors.push_back(file + ": 'include' entries must be file names");
                continue;
            }
            const std::string name = f.get<std::string>();
            // Looks for '..' anywhere in the name, so 'a..b.json' is refused as well.
            if (name.find("..") != std::string::npos || (!name.empty() && name[0] == '/')) {
                errors.push_back(file + ": include '" + name + "' must stay inside the scenes folder");
                continue;
            }
            if (figures.includes == Limits::kIncludes) {
                if (!too_many_includes_)
                    errors.push_back(file + ": 'include': more than " + std::to_string(Limits::kIncludes) +
                                     " includes in one load (every file's, repeats counted)");
                too_many_includes_ = true;
                return;
            }
            ++figures.includes;
            // A file included again (the course parts, by every
            // course) adds nothing new: it is read once per load.
            const std::string path = dir + name;
            // The path is entered before the file is read, so files that include each other end
            // here instead of recursing: A includes B, and B's include of A is skipped.
            if (!included.insert(same_file(path)).second) continue;
            json sub;
            // `dir` stays that of the main file: with main file scenes/a.json, an include
            // 'parts/b.json' that itself includes 'c.json' reads scenes/c.json, not
            // scenes/parts/c.json.
            if (read_file(path, sub)) load_templates(sub, path, dir, depth + 1);
        }
    }

    void add_templates(const json& t, const std::string& file) {
        if (!t.is_object()) {
            errors.push_back(file + ": 'templates' must be an object of name: object");
            return;
        }
        for (auto& [name, body] : t.items()) {
            if (!body.is_object()) {
                errors.push_back(file + ": template '" + name + "' must be an object");
                continue;
            }
            // The last definition of a name wins. The keys of a body are checked only when an
            // object uses the template.
            templates[name] = Template{body, file};
        }
    }

    bool read_vec3(const json& v, Vec3& out) {
        if (!v.is_array() || v.size() != 3) return false;
        return scene_file::to_float(v[0], out.x) && scene_file::to_float(v[1], out.y) &&
               scene_file::to_float(v[2], out.z);
    }

    // `object_depth`: objects above this one (0 for a root); `template_depth`:
    // template instances this one is inside of.
    Node expand(const json& obj, const std::string& file, const std::string& path, int object_depth,
                int template_depth) {
        Node node;
        // Each call costs 1, so an object with a template costs 2: one for itself and one for the
        // template's body.
        if (!spend(1, file, path)) return node;
        if (object_depth > Limits::kObjectDepth) {
            if (!objects_too_deep_)
                errors.push_back(file + ": object '" + path + "': objects nest too deeply (more than " +
                                 std::to_string(Limits::kObjectDepth) + " levels)");
            objects_too_deep_ = true;
            return node;
        }
        if (template_depth > Limits::kTemplateDepth) {
            if (!templates_too_deep_)
                errors.push_back(file + ": object '" + path + "': templates nest too deeply (more than " +
                                 std::to_string(Limits::kTemplateDepth) + " levels; a template that uses itself?)");
            templates_too_deep_ = true;
            return node;
        }
        figures.object_depth = std::max(figures.object_depth, object_depth);
        figures.template_depth = std::max(figures.template_depth, template_depth);
        // The template is expanded first and this object's keys are laid over the result: a
        // template with tag 'coin' and position [0, 0, 0], used with position [1, 2, 3], keeps the
        // tag and takes the new position. A template's body may name a template itself, so the
        // chain is applied from the innermost outwards.
        if (obj.contains("template")) {
            const json& t = obj["template"];
            if (!t.is_string()) {
                errors.push_back(file + ": object '" + path + "': 'template' must be a template name");
            } else if (auto it = templates.find(t.get<std::string>()); it == templates.end()) {
                errors.push_back(file + ": object '" + path + "': unknown template '" + t.get<std::string>() + "'");
            } else {
                // The body takes the object's place, so the object depth stays and only the
                // template depth rises. The references into `templates` hold because nothing is
                // added to the map during expansion.
                node = expand(it->second.body, it->second.file, path, object_depth, template_depth + 1);
                node.template_instance = true;
            }
        }
        merge(node, obj, file, path, object_depth, template_depth);
        return node;
    }

    // The keys of `obj` over `node` (a template's expansion, or empty).
    void merge(Node& node, const json& obj, const std::string& file, const std::string& path_hint, int object_depth,
               int template_depth) {
        // A template cut short by the budget can leave `node` without a name; going on would add
        // errors that only follow from that.
        if (over_budget_) return;
        if (!obj.is_object()) {
            errors.push_back(file + ": object '" + path_hint + "': must be a JSON object");
            return;
        }
        // For an instance this replaces the template's file by the file of the instance; children
        // that came from the template keep theirs unless overridden.
        node.file = file;
        static const std::set<std::string> known = {"name",     "template", "tag",        "active",  "position",
                                                    "rotation", "scale",    "components", "children"};
        for (auto& [key, v] : obj.items()) {
            if (!known.count(key))
                errors.push_back(file + ": object '" + path_hint + "': unknown key '" + key + "'");
        }
        if (obj.contains("name")) {
            // '/' separates the names in an object's path, so a name cannot hold one. A refused
            // name leaves the template's name, if there is one.
            if (obj["name"].is_string() && !obj["name"].get<std::string>().empty() &&
                obj["name"].get<std::string>().find('/') == std::string::npos)
                node.name = obj["name"].get<std::string>();
            else
                errors.push_back(file + ": object '" + path_hint + "': 'name' must be a non-empty text without '/'");
        }
        // The hint ends in the name the caller saw, or '?'. With hint 'Root/?' and the name 'Coin'
        // from a template, the path becomes 'Root/Coin'.
        const std::string path = node.name.empty() ? path_hint : replace_last(path_hint, node.name);
        // A template's body passes here too, before the instance's keys are applied, so the body
        // needs a name of its own or from its own template.
        if (node.name.empty()) errors.push_back(file + ": object '" + path_hint + "': has no name");
        merge_settings(node, obj, file, path);
        if (obj.contains("components") && !merge_components(node, obj["components"], file, path)) return;
        if (obj.contains("children")) merge_children(node, obj["children"], file, path, object_depth, template_depth);
    }

    // Tag, active flag and the local transform.
    void merge_settings(Node& node, const json& obj, const std::string& file, const std::string& path) {
        // A key that is absent or has a wrong value leaves what the template gave.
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
            // read_vec3() may fill part of its output before it fails, so it gets a fresh vector
            // and the node changes only on success.
            Vec3 v;
            if (!read_vec3(obj[k], v)) {
                errors.push_back(file + ": object '" + path + "': '" + k + "' must be [x, y, z] of numbers " +
                                 scene_file::float_range());
                continue;
            }
            if (std::string(k) == "position") node.position = v;
            if (std::string(k) == "rotation") node.rotation = v;
            if (std::string(k) == "scale") node.scale = v;
        }
    }

    // A component whose type the node has merges its fields into the first
    // of that type; others are added. False once the scene is over budget.
    bool merge_components(Node& node, const json& cs, const std::string& file, const std::string& path) {
        if (!cs.is_array()) {
            errors.push_back(file + ": object '" + path + "': 'components' must be an array");
            return true;
        }
        std::unordered_map<std::string, std::size_t> by_type;  // the first of each type
        for (std::size_t i = 0; i < node.comps.size(); ++i) by_type.emplace(node.comps[i].type, i);
        for (auto& c : cs) {
            if (!spend(1, file, path)) return false;
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                errors.push_back(file + ": object '" + path + "': each component needs a \"type\" text");
                continue;
            }
            const std::string type = c["type"].get<std::string>();
            // The index offered is the one push_back() is about to fill. With components A and B,
            // a C is added at 2, while another B finds 1 and merges; so do two entries of one type
            // in the same list.
            auto [it, added] = by_type.emplace(type, node.comps.size());
            if (added) node.comps.push_back(Node::Comp{type, json::object()});
            Node::Comp& into = node.comps[it->second];
            for (auto& [key, v] : c.items()) {
                if (key == "type") continue;
                // Paid before the copy, for the whole value: [1, 2, 3] costs 4.
                if (!spend(size_of(v), file, path)) return false;
                // A field is replaced whole; arrays and objects inside it are not merged.
                into.fields[key] = v;
            }
        }
        return true;
    }

    // A child whose name the node has merges into the last of that name (or,
    // with a template of its own, replaces it); others are added.
    void merge_children(Node& node, const json& ch, const std::string& file, const std::string& path,
                        int object_depth, int template_depth) {
        if (!ch.is_array()) {
            errors.push_back(file + ": object '" + path + "': 'children' must be an array");
            return;
        }
        std::unordered_map<std::string, std::size_t> by_name;  // the last of each name
        for (std::size_t i = 0; i < node.children.size(); ++i) by_name[node.children[i].name] = i;
        for (auto& c : ch) {
            if (over_budget_) return;
            std::string cname = c.is_object() && c.contains("name") && c["name"].is_string()
                                    ? c["name"].get<std::string>()
                                    : std::string("?");
            const std::string cpath = path + "/" + cname;
            const auto existing = by_name.find(cname);
            if (existing != by_name.end() && !(c.is_object() && c.contains("template"))) {
                merge(node.children[existing->second], c, file, cpath, object_depth + 1, template_depth);
            } else if (existing != by_name.end()) {
                // Takes the old child's slot, so the order of the children stays. What the old one
                // cost is not given back to the budget.
                node.children[existing->second] = expand(c, file, cpath, object_depth + 1, template_depth);
            } else {
                // The index the new child will have. Children added here are found too, so a name
                // repeated later in the same list meets this one.
                by_name[cname] = node.children.size();
                node.children.push_back(expand(c, file, cpath, object_depth + 1, template_depth));
            }
        }
    }

    static std::string replace_last(const std::string& path, const std::string& name) {
        // 'A/B' with 'C' gives 'A/C'; 'A' alone gives 'C'.
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
    }

    // Counts `n` more objects or values towards the expanded size; false (and
    // one error) once the scene has grown past the limit.
    bool spend(std::size_t n, const std::string& file, const std::string& path) {
        if (over_budget_) return false;
        // Exactly kExpandedSize still passes. Once over, the flag makes later calls fail at once,
        // which ends the nested expansions without more budget errors.
        figures.expanded_size += n;
        if (figures.expanded_size <= Limits::kExpandedSize) return true;
        over_budget_ = true;
        errors.push_back(file + ": object '" + path + "': the scene expands to more than " +
                         std::to_string(Limits::kExpandedSize) +
                         " objects, components and values (templates instantiating templates?)");
        return false;
    }

    // These flags are never cleared, so each limit is reported once and a Reader serves one load.
    // Only over_budget_ also stops the rest of the expansion; the others just silence repeats.
    bool over_budget_ = false;
    bool objects_too_deep_ = false;
    bool templates_too_deep_ = false;
    bool too_many_includes_ = false;
};

}  // namespace

SceneDescription SceneDescription::read(const std::string& path) {
    Reader r;
    json doc;
    // Without a tree there is nothing to go on with, so this throws at once; later errors are
    // gathered first.
    if (!r.read_file(path, doc)) throw SceneFileError(r.errors);
    const auto slash = path.rfind('/');
    // 'scenes/a.json' gives 'scenes/', with the slash, so that include names can be appended
    // directly; 'a.json' gives an empty text.
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    SceneDescription d;
    d.data_->file = path;
    // The main file counts as read, so an include that leads back to it is skipped.
    r.included.insert(same_file(path));
    r.load_templates(doc, path, dir, 0);
    // Runs even after errors in the templates, so that one exception lists the errors of both
    // steps.
    r.expand_objects(doc, path, d.data_->roots);
    if (!r.errors.empty()) throw SceneFileError(r.errors);
    d.data_->figures = r.figures;
    return d;
}

// Like read(), for text in memory: `file_name` is not opened, it only names the description, its
// objects and its errors. With an empty `dir`, relative includes are looked up from the current
// directory.
SceneDescription SceneDescription::parse(const std::string& json_text, const std::string& file_name) {
    Reader r;
    json doc;
    if (!r.parse_text(json_text, file_name, doc)) throw SceneFileError(r.errors);
    SceneDescription d;
    d.data_->file = file_name;
    r.load_templates(doc, file_name, "", 0);
    r.expand_objects(doc, file_name, d.data_->roots);
    if (!r.errors.empty()) throw SceneFileError(r.errors);
    d.data_->figures = r.figures;
    return d;
}

}  // namespace platform
