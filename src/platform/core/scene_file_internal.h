// Internal to the scene files (includes nlohmann-json): what the reader hands
// the builder, and the value checks both use. The work is split in three:
//   scene_file_json.cpp     JSON text into a tree, its own errors (a number
//                           past a double, nesting past the limits) placed
//                           like any other error of the file
//   scene_file_reader.cpp   a file and its includes into a description:
//                           templates expanded, keys checked, the limits kept
//   scene_file_builder.cpp  a description into scene objects: components,
//                           fields, references, and the checks over them
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/scene_file.h"

namespace platform {
namespace scene_file {

using nlohmann::json;

// One object of a description, templates expanded.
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

// Parses `text` of `file` into `out`, counting the deepest nesting of a
// field value into `max_value_depth`. False with `error` (naming the place,
// or empty when the parser gave no reason) when the text is not JSON or
// nests objects or values past SceneFileLimits.
bool parse_json(const std::string& text, const std::string& file, json& out, std::string& error,
                int& max_value_depth);

// A value for an error message, cut short.
std::string describe_value(const json& v);
// "from <lowest> to <highest>" of a float and of an int.
std::string float_range();
std::string int_range();
// A number as a float, if it is one within the float's range.
bool to_float(const json& v, float& out);
// A number as an int, if it is a whole number within the int's range
// (checked before any conversion: one past the range is undefined).
bool to_int(const json& v, int& out);

}  // namespace scene_file

struct SceneDescription::Data {
    std::string file;
    std::vector<scene_file::Node> roots;
    SceneFileFigures figures;
};

}  // namespace platform
