// Scene files: JSON under assets/scenes/.
//
//   {
//     "include":   ["common.json"],          // files whose templates this one may use
//     "templates": { "Racer": { <object> } },  // reusable object subtrees
//     "objects":   [ <object>, ... ]           // the scene's root objects
//   }
//
// An <object>:
//   { "name": "Racer1", "template": "Racer", "tag": "Racer", "active": true,
//     "position": [x, y, z], "rotation": [ex, ey, ez], "scale": [x, y, z],   // local
//     "components": [ { "type": "NavAgent", "speed": 3.4 }, ... ],
//     "children": [ <object>, ... ] }
// With "template", the template's subtree is the starting point and the
// object's own keys override it: plain keys replace, a component whose type
// the template has merges its fields into it (others are added), a child whose
// name the template has merges into that child (others are added).
//
// Field values: flags, numbers, texts, [x, y, z], enumerations by name or
// number, references and arrays of them. A reference is a text:
//   "A/B/C"    an object by names from the scene root
//   "./B", "../B"  relative to the object that carries the component
//   "~", "~/B"  relative to the root of the enclosing template instance
//   "" or null  none
// A component reference names the object; its first component of the field's
// class is taken.
//
// Loading validates everything before the scene changes: unknown component or
// field, a value of the wrong type, a number past what its field holds, a
// reference that resolves to nothing, a required reference left empty, arrays
// that share an index with different lengths, a button bound to an operation
// that does not exist, and a file that asks for more than the limits below.
// Each error names the file, the object's path, the component and the field.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class Scene;
class SceneObject;

// What one load may ask for at most, so that no file (a mistake or a hostile
// one) can overflow the stack or expand a few bytes of templates into
// millions of objects. The shipped scenes (GamePlay.json with its includes,
// Splash.json, core_demo.json, test_course.json) reach at most: objects 5
// deep once templates are expanded, templates 5 deep, field values 1 deep,
// includes 3 deep, 30 "include" entries (GamePlay.json, repeats counted),
// and an expanded size of 18,153 (GamePlay.json; then test_course.json
// 2,365, Splash.json 69, core_demo.json 40). The limits leave room for four
// times the depth and the includes and over twenty times the size
// (tests/platform/core/scene_file_test.cpp holds the scenes to that).
struct SceneFileLimits {
    // Objects inside objects, counted from a root object (0) once templates
    // are expanded; also the most object levels one file may write.
    static constexpr int kObjectDepth = 64;
    // Templates whose body uses a template whose body uses ...
    static constexpr int kTemplateDepth = 32;
    // Arrays and objects inside one field value (or an object key's value).
    static constexpr int kValueDepth = 32;
    // Files including files.
    static constexpr int kIncludeDepth = 16;
    // The "include" entries of every file one load reads, repeats counted
    // (each file is read once, whatever its spelling: "./A.json", ".//A.json"
    // and a link to it are A.json).
    static constexpr int kIncludes = 256;
    // Objects, components and the JSON values of their fields after templates
    // are expanded (each template instance counts in full).
    static constexpr std::size_t kExpandedSize = 500000;
};

// How much of the limits one read used.
struct SceneFileFigures {
    int object_depth = 0;
    int template_depth = 0;
    int value_depth = 0;
    int include_depth = 0;
    int includes = 0;  // "include" entries, repeats counted
    std::size_t expanded_size = 0;
};

class SceneFileError : public std::runtime_error {
public:
    explicit SceneFileError(const std::vector<std::string>& errors);
    const std::vector<std::string>& errors() const { return errors_; }

private:
    std::vector<std::string> errors_;
};

// A scene file read and expanded, ready to be built into a scene. Reading
// touches no scene; building validates and then adds the objects.
class SceneDescription {
public:
    ~SceneDescription();
    SceneDescription(SceneDescription&&) noexcept;
    SceneDescription& operator=(SceneDescription&&) noexcept;

    // Reads the file and its includes and expands templates. Throws SceneFileError.
    static SceneDescription read(const std::string& path);
    static SceneDescription parse(const std::string& json_text, const std::string& file_name);

    const std::string& file() const;
    const SceneFileFigures& figures() const;
    // Creates, checks and builds every object into `scene` (hooks run). On an
    // error nothing is added and SceneFileError lists every problem found.
    std::vector<SceneObject*> instantiate(Scene& scene) const;
    // Only the checks (for tests and tools): the errors it would report.
    std::vector<std::string> validate(Scene& scene) const;

private:
    SceneDescription();
    struct Data;
    std::unique_ptr<Data> data_;
};

}  // namespace platform
