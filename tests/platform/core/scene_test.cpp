/*
 * These tests drive a small scene a frame at a time and check what its objects, routines and clock
 * do. Recorder and Napper write what happens to them into the vector that g_trace points at.
 * SceneTest lends its own vector for the length of a test, and a test compares what has gathered
 * there after each change. The world has to be built before hooks are expected, and stepped before
 * anything timed or put off to the end of the frame shows. The pose tests instead compare one
 * chain of objects with a second one, and the clock tests need no scene.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;

namespace {

// Records every hook it receives, with its object's name.
std::vector<std::string>* g_trace = nullptr;

class Recorder : public Component {
public:
    int value = 0;
    ObjectRef other;
    void note(const char* what) {
        // TearDown clears the pointer before the fixture's world is destroyed, so a hook that ran
        // during that destruction would find null here and write nothing.
        if (g_trace) g_trace->push_back(object().name() + ":" + what);
    }
    void on_created() override { note("created"); }
    void on_activated() override { note("activated"); }
    void on_deactivated() override { note("deactivated"); }
    void on_first_frame() override { note("first"); }
    void on_frame(float) override { note("frame"); }
    void on_destroyed() override { note("destroyed"); }
    void Bump() { ++value; }
    void Add(int a) { value += a; }
    // The part before co_await runs inside start_routine itself; the rest waits for t seconds of
    // game time. The two notes and the final increment let a test tell how far it came.
    Routine Wait_then_bump(float t) {
        note("step1");
        co_await wait_seconds(t);
        note("step2");
        ++value;
    }
    // The tests pass these same strings to start_routine, invoke and their like, so a name changed
    // here must be changed there too.
    static void describe(Describer<Recorder>& d) {
        d.field("value", &Recorder::value);
        d.field("other", &Recorder::other);
        d.op("Bump", &Recorder::Bump);
        d.op("Add", &Recorder::Add);
        d.routine("Wait_then_bump", &Recorder::Wait_then_bump);
    }
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trace = &trace;
        w.add_class<Recorder>("Recorder");
    }
    void TearDown() override { g_trace = nullptr; }
    // Emptying the trace on each read means an expectation sees only the hooks since the last
    // take().
    std::vector<std::string> take() {
        auto t = trace;
        trace.clear();
        return t;
    }
    std::vector<std::string> trace;
    TestWorld w;
};

TEST_F(SceneTest, HooksRunInDocumentedOrder) {
    auto& root = w.object("root");
    auto& child = w.object("child", &root);
    auto& hidden = w.object("hidden", &root);
    // Switched off before the build, so this object is created without being activated.
    hidden.set_active(false);
    w.add<Recorder>(root);
    w.add<Recorder>(child);
    w.add<Recorder>(hidden);
    w.build(root);
    // Each object is created and activated before the next one down the tree is created.
    EXPECT_EQ(take(), (std::vector<std::string>{"root:created", "root:activated", "child:created",
                                                "child:activated", "hidden:created"}));
    w.step();
    // Both first-frame hooks come before either frame hook; the hooks are not run object by object
    // here.
    EXPECT_EQ(take(), (std::vector<std::string>{"root:first", "child:first", "root:frame", "child:frame"}));
    root.set_active(false);
    EXPECT_EQ(take(), (std::vector<std::string>{"root:deactivated", "child:deactivated"}));
    w.step();
    EXPECT_TRUE(take().empty());
    hidden.set_active(true);  // parent still inactive: nothing
    EXPECT_TRUE(take().empty());
    root.set_active(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"root:activated", "child:activated", "hidden:activated"}));
    w.step();
    // Only hidden gets a first-frame hook now. The other two had theirs before the pause, and
    // being activated again does not repeat it.
    EXPECT_EQ(take(), (std::vector<std::string>{"hidden:first", "root:frame", "child:frame", "hidden:frame"}));
}

TEST_F(SceneTest, DestroyLeavesAtEndOfFrameAndReferencesGoEmpty) {
    auto& a = w.object("a");
    auto& r = w.add<Recorder>(a);
    w.build(a);
    w.step();
    ObjectRef ref(a);
    Ref<Recorder> cref(&r);
    take();
    w.scene->destroy(a);
    // Both hooks run inside destroy(), without waiting for the frame to end.
    EXPECT_EQ(take(), (std::vector<std::string>{"a:deactivated", "a:destroyed"}));
    EXPECT_FALSE(a.live());
    EXPECT_TRUE(ref);  // still there until the frame ends
    w.step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(cref);
    // The end of the frame empties the references but runs no hook a second time.
    EXPECT_TRUE(take().empty());
}

TEST_F(SceneTest, LookupsReturnLiveInCreationOrder) {
    auto& a = w.object("a");
    auto& b = w.object("b");
    auto& ra = w.add<Recorder>(a);
    auto& rb = w.add<Recorder>(b);
    a.set_tag("Racer");
    b.set_tag("Racer");
    w.build(a);
    w.build(b);
    EXPECT_EQ(w.scene->find<Recorder>(), &ra);
    // An inactive object is passed over by type and by tag alike, so both lookups now give b,
    // though a was created first.
    a.set_active(false);
    EXPECT_EQ(w.scene->find<Recorder>(), &rb);
    EXPECT_EQ(w.scene->tagged("Racer"), (std::vector<SceneObject*>{&b}));
    EXPECT_EQ(w.scene->find_path("b"), &b);
}

TEST_F(SceneTest, CopyRemapsReferencesInsideTheSubtree) {
    auto& outside = w.object("outside");
    auto& tmpl = w.object("tmpl");
    auto& part = w.object("part", &tmpl);
    auto& r1 = w.add<Recorder>(tmpl);
    auto& r2 = w.add<Recorder>(part);
    // One reference points inside the copied subtree and one outside it. The first must lead to
    // the copy's own part, the second still to the same outside object.
    r1.other = ObjectRef(part);
    r2.other = ObjectRef(outside);
    r1.value = 7;
    w.build(outside);
    w.build(tmpl);
    take();
    SceneObject& copy = w.scene->instantiate(tmpl, {1, 2, 3}, Quat{});
    auto* c1 = copy.get<Recorder>();
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->value, 7);
    EXPECT_EQ(c1->other.get(), copy.find_child("part"));
    EXPECT_EQ(copy.find_child("part")->get<Recorder>()->other.get(), &outside);
    EXPECT_EQ(copy.position(), (Vec3{1, 2, 3}));
    // The copy keeps the template's name, so these entries read "tmpl" although the copy's hooks
    // wrote them.
    EXPECT_EQ(take(), (std::vector<std::string>{"tmpl:created", "tmpl:activated", "part:created", "part:activated"}));
}

// World poses are kept between reads: after any change up the chain they
// read as a chain built afresh with the same local values does, bit for bit.
struct ChainMove {
    // Becomes the end of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    int link;  // 0 root, 1 middle, 2 leaf
    enum What { Position, Rotation, Scale, WorldPosition } what;
};

class WorldPoseCache : public ::testing::TestWithParam<ChainMove> {};

TEST_P(WorldPoseCache, ReadsAsAFreshChainAfterAMove) {
    TestWorld w;
    auto chain = [&](const char* prefix) {
        std::vector<SceneObject*> c;
        // The first link has no parent; each later one hangs from the link made just before it.
        for (int i = 0; i < 3; ++i) c.push_back(&w.object(prefix + std::to_string(i), i ? c.back() : nullptr));
        c[0]->set_local_position({1.5f, -2, 0.25f});
        c[0]->set_local_euler({10, 20, 30});
        c[0]->set_local_scale({2, 1, 0.5f});
        c[1]->set_local_position({0.3f, 4, -1});
        c[1]->set_local_euler({-35, 5, 60});
        c[2]->set_local_position({0.7f, 0.1f, 3});
        c[2]->set_local_euler({0, 90, 15});
        return c;
    };
    const ChainMove m = GetParam();
    // Position and Rotation add to what the link has, while Scale and WorldPosition set fixed
    // values, so a second call with those sets the same values again.
    auto move = [&](std::vector<SceneObject*>& c) {
        SceneObject& o = *c[static_cast<std::size_t>(m.link)];
        switch (m.what) {
            case ChainMove::Position: o.set_local_position(o.local_position() + Vec3{0.5f, -0.25f, 1}); break;
            case ChainMove::Rotation: o.rotate_local({7, -13, 4}); break;
            case ChainMove::Scale: o.set_local_scale({0.5f, 3, 1.25f}); break;
            case ChainMove::WorldPosition: o.set_position({-4, 2.5f, 8}); break;
        }
    };
    auto kept = chain("kept");
    SceneObject& leaf = *kept[2];
    // Without this read there might be no kept pose for the move to make stale, and the comparison
    // would prove little.
    leaf.position();  // the chain's poses are kept from here
    leaf.scene().watch_moves(leaf, true);
    const std::uint64_t version = leaf.world_version();
    move(kept);
    auto fresh = chain("fresh");
    move(fresh);
    // Comparing bit patterns is stricter than comparing floats: 0 and -0 differ here, though ==
    // calls them equal.
    auto bits = [](const SceneObject& o) {
        const Vec3 p = o.position(), s = o.lossy_scale();
        const Quat q = o.rotation();
        std::vector<float> v{p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z};
        std::vector<std::uint32_t> out(v.size());
        std::memcpy(out.data(), v.data(), v.size() * sizeof(float));
        return out;
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(*kept[i]), bits(*fresh[i])) << "link " << i;
    // The watched leaf is reported once, however often the chain moved.
    EXPECT_NE(leaf.world_version(), version);
    // Nothing has been taken since the watch began, so two moves are pending by now and must still
    // come out as one entry.
    move(kept);
    std::vector<SceneObject*> moved;
    w.scene->take_moved(moved);
    EXPECT_EQ(moved, std::vector<SceneObject*>{&leaf});
    moved.clear();
    fresh[0]->set_local_position({9, 9, 9});  // not in its chain
    w.scene->take_moved(moved);
    EXPECT_TRUE(moved.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Moves, WorldPoseCache,
    ::testing::Values(ChainMove{"RootPosition", 0, ChainMove::Position}, ChainMove{"RootRotation", 0, ChainMove::Rotation},
                      ChainMove{"RootScale", 0, ChainMove::Scale}, ChainMove{"MiddleRotation", 1, ChainMove::Rotation},
                      ChainMove{"MiddleWorldPosition", 1, ChainMove::WorldPosition},
                      ChainMove{"LeafPosition", 2, ChainMove::Position}, ChainMove{"LeafScale", 2, ChainMove::Scale}),
    [](const ::testing::TestParamInfo<ChainMove>& i) { return std::string(i.param.name); });

TEST_F(SceneTest, RoutineFirstStepInlineAndWaitHeldByPause) {
    auto& a = w.object("a");
    auto& r = w.add<Recorder>(a);
    w.build(a);
    w.step();
    take();
    r.start_routine("Wait_then_bump", 1.0);
    EXPECT_EQ(take(), (std::vector<std::string>{"a:step1"}));
    w.step(30);
    w.scene->clock().time_scale = 0;
    // Ten seconds' worth of frames at time scale 0 bring the wait no nearer its end.
    w.step(600);
    EXPECT_EQ(r.value, 0);
    w.scene->clock().time_scale = 1;
    // With the 30 frames before the pause this makes 59/60 s, just short of the 1 s wait.
    w.step(29);
    EXPECT_EQ(r.value, 0);
    // Now 61/60 s. Stepping two frames keeps the test from hanging on how 60/60 rounds.
    w.step(2);
    EXPECT_EQ(r.value, 1);
}

TEST_F(SceneTest, RoutinesStopByNameAndWhenNotLive) {
    auto& a = w.object("a");
    auto& r = w.add<Recorder>(a);
    w.build(a);
    r.start_routine("Wait_then_bump", 0.5);
    r.start_routine("Wait_then_bump", 0.5);
    // One call stops both routines of that name; 60 frames are well past their 0.5 s.
    r.stop_routine("Wait_then_bump");
    w.step(60);
    EXPECT_EQ(r.value, 0);
    r.start_routine("Wait_then_bump", 0.5);
    // Switching the object off ends its routine for good: switching it on again does not take the
    // wait up where it was.
    a.set_active(false);
    a.set_active(true);
    w.step(60);
    EXPECT_EQ(r.value, 0);
}

// Naps once; on waking notes its object's name with the frame, then stops
// the victim's naps and starts a fresh nap of `then_s` on `next`, if given.
class Napper : public Component {
public:
    ObjectRef victim;
    ObjectRef next;
    float then_s = 0;
    // Counted in on_frame, which has already run when a nap resumes in the same frame.
    int frame = 0;
    void on_frame(float) override { ++frame; }
    Routine Nap(float t) {
        co_await wait_seconds(t);
        if (g_trace) g_trace->push_back(object().name() + "@" + std::to_string(frame));
        // Stopping comes before starting, so a nap begun on the next line is not caught by this
        // stop.
        if (auto* v = victim.get()) v->get<Napper>()->stop_routine("Nap");
        if (auto* n = next.get()) n->get<Napper>()->start_routine("Nap", then_s);
    }
    static void describe(Describer<Napper>& d) { d.routine("Nap", &Napper::Nap); }
};

TEST_F(SceneTest, RoutinesDueTogetherResumeInStartOrder) {
    w.add_class<Napper>("Napper");
    auto& root = w.object("root");
    std::vector<SceneObject*> o;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
        o.push_back(&w.object(name, &root));
        w.add<Napper>(*o.back());
    }
    w.build(root);
    w.step();
    take();
    auto napper = [&](int i) { return o[static_cast<std::size_t>(i)]->get<Napper>(); };
    // c stops f, due in the same frame after it; b starts g with no wait,
    // which waits for the next frame although it is due at once.
    napper(2)->victim = o[5]->ref();
    napper(1)->next = o[6]->ref();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Frame 1 of the naps is clock + 1/60; 3/60 s is frame 3.
    const float waits[] = {0.045f, 0.04f, 0.045f, 0.01f, nan, 0.045f};
    // g is left out, since b starts it. The step before the naps already counted one frame, so the
    // third nap frame reads "@4". b's 0.04 s falls between 2/60 and 3/60 and so shares that frame
    // with a and c, and start order decides among them, not the shorter wait.
    for (int i = 0; i < 6; ++i) napper(i)->start_routine("Nap", waits[i]);
    w.step(4);
    // e's NaN wait is over at once: the next frame, as a wait of 0.
    EXPECT_EQ(take(), (std::vector<std::string>{"d@2", "e@2", "a@4", "b@4", "c@4", "g@5"}));
    // f's nap is gone from the scheduler, not merely late.
    EXPECT_EQ(napper(5)->scene().scheduler().count(*napper(5), "Nap"), 0);
}

TEST_F(SceneTest, DelayedAndRepeatingCallsByName) {
    auto& a = w.object("a");
    auto& r = w.add<Recorder>(a);
    w.build(a);
    r.invoke_repeating("Bump", 1.0f, 1.0f);
    // Calls fall at 1, 2 and 3 s; the extra 0.05 s leaves a margin for rounding.
    w.step_seconds(3.05f);
    EXPECT_EQ(r.value, 3);
    r.cancel_invoke("Bump");
    w.step_seconds(3.0f);
    EXPECT_EQ(r.value, 3);
    r.invoke("Bump", 0.5f);
    // Twice the delay, so a call that wrongly repeated would show as 5.
    w.step_seconds(1.0f);
    EXPECT_EQ(r.value, 4);
}

TEST(FrameClock, PhysicsStepsFollowScaledTime) {
    FrameClock c;
    int steps = 0;
    for (int i = 0; i < 60; ++i) steps += c.begin_frame(1.0f / 60.0f);
    // One second in 60 frames gives about 50 physics steps, so a frame may have none; the margin
    // of 1 allows for rounding.
    EXPECT_NEAR(steps, 50, 1);
    c.time_scale = 0;
    EXPECT_EQ(c.begin_frame(1.0f / 60.0f), 0);
    EXPECT_EQ(c.delta, 0.0f);
}

// The game clock is a 32-bit float: late in a very long session a frame's
// delta is lost in its precision, and the sliding obstacles it drives stand
// still rather than jump.
TEST(FrameClock, GameClockIsThirtyTwoBit) {
    FrameClock c;
    static_assert(sizeof(c.time) == 4 && sizeof(c.delta) == 4);
    c.time = 16777216.0f;  // 2^24 s: one second is the smallest step left
    // The sum of 1/60 and so large a float rounds back to the same float.
    c.begin_frame(1.0f / 60.0f);
    EXPECT_EQ(c.time, 16777216.0f);
    c.time = 1000.0f;
    c.begin_frame(0.5f);
    // 1000.5 is exact in a float, so plain equality holds, and it shows that a frame as long as
    // 0.5 s is added whole.
    EXPECT_EQ(c.time, 1000.5f);
}

}  // namespace
