/*
 * Drives a running game through commands given as lines of JSON. Driver::handle parses a line,
 * finds the handler named by "cmd" in a table and returns the answer as a string; helpers and
 * handlers give up by throwing DriveError, which handle turns into an error answer. References in
 * a command are first resolved to a component or object of the current scene, then read or acted
 * on. Key, jump and move input and scene loads are only noted in the Engine, so they need a later
 * "step" to take effect. A screenshot file is opened, written, then finished or discarded.
 */
#include "platform/host/drive.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "platform/core/class_info.h"
#include "platform/host/engine.h"
#include "platform/services/saved_keys.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"

namespace platform {

using nlohmann::json;

namespace {

// Not derived from std::exception, so handle needs a catch clause of its own for it. The message
// becomes the "error" text of the answer unchanged.
struct DriveError {
    std::string message;
};

json vec(const Vec3& v) { return json::array({v.x, v.y, v.z}); }

// "Class.field" or "Class.field[i]".
struct FieldRef {
    // Borrowed from the scene: a FieldRef is resolved and used within one command and must not be
    // kept across frames, since a scene load clears the objects.
    Component* comp = nullptr;
    const FieldInfo* field = nullptr;
    // -1 means no [i] was given. For an array, field_value then answers with the whole array or
    // its size, while object_of insists on an index.
    int index = -1;
};

// Prefers a live component and falls back to one that is not live, so inactive parts of the scene
// can still be read. With several components of the class, the caller gets whichever one find_any
// returns.
Component* component_of(Scene& scene, const std::string& cls) {
    const ClassInfo* info = scene.registry().find(cls);
    if (!info) throw DriveError{"unknown component class '" + cls + "'"};
    Component* c = scene.find_any(*info, true);
    if (!c) c = scene.find_any(*info, false);
    if (!c) throw DriveError{"no " + cls + " in the scene"};
    return c;
}

// Splits at the first dot, then cuts off the index. "Door.slots[2]" gives class "Door" and name
// "slots[2]"; the bracket is at 5 and its close at 7, so the index is 2 and the name becomes
// "slots".
FieldRef field_ref(Scene& scene, const std::string& ref) {
    const auto dot = ref.find('.');
    if (dot == std::string::npos) throw DriveError{"reference '" + ref + "' must be Class.field or path:A/B"};
    FieldRef r;
    r.comp = component_of(scene, ref.substr(0, dot));
    std::string name = ref.substr(dot + 1);
    if (const auto br = name.find('['); br != std::string::npos) {
        const auto close = name.find(']', br);
        if (close == std::string::npos) throw DriveError{"reference '" + ref + "': missing ]"};
        try {
            // stoi throws both for text that is no number and for one too large for an int; the
            // catch gives both the same answer.
            r.index = std::stoi(name.substr(br + 1, close - br - 1));
        } catch (...) {
            throw DriveError{"reference '" + ref + "': index is not a number"};
        }
        name = name.substr(0, br);
    }
    r.field = r.comp->class_info().field(name);
    if (!r.field) throw DriveError{r.comp->class_info().name + " has no field '" + name + "'"};
    return r;
}

// Resolves a reference to one object: "path:A/B" goes straight to the scene, and a field reference
// follows what the field points to. The result is never null, because an empty reference throws.
SceneObject* object_of(Scene& scene, const std::string& ref) {
    if (ref.rfind("path:", 0) == 0) {
        SceneObject* o = scene.find_path(ref.substr(5));
        if (!o) throw DriveError{"no object at '" + ref.substr(5) + "'"};
        return o;
    }
    FieldRef r = field_ref(scene, ref);
    // An untyped pointer to the field's storage. The field's kind alone says what it really is, so
    // each cast below must match its case label.
    void* slot = r.field->access(*r.comp);
    auto need_index = [&](std::size_t n) {
        // The sign is tested before the cast: -1 as a size_t would be a huge number and be
        // reported as out of range instead of missing.
        if (r.index < 0) throw DriveError{"'" + ref + "' is an array: give an index"};
        if (static_cast<std::size_t>(r.index) >= n)
            throw DriveError{"'" + ref + "': index out of range (" + std::to_string(n) + " entries)"};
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
            // A component reference stands for the object that carries the component, so "get" and
            // "click" can use it like an object reference.
            Component* c = static_cast<ComponentRefBase*>(slot)->base();
            o = c ? &c->object() : nullptr;
            break;
        }
        case FieldKind::ComponentArray: {
            need_index(r.field->array_size(slot));
            Component* c = r.field->array_at(slot, static_cast<std::size_t>(r.index)).base();
            o = c ? &c->object() : nullptr;
            break;
        }
        default: throw DriveError{"'" + ref + "' is not a reference field"};
    }
    if (!o) throw DriveError{"'" + ref + "' is empty"};
    return o;
}

// Reads a field as JSON, using ref only for error texts. Unlike object_of, an empty object
// reference is no error here: it is answered as null, so a caller can test for it.
json field_value(const FieldRef& r, const std::string& ref) {
    void* slot = r.field->access(*r.comp);
    auto idx = [&](std::size_t n) -> std::size_t {
        // With 3 entries the message offers 0 to 2. The test of n keeps n - 1 from wrapping round
        // to a huge number when the array is empty.
        if (r.index < 0 || static_cast<std::size_t>(r.index) >= n)
            throw DriveError{"'" + ref + "': give an index from 0 to " + std::to_string(n ? n - 1 : 0)};
        return static_cast<std::size_t>(r.index);
    };
    switch (r.field->kind) {
        case FieldKind::Bool: return *static_cast<bool*>(slot);
        case FieldKind::Int:
        case FieldKind::Enum: return *static_cast<int*>(slot);
        case FieldKind::Float: return *static_cast<float*>(slot);
        case FieldKind::String: return *static_cast<std::string*>(slot);
        case FieldKind::Vec3: return vec(*static_cast<Vec3*>(slot));
        case FieldKind::IntArray: {
            auto& v = *static_cast<std::vector<int>*>(slot);
            if (r.index < 0) return v;
            return v[idx(v.size())];
        }
        case FieldKind::StringArray: {
            auto& v = *static_cast<std::vector<std::string>*>(slot);
            if (r.index < 0) return v;
            return v[idx(v.size())];
        }
        case FieldKind::Object: {
            SceneObject* o = static_cast<ObjectRef*>(slot)->get();
            return o ? json(o->path()) : json(nullptr);
        }
        case FieldKind::ObjectArray: {
            auto& v = *static_cast<std::vector<ObjectRef>*>(slot);
            // Without an index only the number of entries is given, not their paths, unlike the
            // number and text arrays above.
            if (r.index < 0) return v.size();
            SceneObject* o = v[idx(v.size())].get();
            return o ? json(o->path()) : json(nullptr);
        }
        default: throw DriveError{"'" + ref + "' is not a number, flag or text field"};
    }
}

// Lists buttons in scene order, including ones that are not live or not interactable; callers must
// filter. The pointers are borrowed from the scene.
std::vector<Button*> buttons(Scene& scene) {
    std::vector<Button*> out;
    for (auto& o : scene.objects()) {
        if (auto* b = o->get<Button>()) out.push_back(b);
    }
    return out;
}

// The key is looked for first because operator[] on a const json must not be used with a missing
// key.
std::string text_of(const json& j, const char* key) {
    if (!j.contains(key) || !j[key].is_string()) throw DriveError{std::string("'") + key + "' must be a text"};
    return j[key].get<std::string>();
}

// The protocol's own commands read and write JSON; added ones see the line
// through DriveArgs and answer through DriveAnswer.
DriveArgs args_of(const std::string& cmd, const std::string& line, const json& j) {
    DriveArgs args(cmd, line);
    for (const auto& [name, v] : j.items()) {
        if (v.is_boolean()) {
            // The order of the tests matters: is_number_integer is also true for unsigned values,
            // so those above LLONG_MAX must be caught before it. 18446744073709551615 does not fit
            // a long long and is passed on as a double of about 1.8e19.
            args.set(name, v.get<bool>());
        } else if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)) {
            args.set(name, v.get<double>());
        } else if (v.is_number_integer()) {
            args.set(name, v.get<long long>());
        } else if (v.is_number()) {
            args.set(name, v.get<double>());
        } else if (v.is_string()) {
            args.set(name, DriveArgs::Value(v.get<std::string>()));
        } else {
            // Null, arrays and nested objects have no typed form here, but the name is still set,
            // so a command can tell such a value from an absent one.
            args.set(name, DriveArgs::Value(DriveArgs::Other{}));
        }
    }
    return args;
}

