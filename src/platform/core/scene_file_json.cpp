/*
 * Turns JSON text into a json tree in one pass. The library's SAX parser reports each token to a
 * handler that first updates a stack of frames, one per open object or array, and then passes the
 * token on to the library's own tree builder. A frame's role follows from its parent's role, the
 * key being read and whether it is an array, so the stack gives both the nesting depths to check
 * and the place to name in an error. Returning false from a handler call stops the parse, so the
 * message is set before that.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "scene_file_internal.h"

namespace platform {
namespace scene_file {

namespace {

using Limits = SceneFileLimits;

// Builds the JSON tree of one file while keeping track of where it is (the
// template, the object's path, the component and the field), so that what
// the parser itself rejects (a number past the range of a double, nesting
// past the limits) is reported like any other error of the file.
class TrackingParser {
public:
    // The tree builder writes straight into `root`, so a stopped parse leaves it half built. The
    // false turns off its exceptions.
    TrackingParser(json& root, std::string file) : dom_(root, false), file_(std::move(file)) {}

    std::string error;  // set when the parse stopped
    int max_value_depth = 0;

    bool null() { return value() && dom_.null(); }
    bool boolean(bool v) { return value() && dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return value() && dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return value() && dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const std::string& s) { return value() && dom_.number_float(v, s); }
    bool string(std::string& s) {
        if (!value()) return false;
        if (!frames_.empty()) {
            Frame& f = frames_.back();
            // Kept for where(). A name that is read after the object's children comes too late for
            // errors inside them, which then show the object's position instead.
            if ((f.role == Role::Object && f.key == "name") || (f.role == Role::Component && f.key == "type"))
                f.label = s;
        }
        return dom_.string(s);
    }
    bool binary(json::binary_t& b) { return value() && dom_.binary(b); }
    bool start_object(std::size_t n) { return open(false) && dom_.start_object(n); }
    bool key(std::string& k) {
        // The parser sends a key only inside an object, so there is a frame.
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
        if (e.id == 406) {  // a number past the range of a double
            // The rejected number was never announced as a value, so it is counted here: in [1,
            // 1e999] the count goes from 1 to 2 and where() says [1], not [0].
            value();
            error = where() + ": the number " + token + " is out of range";
        } else {
            error = file_ + ": not valid JSON: " + e.what();
        }
        return false;
    }

private:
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
        if (!frames_.empty() && frames_.back().array) ++frames_.back().count;
        return true;
    }

    // A key gives a role only with the right shape: 'objects' holding an array is an ObjectList,
    // holding an object it is a Value. Below a Component or a Value everything is a Value, so a
    // component field called 'children' is not taken for objects.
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
        // Counted before the push, while the innermost frame is still the parent.
        value();
        frames_.push_back(Frame{role, array, 0, {}, {}});
        const auto count = [&](Role r) {
            return static_cast<int>(std::count_if(frames_.begin(), frames_.end(), [r](const Frame& f) { return f.role == r; }));
        };
        // The object just pushed is in the count, so a root or a template's body has depth 0, and
        // exactly kObjectDepth is still allowed.
        if (role == Role::Object && count(Role::Object) - 1 > Limits::kObjectDepth) {
            error = where() + ": objects nest too deeply (more than " + std::to_string(Limits::kObjectDepth) + " levels)";
            return false;
        }
        if (role == Role::Value) {
            // Only containers have frames: a plain number has depth 0, [1] depth 1 and [[1]] depth
            // 2.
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
            // `count` includes the element being read, so its index is one less; an array just
            // opened has count 0 and gives [0].
            p.append(std::to_string(f.count ? f.count - 1 : 0)).push_back(']');
            return p;
        };
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            // Tells whether the stack goes on to a known part or to a plain value; the cases below
            // show their key or index as the field only for a value.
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
                    // Without a label the parent's position stands in: [2] in a list, the
                    // template's name under 'templates'.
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
                    // Cuts a deep path: 8 levels are written out and a single [...] stands for the
                    // rest.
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
        if (!field.empty()) out += (in_component ? ": field '" : ": '") + field + "'";
        return out;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::string file_;
    std::vector<Frame> frames_;
};

}  // namespace

bool parse_json(const std::string& text, const std::string& file, json& out, std::string& error,
                int& max_value_depth) {
    TrackingParser p(out, file);
    // Strict by default: text after the top-level value is an error too.
    const bool ok = json::sax_parse(text, &p);
    max_value_depth = p.max_value_depth;
    error = p.error;
    return ok;
}

}  // namespace scene_file
}  // namespace platform
