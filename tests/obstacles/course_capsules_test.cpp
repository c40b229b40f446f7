// The spawned capsules on the test course with real physics: the course's
// spawner drops them from its drop points, the friction remover across the
// course clears their material as they fall through it, and the bin under the
// course destroys those that fall off. Contacts come from the physics world,
// not from calling the hooks by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/core/scene_object.h"
#include "play/test_course_engine.h"

namespace {

using platform::SceneObject;
using platform::Vec3;

using TestCourse = play_test::TestCourseEngine;

TEST(CourseCapsules, TheSpawnerDropsOneEveryFiveSecondsAtItsSideDropPoints) {
    TestCourse c;
    const float shown = c.scene().clock().time;  // the course showed one frame before the skip
    // Handles, not addresses: a capsule that fell into the bin reads empty, and
    // a new one may be built where it lived.
    std::vector<platform::ObjectRef> seen;
    std::vector<float> made_at;
    for (int f = 0; f < 60 * 16; ++f) {
        c.frames(1);
        for (SceneObject* o : c.capsules()) {
            if (std::any_of(seen.begin(), seen.end(), [o](const platform::ObjectRef& r) { return r.get() == o; }))
                continue;
            seen.emplace_back(*o);
            made_at.push_back(c.scene().clock().time - shown);
            // Made after the frame's physics: still exactly on its drop point, 1 (x -4.5) or 2 (x 4.5), never 0.
            const Vec3 p = o->position();
            EXPECT_EQ(std::abs(p.x), 4.5f) << o->path();
            EXPECT_EQ(p.y, 4.0f);
            EXPECT_EQ(p.z, 26.0f);
        }
    }
    ASSERT_EQ(made_at.size(), 3u);
    for (std::size_t i = 0; i < made_at.size(); ++i)
        EXPECT_NEAR(made_at[i], 5.0f * static_cast<float>(i + 1), 1.5f / 60.0f) << "copy " << i;
}

TEST(CourseCapsules, FallingThroughTheFrictionRemoverClearsTheMaterialAndTheCapsuleStays) {
    TestCourse c;
    SceneObject& through = c.drop_capsule({0, 3.5f, 21});  // the remover spans y 0 to 2 at z 21
    SceneObject& beside = c.drop_capsule({-3, 3.5f, 15});
    auto* through_mesh = through.get<platform::MeshCollider>();
    auto* beside_mesh = beside.get<platform::MeshCollider>();
    ASSERT_TRUE(through_mesh && through_mesh->has_material);
    c.seconds(2.0f);
    EXPECT_TRUE(through.live());
    EXPECT_FALSE(through_mesh->has_material);
    EXPECT_NEAR(through.position().y, 0.4f, 0.2f);  // lying on the floor
    EXPECT_TRUE(beside_mesh->has_material);
    EXPECT_FLOAT_EQ(beside_mesh->friction, 0.9f);
}

TEST(CourseCapsules, TheBinUnderTheCourseDestroysCapsulesThatFallOff) {
    TestCourse c;
    platform::ObjectRef off(c.drop_capsule({9, 2, 12}));  // beside the floor (x -6 to 6)
    platform::ObjectRef on(c.drop_capsule({3, 2, 12}));
    c.seconds(3.0f);
    EXPECT_FALSE(off);
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->live());
}

}  // namespace