// An answer is one line of UTF-8 JSON whatever it carries: a byte that is not
// UTF-8 (echoed from the line in an error, a key name in the saves, a line of
// the game's log) is written as U+FFFD instead of failing the answer.
std::string answer_line(const json& answer) { return answer.dump(-1, ' ', false, json::error_handler_t::replace); }

// A line a command wrote itself, with every byte that does not belong to a
// well-formed UTF-8 sequence (a stray continuation byte, a cut or overlong
// sequence, a surrogate, past U+10FFFF) replaced by U+FFFD.
std::string utf8_or_replaced(const std::string& line) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    std::string out;
    std::size_t copied = 0;  // line[copied, i) is well formed and not yet in `out`
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        std::size_t len = 0;
        // Four lead bytes narrow this range. After 0xE0, 9F BF would spell U+07FF, which fits in
        // two bytes; after 0xED, A0 80 would be the surrogate U+D800; after 0xF0, 8F BF BF would
        // be U+FFFF, which fits in three; after 0xF4, 90 80 80 would be 0x110000.
        unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
        // The length stays 0 for 0x80 to 0xC1 and above 0xF4, which cannot start a character; 0xC0
        // and 0xC1 could only begin overlong forms.
        if (b < 0x80) len = 1;
        else if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        }
        // The length is checked against the end of the line before the loop reads the following
        // bytes, so a sequence cut off at the end is never read past.
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            const unsigned c = p[i + k];
            ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        }
        if (ok) {
            i += len;
            continue;
        }
        // Only the one bad byte is replaced, and scanning goes on right after it. For 'a', 0xFF,
        // 'b' this appends "a" and the replacement at i = 1, sets copied and i to 2, and leaves
        // "b" for the append after the loop.
        out.append(line, copied, i - copied);
        out += "\xEF\xBF\xBD";
        copied = ++i;
    }
    // A replacement moves copied to at least 1, so 0 means that nothing was replaced and the line
    // can go back unchanged.
    if (copied == 0) return line;
    out.append(line, copied, n - copied);
    return out;
}

