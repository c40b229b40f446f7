#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/scene_file.h"
#include "platform/ui/widgets.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

class Wiring : public Component {
public:
    int count = 0;
    float speed = 1;
    bool flag = false;
    std::string label;
    Vec3 where{};
    ObjectRef target;
    ObjectRef must;
    std::vector<ObjectRef> cards;
    std::vector<ObjectRef> locks;
    Ref<Wiring> peer;
    void Poke() { ++count; }
    static void describe(Describer<Wiring>& d) {
        d.field("count", &Wiring::count);
        d.field("speed", &Wiring::speed);
        d.field("flag", &Wiring::flag);
        d.field("label", &Wiring::label);
        d.field("where", &Wiring::where);
        d.field("target", &Wiring::target);
        d.field("must", &Wiring::must).require();
        d.field("cards", &Wiring::cards).indexed_by("course");
        d.field("locks", &Wiring::locks).indexed_by("course");
        d.field("peer", &Wiring::peer);
        d.op("Poke", &Wiring::Poke);
    }
};

struct SceneFileTest : ::testing::Test {
    TestWorld w;
    SceneFileTest() { w.add_class<Wiring>("Wiring"); }

    std::vector<std::string> errors_of(const std::string& text) {
        try {
            SceneDescription d = SceneDescription::parse(text, "test.json");
            return d.validate(*w.scene);
        } catch (const SceneFileError& e) {
            return e.errors();
        }
    }
};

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
    ASSERT_EQ(roots.size(), 3u);
    SceneObject* r1 = w.scene->find_path("R1");
    SceneObject* r2 = w.scene->find_path("R2");
    ASSERT_TRUE(r1 && r2);
    auto* a = r1->get<Wiring>();
    EXPECT_EQ(r1->tag(), "Racer");
    EXPECT_FLOAT_EQ(a->speed, 2.5f);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->must.get(), r1->find_child("Body"));
    EXPECT_EQ(a->target.get(), r1->find_child("Body"));
    EXPECT_EQ(a->peer.get(), r2->get<Wiring>());
    EXPECT_FALSE(r1->find_child("Body")->active_self());
    EXPECT_EQ(r1->find_child("Body")->position(), (Vec3{5, 1, 0}));
    EXPECT_EQ(r2->get<Wiring>()->target.get(), w.scene->find_path("Goal"));
    EXPECT_EQ(r2->get<Wiring>()->must.get(), r2->find_child("Body"));
}

struct BadCase {
    const char* what;
    const char* objects;  // the "objects" array
    const char* expect;   // a piece of the one error expected
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class SceneFileErrors : public SceneFileTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(SceneFileErrors, NameFileObjectComponentAndField) {
    const BadCase& c = GetParam();
    const std::string text = std::string(R"({"objects": [ {"name": "Goal"}, )") + c.objects + "]}";
    auto errors = errors_of(text);
    ASSERT_EQ(errors.size(), 1u) << c.what << ": " << (errors.empty() ? "" : errors[0]);
    EXPECT_NE(errors[0].find(c.expect), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].rfind("test.json", 0), 0u) << errors[0];
    // Nothing was left behind in the scene.
    EXPECT_EQ(w.scene->objects().size(), 0u);
}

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
                "arrays indexed by click differ in length"}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(SceneFileTest, MalformedJsonIsAnErrorNotACrash) {
    auto errors = errors_of("{\"objects\": [ {\"name\": \"A\", } ]");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("test.json: not valid JSON"), std::string::npos);
}

TEST_F(SceneFileTest, TemplateThatUsesItselfIsReported) {
    auto errors = errors_of(R"({"templates": {"Loop": {"name": "L", "template": "Loop"}}, "objects": [{"name": "A", "template": "Loop"}]})");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("nest too deeply"), std::string::npos);
}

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
    btn->interactable = false;
    EXPECT_FALSE(btn->press());
    EXPECT_EQ(w.scene->find_path("W")->get<Wiring>()->count, 1);
}

}  // namespace
