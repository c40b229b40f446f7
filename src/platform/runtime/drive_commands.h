// The drive protocol's own commands (drive.h), one named function each, and
// what they share: references into the scene and the error a command throws.
// Private to the runtime.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/drive_command.h"
#include "platform/ui/ad_layer.h"

namespace platform {

class Driver;
class Component;
class Scene;
class SceneObject;
struct FieldInfo;
struct Vec3;

namespace drive {

// Thrown by a command (or what it calls) to answer {"ok":false,"error":message}.
struct DriveError {
    std::string message;
};
[[noreturn]] inline void refuse(std::string why) { throw DriveError{std::move(why)}; }

// Arguments, refused with the member's name when missing or of another kind.
std::string text_arg(const DriveArgs& args, const char* name);
// An integer that fits an int (a button's argument, a saved key's value).
int int_arg(const DriveArgs& args, const char* name);

// "Class.field" or "Class.field[i]": a field of the first live component of
// that class (of any, if none is live).
struct FieldRef {
    Component* comp = nullptr;
    const FieldInfo* field = nullptr;
    int index = -1;
};
Component* component_of(Scene& scene, const std::string& cls);
FieldRef field_ref(Scene& scene, const std::string& ref);
// "path:A/B/C", or a reference field ("Class.field", "Class.field[i]").
SceneObject* object_of(Scene& scene, const std::string& ref);
// A number, flag or text field's value (a list for a whole array field).
DriveAnswer::Value field_value(const FieldRef& r, const std::string& ref);
// A point or direction as the protocol writes it: [x, y, z].
std::vector<double> vec(const Vec3& v);

// The ads' own buttons by the names "tap" takes ({"ad": NAME}) and
// "buttons" answers.
struct AdButtonName {
    const char* name;
    AdPart part;
};
inline constexpr AdButtonName kAdButtons[] = {{"close", AdPart::FullScreenClose},
                                              {"banner_close", AdPart::BannerClose},
                                              {"accept", AdPart::ConsentAccept},
                                              {"decline", AdPart::ConsentDecline}};

using Command = void (*)(Driver& driver, const DriveArgs& args, DriveAnswer& answer);

// The scene, the saves and the run (drive_scene_commands.cpp).
void step(Driver&, const DriveArgs&, DriveAnswer&);
void get(Driver&, const DriveArgs&, DriveAnswer&);
void field(Driver&, const DriveArgs&, DriveAnswer&);
void call(Driver&, const DriveArgs&, DriveAnswer&);
void keys(Driver&, const DriveArgs&, DriveAnswer&);
void set_key(Driver&, const DriveArgs&, DriveAnswer&);
void record(Driver&, const DriveArgs&, DriveAnswer&);
void set_record(Driver&, const DriveArgs&, DriveAnswer&);
void log(Driver&, const DriveArgs&, DriveAnswer&);
void tagged(Driver&, const DriveArgs&, DriveAnswer&);
void buttons(Driver&, const DriveArgs&, DriveAnswer&);
void objects(Driver&, const DriveArgs&, DriveAnswer&);
void load(Driver&, const DriveArgs&, DriveAnswer&);
void time(Driver&, const DriveArgs&, DriveAnswer&);
void ads(Driver&, const DriveArgs&, DriveAnswer&);
void screenshot(Driver&, const DriveArgs&, DriveAnswer&);
void quit(Driver&, const DriveArgs&, DriveAnswer&);

// Input, queued for the input step (drive_input_commands.cpp).
void key(Driver&, const DriveArgs&, DriveAnswer&);
void jump(Driver&, const DriveArgs&, DriveAnswer&);
void move(Driver&, const DriveArgs&, DriveAnswer&);
void click(Driver&, const DriveArgs&, DriveAnswer&);
void tap(Driver&, const DriveArgs&, DriveAnswer&);
void pointer(Driver&, const DriveArgs&, DriveAnswer&);

// Every command above by its name.
const std::map<std::string, Command>& builtin_commands();

}  // namespace drive
}  // namespace platform