// An error replaces the whole answer and drops the fields set beside it; otherwise the fields are
// added to the {"ok":true} already there.
void write_answer(const DriveAnswer& a, json& answer) {
    if (a.error()) {
        answer = {{"ok", false}, {"error", *a.error()}};
        return;
    }
    // A named entry, not a structured binding: clang 14 cannot capture one in the lambda.
    for (const auto& field : a.fields())
        std::visit([&](const auto& v) { answer[field.first] = v; }, field.second);
}

}  // namespace

// ---------------------------------------------------------------------------
// Screenshot files.

ScreenshotFile::ScreenshotFile(ScreenshotFile&& o) noexcept
    : dir_(std::exchange(o.dir_, -1)),
      fd_(std::exchange(o.fd_, -1)),
      name_(std::move(o.name_)),
      path_(std::move(o.path_)),
      error_(std::move(o.error_)) {}

// Releases the descriptors only. A file that was neither finished nor discarded stays on disk as
// far as it was written.
ScreenshotFile::~ScreenshotFile() { close_all(); }

// Can be called repeatedly: the descriptors are set to -1, so a number the system has since given
// to another file is not closed.
void ScreenshotFile::close_all() {
    if (fd_ >= 0) ::close(fd_);
    if (dir_ >= 0) ::close(dir_);
    fd_ = dir_ = -1;
}

