/*
 * Checks how JSON scene text becomes live objects and how faulty text is reported. Text goes
 * through SceneDescription::parse or read, which can throw SceneFileError, and, where a scene is
 * needed, on to validate or instantiate against a TestWorld in which the Wiring component was
 * registered first. Faulty inputs form a table of BadCase rows run through one parameterized test,
 * with helpers that write text too deep or too large to spell out by hand. Further tests write
 * real files to a temporary directory to exercise includes, press a bound button, and hold the
 * shipped scenes to a fraction of the loader's limits.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/scene_file.h"
#include "platform/ui/widgets.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

// A component whose fields cover numbers, an enumeration, arrays, a vector and references, so one
// class serves nearly all the error cases. The strings given in describe() are the keys the JSON
// uses and the error texts quote, so renaming one means changing the cases too.
class Wiring : public Component {
public:
    // Numbers are accepted as well as names, but must fit an int. One case writes 4294967296,
    // which is 2^32: cut to 32 bits it would pass for 0 (Left), so the case expects a range error.
    enum class Lane : int { Left, Right };
    int count = 0;
    Lane lane = Lane::Left;
    std::vector<int> lanes;
    float speed = 1;
    bool flag = false;
    std::string label;
    Vec3 where{};
    ObjectRef target;
    // Unlike `target`, this may not stay empty. That is why the error cases set "must": "Goal"
    // even when they test another field: without it a second error would join the one expected.
    ObjectRef must;
    std::vector<ObjectRef> cards;
    std::vector<ObjectRef> locks;
    // Typed to a component, though the JSON names an object: "R2" resolves to the Wiring on R2. An
    // object that exists but carries no Wiring is an error of its own, tested with Goal.
    Ref<Wiring> peer;
    void Poke() { ++count; }
    static void describe(Describer<Wiring>& d) {
        d.field("count", &Wiring::count);
        d.field("lane", &Wiring::lane);
        d.field("lanes", &Wiring::lanes);
        d.field("speed", &Wiring::speed);
        d.field("flag", &Wiring::flag);
        d.field("label", &Wiring::label);
        d.field("where", &Wiring::where);
        d.field("target", &Wiring::target);
        d.field("must", &Wiring::must).require();
        // Sharing the index name "course" ties `cards` and `locks` together: their lengths must
        // match. A case that breaks an entry of one therefore fills the other to the same length,
        // or the mismatch would be reported as well.
        d.field("cards", &Wiring::cards).indexed_by("course");
        d.field("locks", &Wiring::locks).indexed_by("course");
        d.field("peer", &Wiring::peer);
        // Makes the method reachable from a button as "Wiring.Poke", the registered class name and
        // this name joined by a dot.
        d.op("Poke", &Wiring::Poke);
    }
};

struct SceneFileTest : ::testing::Test {
    TestWorld w;
    // Registration has to come before any text is validated or instantiated, since "type":
    // "Wiring" is looked up by this name and an unregistered one is reported as an unknown
    // component.
    SceneFileTest() { w.add_class<Wiring>("Wiring"); }

    // Gathers errors from both stages into one list: parse throws on text it cannot accept, while
    // validate returns what it finds wrong against the scene's registered classes. Tests can then
    // expect an error without knowing which stage found it. An empty list means the text is good.
    std::vector<std::string> errors_of(const std::string& text) {
        try {
            SceneDescription d = SceneDescription::parse(text, "test.json");
            return d.validate(*w.scene);
        } catch (const SceneFileError& e) {
            return e.errors();
        }
    }
};

// Instances merge with their template instead of replacing it: components match by type, children
// by name, and keys left out keep the template's values. R1 names R2 as its peer before R2 appears
// in the file, so references have to be resolved after the objects are built.
TEST_F(SceneFileTest, TemplatesExpandWithOverridesAndLocalReferences) {
    const char* text = R"({
      "templates": {
        "Racer": { "name": "Racer", "tag": "Racer",
                   "components": [ { "type": "Wiring", "speed": 2.5, "must": "~/Body", "target": "./Body" } ],
                   "children": [ { "name": "Body", "position": [0, 1, 0] } ] }
      },
      "objects": [
        { "name": "Goal" },
        { "name": "R1", "template": "Racer", "position": [5, 0, 0],
          "components": [ { "type": "Wiring", "count": 3, "peer": "R2" } ],
          "children": [ { "name": "Body", "active": false } ] },
        { "name": "R2", "template": "Racer", "components": [ { "type": "Wiring", "target": "Goal" } ] }
      ]
    })";
    SceneDescription d = SceneDescription::parse(text, "test.json");
    auto roots = d.instantiate(*w.scene);
    // Goal, R1 and R2; a template makes no object until something uses it.
    ASSERT_EQ(roots.size(), 3u);
    SceneObject* r1 = w.scene->find_path("R1");
    SceneObject* r2 = w.scene->find_path("R2");
    ASSERT_TRUE(r1 && r2);
    auto* a = r1->get<Wiring>();
    EXPECT_EQ(r1->tag(), "Racer");
    // The speed comes from the template and the count from the instance, both in the same Wiring:
    // the instance's entry did not add a second component.
    EXPECT_FLOAT_EQ(a->speed, 2.5f);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->must.get(), r1->find_child("Body"));
    EXPECT_EQ(a->target.get(), r1->find_child("Body"));
    EXPECT_EQ(a->peer.get(), r2->get<Wiring>());
    EXPECT_FALSE(r1->find_child("Body")->active_self());
    // The Body's own position from the template is (0, 1, 0); under R1 at (5, 0, 0) it ends up at
    // (5, 1, 0) in the world. The instance's "active": false left that position alone.
    EXPECT_EQ(r1->find_child("Body")->position(), (Vec3{5, 1, 0}));
    EXPECT_EQ(r2->get<Wiring>()->target.get(), w.scene->find_path("Goal"));
    // Only `target` was overridden in R2. `must` still follows the template's "~/Body", which each
    // instance resolves to its own Body and not to R1's.
    EXPECT_EQ(r2->get<Wiring>()->must.get(), r2->find_child("Body"));
}

// One faulty scene and the error it must give. `what` also becomes the test's name, so it has to
// stay unique even after its punctuation is turned into underscores.
struct BadCase {
    BadCase(std::string w, std::string o, std::string e, std::string t = "")
        : what(std::move(w)), objects(std::move(o)), expect(std::move(e)), templates(std::move(t)) {}
    std::string what;
    std::string objects;    // the "objects" array
    std::string expect;     // a piece of the one error expected
    std::string templates;  // the "templates" object, if any
};
// GoogleTest finds this through the argument's namespace, so it must sit in the same one as
// BadCase. Failures then show the short description in place of the whole JSON text.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

// `levels` objects each the only child of the one before: A/A/A/...
std::string nested_objects(int levels, const std::string& leaf = R"({"name": "Leaf"})") {
    std::string s;
    // Two levels give A, A, Leaf: the leaf comes on top of `levels`, so the text holds levels + 1
    // objects. Another leaf can be passed in, which lets a template instance sit at the bottom.
    for (int i = 0; i < levels; ++i) s += R"({"name": "A", "children": [)";
    s += leaf;
    for (int i = 0; i < levels; ++i) s += "]}";
    return s;
}

// A field value of arrays in arrays, `levels` deep.
std::string nested_value(int levels) {
    // Two levels write "lanes": [[]], the innermost array being empty. The text must keep starting
    // with {"name": "A": the case of a deep value in a template swaps the character at index 10,
    // the A, for a D.
    return R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "lanes": )" + std::string(levels, '[') +
           std::string(levels, ']') + "}]}";
}

// T0 .. T<n>: each template made of templates of the one before.
std::string template_chain(int n) {
    // T0 stands alone and ends the chain, so T40 takes 40 steps to reach it. No template repeats
    // on the way, which separates this from a template that uses itself.
    std::string s = R"("T0": {"name": "T0"})";
    for (int i = 1; i <= n; ++i)
        s += ", \"T" + std::to_string(i) + R"(": {"name": "T", "template": "T)" + std::to_string(i - 1) + "\"}";
    return s;
}

// A template bomb: every level holds ten instances of the level below, so
// "B8" is 10^8 objects written in a few hundred bytes.
std::string template_bomb(int levels) {
    std::string s = R"("B0": {"name": "B", "components": [{"type": "Wiring", "must": "Goal"}]})";
    for (int i = 1; i <= levels; ++i) {
        s += ", \"B" + std::to_string(i) + R"(": {"name": "B", "children": [)";
        // The ten siblings get names of their own, C0 to C9, in place of the template's "B".
        // Counting every level, B8 stands for 1 + 10 + ... + 10^8 = 111111111 objects, so the
        // loader has to stop by its count and not by building them.
        for (int c = 0; c < 10; ++c)
            s += std::string(c ? ", " : "") + R"({"name": "C)" + std::to_string(c) + R"(", "template": "B)" +
                 std::to_string(i - 1) + "\"}";
        s += "]}";
    }
    return s;
}

// Joins the fixture, with its scene and registered Wiring, to the BadCase parameter.
class SceneFileErrors : public SceneFileTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(SceneFileErrors, NameFileObjectComponentAndField) {
    const BadCase& c = GetParam();
    // Goal is put before the case's own objects so that references to it resolve. The "templates"
    // key is written only when the case has some; otherwise the text starts straight at "objects".
    const std::string text = (c.templates.empty() ? std::string("{") : R"({"templates": {)" + c.templates + "}, ") +
                             R"("objects": [ {"name": "Goal"}, )" + c.objects + "]}";
    auto errors = errors_of(text);
    // Exactly one error, since a single fault must not set off others: a required reference that
    // points nowhere is reported as dangling and not also as empty.
    ASSERT_EQ(errors.size(), 1u) << c.what << ": " << (errors.empty() ? "" : errors[0]);
    EXPECT_NE(errors[0].find(c.expect), std::string::npos) << errors[0];
    // Searching backwards from position 0 can match only at the very start, so this asks that the
    // error begins with the file's name.
    EXPECT_EQ(errors[0].rfind("test.json", 0), 0u) << errors[0];
    // Nothing was left behind in the scene.
    EXPECT_EQ(w.scene->objects().size(), 0u);
}

// The number cases climb through the types. 1e999 is past double, so the error quotes it as
// written; 1e300 fits a double but not a float; 3e9 is a whole number past int;
// 18446744073709551615 is 2^64 - 1, which would turn into -1 if cut to an int. For depth, 40
// levels of objects pass alone, but an instance of a 40-level template at the bottom takes the
// total past 64. A very deep path is shortened to eight indexes and [...].
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneFileErrors,
    ::testing::Values(
        BadCase{"unknown component", R"({"name": "A", "components": [{"type": "Nope"}]})",
                "object 'A': unknown component 'Nope'"},
        BadCase{"unknown field", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "cuont": 1}]})",
                "object 'A': component 'Wiring': unknown field 'cuont'"},
        BadCase{"wrong type", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "count": "three"}]})",
                "component 'Wiring': field 'count': expected an integer, got \"three\""},
        BadCase{"float for integer", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "count": 1.5}]})",
                "field 'count': expected an integer"},
        BadCase{"vector", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "where": [1, 2]}]})",
                "field 'where': expected [x, y, z]"},
        BadCase{"dangling reference", R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Wiring", "must": "Nowhere/X"}]}]})",
                "object 'A/B': component 'Wiring': field 'must': reference 'Nowhere/X' resolves to nothing"},
        BadCase{"dangling array entry", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "cards": ["Goal", "Gone"], "locks": ["Goal", "Goal"]}]})",
                "field 'cards[1]': reference 'Gone' resolves to nothing"},
        BadCase{"required empty", R"({"name": "A", "components": [{"type": "Wiring"}]})",
                "field 'must': required reference is empty"},
        BadCase{"component reference to an object without it", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "peer": "Goal"}]})",
                "field 'peer': object 'Goal' has no Wiring"},
        BadCase{"arrays indexed alike", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "cards": ["Goal", "Goal"], "locks": ["Goal"]}]})",
                "arrays indexed by course differ in length"},
        BadCase{"unknown template", R"({"name": "A", "template": "Missing"})", "object 'A': unknown template 'Missing'"},
        BadCase{"unknown object key", R"({"name": "A", "postion": [0, 0, 0]})", "object 'A': unknown key 'postion'"},
        BadCase{"button bound to nothing", R"({"name": "A", "components": [{"type": "Button", "click_targets": ["Goal"], "click_handlers": ["Wiring.Poke"], "click_args": [0]}]})",
                "handler 'Wiring.Poke': object 'Goal' has no Wiring"},
        BadCase{"button bound to a missing operation", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal"}, {"type": "Button", "click_targets": ["A"], "click_handlers": ["Wiring.Pokee"], "click_args": [0]}]})",
                "handler 'Wiring.Pokee': Wiring has no operation 'Pokee'"},
        BadCase{"button arrays", R"({"name": "A", "components": [{"type": "Button", "click_targets": ["Goal"], "click_handlers": [], "click_args": [0]}]})",
                "arrays indexed by click differ in length"},
        BadCase{"unknown surface pattern", R"({"name": "A", "components": [{"type": "MeshRenderer", "pattern": "zigzag"}]})",
                "object 'A': component 'MeshRenderer': field 'pattern': 'zigzag' is not a pattern"},
        // Widget placements, landscape and portrait.
        BadCase{"widget anchor outside its parent", R"({"name": "A", "components": [{"type": "Widget", "anchor_min": [0, 1.5, 0], "anchor_max": [1, 1.5, 0]}]})",
                "object 'A': component 'Widget': field 'anchor_min' / 'anchor_max': anchor y outside 0..1"},
        BadCase{"portrait anchors the wrong way round", R"({"name": "A", "components": [{"type": "Widget", "portrait_anchor_min": [1, 0, 0], "portrait_anchor_max": [0, 1, 0]}]})",
                "object 'A': component 'Widget': field 'portrait_anchor_min': x is past 'portrait_anchor_max'"},
        BadCase{"negative portrait size", R"({"name": "A", "components": [{"type": "Widget", "portrait_size": [-10, 50, 0]}]})",
                "object 'A': component 'Widget': field 'portrait_size': x is negative"},
        BadCase{"portrait pivot off the widget", R"({"name": "A", "components": [{"type": "Widget", "portrait_pivot": [0.5, 2, 0]}]})",
                "object 'A': component 'Widget': field 'portrait_pivot': y outside 0..1"},
        // Numbers past what the fields hold.
        BadCase{"number beyond double range", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "speed": 1e999}]})",
                "object 'A': component 'Wiring': field 'speed': the number 1e999 is out of range"},
        BadCase{"negative number beyond double range", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "lanes": [1, -1e400]}]})",
                "object 'A': component 'Wiring': field 'lanes[1]': the number -1e400 is out of range"},
        BadCase{"position beyond double range", R"({"name": "A", "position": [1e999, 0, 0]})",
                "object 'A': 'position[0]': the number 1e999 is out of range"},
        BadCase{"number beyond double range in a template", R"({"name": "A", "template": "T"})",
                "template 'T': object 'T/Arm': 'scale[2]': the number 2e308 is out of range",
                R"("T": {"name": "T", "children": [{"name": "Arm", "scale": [1, 1, 2e308]}]})"},
        BadCase{"position beyond float range", R"({"name": "A", "position": [0, 1e300, 0]})",
                "object 'A': 'position' must be [x, y, z] of numbers from -3.40282e+38 to 3.40282e+38"},
        BadCase{"float field beyond float range", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "speed": -1e39}]})",
                "field 'speed': expected a number from -3.40282e+38 to 3.40282e+38, got -1e+39"},
        BadCase{"vector field beyond float range", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "where": [0, 0, 1e200]}]})",
                "field 'where': expected [x, y, z] of numbers from -3.40282e+38 to 3.40282e+38"},
        BadCase{"integer field past int as a float", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "count": 3e9}]})",
                "field 'count': expected an integer from -2147483648 to 2147483647, got 3000000000.0"},
        BadCase{"integer field past int", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "count": -2147483649}]})",
                "field 'count': expected an integer from -2147483648 to 2147483647, got -2147483649"},
        BadCase{"integer field past 64 bits", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "count": 1e30}]})",
                "field 'count': expected an integer from -2147483648 to 2147483647, got 1e+30"},
        BadCase{"integer field of the largest unsigned", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "count": 18446744073709551615}]})",
                "field 'count': expected an integer from -2147483648 to 2147483647, got 18446744073709551615"},
        BadCase{"enumeration number past int", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "lane": 4294967296}]})",
                "field 'lane': expected a name or a number from -2147483648 to 2147483647, got 4294967296"},
        BadCase{"integer array entry past int", R"({"name": "A", "components": [{"type": "Wiring", "must": "Goal", "lanes": [0, 1e10]}]})",
                "field 'lanes': expected an array of integers from -2147483648 to 2147483647, got [0,10000000000.0]"},
        // Depth and size: each names what is too deep or too big.
        BadCase{"objects nest too deeply", nested_objects(100), "object 'A/A/A/A/A/A/A/A/", ""},
        BadCase{"objects nest too deeply, said so", nested_objects(100), "objects nest too deeply", ""},
        BadCase{"objects nest far too deeply", nested_objects(5000), "objects nest too deeply", ""},
        BadCase{"objects nest too deeply through templates", nested_objects(40, R"({"name": "L", "template": "Tall"})"),
                "/A/A/A/A': objects nest too deeply (more than 64 levels)",
                R"("Tall": )" + nested_objects(40)},
        BadCase{"value nests too deeply", nested_value(5000),
                "object 'A': component 'Wiring': field 'lanes[0][0][0][0][0][0][0][0][...]': values nest too deeply"},
        BadCase{"template chain", R"({"name": "A", "template": "T40"})", "object 'A': templates nest too deeply",
                template_chain(40)},
        BadCase{"template bomb", R"({"name": "A", "template": "B8"})",
                "the scene expands to more than", template_bomb(8)},
        BadCase{"deep value in a template", R"({"name": "A", "template": "Deep"})",
                "template 'Deep': object 'D': component 'Wiring': field 'lanes[0][0][0][0][0][0][0][0][...]': values nest too deeply",
                R"("Deep": )" + nested_value(100000).replace(10, 1, "D")}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names: "objects nest
        // too deeply, said so" becomes objects_nest_too_deeply__said_so. The cast matters because
        // isalnum is undefined for negative char values.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The text has a comma with nothing after it and lacks the last closing brace.
TEST_F(SceneFileTest, MalformedJsonIsAnErrorNotACrash) {
    auto errors = errors_of("{\"objects\": [ {\"name\": \"A\", } ]");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("test.json: not valid JSON"), std::string::npos);
}

// A loop is caught by the limit on template depth, with the same message as an over-long chain,
// and is reported once, at the object that uses the template.
TEST_F(SceneFileTest, TemplateThatUsesItselfIsReported) {
    auto errors = errors_of(R"({"templates": {"Loop": {"name": "L", "template": "Loop"}}, "objects": [{"name": "A", "template": "Loop"}]})");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("test.json: object 'A': templates nest too deeply"), std::string::npos) << errors[0];
}

// Files that include each other many times over are read once each, not
// once per mention (30 mentions, 8 levels: 30^8 reads).
TEST_F(SceneFileTest, FilesIncludedAgainAndAgainAreReadOnce) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("rr-scenes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    std::string includes;
    // The list repeats the pair 30 times, and both files carry it, so each includes itself as well
    // as the other.
    for (int i = 0; i < 30; ++i) includes += std::string(i ? ", " : "") + R"("a.json", "b.json")";
    std::ofstream(dir / "a.json") << R"({"include": [)" << includes << R"(], "templates": {"FromA": {"name": "A"}}})";
    std::ofstream(dir / "b.json") << R"({"include": [)" << includes << R"(], "templates": {"FromB": {"name": "B"}}})";
    std::ofstream(dir / "top.json") << R"({"include": ["a.json"], "objects": [
        {"name": "X", "template": "FromA"}, {"name": "Y", "template": "FromB"}]})";
    const SceneDescription d = SceneDescription::read((dir / "top.json").string());
    // The files go before anything is instantiated, which also shows that the description keeps
    // all it needs in memory.
    std::filesystem::remove_all(dir);
    auto roots = d.instantiate(*w.scene);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[1]->name(), "Y");
    // top.json to a.json to b.json. Mentions of files already read add no depth.
    EXPECT_EQ(d.figures().include_depth, 2);
}

// A file is read once per load whatever its spelling ("./A.json",
// ".//A.json", a link to it), and the includes of one load are bounded:
// past the bound the error names the file and the field.
TEST_F(SceneFileTest, AFileIsReadOnceWhateverItsSpellingAndIncludesAreBounded) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("rr-spellings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Leftovers from a run that stopped early must go first: create_symlink throws if the link is
    // already there.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "part.json") << R"({"templates": {"Part": {"name": "P"}}})";
    std::filesystem::create_symlink(dir / "part.json", dir / "link.json");
    // `n` spellings of itself and of the part, and the link.
    auto spellings = [](int n) {
        std::string out = R"("link.json")";
        // The remainder of i by 7 sets the number of slashes and the quotient the number of extra
        // "./" parts, so no two values of i spell a path alike: 1 gives ".//A.json", 7 gives
        // "././A.json", 8 gives ".//./A.json". With the link the list has 1 + 2n entries.
        for (int i = 1; i <= n; ++i) {
            std::string spelled = "." + std::string(static_cast<std::size_t>(i % 7 + 1), '/');
            for (int j = 0; j < i / 7; ++j) spelled += "./";
            out += ", \"" + spelled + "A.json\", \"" + spelled + "part.json\"";
        }
        return out;
    };
    struct Case {
        const char* name;
        int spellings;
        bool loads;
    };
    const int bound = SceneFileLimits::kIncludes;
    // The third and fourth cases sit on either side of the bound as long as it is even. For a
    // bound of 1000, say, 499 spellings make 999 includes and load, while 500 make 1001 and fail.
    const Case cases[] = {
        {"a few spellings", 3, true},
        {"more spellings than includes may nest", 60, true},
        {"just within the bound", (bound - 1) / 2, true},
        {"just past it", bound / 2, false},
        {"thousands", 2000, false},
    };
    const std::string error = "A.json: 'include': more than " + std::to_string(bound) + " includes in one load";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case overwrites A.json. The stream is a temporary, closed at the end of the
        // statement, so the file is complete before it is read.
        std::ofstream(dir / "A.json") << R"({"include": [)" << spellings(k.spellings)
                                      << R"(], "objects": [{"name": "X", "template": "Part"}]})";
        try {
            const SceneDescription d = SceneDescription::read((dir / "A.json").string());
            EXPECT_TRUE(k.loads) << "it loads";
            // Depth stays at 1 because A.json's mentions of itself are already read and the part
            // includes nothing.
            EXPECT_EQ(d.figures().include_depth, 1);
            // Mentions are counted here, not files read: 3 spellings give 1 + 2 * 3 = 7 though
            // only two files exist. The file being loaded is not counted.
            EXPECT_EQ(d.figures().includes, 1 + 2 * k.spellings);
        } catch (const SceneFileError& e) {
            EXPECT_FALSE(k.loads) << e.errors()[0];
            EXPECT_EQ(e.errors().size(), 1u) << e.errors().back();
            EXPECT_NE(e.errors()[0].find(error), std::string::npos) << e.errors()[0];
        }
    }
    std::filesystem::remove_all(dir);
}

// The three click arrays are read side by side: entry 0 calls Poke on W's Wiring, entry 1 calls
// SetActive on Panel with 1, which turns it on. SetActive has no class before it, as it acts on
// the object itself.
TEST_F(SceneFileTest, ButtonsPressBoundOperationsAndSetActive) {
    const char* text = R"({"objects": [
        {"name": "Panel", "active": false},
        {"name": "W", "components": [{"type": "Wiring", "must": "Panel"}]},
        {"name": "Btn", "components": [{"type": "Widget"}, {"type": "Button",
            "click_targets": ["W", "Panel"], "click_handlers": ["Wiring.Poke", "SetActive"], "click_args": [0, 1]}]}
    ]})";
    SceneDescription::parse(text, "t.json").instantiate(*w.scene);
    auto* btn = w.scene->find_path("Btn")->get<Button>();
    EXPECT_TRUE(btn->press());
    EXPECT_EQ(w.scene->find_path("W")->get<Wiring>()->count, 1);
    EXPECT_TRUE(w.scene->find_path("Panel")->active_self());
    // A button that is not interactable refuses the press and runs none of its bindings, so the
    // count stays at 1.
    btn->interactable = false;
    EXPECT_FALSE(btn->press());
    EXPECT_EQ(w.scene->find_path("W")->get<Wiring>()->count, 1);
}

}  // namespace

namespace {

// The limits are far above what the game's own scenes use: a scene that
// grows near them is a sign to look at it (or at the limits) again.
TEST(SceneFileLimits, ShippedScenesStayWellWithinThem) {
    // Reading is enough to get the figures, so no scene or registered component is needed here.
    for (const char* scene : {"GamePlay.json", "Splash.json", "core_demo.json", "test_course.json"}) {
        const SceneDescription d = SceneDescription::read(std::string(RR_ASSET_DIR) + "/scenes/" + scene);
        const SceneFileFigures& f = d.figures();
        // Printed even when the checks pass, so a scene's growth can be followed in the test log.
        std::cout << scene << ": objects " << f.object_depth << " deep, templates " << f.template_depth
                  << " deep, values " << f.value_depth << " deep, includes " << f.include_depth << " deep, "
                  << f.includes << " includes, "
                  << f.expanded_size << " objects, components and values\n";
        // Multiplying the figure avoids the rounding of a divided limit. Under a limit of 64, a
        // depth of 16 still passes (64) and 17 fails (68).
        EXPECT_LE(f.object_depth * 4, SceneFileLimits::kObjectDepth) << scene;
        EXPECT_LE(f.template_depth * 4, SceneFileLimits::kTemplateDepth) << scene;
        EXPECT_LE(f.value_depth * 4, SceneFileLimits::kValueDepth) << scene;
        EXPECT_LE(f.include_depth * 4, SceneFileLimits::kIncludeDepth) << scene;
        EXPECT_LE(f.includes * 4, SceneFileLimits::kIncludes) << scene;
        // The expanded size is held to a twentieth of its limit, a wider margin than the quarter
        // allowed for the other figures.
        EXPECT_LE(f.expanded_size * 20, SceneFileLimits::kExpandedSize) << scene;
    }
}

}  // namespace