// Opens an emptied regular file inside the folder, or returns an object with no open descriptors
// and the reason in error_. The name is judged first, then the folder, then the entry itself, and
// the contents are touched last.
ScreenshotFile ScreenshotFile::open(const std::string& folder_given, const std::string& file) {
    ScreenshotFile f;
    const std::string folder = folder_given.empty() ? "." : folder_given;
    auto refuse = [&](const std::string& why) {
        f.close_all();
        f.error_ = "screenshot '" + file + "' refused: " + why;
        return std::move(f);
    };
    // The error number is passed in by value because close_all runs before it is turned into text,
    // and a close may overwrite errno.
    auto fail = [&](const std::string& what, int err) {
        f.close_all();
        f.error_ = "screenshot '" + file + "': cannot " + what + ": " + std::strerror(err);
        return std::move(f);
    };
    const std::string where = "the screenshot folder " + folder;
    // The system calls below take C strings, which end at a NUL: "x", NUL, ".png" would pass the
    // test of the ending but name the file "x".
    if (file.find('\0') != std::string::npos) return refuse("a file name holds no NUL");
    // An absolute path may name a file straight in the folder; its folder part
    // is compared with the folder itself, not as text.
    std::string name = file, parent;
    // "/a/b/shot.png" splits into parent "/a/b" and name "shot.png"; "/shot.png" needs the special
    // case, as its parent would otherwise be empty and look like a relative name.
    if (!file.empty() && file[0] == '/') {
        const auto slash = file.rfind('/');
        parent = slash == 0 ? "/" : file.substr(0, slash);
        name = file.substr(slash + 1);
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return refuse(parent.empty() ? "give a plain file name (no '/' or '..'), written in " + where
                                     : "an absolute path must name a file in " + where);
    // The ending is compared in lower case, so "A.PNG" passes. A name must be longer than 4
    // characters, so ".png" alone gives an empty tail and is refused.
    auto lower_tail = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
    std::transform(lower_tail.begin(), lower_tail.end(), lower_tail.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (lower_tail != ".png") return refuse("a screenshot is a PNG: the name must end in .png");

    // The folder is held open, and the file is later examined, opened and removed relative to this
    // descriptor. Renaming the folder meanwhile cannot lead those steps elsewhere.
    f.dir_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a missing folder is created. The result of create_directories is not looked at, because
    // the second open fails and supplies the reason if it did not work.
    if (f.dir_ < 0 && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        f.dir_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (f.dir_ < 0) return fail("open " + where, errno);
    struct stat st {};
    if (!parent.empty()) {
        struct stat dir_st {};
        if (::fstat(f.dir_, &dir_st) != 0) return fail("read " + where, errno);
        // Equal device and inode numbers mean the same folder, so a parent spelled with ".." or
        // reached through a link is still accepted.
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != dir_st.st_dev || st.st_ino != dir_st.st_ino)
            return refuse("an absolute path must name a file in " + where);
    }
    f.name_ = name;
    f.path_ = (folder == "/" ? "" : folder) + "/" + name;
    // Looks at the entry before opening it, since merely opening a device or pipe can have
    // effects. A name that does not exist yet passes on and is created below.
    if (::fstatat(f.dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return refuse(f.path_ + " is a symbolic link");
        if (!S_ISREG(st.st_mode)) return refuse(f.path_ + " is not a regular file");
    }
    // O_NOFOLLOW: a link put there since is not followed either; O_NONBLOCK:
    // nor does a pipe put there hold the game up.
    f.fd_ = ::openat(f.dir_, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (f.fd_ < 0) {
        // ELOOP is how openat reports that O_NOFOLLOW met a link as the last part of the name.
        if (errno == ELOOP) return refuse(f.path_ + " is a symbolic link");
        return fail("write " + f.path_, errno);
    }
    // The type is checked again on the open descriptor, as the entry may have been exchanged
    // between fstatat and openat.
    if (::fstat(f.fd_, &st) != 0) return fail("write " + f.path_, errno);
    if (!S_ISREG(st.st_mode)) return refuse(f.path_ + " is not a regular file");
    if (st.st_nlink > 1) return refuse(f.path_ + " has other names (hard links) that a screenshot would overwrite");
    // Emptied here and not by O_TRUNC in the open, so that a file refused by the checks above
    // keeps its contents.
    if (::ftruncate(f.fd_, 0) != 0) return fail("write " + f.path_, errno);
    // O_NONBLOCK was wanted for the open alone; whoever writes to the descriptor gets ordinary
    // blocking writes.
    const int flags = ::fcntl(f.fd_, F_GETFL);
    if (flags >= 0) ::fcntl(f.fd_, F_SETFL, flags & ~O_NONBLOCK);
    return f;
}

// Closes the file and reports whether that worked, since some write errors come up only at close.
// Returns false if no file is open, so a second call fails too.
bool ScreenshotFile::finish() {
    if (fd_ < 0) return false;
    // The member is cleared before the close, so that close_all does not close the same number
    // again when the close fails.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        close_all();
        return false;
    }
    close_all();
    return true;
}

// Removes the file only while it is still open, so a call after finish leaves a completed
// screenshot alone.
void ScreenshotFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        if (dir_ >= 0) ::unlinkat(dir_, name_.c_str(), 0);
    }
    close_all();
}

// One handler per command name: the parsed line in, the answer (already
// {"ok":true}) to fill in. A DriveError thrown is answered as the error; a
// handler that returns a line of its own sets `whole_line`.
struct Driver::Table {
    // Holds references to locals of handle, so a handler must not keep a Call or anything it
    // refers to after returning.
    struct Call {
        const std::string& cmd;
        const std::string& line;
        const json& j;
        json& answer;
        std::optional<std::string>& whole_line;
    };
    std::map<std::string, std::function<void(const Call&)>> handlers;
};

// Fills the table with the built-in commands. The handlers capture this, so they are valid only
// while the Driver lives at the same address.
Driver::Driver(Engine& engine) : engine_(engine), table_(std::make_unique<Table>()) {
    using Call = Table::Call;
    auto& t = table_->handlers;
    // Copied into the handler that uses it, because this local is gone once the constructor
    // returns.
    auto check_failed = [this] {
        if (engine_.failed()) throw DriveError{std::string("the game stopped: ") + engine_.failed()->what()};
    };
    t["step"] = [this, check_failed](const Call& c) {
        const json& j = c.j;
        check_failed();
        long frames = 1;
        if (j.contains("frames")) {
            if (!j["frames"].is_number_integer() || j["frames"].get<long>() < 0)
                throw DriveError{"'frames' must be a whole number of frames"};
            frames = j["frames"].get<long>();
        } else if (j.contains("seconds")) {
            if (!j["seconds"].is_number() || j["seconds"].get<double>() < 0)
                throw DriveError{"'seconds' must be a number of seconds"};
            // Time is rounded to the nearest frame: with a frame_dt of 0.02, 0.5 seconds gives 25
            // frames. "frames" wins when both keys are present, and with neither one frame is run.
            frames = std::lround(j["seconds"].get<double>() / engine_.options().frame_dt);
        }
        if (frames > 10'000'000) throw DriveError{"too many frames in one step"};
        // May stop early on a failure or a quit request. A failure is then thrown by the second
        // check, while a quit still answers ok, with the frame actually reached.
        for (long i = 0; i < frames && !engine_.failed() && !engine_.quit_requested(); ++i) engine_.frame();
        check_failed();
        c.answer["frame"] = engine_.scene().clock().frame;
        c.answer["clock"] = engine_.scene().clock().time;
    };
    t["get"] = [this](const Call& c) {
        SceneObject* o = object_of(engine_.scene(), text_of(c.j, "ref"));
        c.answer["path"] = o->path();
        c.answer["active_self"] = o->active_self();
        c.answer["live"] = o->live();
        c.answer["position"] = vec(o->position());
        c.answer["local_position"] = vec(o->local_position());
        c.answer["euler"] = vec(o->euler());
    };
    t["field"] = [this](const Call& c) {
        const std::string ref = text_of(c.j, "ref");
        c.answer["value"] = field_value(field_ref(engine_.scene(), ref), ref);
    };
    t["click"] = [this](const Call& c) {
        const json& j = c.j;
        Scene& scene = engine_.scene();
        Button* pressed = nullptr;
        if (j.contains("ref")) {
            SceneObject* o = object_of(scene, text_of(j, "ref"));
            Button* b = o->get<Button>();
            if (!b) throw DriveError{"'" + o->path() + "' has no button"};
            // Naming a button directly gives a separate error for each reason it cannot be
            // pressed; the search by handler below just passes over such buttons.
            if (!o->live()) throw DriveError{"button '" + o->path() + "' is not live"};
            if (!b->interactable) throw DriveError{"button '" + o->path() + "' is not interactable"};
            pressed = b;
        } else {
            const std::string handler = text_of(j, "handler");
            int arg = 0;
            const bool with_arg = j.contains("arg");
            if (with_arg) {
                if (!j["arg"].is_number_integer()) throw DriveError{"'arg' must be an integer"};
                arg = j["arg"].get<int>();
            }
            for (Button* b : buttons(scene)) {
                // Null is passed when no "arg" was given, which keeps a missing argument apart
                // from an argument of 0. The first match in scene order is pressed.
                if (b->live() && b->interactable && b->binds(handler, with_arg ? &arg : nullptr)) {
                    pressed = b;
                    break;
                }
            }
            if (!pressed) throw DriveError{"no live, interactable button bound to " + handler};
        }
        pressed->press();
        c.answer["pressed"] = pressed->object().path();
    };
    t["call"] = [this](const Call& c) {
        const json& j = c.j;
        Component* comp = component_of(engine_.scene(), text_of(j, "ref"));
        const std::string op = text_of(j, "op");
        int arg = 0;
        if (j.contains("arg")) {
            if (!j["arg"].is_number_integer()) throw DriveError{"'arg' must be an integer"};
            arg = j["arg"].get<int>();
        }
        // The operation is looked up in the class first, so an unknown name is answered as an
        // error before anything is called.
        if (!comp->class_info().op(op)) throw DriveError{comp->class_info().name + " has no operation '" + op + "'"};
        comp->call(op, arg);
    };
    // Only recorded here: the next frame presses the buttons bound to the key and then ends the
    // input, so "key" must come before the "step" meant to see it.
    t["key"] = [this](const Call& c) { engine_.input().went_down.insert(text_of(c.j, "key")); };
    auto character_live = [this] {
        const ClassInfo* ch = engine_.scene().registry().find("ThirdPersonCharacter");
        if (!ch || !engine_.scene().find_any(*ch, true)) throw DriveError{"not available: no player character is live"};
    };
    t["jump"] = [this, character_live](const Call&) {
        character_live();
        engine_.input().jump = true;
    };
    t["move"] = [this, character_live](const Call& c) {
        const json& j = c.j;
        character_live();
        if (!j.contains("x") || !j.contains("y") || !j["x"].is_number() || !j["y"].is_number())
            throw DriveError{"'x' and 'y' must be numbers"};
        // Out-of-range values are limited, not refused: an x of 3 becomes 1.
        engine_.input().move_x = std::clamp(j["x"].get<float>(), -1.0f, 1.0f);
        engine_.input().move_y = std::clamp(j["y"].get<float>(), -1.0f, 1.0f);
    };
    t["keys"] = [this](const Call& c) { c.answer["keys"] = engine_.keys().all(); };
    t["set_key"] = [this](const Call& c) {
        const std::string key = text_of(c.j, "key");
        if (!c.j.contains("value") || !c.j["value"].is_number_integer()) throw DriveError{"'value' must be an integer"};
        engine_.keys().set(key, c.j["value"].get<int>());
        // A write the save file refused is kept for this run only: it is not
        // acknowledged, so a caller never counts it as saved.
        if (!engine_.keys_saved())
            throw DriveError{"'" + key + "' is kept for this run but not saved: the save file refuses writes (see the log)"};
    };
    t["record"] = [this](const Call& c) {
        const auto r = engine_.keys().record(text_of(c.j, "key"));
        c.answer["found"] = r.has_value();
        // A missing record is not an error: the answer is ok with "found" false and has no "value"
        // or "samples".
        if (!r) return;
        c.answer["value"] = r->value;
        c.answer["samples"] = r->samples;
    };
    t["set_record"] = [this](const Call& c) {
        const std::string key = text_of(c.j, "key");
        if (!c.j.contains("value") || !c.j["value"].is_number()) throw DriveError{"'value' must be a number"};
        SavedRecord r;
        // The value stays a double while samples are narrowed to float. The record is complete
        // before set_record, so a bad sample leaves the stored record as it was.
        r.value = c.j["value"].get<double>();
        if (c.j.contains("samples")) {
            const json& s = c.j["samples"];
            if (!s.is_array()) throw DriveError{"'samples' must be an array of numbers"};
            for (const json& v : s) {
                if (!v.is_number()) throw DriveError{"'samples' must be an array of numbers"};
                r.samples.push_back(v.get<float>());
            }
        }
        if (!engine_.keys().set_record(key, r)) throw DriveError{"'" + key + "': a record's numbers must be finite"};
        if (!engine_.keys_saved())
            throw DriveError{"'" + key + "' is kept for this run but not saved: the save file refuses writes (see the log)"};
    };
    // Takes the lines out with take_new, so reading the log also affects what the next "log"
    // command gets.
    t["log"] = [this](const Call& c) { c.answer["lines"] = engine_.log().take_new(); };
    t["tagged"] = [this](const Call& c) {
        const auto objs = engine_.scene().tagged(text_of(c.j, "tag"));
        json paths = json::array();
        for (SceneObject* o : objs) paths.push_back(o->path());
        c.answer["count"] = objs.size();
        c.answer["paths"] = paths;
    };
    // What a monkey test (scripts/soak.sh) reads: the buttons it may press,
    // and how many objects the scene holds, to see that they do not pile up.
    t["buttons"] = [this](const Call& c) {
        json paths = json::array();
        for (Button* b : buttons(engine_.scene()))
            if (b->live() && b->interactable && !b->object().destroyed()) paths.push_back(b->object().path());
        c.answer["count"] = paths.size();
        c.answer["paths"] = std::move(paths);
    };
    // "count" includes objects that are not live, and "roots" counts those without a parent, live
    // or not.
    t["objects"] = [this](const Call& c) {
        const Scene& scene = engine_.scene();
        std::size_t live = 0, roots = 0;
        for (const auto& o : scene.objects()) {
            if (o->live()) ++live;
            if (!o->parent()) ++roots;
        }
        c.answer["count"] = scene.objects().size();
        c.answer["live"] = live;
        c.answer["roots"] = roots;
    };
    // Asks for the load and answers at once. The next frame still runs the old scene while the
    // file is read, and the one after starts with the new scene, so a caller needs a step of 2
    // frames to see it.
    t["load"] = [this](const Call& c) {
        const std::string name = text_of(c.j, "scene");
        // Checked here although Engine::load_scene checks names too: that one only writes to the
        // log, and the caller would be told ok.
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
            name.find('\0') != std::string::npos)
            throw DriveError{"'" + name + "' is not a scene name"};
        std::error_code ec;
        // A missing file must be caught now: found later in Engine::frame, it would stop the game
        // for good instead of failing this one command.
        if (!std::filesystem::is_regular_file(engine_.scene_path(name), ec))
            throw DriveError{"no scene '" + name + "' (" + engine_.scene_path(name) + ")"};
        engine_.load_scene(name);
    };
    t["time"] = [this](const Call& c) {
        const auto& clock = engine_.scene().clock();
        c.answer["time_scale"] = clock.time_scale;
        c.answer["clock"] = clock.time;
        c.answer["frame"] = clock.frame;
    };
    t["ads"] = [this](const Call& c) {
        if (!ad_calls) throw DriveError{"not available: no local advertising SDK in this run"};
        c.answer["calls"] = ad_calls();
    };
    t["screenshot"] = [this](const Call& c) {
        if (!screenshot) throw DriveError{"not available: screenshots need a window (run without --headless)"};
        const std::string file = text_of(c.j, "file");
        ScreenshotFile out = ScreenshotFile::open(shots_dir, file);
        if (!out) throw DriveError{out.error()};
        std::string err;
        // When the picture cannot be made, the emptied or half-written file is removed, so it
        // cannot be mistaken for a screenshot.
        if (!screenshot(out.fd(), &err)) {
            out.discard();
            throw DriveError{"screenshot '" + file + "' failed: " + err};
        }
        if (!out.finish()) throw DriveError{"screenshot '" + file + "' failed: " + out.error()};
    };
    // Sets a flag and nothing more, so this command still gets its answer.
    t["quit"] = [this](const Call&) { quit_ = true; };
}

Driver::~Driver() = default;

// A command with a name already in the table replaces that handler, built-in ones included. The
// wrapper converts the JSON to DriveArgs on the way in and the DriveAnswer back on the way out.
void Driver::add_command(const std::string& name, DriveCommand command) {
    table_->handlers[name] = [command = std::move(command)](const Table::Call& c) {
        DriveAnswer a;
        command(args_of(c.cmd, c.line, c.j), a);
        if (a.given_line()) c.whole_line = *a.given_line();
        else write_answer(a, c.answer);
    };
}

bool Driver::has_command(const std::string& name) const { return table_->handlers.count(name) != 0; }

// Turns one line into one answer and lets no exception from a command out. Parse errors become
// DriveError so that they get their own wording.
std::string Driver::handle(const std::string& line) {
    json answer = {{"ok", true}};
    std::optional<std::string> whole_line;
    try {
        json j;
        try {
            j = json::parse(line);
        } catch (const json::parse_error& e) {
            throw DriveError{std::string("not a JSON line: ") + e.what()};
        }
        if (!j.is_object()) throw DriveError{"a command is a JSON object"};
        const std::string cmd = text_of(j, "cmd");
        const auto it = table_->handlers.find(cmd);
        if (it == table_->handlers.end()) throw DriveError{"unknown command '" + cmd + "'"};
        it->second(Table::Call{cmd, line, j, answer, whole_line});
    } catch (const DriveError& e) {
        // The answer is assigned afresh, so fields a handler had filled in before it threw do not
        // appear beside the error; a line of its own is dropped as well.
        answer = {{"ok", false}, {"error", e.message}};
        whole_line.reset();
    } catch (const std::exception& e) {
        answer = {{"ok", false}, {"error", e.what()}};
        whole_line.reset();
    } catch (...) {
        answer = {{"ok", false}, {"error", "the command failed with an error that says nothing"}};
        whole_line.reset();
    }
    return whole_line ? utf8_or_replaced(*whole_line) : answer_line(answer);
}

}  // namespace platform
